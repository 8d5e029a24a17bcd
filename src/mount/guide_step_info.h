// The record of one guide step, built by Mount::MoveOffset and handed in turn
// to the guide log, the event server, the history graph and the target view.
// It lives only for the length of the move: its two points refer to the
// caller's vector and to the move's own mount vector, so consumers copy what
// they keep (GuideStepCopy below).
#pragma once

#include <wx/gdicmn.h>

#include "core/point.h"
#include "mount/guide_direction.h"

class Mount;

struct GuideStepInfo {
    Mount* mount;                    // the mount that moved
    int frameNumber;                 // the main window's frame counter
    double time;                     // seconds since guiding started
    const GuidePoint& cameraOffset;  // the camera-frame vector asked for, pixels
    const GuidePoint& mountOffset;   // the same vector in mount axes, before the guide algorithms
    double guideDistanceRA;          // pixels, after the X guide algorithm
    double guideDistanceDec;         // pixels, after the Y guide algorithm
    int durationRA;                  // amount moved: milliseconds, or steps for an AO unit
    int durationDec;                 // 0 when no Dec move was made
    bool raLimited;
    bool decLimited;
    GUIDE_DIRECTION directionRA;
    GUIDE_DIRECTION directionDec;
    wxPoint aoPos;  // the mount's adaptive-optics position
    double starMass;
    double starSNR;
    double avgDist;  // pixels
    int starError;   // the star search's result code
};

// A guide step that owns its points, for handing a step to another thread.
struct GuideStepCopy {
    explicit GuideStepCopy(const GuideStepInfo& s)
        : cameraOffset(s.cameraOffset),
          mountOffset(s.mountOffset),
          info{s.mount,           s.frameNumber,      s.time,         cameraOffset,  mountOffset,
               s.guideDistanceRA, s.guideDistanceDec, s.durationRA,   s.durationDec, s.raLimited,
               s.decLimited,      s.directionRA,      s.directionDec, s.aoPos,       s.starMass,
               s.starSNR,         s.avgDist,          s.starError} {}
    GuideStepCopy(const GuideStepCopy&) = delete;
    GuideStepCopy& operator=(const GuideStepCopy&) = delete;

    GuidePoint cameraOffset;
    GuidePoint mountOffset;
    GuideStepInfo info;  // refers to the two points above
};
