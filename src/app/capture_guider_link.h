// The capture loop's view of the main window's guider.
#pragma once

#include "app/capture_loop.h"

// A forward declaration is enough for the pointer, so users of this header do not pull in the
// guider's.
class Guider;

class CaptureGuiderLink : public CaptureGuider {
public:
    explicit CaptureGuiderLink(Guider* pGuider) : m_pGuider(pGuider) {}

    void UpdateGuideState(usImage* pImage, bool stopping) override;
    bool InCalibrationOrGuiding() override;
    void EndGuiding() override;
    void ClearImageDisplay() override;
    void ResetState(bool full) override;
    void RequestFullFrames() override;
    wxRect SubframeRect() override;
    int PauseType() override;
    int SetPaused(int type) override;
    bool HasSelectedStar() override;
    void BeginGuidingSequence() override;

private:
    // Borrowed and never deleted here, so it must outlive the last call the loop makes through
    // this link.
    Guider* m_pGuider;
};
