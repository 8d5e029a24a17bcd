/*
 * Flattens a guide step into the plain column values that the guide log takes.
 */
#include "mount/guide_step_log.h"

#include "core/guidinglog.h"
#include "mount/mount.h"

void LogGuideStep(const GuideStepInfo& step) {
    GuideStepColumns c;
    c.frameNumber = step.frameNumber;
    c.time = step.time;
    c.isAo = step.mount && step.mount->IsAoDevice();
    c.dx = step.cameraOffset.X;
    c.dy = step.cameraOffset.Y;
    c.raRawDistance = step.mountOffset.X;
    c.decRawDistance = step.mountOffset.Y;
    c.raGuideDistance = step.guideDistanceRA;
    c.decGuideDistance = step.guideDistanceDec;
    c.durationRA = step.durationRA;
    c.durationDec = step.durationDec;
    // Without a mount the two letters keep the defaults of the column record.
    if (step.mount) {
        c.raLetter = step.mount->DirectionLetter(step.directionRA);
        c.decLetter = step.mount->DirectionLetter(step.directionDec);
    }
    // LEFT equals WEST and DOWN equals SOUTH, so the flags also hold for a mount's west and south
    // moves.
    c.raLeft = step.directionRA == LEFT;
    c.decDown = step.directionDec == DOWN;
    c.starMass = step.starMass;
    c.starSNR = step.starSNR;
    c.starError = step.starError;
    gGuidingLog.LogGuideStepColumns(c);
}
