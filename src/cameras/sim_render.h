// Drawing of the simulated sky: background noise, clouds, star and comet
// images, pixel by pixel into a 16-bit frame. Random draws come from the
// project generator of the calling thread.
#pragma once

#include <wx/gdicmn.h>

// The pixels the simulator draws into: row by row, pixel (x, y) at
// x + y * width. A view only; the frame owns the pixels.
struct SimFrame {
    unsigned short* pixels = nullptr;
    int width = 0;
    int height = 0;
};

// Stores a value; outside the frame nothing happens.
void SetPixel(SimFrame& img, int x, int y, unsigned int value);
// Adds a non-negative amount, saturating at 65535; outside the frame, or for
// a negative amount, nothing happens.
void AddToPixel(SimFrame& img, int x, int y, int amount);

// The background of every pixel of the rectangle: (3 E + r % 3000) x noise,
// E the exposure in ms, limited to 0..65535.
void FillNoise(SimFrame& img, const wxRect& rect, int exposureMs, double noise);
// Clouds overwrite every pixel of the rectangle: factor x (3 E + (r % 3000) / 30).
void FillClouds(SimFrame& img, const wxRect& rect, int exposureMs, int cloudFactor);

// A star image of the given total brightness scale at a sub-pixel frame
// position, spread over the pixels under it. A position left of or above the
// frame's origin adds nothing.
void RenderStar(SimFrame& img, const wxRect& rect, double x, double y, double intensity);
// A comet: a fan of ten points opening towards +x from the same position.
void RenderComet(SimFrame& img, const wxRect& rect, double x, double y, double intensity);

// Two independent standard normal values (Box-Muller); the first uniform draw
// is never 0, so the result is always finite.
void RandomGaussianPair(double* first, double* second);

// The simulated mount's periodic error in pixels at time t (seconds).
struct SimCamParameters;
double PeriodicError(const SimCamParameters& params, double t);
