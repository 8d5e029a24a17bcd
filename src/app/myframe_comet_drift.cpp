// The Tools menu's comet tracking and drift alignment windows: each exists at
// most once and the menu shows the same window again.
#include "app/myframe.h"
#include "tools/comet_tool.h"
#include "tools/drift_tool.h"
#include "tools/tool_refresh.h"

void MyFrame::OnCometToolMenu(wxCommandEvent&) {
    if (!m_pCometToolWindow) m_pCometToolWindow = CometToolWin::NewWindow();
    m_pCometToolWindow->Show();
}

void MyFrame::OnDriftToolMenu(wxCommandEvent&) {
    if (!m_pDriftToolWindow) m_pDriftToolWindow = DriftToolWin::NewWindow();
    if (m_pDriftToolWindow) m_pDriftToolWindow->Show();
}

void MyFrame::PostDriftToolStateChanged() {
    PostAppStateRefresh(m_pDriftToolWindow);
}
