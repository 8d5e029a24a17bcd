/*
 * Keeps the simulator's settings in one shared record and moves them to and from the profile. Load
 * checks the stored values and publishes the result with Set, readers work on copies from Get
 * without holding the lock, and Save writes the record back. Backlash and drift are stored in
 * arc-seconds but held in pixels, so the stored numbers stay valid when the image scale changes.
 */
#include "cameras/sim_params.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include "core/configuration.h"

namespace {

// The settings dialog offers up to 15 x sidereal (15 arc-seconds per second each).
const double kMaxGuideRate = 15.0 * 15.0;

// Guards s_params. A std::mutex is not recursive, so a method that holds it must not call Get or
// Set.
std::mutex s_lock;
SimCamParameters s_params;

// A stored value limited to [lo, hi]; not a number gives the default.
double Limited(double value, double lo, double hi, double defaultVal) {
    // Infinity also gives the default and not the nearer limit: a stored noise of 7.0 becomes 5.0,
    // an infinite one 2.0.
    if (!std::isfinite(value)) return defaultVal;
    return std::min(hi, std::max(lo, value));
}

int Limited(int value, int lo, int hi) {
    return std::min(hi, std::max(lo, value));
}

// A stored value that must be finite and above 0 (periods, amplitudes).
double Positive(double value, double defaultVal) {
    // There is no range to clamp to here, so 0 or -3 is replaced by the default; PeriodicError
    // divides by the period.
    return std::isfinite(value) && value > 0.0 ? value : defaultVal;
}

double Finite(double value, double defaultVal) {
    return std::isfinite(value) ? value : defaultVal;
}

}  // namespace

void SimCamParameters::Load(double arcsecPerPixel) {
    const SimCamParameters defaults;
    // Starts from the current record, so the cloud setting and the connected adaptive-optics unit,
    // which are not read from the profile, survive a load.
    SimCamParameters p = Get();
    p.pixels_per_arcsec = std::isfinite(arcsecPerPixel) && arcsecPerPixel > 0.0 ? 1.0 / arcsecPerPixel : 1.0;
    if (pAppConfig) {
        const ConfigBranch& cfg = pAppConfig->ProfileBranch;
        p.nr_stars = Limited(cfg.GetInt("/SimCam/nr_stars", defaults.nr_stars), 0, 100);
        p.nr_hot_pixels = Limited(cfg.GetInt("/SimCam/nr_hot_pixels", defaults.nr_hot_pixels), 0, 50);
        p.noise_multiplier =
            Limited(cfg.GetDouble("/SimCam/noise", defaults.noise_multiplier), 0.0, 5.0, defaults.noise_multiplier);
        p.use_pe = cfg.GetBoolean("/SimCam/use_pe", defaults.use_pe);
        p.use_default_pe_params = cfg.GetBoolean("/SimCam/use_default_pe", defaults.use_default_pe_params);
        p.custom_pe_amp =
            Positive(cfg.GetDouble("/SimCam/pe_cust_amp", defaults.custom_pe_amp), defaults.custom_pe_amp);
        p.custom_pe_period =
            Positive(cfg.GetDouble("/SimCam/pe_cust_period", defaults.custom_pe_period), defaults.custom_pe_period);
        // The default is a literal 5.0 because the profile keeps arc-seconds per minute while the
        // field is in pixels per second. At 2 arc-seconds per pixel, 5.0 becomes 5 x 0.5 / 60,
        // about 0.042.
        const double drift = Limited(cfg.GetDouble("/SimCam/dec_drift", 5.0), -30.0, 30.0, 5.0);
        p.dec_drift_rate = drift * p.pixels_per_arcsec / 60.0;
        const double backlash = Limited(cfg.GetDouble("/SimCam/dec_backlash", 5.0), 0.0, 40.0, 5.0);
        p.dec_backlash = backlash * p.pixels_per_arcsec;
        p.pe_scale = Limited(cfg.GetDouble("/SimCam/pe_scale", defaults.pe_scale), 0.0, 20.0, defaults.pe_scale);
        p.seeing_scale =
            Limited(cfg.GetDouble("/SimCam/seeing_scale", defaults.seeing_scale), 0.0, 5.0, defaults.seeing_scale);
        p.cam_angle = Finite(cfg.GetDouble("/SimCam/cam_angle", defaults.cam_angle), defaults.cam_angle);
        p.guide_rate =
            Limited(cfg.GetDouble("/SimCam/guide_rate", defaults.guide_rate), 0.0, kMaxGuideRate, defaults.guide_rate);
        const int side = cfg.GetInt("/SimCam/pier_side", defaults.pier_side);
        p.pier_side = side == 1 ? 1 : 0;
        p.reverse_dec_pulse_on_west_side =
            cfg.GetBoolean("/SimCam/reverse_dec_pulse_on_west_side", defaults.reverse_dec_pulse_on_west_side);
        p.show_comet = cfg.GetBoolean("/SimCam/show_comet", defaults.show_comet);
        p.comet_rate_x = Finite(cfg.GetDouble("/SimCam/comet_rate_x", defaults.comet_rate_x), defaults.comet_rate_x);
        p.comet_rate_y = Finite(cfg.GetDouble("/SimCam/comet_rate_y", defaults.comet_rate_y), defaults.comet_rate_y);
    }
    Set(p);
}

void SimCamParameters::Save() {
    if (!pAppConfig) return;
    const SimCamParameters p = Get();
    ConfigBranch& cfg = pAppConfig->ProfileBranch;
    cfg.PutInt("/SimCam/nr_stars", p.nr_stars);
    cfg.PutInt("/SimCam/nr_hot_pixels", p.nr_hot_pixels);
    cfg.PutDouble("/SimCam/noise", p.noise_multiplier);
    // Undoes the conversion in Load: 2.5 pixels at 0.5 pixels per arc-second is stored as 5.0.
    cfg.PutDouble("/SimCam/dec_backlash", p.dec_backlash / p.pixels_per_arcsec);
    cfg.PutBoolean("/SimCam/use_pe", p.use_pe);
    cfg.PutBoolean("/SimCam/use_default_pe", p.use_default_pe_params);
    cfg.PutDouble("/SimCam/pe_scale", p.pe_scale);
    cfg.PutDouble("/SimCam/pe_cust_amp", p.custom_pe_amp);
    cfg.PutDouble("/SimCam/pe_cust_period", p.custom_pe_period);
    cfg.PutDouble("/SimCam/dec_drift", p.dec_drift_rate * 60.0 / p.pixels_per_arcsec);
    cfg.PutDouble("/SimCam/seeing_scale", p.seeing_scale);
    cfg.PutDouble("/SimCam/cam_angle", p.cam_angle);
    cfg.PutDouble("/SimCam/guide_rate", p.guide_rate);
    cfg.PutInt("/SimCam/pier_side", p.pier_side);
    cfg.PutBoolean("/SimCam/reverse_dec_pulse_on_west_side", p.reverse_dec_pulse_on_west_side);
    cfg.PutBoolean("/SimCam/show_comet", p.show_comet);
    cfg.PutDouble("/SimCam/comet_rate_x", p.comet_rate_x);
    cfg.PutDouble("/SimCam/comet_rate_y", p.comet_rate_y);
}

SimCamParameters SimCamParameters::Get() {
    std::lock_guard<std::mutex> guard(s_lock);
    return s_params;
}

void SimCamParameters::Set(const SimCamParameters& params) {
    std::lock_guard<std::mutex> guard(s_lock);
    s_params = params;
}

SimCamParameters SimCamParameters::FlipPierSide() {
    // One lock covers the change and the copy, so two flips at the same time cannot both start
    // from the same side.
    std::lock_guard<std::mutex> guard(s_lock);
    s_params.pier_side = s_params.pier_side == 1 ? 0 : 1;
    return s_params;
}

void SimCamParameters::SetConnectedAo(SimAoUnit* unit) {
    // Changes just this field in place, so settings changed on another thread are not overwritten
    // by an older copy.
    std::lock_guard<std::mutex> guard(s_lock);
    s_params.pConnectedAoSimulator = unit;
}
