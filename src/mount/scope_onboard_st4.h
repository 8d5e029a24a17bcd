// Telescope mounts guided through the ST-4 port of another device, their
// host: the guide camera ("On-camera") or the adaptive-optics unit
// ("On-AO"). The host is never owned; its owner disconnects this mount
// before it destroys the host.
#pragma once

#include "mount/onboard_st4.h"
#include "mount/scope.h"

class ScopeOnboardST4 : public Scope {
public:
    ScopeOnboardST4() = default;
    ~ScopeOnboardST4() override;

    bool HasNonGuiMove() const override;
    bool Disconnect() override;
    MOVE_RESULT SendGuidePulse(GUIDE_DIRECTION direction, int durationMs) override;
    // Connects through the host; true on failure (the mount stays disconnected).
    virtual bool ConnectHost(OnboardST4* pHost);

protected:
    OnboardST4* m_pOnboardHost = nullptr;
};

class ScopeOnCamera : public ScopeOnboardST4 {
public:
    ScopeOnCamera();

    bool HasNonGuiMove() const override { return true; }
    // Pulses go through the worker that also captures, so camera commands
    // never come from two threads.
    bool NeedsPrimaryThread() const override { return true; }
    bool Connect() override;
    bool NeedsCameraConnected() const override { return true; }
};

class ScopeOnStepGuider : public ScopeOnboardST4 {
public:
    ScopeOnStepGuider();

    bool HasNonGuiMove() const override { return true; }
    // Connects through the adaptive-optics unit that is the primary mount.
    bool Connect() override;
    bool NeedsAoConnected() const override { return true; }
};
