// Which device object each global device pointer names, from the objects the
// equipment dialog holds. A plain rule, kept apart from the dialog so that it
// is checked without a window.
#pragma once

class GuideCamera;
class Mount;
class Rotator;

// The device objects of the equipment rows; any may be null.
struct GearDevices {
    GuideCamera* camera = nullptr;
    Mount* scope = nullptr;       // the telescope mount
    Mount* auxScope = nullptr;    // the mount asked for pointing data when the mount cannot answer
    Mount* stepGuider = nullptr;  // the adaptive-optics unit
    Rotator* rotator = nullptr;
};

// What the globals pCamera, pMount, pSecondaryMount, pPointingMount and
// pRotatorDevice are to hold.
struct PublishedDevices {
    GuideCamera* camera = nullptr;
    Mount* mount = nullptr;
    Mount* secondaryMount = nullptr;
    Mount* pointingMount = nullptr;
    Rotator* rotator = nullptr;
};

// With an AO unit the AO is the primary mount and the telescope mount the
// secondary one; without, the telescope mount is primary and there is no
// secondary. The pointing mount is the telescope mount when it reports
// pointing or there is no aux mount, else the aux mount. Connection state
// plays no part.
PublishedDevices SelectPublishedDevices(const GearDevices& devices);

// Writes the five globals from the devices.
void PublishGearDevices(const GearDevices& devices);
