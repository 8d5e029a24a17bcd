// The simulated sky and mount of the simulator camera: a fixed star field and
// hot pixels, and the mount motion (periodic error, Dec drift, Dec backlash,
// seeing, guide pulses) that moves the field in each frame.
//
// Rendering (capture worker), guide pulses (the worker of the mount that uses
// the camera's guide port) and initialisation (GUI thread) are serialised by
// the state's own lock.
#pragma once

#include <cstdint>
#include <mutex>
#include <vector>
#include <wx/gdicmn.h>

#include "cameras/sim_backlash.h"
#include "cameras/sim_render.h"

struct SimCamParameters;

// A star in mount coordinates: pixels from the frame centre before rotation.
struct SimStar {
    double x = 0.0;
    double y = 0.0;
    double brightness = 0.0;
};

class SimCamState {
public:
    static constexpr int kWidth = 752;
    static constexpr int kHeight = 580;
    static constexpr int kStarBorder = 12;
    static constexpr double kAoPixelsPerStep = 0.1;
    static constexpr double kAoAngleDeg = 35.0;

    // Starts the stopwatch that periodic error and the comet follow.
    SimCamState();

    // Builds the star field (the same one every time) and the hot pixels from
    // the current parameters, and restarts the mount motion: no pulse offsets,
    // backlash reset to its width, no Dec drift (drift counts from now).
    void Initialize();

    // Draws stars, comet, clouds and hot pixels into a frame that already holds
    // the background, within the rectangle. With the shutter closed only the
    // clouds and hot pixels are drawn.
    void RenderFrame(SimFrame& img, const wxRect& rect, int exposureMs, bool shutterClosed);

    // A guide pulse moves the mount at once: north and south through the Dec
    // backlash, east and west by the RA pulse offset (north and south exchanged
    // on the west side when the parameters say so). True for a direction other
    // than 0..3 (north, south, east, west), which moves nothing.
    bool GuidePulse(int direction, int durationMs);

    // Restarts the backlash model with a new play (pixels).
    void ResetBacklash(double width);

    unsigned int Width() const { return kWidth; }
    unsigned int Height() const { return kHeight; }
    std::vector<SimStar> Stars() const;
    std::vector<wxPoint> HotPixels() const;
    double RaPulseOffset() const;
    double DecBacklashOutput() const;
    double DecDrift() const;

private:
    // Milliseconds on the stopwatch.
    int64_t ElapsedMs() const;
    // Frame coordinates of a point in mount coordinates.
    static void ToFrame(double x, double y, double angle, double* fx, double* fy);

    mutable std::mutex m_lock;
    std::vector<SimStar> m_stars;
    std::vector<wxPoint> m_hotPixels;
    double m_raPulseOffset = 0.0;
    SimBacklash m_decBacklash;
    double m_decDrift = 0.0;
    int64_t m_startMs;
    int64_t m_lastRenderMs = 0;
};
