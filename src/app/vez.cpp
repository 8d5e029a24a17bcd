#include "app/vez.h"

#include <atomic>
#include <wx/dialog.h>
#include <csignal>
#include <wx/defs.h>
#include <wx/cmdline.h>
#include <wx/filename.h>
#include <wx/image.h>
#include <wx/log.h>
#include <wx/msgout.h>
#include <wx/stdpaths.h>
#include <wx/thread.h>
#include <wx/timer.h>
#include <wx/translation.h>

#include "app/app_startup.h"
#include "app/instance_lock.h"
#include "app/myframe.h"
#include "app/vez_controller.h"
#include "cameras/camera.h"
#include "com/com.h"
#include "core/configuration.h"
#include "core/debuglog.h"
#include "core/vez_assert.h"
#include "core/vez_locale.h"
#include "core/vez_paths.h"
#include "mount/mount.h"
#include "version.h"

namespace {
// SIGTERM (a session logging out, a service manager) closes the main window
// as the user would; the handler only sets a flag that a timer polls.
std::atomic<bool> s_terminateRequested{false};
void OnTerminateSignal(int) {
    s_terminateRequested = true;
}

class TerminateWatcher : public wxTimer {
public:
    void Notify() override {
        if (!s_terminateRequested || !pFrame) return;
        // A modal dialog is ended first; the window closes on a later tick,
        // once the dialog's own event loop has returned.
        bool modalOpen = false;
        for (wxWindow* win : wxTopLevelWindows) {
            wxDialog* dlg = dynamic_cast<wxDialog*>(win);
            if (dlg && dlg->IsModal()) {
                dlg->EndModal(wxID_CANCEL);
                modalOpen = true;
            }
        }
        if (modalOpen) return;
        s_terminateRequested = false;
        pFrame->Close(true);
    }
};
TerminateWatcher* s_terminateWatcher = nullptr;
}  // namespace

VezApp::VezApp() = default;

void VezApp::OnInitCmdLine(wxCmdLineParser& parser) {
    static const wxCmdLineEntryDesc desc[] = {
        {wxCMD_LINE_OPTION, "i", "instanceNumber", "sets the VEZ2 instance number (default = 1)", wxCMD_LINE_VAL_NUMBER,
         wxCMD_LINE_PARAM_OPTIONAL},
        {wxCMD_LINE_SWITCH, "R", "Reset", "Reset all VEZ2 settings to default values", wxCMD_LINE_VAL_NONE, 0},
        {wxCMD_LINE_NONE, nullptr, nullptr, nullptr, wxCMD_LINE_VAL_NONE, 0},
    };
    parser.SetDesc(desc);
    parser.SetSwitchChars("-");
}

bool VezApp::OnCmdLineParsed(wxCmdLineParser& parser) {
    parser.Found("i", &m_instanceNumber);
    m_resetConfig = parser.Found("R");
    if (!AppStartup::ValidInstanceNumber(m_instanceNumber)) {
        // Both server ports derive from the instance number and must stay below 65536.
        wxMessageOutput::Get()->Printf("Invalid instance number %ld: it must be 1 to %ld\n", m_instanceNumber,
                                       AppStartup::MaxInstanceNumber);
        parser.Usage();
        return false;
    }
    return true;
}

bool VezApp::Yield(bool onlyIfNeeded) {
    if (!wxThread::IsMain()) return !onlyIfNeeded;
    return wxApp::Yield(onlyIfNeeded);
}

void VezApp::SetupLanguage() {
    m_localeDir = AppStartup::FindLocaleDir();
    gDebugLog.LogLine("Using Locale Dir %s exists=%d", m_localeDir, wxFileName::DirExists(m_localeDir) ? 1 : 0);
    wxFileTranslationsLoader::AddCatalogLookupPathPrefix(m_localeDir);

    int language = pAppConfig->GlobalBranch.GetInt("/wxLanguage", wxLANGUAGE_DEFAULT);
    bool ok;
    {
        // A language whose system locale is not installed still gets its catalog below.
        wxLogNull noLog;
        ok = m_locale.Init(language, wxLOCALE_LOAD_DEFAULT);
    }
    if (!ok) {
        gDebugLog.LogLine("locale.Init(%d) failed, using the catalog alone", language);
        if (!wxTranslations::Get()) wxTranslations::Set(new wxTranslations);
        if (language > wxLANGUAGE_DEFAULT) wxTranslations::Get()->SetLanguage(static_cast<wxLanguage>(language));
    }
    bool added;
    {
        wxLogNull noLog;
        added = wxTranslations::Get() && wxTranslations::Get()->AddCatalog("messages");
    }
    if (!added) gDebugLog.LogLine("locale.AddCatalog failed");
}

bool VezApp::OnInit() {
    // Every folder below follows the XDG layout.
    wxStandardPaths::Get().SetFileLayout(wxStandardPaths::FileLayout_XDG);

    // A SIGTERM from here on closes the main window once it exists (the
    // watcher started with the window acts on it).
    signal(SIGTERM, &OnTerminateSignal);

    // 1. The command line.
    if (!wxApp::OnInit()) return false;

    // 2. One running copy per instance number; the lock lives in the user files folder.
    m_instanceChecker = new InstanceLock;
    const wxString lockPath =
        wxFileName(vez::UserFilesFolder(), AppStartup::InstanceCheckerName(GetAppName(), m_instanceNumber))
            .GetFullPath();
    if (m_instanceChecker->Acquire(lockPath) != InstanceLock::Result::Acquired) {
        wxString text = AppStartup::AlreadyRunningText(m_instanceNumber);
        fprintf(stderr, "%s\n", static_cast<const char*>(text.utf8_str()));
        wxLogError("%s", text);
        delete m_instanceChecker;
        m_instanceChecker = nullptr;
        return false;
    }

    // 3. The toolkit's own assertion reports are off; the project's stay.
    wxSetAssertHandler(nullptr);

    // 4.-5. The configuration store.
    SetVendorName("Quillmoor");
    pAppConfig = new AppConfig("VEZGuidingV2", static_cast<int>(m_instanceNumber));

    // 6.-7. The debug log, beginning with the versions in use.
    gDebugLog.StartFile("debug", pAppConfig->GlobalBranch.GetBoolean("/EnableDebugLog", true), false);
    gDebugLog.LogLine("VEZ2 version %s begins execution with:", VEZ_VERSION);
    for (const wxString& line : AppStartup::LibraryVersionLines()) gDebugLog.LogLine(line);

    // 8. COM, apartment-threaded on the GUI thread.
    HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    gDebugLog.LogLine("CoInitializeEx returns %x", static_cast<unsigned>(hr));

    // 9. Reset.
    if (m_resetConfig) pAppConfig->EraseAll();

    // 10.-11. Language, then numbers in the C locale whatever the language.
    SetupLanguage();
    vez::SetNumericLocaleC();

    // 12. The current equipment profile.
    pAppConfig->SetupCurrentProfile();
    // 13. The guide controller.
    VezController::Initialize();

    // 14. Image handlers.
    wxImage::AddHandler(new wxPNGHandler);
    wxImage::AddHandler(new wxJPEGHandler);

    // 15. The main window.
    pFrame = new MyFrame(static_cast<int>(m_instanceNumber), &m_locale);
    pFrame->Show(true);
    SetTopWindow(pFrame);
    s_terminateWatcher = new TerminateWatcher;
    s_terminateWatcher->Start(250);

    // 16. First start.
    if (pAppConfig->IsNewConfiguration()) pFrame->StartFirstRunWizard();
    return true;
}

int VezApp::OnExit() {
    delete s_terminateWatcher;
    s_terminateWatcher = nullptr;
    // The main window's close has released every device.
    VEZ_ASSERT_MSG(pMount == nullptr, "pMount == NULL");
    VEZ_ASSERT_MSG(pSecondaryMount == nullptr, "pSecondaryMount == NULL");
    VEZ_ASSERT_MSG(pCamera == nullptr, "pCamera == NULL");
    VezController::Shutdown();
    gDebugLog.LogLine("VEZ2 exiting");
    delete pAppConfig;
    pAppConfig = nullptr;
    delete m_instanceChecker;
    m_instanceChecker = nullptr;
    CoUninitialize();
    return wxApp::OnExit();
}
