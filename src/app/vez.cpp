#include "app/vez.h"

#include <atomic>
#include <csignal>
#include <wx/cmdline.h>
#include <wx/timer.h>
#include <wx/frame.h>
#include <wx/stdpaths.h>

#include "core/configuration.h"
#include "core/debuglog.h"
#include "core/vez_locale.h"
#include "version.h"

namespace {
// SIGTERM (a session logging out, a service manager) closes the main window
// as the user would; the handler only sets a flag that a timer polls.
std::atomic<bool> s_terminateRequested{false};
void OnTerminateSignal(int) { s_terminateRequested = true; }

class TerminateWatcher : public wxTimer {
public:
    void Notify() override {
        if (s_terminateRequested.exchange(false) && wxTheApp->GetTopWindow()) wxTheApp->GetTopWindow()->Close(true);
    }
};
TerminateWatcher* s_terminateWatcher = nullptr;
}  // namespace

void VezApp::OnInitCmdLine(wxCmdLineParser& parser) {
    parser.AddOption("i", "instanceNumber", "sets the instance number (default = 1)", wxCMD_LINE_VAL_NUMBER);
    parser.AddSwitch("R", "Reset", "Reset all VEZ2 settings to default values");
}

bool VezApp::OnCmdLineParsed(wxCmdLineParser& parser) {
    parser.Found("i", &m_instanceNumber);
    m_resetConfig = parser.Found("R");
    return true;
}

bool VezApp::OnInit() {
    wxStandardPaths::Get().SetFileLayout(wxStandardPaths::FileLayout_XDG);
    SetVendorName("Quillmoor");
    if (!wxApp::OnInit()) return false;

    pAppConfig = new AppConfig("VEZGuidingV2", static_cast<int>(m_instanceNumber));
    gDebugLog.StartFile("debug", pAppConfig->GlobalBranch.GetBoolean("/EnableDebugLog", true), false);
    gDebugLog.LogLine("VEZ2 version %s begins execution with:", VEZ_VERSION);
    vez::SetNumericLocaleC();
    signal(SIGTERM, &OnTerminateSignal);
    s_terminateWatcher = new TerminateWatcher;
    s_terminateWatcher->Start(250);

    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, wxString::Format("%s %s", VEZ_APPNAME, VEZ_VERSION),
                                 wxDefaultPosition, wxSize(800, 600));
    frame->Show(true);
    SetTopWindow(frame);
    return true;
}

int VezApp::OnExit() {
    delete s_terminateWatcher;
    s_terminateWatcher = nullptr;
    gDebugLog.LogLine("VEZ2 exiting");
    delete pAppConfig;
    pAppConfig = nullptr;
    return wxApp::OnExit();
}
