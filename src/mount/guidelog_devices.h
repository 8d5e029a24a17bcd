// Hands the guide log the mount library's view of the devices in use (the
// mounts' summaries, the pointing mount and the rotator). Every mount and
// rotator calls it when made, so the log reads them whenever one can exist.
#pragma once

void RegisterGuideLogDevices();
