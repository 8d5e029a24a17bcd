// How the equipment dialog fills its choice lists and builds the device object
// of a row from its choice text. Tests replace entries to plug in devices of
// their own; ResetGearFactories brings back the built-in ones.
#pragma once

#include <functional>
#include <wx/arrstr.h>
#include <wx/string.h>

class GuideCamera;
class Mount;
class Scope;
class Rotator;
class StepGuider;

struct GearFactories {
    std::function<wxArrayString()> cameraChoices;
    std::function<wxArrayString()> mountChoices;
    std::function<wxArrayString()> auxMountChoices;
    std::function<wxArrayString()> aoChoices;
    std::function<wxArrayString()> rotatorChoices;
    // Each gives a new, unconnected object owned by the caller, or null for
    // "None" and for a choice it cannot build.
    std::function<GuideCamera*(const wxString&)> makeCamera;
    std::function<Scope*(const wxString&)> makeScope;
    std::function<StepGuider*(const wxString&)> makeStepGuider;
    std::function<Rotator*(const wxString&)> makeRotator;
};

// The factories in force.
GearFactories& TheGearFactories();
// Puts the built-in factories back.
void ResetGearFactories();
