// The simulator's settings: one process-wide record that the settings dialog
// changes on the GUI thread and the capture reads on the worker thread. Every
// access goes through Get/Set under one lock, so a frame always renders from
// one consistent copy.
#pragma once

// A simulated adaptive-optics unit that shifts the image; the connected one is
// named in the parameters.
class SimAoUnit {
public:
    virtual ~SimAoUnit() = default;
    // Steps from the centre towards the right and towards the top.
    virtual int SimStepsRight() const = 0;
    virtual int SimStepsUp() const = 0;
};

struct SimCamParameters {
    int nr_stars = 20;
    int nr_hot_pixels = 8;
    double noise_multiplier = 2.0;       // background noise factor
    bool use_pe = true;                  // simulate periodic error
    bool use_default_pe_params = true;   // the built-in curve, else the custom sine
    double custom_pe_amp = 2.0;          // arc-seconds
    double custom_pe_period = 240.0;     // seconds
    double dec_drift_rate = 5.0 / 60.0;  // pixels per second (stored as arc-seconds per minute)
    double dec_backlash = 5.0;           // pixels (stored as arc-seconds)
    double pe_scale = 5.0;               // arc-seconds
    double seeing_scale = 2.0;           // arc-seconds FWHM
    double cam_angle = 15.0;             // degrees
    double guide_rate = 15.0;            // arc-seconds per second
    int pier_side = 0;                   // 0 east, 1 west
    bool reverse_dec_pulse_on_west_side = true;
    bool show_comet = false;
    double comet_rate_x = 555.0;     // pixels per hour
    double comet_rate_y = -123.4;    // pixels per hour
    int clouds_inten = 0;            // 0 off, 10 on; never stored
    double pixels_per_arcsec = 1.0;  // pixels per arc-second; taken from the main window, never stored
    SimAoUnit* pConnectedAoSimulator = nullptr;

    // Reads the current profile into the process-wide record. arcsecPerPixel
    // is the main window's image scale (1.0 when unknown); every value read is
    // checked against its range, and one outside it (or not a number) is
    // limited to the range or replaced by its default.
    static void Load(double arcsecPerPixel);
    // Writes the process-wide record to the current profile (not the clouds).
    static void Save();

    // A copy of the process-wide record, and its replacement.
    static SimCamParameters Get();
    static void Set(const SimCamParameters& params);
    // Toggles the side of pier; returns the record after the change.
    static SimCamParameters FlipPierSide();
    // Only the adaptive-optics unit that shifts the image.
    static void SetConnectedAo(SimAoUnit* unit);
};
