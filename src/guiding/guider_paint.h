// Draws the guide window: the display image on a black canvas of the window's
// size, then the overlay, the defect pixels, the lock-position cross and the
// polar-alignment circle (what belongs to the frame), and separately the
// bookmarks, the search box and the star-image picture. Every function takes
// the device context and the values to draw, so it runs on any DC.
#pragma once

#include <vector>
#include <wx/bitmap.h>
#include <wx/colour.h>
#include <wx/gdicmn.h>

#include "core/point.h"

class DefectMap;
class wxDC;
class wxImage;
class wxMemoryDC;

enum class LockCrossStyle {
    None,         // before calibration
    Calibrating,  // yellow dotted
    Calibrated,   // green
};

enum class SearchBoxStyle {
    None,      // nothing selected
    Selected,  // light green: selected and found
    Green,     // calibrating, or guiding with the star found
    Lost,      // orange dotted: the last search failed
};

// What the frame part of the drawing needs.
struct FrameDrawing {
    double scale = 1.0;
    int overlayMode = 0;
    // Overlay 4: the mount's axes at the star.
    bool haveMount = false;
    double raAngle = 0.0;   // radians
    double decAngle = 0.0;  // radians
    wxColour raColour;
    wxColour decColour;
    GuidePoint star;
    const DefectMap* defects = nullptr;
    LockCrossStyle lockStyle = LockCrossStyle::None;
    GuidePoint lock;
    GuidePoint polarCentre;
    double polarRadius = 0.0;  // frame pixels, 0 = no circle
    double polarCorrection = 1.0;
};

// Puts the display image on a black canvas of the window's size at the top
// left (cropping what lies outside), selects it into memDC as *bitmap and
// copies it to dc at (0, 0).
void DrawDisplayImage(wxDC& dc, wxMemoryDC& memDC, const wxImage& displayImage, const wxSize& window, wxBitmap* bitmap);

// The overlay, defect pixels, lock cross and polar-alignment circle over an
// image of the given (scaled) size.
void DrawFrameMarks(wxDC& dc, const FrameDrawing& d, const wxSize& image);

void DrawBookmarks(wxDC& dc, const std::vector<wxRealPoint>& bookmarks, double scale);
void DrawSearchBox(wxDC& dc, SearchBoxStyle style, const GuidePoint& star, int searchRegion, double scale);

// The star-image JPEG picture: the dotted green cross through the lock
// position drawn into memDC (the bitmap just shown, never the screen), then
// the 60 x 60 display pixels around the star; what lies outside the bitmap
// stays black.
wxImage StarPicture(wxMemoryDC& memDC, const GuidePoint& lock, const GuidePoint& star, double scale,
                    const wxSize& window);
