// Plain records of a calibration and of a single axis move. They have no
// behaviour beyond construction and copying; mounts, calibrations and the
// calibration windows copy them by value.
#pragma once

#include <vector>
#include <wx/gdicmn.h>
#include <wx/string.h>

#include "core/pier_side.h"

// The result of a calibration: what a mount guides with and what the profile stores.
struct CalibrationData {
    double xRate;         // px/ms for a mount, px/step for an AO unit: star speed for an RA (X) move
    double yRate;         // same unit: star speed for a Dec (Y) move
    double xAngle;        // radians, camera frame: star direction for an east (AO: right) move
    double yAngle;        // radians, camera frame: star direction for a north (AO: up) move
    double declination;   // radians; 0 when the mount cannot report it (999.0 read back: none stored)
    PierSide pierSide;    // SIDE_UNKNOWN when undetermined
    double rotatorAngle;  // degrees; -888.0 when no rotator position was known
    wxString timestamp;   // local "%c" time it was stored; empty when not from the store

    // Whoever fills a record sets every number; a fresh one holds zeros.
    CalibrationData()
        : xRate(0), yRate(0), xAngle(0), yAngle(0), declination(0), pierSide(SIDE_UNKNOWN), rotatorAngle(0) {}
};

// The measurements behind a calibration, kept for later review.
struct CalibrationDetailRecord {
    int focalLength;                    // mm
    double imageScale;                  // arc-seconds per pixel
    double raGuideRate;                 // degrees per second as the driver reports it; -1.0 when unknown
    double decGuideRate;                // as raGuideRate
    double orthoError;                  // degrees away from perpendicular axes
    std::vector<wxRealPoint> raSteps;   // star position after each RA step, in pixels
    std::vector<wxRealPoint> decSteps;  // star position after each Dec step
    int raStepCount;
    int decStepCount;

    CalibrationDetailRecord()
        : focalLength(0),
          imageScale(0),
          raGuideRate(0),
          decGuideRate(0),
          orthoError(0),
          raStepCount(0),
          decStepCount(0) {}
};

// What one call of a mount move really did.
struct MoveOutcome {
    int amountMoved;  // milliseconds of guide pulse, or AO steps
    bool limited;     // clipped by a maximum pulse duration or an AO travel limit

    MoveOutcome() : amountMoved(0), limited(false) {}
};
