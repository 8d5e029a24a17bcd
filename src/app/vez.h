// The application object.
#pragma once

#include <wx/app.h>

class VezApp : public wxApp {
public:
    bool OnInit() override;
    int OnExit() override;
    void OnInitCmdLine(wxCmdLineParser& parser) override;
    bool OnCmdLineParsed(wxCmdLineParser& parser) override;

    int InstanceNumber() const { return m_instanceNumber; }

private:
    long m_instanceNumber = 1;
    bool m_resetConfig = false;
};

wxDECLARE_APP(VezApp);
