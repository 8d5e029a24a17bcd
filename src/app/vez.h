// The application object: command line, one running copy per instance number,
// the configuration store, the debug log, the language, and the main window.
#pragma once

#include <wx/app.h>
#include <wx/intl.h>
#include <wx/string.h>

class InstanceLock;

class VezApp : public wxApp {
public:
    VezApp();

    bool OnInit() override;
    int OnExit() override;
    void OnInitCmdLine(wxCmdLineParser& parser) override;
    bool OnCmdLineParsed(wxCmdLineParser& parser) override;
    // Event processing is entered from the GUI thread only; elsewhere nothing
    // happens (true for a plain yield, false for an only-if-needed one).
    bool Yield(bool onlyIfNeeded = false);

    long InstanceNumber() const { return m_instanceNumber; }
    const wxString& LocaleDir() const { return m_localeDir; }

private:
    void SetupLanguage();

    InstanceLock* m_instanceChecker = nullptr;
    long m_instanceNumber = 1;
    bool m_resetConfig = false;
    wxString m_localeDir;
    wxLocale m_locale;
};

wxDECLARE_APP(VezApp);
