// The built-in device factories of the equipment rows.
#include "dialogs/gear_factories.h"


#include "cameras/camera.h"
#include "mount/mount.h"
#include "mount/rotator.h"
#include "mount/scope.h"
#include "mount/stepguider.h"

namespace {

GearFactories BuiltIn() {
    GearFactories f;
    f.cameraChoices = [] { return GuideCamera::CameraChoiceList(); };
    f.makeCamera = [](const wxString& choice) { return CameraFactory(choice); };
    f.mountChoices = [] { return Scope::MountChoiceList(); };
    f.auxMountChoices = [] { return Scope::AuxMountChoiceList(); };
    f.makeScope = [](const wxString& choice) { return ScopeFactory(choice); };
    f.aoChoices = [] { return StepGuider::AoChoiceList(); };
    f.makeStepGuider = [](const wxString& choice) { return StepGuiderFactory(choice); };
    f.rotatorChoices = Rotator::RotatorChoiceList;
    f.makeRotator = Rotator::Factory;
    return f;
}

// The table is built on the first call, so it is ready for a caller that runs during static
// initialisation of another unit as well.
GearFactories& Storage() {
    static GearFactories factories = BuiltIn();
    return factories;
}

}  // namespace

GearFactories& TheGearFactories() {
    return Storage();
}

void ResetGearFactories() {
    // The assignment overwrites the one table in place, so a reference taken earlier from
    // TheGearFactories() stays valid and sees the built-in entries again.
    Storage() = BuiltIn();
}
