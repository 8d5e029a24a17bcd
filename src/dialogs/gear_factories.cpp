// The built-in device factories of the equipment rows.
//
// The rotators (Rotator::Factory, Rotator::RotatorChoiceList) are plugged in
// below, at their marked place, once they exist; until then their row offers
// only "None".
#include "dialogs/gear_factories.h"

#include <wx/intl.h>

#include "cameras/camera.h"
#include "core/debuglog.h"
#include "mount/mount.h"
#include "mount/rotator.h"
#include "mount/scope.h"
#include "mount/stepguider.h"

namespace {

wxArrayString NoneOnly() {
    wxArrayString list;
    list.Add(_("None"));
    return list;
}

// A choice that no built-in factory knows: "None" quietly, anything else noted.
template <class T>
T* NothingBuilt(const char* kind, const wxString& choice) {
    if (choice != _("None")) gDebugLog.LogLine("%s: no device of kind '%s'", kind, choice);
    return nullptr;
}

GearFactories BuiltIn() {
    GearFactories f;
    f.cameraChoices = [] { return GuideCamera::CameraChoiceList(); };
    f.makeCamera = [](const wxString& choice) { return CameraFactory(choice); };
    f.mountChoices = [] { return Scope::MountChoiceList(); };
    f.auxMountChoices = [] { return Scope::AuxMountChoiceList(); };
    f.makeScope = [](const wxString& choice) { return ScopeFactory(choice); };
    f.aoChoices = [] { return StepGuider::AoChoiceList(); };
    f.makeStepGuider = [](const wxString& choice) { return StepGuiderFactory(choice); };
    // Rotators: Rotator::Factory and Rotator::RotatorChoiceList go here.
    f.rotatorChoices = NoneOnly;
    f.makeRotator = [](const wxString& choice) { return NothingBuilt<Rotator>("RotatorFactory", choice); };
    return f;
}

GearFactories& Storage() {
    static GearFactories factories = BuiltIn();
    return factories;
}

}  // namespace

GearFactories& TheGearFactories() {
    return Storage();
}

void ResetGearFactories() {
    Storage() = BuiltIn();
}
