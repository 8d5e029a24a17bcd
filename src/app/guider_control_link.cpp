/*
 * Passes each GuiderControl call straight to the Guider and returns its answer unchanged, adding
 * no state or checks of its own.
 */
#include "app/guider_control_link.h"

#include "guiding/guider.h"

int GuiderControlLink::CurrentState() {
    // The inherited InCalibrationOrGuiding() and IsGuidingState() compare this number with
    // GuiderControl::State, so the Guider's numbering must match that enum.
    return m_pGuider->CurrentState();
}

bool GuiderControlLink::HasLockedStar() {
    return m_pGuider->HasLockedStar();
}

double GuiderControlLink::AvgDistance() {
    return m_pGuider->AvgDistance();
}

bool GuiderControlLink::AutoSelect() {
    return m_pGuider->AutoSelect();
}

void GuiderControlLink::ResetState(bool fullReset) {
    m_pGuider->ResetState(fullReset);
}

void GuiderControlLink::RequestFullFrames() {
    m_pGuider->RequestFullFrames();
}

bool GuiderControlLink::GetStickyLock() {
    return m_pGuider->GetStickyLock();
}

void GuiderControlLink::SetStickyLock(bool sticky) {
    m_pGuider->SetStickyLock(sticky);
}

int GuiderControlLink::OffsetLockPosition(const GuidePoint& mountDelta) {
    return m_pGuider->OffsetLockPosition(mountDelta);
}
