/*
 * Works out the five device pointers in one step that touches no globals, then copies them into
 * the globals in another. No device object is created or deleted here.
 */
#include "dialogs/gear_publish.h"

#include "cameras/camera.h"
#include "mount/mount.h"
#include "mount/rotator.h"

PublishedDevices SelectPublishedDevices(const GearDevices& devices) {
    PublishedDevices out;
    out.camera = devices.camera;
    if (devices.stepGuider) {
        out.mount = devices.stepGuider;
        out.secondaryMount = devices.scope;
    } else {
        out.mount = devices.scope;
        out.secondaryMount = nullptr;
    }
    // Scope is tested for null first, so ReportsPointing() runs only when both mounts exist. With
    // neither, the first branch copies the null auxScope.
    if (!devices.scope)
        out.pointingMount = devices.auxScope;
    else if (!devices.auxScope)
        out.pointingMount = devices.scope;
    else
        out.pointingMount = devices.scope->ReportsPointing() ? devices.scope : devices.auxScope;
    out.rotator = devices.rotator;
    return out;
}

void PublishGearDevices(const GearDevices& devices) {
    PublishedDevices out = SelectPublishedDevices(devices);
    pCamera = out.camera;
    pMount = out.mount;
    pSecondaryMount = out.secondaryMount;
    pPointingMount = out.pointingMount;
    pRotatorDevice = out.rotator;
}
