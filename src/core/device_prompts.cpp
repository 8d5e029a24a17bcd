/*
 * Asks the user through the toolkit's modal dialogs and lets another object take over the asking.
 * Prompts() returns whichever object the atomic pointer holds, at first the built-in one, and
 * RegisterDevicePrompts swaps it. Where no dialog can be shown, the built-in object logs the
 * message and gives the same answer as a cancelled dialog.
 */
#include "core/device_prompts.h"

#include <atomic>
#include <wx/app.h>
#include <wx/choicdlg.h>
#include <wx/textdlg.h>
#include <wx/thread.h>

#include "core/debuglog.h"

namespace {

// The dialogs need the GUI thread of a toolkit application with windows.
bool CanShowDialogs() {
    wxAppConsole* app = wxAppConsole::GetInstance();
    return app && app->IsGUI() && wxIsMainThread();
}

}  // namespace

int DevicePrompts::ChooseOne(const wxString& message, const wxString& caption, const wxArrayString& entries,
                             int preselection) {
    if (!CanShowDialogs()) {
        gDebugLog.LogLine("DevicePrompts(%s): no dialog can be shown here, answered cancel", message);
        return -1;
    }
    return wxGetSingleChoiceIndex(message, caption, entries, nullptr, wxDefaultCoord, wxDefaultCoord, true, 200, 150,
                                  preselection);
}

wxString DevicePrompts::EnterText(const wxString& message, const wxString& caption, const wxString& defaultText) {
    if (!CanShowDialogs()) {
        gDebugLog.LogLine("DevicePrompts(%s): no dialog can be shown here, answered cancel", message);
        return wxEmptyString;
    }
    return wxGetTextFromUser(message, caption, defaultText, nullptr, wxDefaultCoord, wxDefaultCoord, true);
}

namespace {
DevicePrompts s_default;
std::atomic<DevicePrompts*> s_prompts{&s_default};
}  // namespace

DevicePrompts& Prompts() {
    return *s_prompts.load();
}

DevicePrompts* RegisterDevicePrompts(DevicePrompts* prompts) {
    // The pointer is not owned, so a registered object must outlive its registration. The default
    // is reported as null, which means that passing the result back in restores the earlier state.
    DevicePrompts* prev = s_prompts.exchange(prompts ? prompts : &s_default);
    return prev == &s_default ? nullptr : prev;
}
