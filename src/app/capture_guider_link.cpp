/*
 * Passes the capture loop's calls on to the guider, translating a few names and types on the way.
 * The pointer is used unchecked, so it must not be null.
 */
#include "app/capture_guider_link.h"

#include "guiding/guider.h"

void CaptureGuiderLink::UpdateGuideState(usImage* pImage, bool stopping) {
    m_pGuider->UpdateGuideState(pImage, stopping);
}

bool CaptureGuiderLink::InCalibrationOrGuiding() {
    return m_pGuider->InCalibrationOrGuiding();
}

void CaptureGuiderLink::EndGuiding() {
    m_pGuider->EndGuiding();
}

void CaptureGuiderLink::ClearImageDisplay() {
    // Clearing is done by asking for a display update without giving an image.
    m_pGuider->UpdateImageDisplay();
}

void CaptureGuiderLink::ResetState(bool full) {
    m_pGuider->ResetState(full);
}

void CaptureGuiderLink::RequestFullFrames() {
    m_pGuider->RequestFullFrames();
}

wxRect CaptureGuiderLink::SubframeRect() {
    return m_pGuider->SubframeRect();
}

int CaptureGuiderLink::PauseType() {
    return m_pGuider->GetPauseType();
}

int CaptureGuiderLink::SetPaused(int type) {
    // The leading :: is needed because the member function PauseType hides the enum of the same
    // name.
    return m_pGuider->SetPaused(static_cast<::PauseType>(type));
}

bool CaptureGuiderLink::HasSelectedStar() {
    // Relies on the order of the state values: a state without a star must come before
    // STATE_SELECTED.
    return m_pGuider->CurrentState() >= STATE_SELECTED;
}

void CaptureGuiderLink::BeginGuidingSequence() {
    m_pGuider->BeginGuidingSequence();
}
