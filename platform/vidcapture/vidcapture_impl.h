// The two kinds of capture object behind the kit's platform object.
#pragma once

#include <string>

#include "vidcapture/vidcapture.h"

namespace vidcapture {

class SimVideoKit;

// The simulated kit a test installed, or null.
SimVideoKit* InstalledSimKit();
VidCapture* NewSimCapture(SimVideoKit& kit);
VidCapture* NewV4l2Capture();

// GetDeviceName's two forms over a known name.
Result CopyDeviceName(const std::string& name, char* buffer, int& length);

}  // namespace vidcapture
