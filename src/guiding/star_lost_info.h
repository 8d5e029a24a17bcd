// The record of one frame whose guide star was not usable. The guider fills
// it; the guide log, the event server and the history graph read it.
#pragma once

#include <wx/string.h>

struct StarLostInfo {
    int frame = 0;          // the main window's frame counter
    double time = 0.0;      // seconds since guiding started
    double starMass = 0.0;  // of the rejected measurement, 0 when no star was found
    double snr = 0.0;
    double avgDist = 0.0;  // the guider's average distance at that frame, pixels
    int errorCode = 0;     // the star search's result code
    wxString status;       // the status text shown to the user
};
