/*
 * Forwards the requests of the capture loop and its workers to the main window. It keeps only a
 * pointer that it never deletes, so the window must outlive it, and each answer is read afresh
 * from the window.
 */
#include "app/frame_capture_link.h"

#include "app/myframe.h"

void FrameCaptureLink::RefreshControlStates() {
    m_pFrame->RefreshControlStates();
}

void FrameCaptureLink::SetCaptureStatus(const wxString& text, int field) {
    m_pFrame->SetStatusText(text, field);
}

int FrameCaptureLink::ExposureDurationMs() {
    return m_pFrame->ExposureDuration();
}

void FrameCaptureLink::RestartAutoExposure() {
    m_pFrame->RestartAutoExposure();
}

bool FrameCaptureLink::DarksRunActive() {
    return m_pFrame->DarksRunActive;
}

wxEvtHandler* FrameCaptureLink::WorkerEventHandler() {
    return m_pFrame;
}

int FrameCaptureLink::WorkerTimeLapseMs() {
    return m_pFrame->TimeLapseMs();
}

int FrameCaptureLink::WorkerNoiseReductionMethod() {
    return m_pFrame->NoiseReductionMethod();
}
