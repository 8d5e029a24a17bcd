// The built-in device factories of the equipment rows.
//
// The AO unit (StepGuiderFactory, StepGuider::AoChoiceList) is plugged in
// below, at its marked place, once it exists; until then its row offers only
// "None".
#include "dialogs/gear_factories.h"

#include <wx/intl.h>

#include "cameras/camera.h"
#include "core/debuglog.h"
#include "mount/mount.h"
#include "mount/rotator.h"
#include "mount/scope.h"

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
    // AO unit: StepGuiderFactory and StepGuider::AoChoiceList go here.
    f.aoChoices = NoneOnly;
    f.makeStepGuider = [](const wxString& choice) { return NothingBuilt<Mount>("StepGuiderFactory", choice); };
    f.rotatorChoices = Rotator::RotatorChoiceList;
    f.makeRotator = Rotator::Factory;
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
