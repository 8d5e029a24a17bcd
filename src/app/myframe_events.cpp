// The main window's static event table.
#include "app/myframe.h"
#include "app/worker_thread.h"

#include <wx/socket.h>

// clang-format off
wxBEGIN_EVENT_TABLE(MyFrame, wxFrame)
    EVT_CLOSE(MyFrame::OnFrameClose)
    EVT_THREAD(StatusTextThreadEventId, MyFrame::OnThreadStatusText)
    EVT_THREAD(AlertThreadEventId, MyFrame::OnThreadAlert)
    EVT_TIMER(StatusTextTimerId, MyFrame::OnStatusTimer)
    EVT_COMMAND(wxID_ANY, MessageBoxProxyEvent, MyFrame::OnProxyMessageBoxEvent)
    EVT_THREAD(WorkerExposeCompleteId, MyFrame::OnExposeComplete)
    EVT_THREAD(WorkerMoveCompleteId, MyFrame::OnMoveDone)
    EVT_COMMAND(wxID_ANY, GuiExposeRequestEvent, MyFrame::OnGuiExposeRequest)
    EVT_COMMAND(wxID_ANY, GuiMoveRequestEvent, MyFrame::OnRequestMountMove)
    EVT_COMBOBOX(BUTTON_DURATION, MyFrame::OnExposureDurationSelected)
    EVT_MENU(MENU_SERVER, MyFrame::OnServerToggle)
    EVT_SOCKET(SOCK_SERVER_ID, MyFrame::OnCommandServerEvent)
    EVT_SOCKET(SOCK_SERVER_CLIENT_ID, MyFrame::OnCommandClientEvent)
wxEND_EVENT_TABLE()
    // clang-format on
