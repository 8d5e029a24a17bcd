/*
 * Gives the windowless defaults of the application services and holds the pointer to the set in
 * use. Callers go through Services(), which yields s_default until RegisterServices swaps in
 * another object. That object is not owned here, so it must be unregistered before it is
 * destroyed.
 */
#include "core/app_services.h"

#include <atomic>
#include <wx/defs.h>

#include "core/configuration.h"
#include "core/debuglog.h"
#include "core/vez_clock.h"

// With wxCANCEL, a question asked without a window ends as neither wxYES nor wxOK.
int AppServices::MessageBox(const wxString& message, const wxString& caption, long) {
    gDebugLog.LogLine("MessageBox (no window): %s: %s", caption, message);
    return wxCANCEL;
}

// Forwards through a virtual call, so a class that overrides only ShowAlertWithButton receives
// plain alerts too.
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

bool AppServices::HasMainWindow() {
    return false;
}

// The function is dropped unrun, so work that must happen is up to the caller on false.
bool AppServices::QueueOnGuiThread(std::function<void()>) {
    return false;
}

int AppServices::ShowMessageBox(const wxString& message, const wxString& caption, long style, wxWindow*, int, int) {
    return MessageBox(message, caption, style);
}

int AppServices::InstanceNumber() {
    return pAppConfig ? pAppConfig->InstanceNumber() : 1;
}

wxString AppServices::SettingsSummaryText() {
    return wxEmptyString;
}
wxString AppServices::ExposureSummaryText() {
    return wxEmptyString;
}
wxString AppServices::PixelScaleSummaryText() {
    return wxEmptyString;
}

bool AppServices::IsGuiding() {
    return false;
}
wxDateTime AppServices::GuidingStartTime() {
    return TheClock().Now();
}
void AppServices::GuiderLockPosition(double* x, double* y) {
    *x = *y = 0.0;
}
void AppServices::GuiderStarPosition(double* x, double* y) {
    *x = *y = 0.0;
}
wxString AppServices::GuiderSettingsSummary() {
    return wxEmptyString;
}
bool AppServices::HasCamera() {
    return false;
}
wxString AppServices::CameraName() {
    return wxEmptyString;
}
wxString AppServices::CameraSettingsSummary() {
    return wxEmptyString;
}

void AppServices::SetBusy(bool) {}

wxSize AppServices::CameraFullSize() {
    return wxSize(0, 0);
}

namespace {
AppServices s_default;
// Atomic, since alerts and status text may come from any thread while the services are swapped.
std::atomic<AppServices*> s_services{&s_default};
}  // namespace

AppServices& Services() {
    return *s_services.load();
}

AppServices* RegisterServices(AppServices* services) {
    AppServices* prev = s_services.exchange(services ? services : &s_default);
    // The default is reported as null, so the result can be handed back to RegisterServices to
    // restore what was there before.
    return prev == &s_default ? nullptr : prev;
}
