// The guide image as the window shows it: the frame's 8-bit display
// conversion (black and white levels from the frame's filtered range, the
// display gamma) fitted into the window. A frame between half and full window
// size is shown 1:1 unless always-scale is on; larger frames shrink to fit,
// smaller ones grow.
#pragma once

#include <wx/gdicmn.h>

class usImage;
class wxImage;

// The alignment overlay chosen in the View menu.
enum OverlayMode {
    OVERLAY_NONE = 0,
    OVERLAY_BULLSEYE = 1,
    OVERLAY_GRID_FINE = 2,
    OVERLAY_GRID_COARSE = 3,
    OVERLAY_RADEC = 4,
};

// How an image of one size is shown in a window of another.
struct DisplayFit {
    bool rescale = false;  // the image is resampled
    wxSize size;           // the shown size (the image's own when not rescaled)
    double scale = 1.0;    // display pixels per image pixel
};

DisplayFit FitDisplayImage(const wxSize& image, const wxSize& window, bool alwaysScale);

// Makes *displayImage the frame's display conversion fitted into the window
// (the frame must have pixels); returns the display scale. Writes "Resizing
// image to %d,%d" when the image is resampled. *rawImage is a scratch image
// kept between calls (may be null, owned by the caller) so that a frame of the
// same size needs no new buffer.
double BuildDisplayImage(const usImage& frame, double gamma, const wxSize& window, bool alwaysScale, wxImage*& rawImage,
                         wxImage*& displayImage);

// Resamples a grey image (R = G = B) to a new size with the best quality the
// display offers: an area average when shrinking, bicubic when growing.
void ResampleDisplayImage(wxImage& image, const wxSize& size);
