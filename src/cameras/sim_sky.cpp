/*
 * Holds a star field and a mount position in pixels and turns them into one frame at a time.
 * Initialize fills the field and clears the offsets; GuidePulse changes the RA offset or the Dec
 * backlash, and RenderFrame combines those with periodic error, drift and seeing before it rotates
 * and draws. m_lock is not recursive, so code that holds it reads the members directly and not
 * through the public getters.
 */
#include "cameras/sim_sky.h"

#include <cmath>
#include <ctime>

#include "cameras/sim_params.h"
#include "core/vez_clock.h"
#include "core/vez_random.h"

SimCamState::SimCamState() : m_startMs(TheClock().MonotonicMs()) {}

int64_t SimCamState::ElapsedMs() const {
    return TheClock().MonotonicMs() - m_startMs;
}

void SimCamState::Initialize() {
    const SimCamParameters params = SimCamParameters::Get();
    std::lock_guard<std::mutex> guard(m_lock);

    // The same field on every initialisation.
    VezSrand(2);
    m_stars.assign(static_cast<size_t>(std::max(0, params.nr_stars)), SimStar());
    for (size_t i = 0; i < m_stars.size(); i++) {
        SimStar& s = m_stars[i];
        s.x = (VezRand() % (kWidth - 2 * kStarBorder)) - kWidth * 0.5;
        s.y = (VezRand() % (kHeight - 2 * kStarBorder)) - kHeight * 0.5;
        // The cube makes faint stars common: k runs from 0 to 29.67, so a draw of 45 gives k = 15
        // and brightness 0.475, and a draw of 89 gives about 3.0.
        const double k = (VezRand() % 90) / 3.0;
        s.brightness = k * k * k / 9000.0 + 0.1;
        // The three draws of this star are already spent here, so placing the companion leaves the
        // later stars as they were.
        if (i == 3) {
            // a close companion of the third star
            s.x = m_stars[2].x + 8.0;
            s.y = m_stars[2].y + 8.0;
            s.brightness = m_stars[2].brightness;
        }
    }
    m_hotPixels.assign(static_cast<size_t>(std::max(0, params.nr_hot_pixels)), wxPoint());
    for (wxPoint& p : m_hotPixels) {
        p.x = VezRand() % kWidth;
        p.y = VezRand() % kHeight;
    }
    // Ends the fixed sequence so that later draws vary; a caller that wants repeatable frames must
    // seed after Initialize.
    VezSrand(static_cast<unsigned int>(std::clock()));

    m_raPulseOffset = 0.0;
    m_decBacklash.Reset(params.dec_backlash);
    m_decDrift = 0.0;
    m_lastRenderMs = ElapsedMs();
}

// Rotates about the origin, then moves the origin to the frame centre (376, 290): at 90 degrees,
// (10, 0) lands on (376, 300).
void SimCamState::ToFrame(double x, double y, double angle, double* fx, double* fy) {
    const double c = std::cos(angle);
    const double s = std::sin(angle);
    *fx = x * c - y * s + kWidth / 2.0;
    *fy = x * s + y * c + kHeight / 2.0;
}

void SimCamState::RenderFrame(SimFrame& img, const wxRect& rect, int exposureMs, bool shutterClosed) {
    const SimCamParameters params = SimCamParameters::Get();
    std::lock_guard<std::mutex> guard(m_lock);
    const int E = std::max(0, exposureMs);

    const int64_t now = ElapsedMs();
    const int64_t elapsed = m_lastRenderMs - now;
    m_lastRenderMs = now;
    const double t = now / 1000.0;

    const double pe = PeriodicError(params, t);
    m_decDrift += elapsed * params.dec_drift_rate / 1000.0;

    double raOffset = pe + m_raPulseOffset;
    double decOffset = m_decBacklash.Output() + m_decDrift;
    // One pair of draws serves the whole frame, so seeing shifts all stars together instead of
    // each on its own.
    if (params.seeing_scale > 0.0) {
        double g1, g2;
        RandomGaussianPair(&g1, &g2);
        const double scale = params.seeing_scale / 7.8792 * params.pixels_per_arcsec;
        raOffset += g1 * scale;
        decOffset += g2 * scale;
    }

    double angle = params.cam_angle * M_PI / 180.0;
    if (params.pier_side == 1) angle += M_PI;

    double aoDx = 0.0, aoDy = 0.0;
    // The AO shift is added after ToFrame, so camera angle and pier side do not turn it. Ten steps
    // right give a = 1 pixel, a shift of about (0.82, 0.57).
    if (params.pConnectedAoSimulator) {
        const double a = params.pConnectedAoSimulator->SimStepsRight() * kAoPixelsPerStep;
        const double b = params.pConnectedAoSimulator->SimStepsUp() * kAoPixelsPerStep;
        const double phi = kAoAngleDeg * M_PI / 180.0;
        aoDx = a * std::cos(phi) - b * std::sin(phi);
        aoDy = a * std::sin(phi) + b * std::cos(phi);
    }

    if (!shutterClosed) {
        for (const SimStar& s : m_stars) {
            double fx, fy;
            ToFrame(s.x + raOffset, s.y + decOffset, angle, &fx, &fy);
            // With E = 1000 and brightness 0.475 this is 14250 + 3000 plus a draw of 0 to 2999.
            const double intensity = E * s.brightness * 30.0 + 3.0 * E + VezRand() % 3000;
            RenderStar(img, rect, fx + aoDx, fy + aoDy, intensity);
        }
        if (params.show_comet) {
            const double cx = t * params.comet_rate_x / 3600.0 + raOffset;
            const double cy = t * params.comet_rate_y / 3600.0 + decOffset;
            double fx, fy;
            ToFrame(cx, cy, angle, &fx, &fy);
            const double intensity = E * 3.0 * 30.0 + 3.0 * E + VezRand() % 3000;
            RenderComet(img, rect, fx, fy, intensity);
        }
    }

    // Clouds replace pixels instead of adding to them, so they must follow the stars they hide.
    // Hot pixels come last to stay visible, at frame positions that ignore the mount.
    if (params.clouds_inten != 0) FillClouds(img, rect, E, params.clouds_inten);

    for (const wxPoint& p : m_hotPixels) {
        if (rect.Contains(p)) SetPixel(img, p.x, p.y, 65535);
    }
}

bool SimCamState::GuidePulse(int direction, int durationMs) {
    const SimCamParameters params = SimCamParameters::Get();
    // With 1000 ms, a guide_rate of 15 and 0.5 pixels_per_arcsec the move is 7.5 pixels.
    const double amount = durationMs * params.guide_rate / 1000.0 * params.pixels_per_arcsec;
    if (params.pier_side == 1 && params.reverse_dec_pulse_on_west_side) {
        if (direction == 0)
            direction = 1;
        else if (direction == 1)
            direction = 0;
    }
    std::lock_guard<std::mutex> guard(m_lock);
    switch (direction) {
        case 0:  // north
            m_decBacklash.Move(amount);
            return false;
        case 1:  // south
            m_decBacklash.Move(-amount);
            return false;
        case 2:  // east
            m_raPulseOffset -= amount;
            return false;
        case 3:  // west
            m_raPulseOffset += amount;
            return false;
        default:
            return true;
    }
}

void SimCamState::ResetBacklash(double width) {
    std::lock_guard<std::mutex> guard(m_lock);
    m_decBacklash.Reset(width);
}

// Returns a copy made under the lock, so the caller can walk it while Initialize rebuilds the
// field.
std::vector<SimStar> SimCamState::Stars() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_stars;
}

std::vector<wxPoint> SimCamState::HotPixels() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_hotPixels;
}

double SimCamState::RaPulseOffset() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_raPulseOffset;
}

double SimCamState::DecBacklashOutput() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_decBacklash.Output();
}

double SimCamState::DecDrift() const {
    std::lock_guard<std::mutex> guard(m_lock);
    return m_decDrift;
}
