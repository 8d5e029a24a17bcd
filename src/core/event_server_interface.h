// The event-server operations that the guider, the mounts, the controller and
// the main window call to tell connected client programs what happens. The
// event server registers its implementation when it starts; until then (and
// in tests that need no server) a default serves that does nothing. Every
// emit does nothing when no client is connected and reports no failure.
#pragma once

#include <wx/string.h>

class Mount;
class GuidePoint;
struct GuideStepInfo;
struct StarLostInfo;

class EventServerInterface {
public:
    virtual ~EventServerInterface() = default;

    virtual void EmitStartCalibration(const Mount*) {}
    virtual void EmitCalibrationFailed(const Mount*, const wxString&) {}
    virtual void EmitCalibrationComplete(const Mount*) {}
    virtual void EmitCalibrationDataFlipped(const Mount*) {}
    virtual void EmitLoopingExposures(int) {}
    virtual void EmitLoopingExposuresStopped() {}
    virtual void EmitStarSelected(const GuidePoint&) {}
    virtual void EmitStarLost(const StarLostInfo&) {}
    virtual void EmitStartGuiding() {}
    virtual void EmitGuidingStopped() {}
    virtual void EmitPaused() {}
    virtual void EmitResumed() {}
    virtual void EmitLockPositionSet(const GuidePoint&) {}
    virtual void EmitLockPositionLost() {}
    // Called on the thread that made the move.
    virtual void EmitGuideStep(const GuideStepInfo&) {}
    virtual void EmitGuidingDithered(double, double) {}
    virtual void EmitSettling(double, double, double) {}
    virtual void EmitSettleDone(const wxString&) {}
    virtual void EmitAlert(const wxString&, int) {}
};

// The registered event server, or the default that does nothing.
EventServerInterface& EvtServer();
// Registers an implementation (null restores the default); returns the previous one.
EventServerInterface* RegisterEventServer(EventServerInterface* server);
