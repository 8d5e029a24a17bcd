// The main window's side of the capture loop: what the loop and its workers
// read of the window (status text, the exposure choice, the time lapse and
// noise reduction, the handler that receives the workers' events).
#pragma once

#include "app/capture_loop.h"
#include "app/worker_thread.h"

class MyFrame;

class FrameCaptureLink : public CaptureWindow, public WorkerThreadOwner {
public:
    explicit FrameCaptureLink(MyFrame* pFrame) : m_pFrame(pFrame) {}

    // CaptureWindow, GUI thread.
    void RefreshControlStates() override;
    void SetCaptureStatus(const wxString& text, int field) override;
    int ExposureDurationMs() override;
    void RestartAutoExposure() override;
    bool DarksRunActive() override;

    // WorkerThreadOwner, read on the workers.
    wxEvtHandler* WorkerEventHandler() override;
    int WorkerTimeLapseMs() override;
    int WorkerNoiseReductionMethod() override;

private:
    MyFrame* m_pFrame;
};
