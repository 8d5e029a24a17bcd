// The main window's capture loop: commands and the workers' events go to the
// loop, which keeps the window's CaptureActive flag.
#include "app/capture_loop.h"
#include "app/myframe.h"
#include "core/usimage.h"

void MyFrame::StartCapturing() {
    m_pCaptureLoop->StartCapturing();
}

void MyFrame::StopCapturing() {
    m_pCaptureLoop->StopCapturing();
}

bool MyFrame::BeginLooping() {
    return m_pCaptureLoop->BeginLooping();
}

bool MyFrame::StartGuiding() {
    return m_pCaptureLoop->StartGuiding();
}

void MyFrame::SetPaused(int type) {
    m_pCaptureLoop->SetPaused(type);
}

int MyFrame::CurrentExposureDuration() {
    return m_pCaptureLoop->CurrentExposureDuration();
}

// This goes to the class itself and not to the loop object, so unlike the calls around it, it does
// not need m_pCaptureLoop to be set.
bool MyFrame::FlipRACal() {
    return CaptureLoop::FlipRACal();
}

void MyFrame::CompleteStop() {
    m_pCaptureLoop->CompleteStop();
}

void MyFrame::ScheduleExposure(int ms, const wxRect& subframe) {
    m_pCaptureLoop->ScheduleExposure(ms, subframe);
}

void MyFrame::SchedulePrimaryMove(Mount* pMount, const GuidePoint& vectorEndpoint, bool normalMove) {
    m_pCaptureLoop->SchedulePrimaryMove(pMount, vectorEndpoint, normalMove);
}

void MyFrame::ScheduleSecondaryMove(Mount* pMount, const GuidePoint& vectorEndpoint, bool normalMove) {
    m_pCaptureLoop->ScheduleSecondaryMove(pMount, vectorEndpoint, normalMove);
}

void MyFrame::QueueCalibrationMove(Mount* pMount, int direction, int duration) {
    m_pCaptureLoop->QueueCalibrationMove(pMount, direction, duration);
}

// May be asked while there is no loop and then answers 0. The unguarded calls through the pointer
// above need a loop to exist first.
int MyFrame::FrameCounter() const {
    return m_pCaptureLoop ? m_pCaptureLoop->FrameCounter() : 0;
}

// The image arrives as a bare pointer that the handler has to pass on or dispose of. With a loop
// it goes there, along with the event's integer as a flag (0 is false, any other value true). With
// no loop it is deleted here, as nothing else would free it.
void MyFrame::OnExposeComplete(wxThreadEvent& event) {
    usImage* pImage = event.GetPayload<usImage*>();
    if (!m_pCaptureLoop) {
        delete pImage;
        return;
    }
    m_pCaptureLoop->OnExposeComplete(pImage, event.GetInt() != 0);
}

void MyFrame::OnMoveDone(wxThreadEvent& event) {
    if (m_pCaptureLoop) m_pCaptureLoop->OnMoveDone(event.GetPayload<Mount*>(), event.GetInt());
}

// The cast is unchecked, so the sender must have put a WorkerThread::ExposeArgs in the event's
// client data.
void MyFrame::OnGuiExposeRequest(wxCommandEvent& event) {
    CaptureLoop::ServeGuiExposeRequest(static_cast<WorkerThread::ExposeArgs*>(event.GetClientData()));
}

void MyFrame::OnRequestMountMove(wxCommandEvent& event) {
    CaptureLoop::ServeGuiMoveRequest(static_cast<WorkerThread::MountMoveArgs*>(event.GetClientData()));
}
