#include "core/app_services.h"

#include <atomic>
#include <wx/defs.h>

#include "core/debuglog.h"

int AppServices::MessageBox(const wxString& message, const wxString& caption, long) {
    gDebugLog.LogLine("MessageBox (no window): %s: %s", caption, message);
    return wxCANCEL;
}

void AppServices::ShowAlert(const wxString& message, int icon) {
    ShowAlertWithButton(message, wxEmptyString, nullptr, 0, icon);
}

void AppServices::ShowAlertWithButton(const wxString& message, const wxString&, const std::function<void(long)>&, long,
                                      int) {
    gDebugLog.LogLine("Alert (no window): %s", message);
}

void AppServices::SetStatusText(const wxString& text, int field) {
    gDebugLog.LogLine("Status Line %d: %s", field, text);
}

void AppServices::SetBusy(bool) {}

wxSize AppServices::CameraFullSize() {
    return wxSize(0, 0);
}

wxString AppServices::CameraName() {
    return wxEmptyString;
}

namespace {
AppServices s_default;
std::atomic<AppServices*> s_services{&s_default};
}  // namespace

AppServices& Services() {
    return *s_services.load();
}

AppServices* RegisterServices(AppServices* services) {
    AppServices* prev = s_services.exchange(services ? services : &s_default);
    return prev == &s_default ? nullptr : prev;
}
