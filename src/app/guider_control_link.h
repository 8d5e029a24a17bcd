// The controller's and the dither's view of the main window's guider.
#pragma once

#include "app/guider_control.h"

class Guider;

class GuiderControlLink : public GuiderControl {
public:
    explicit GuiderControlLink(Guider* pGuider) : m_pGuider(pGuider) {}

    int CurrentState() override;
    bool HasLockedStar() override;
    double AvgDistance() override;
    bool AutoSelect() override;
    void ResetState(bool fullReset) override;
    void RequestFullFrames() override;
    bool GetStickyLock() override;
    void SetStickyLock(bool sticky) override;
    int OffsetLockPosition(const GuidePoint& mountDelta) override;

private:
    // Not owned and not checked for null, so the Guider must outlive every call. MyFrame's
    // destructor drops the link before its child windows, the guider among them, are destroyed.
    Guider* m_pGuider;
};
