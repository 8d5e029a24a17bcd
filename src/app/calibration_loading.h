// Restoring a mount's last calibration from the equipment profile.
#pragma once

class Mount;

// When the profile holds "/<section>/calibration/timestamp" for the mount,
// puts the stored calibration in force (missing values take their defaults:
// rates 1.0, RA angle 0, Dec angle pi / 2, declination 0, pier side unknown,
// rotator angle unknown); otherwise changes nothing. True when a
// calibration was restored.
bool LoadCalibration(Mount* pMount);
