/*
 * Queues a state-refresh event; wxQueueEvent takes ownership, so nothing deletes it here.
 */
#include "tools/tool_refresh.h"

#include "app/myframe.h"

void PostAppStateRefresh(wxWindow* window) {
    if (!pFrame || !window) return;
    wxCommandEvent* evt = new wxCommandEvent(REFRESH_STATE_EVENT, pFrame->GetId());
    evt->SetEventObject(pFrame);
    wxQueueEvent(window, evt);
}
