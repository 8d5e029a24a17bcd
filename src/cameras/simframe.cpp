/*
 * Turns command-line arguments into one simulated frame and saves it. ParseArgs fills the options
 * and a parameter set; RunSimFrame publishes the parameters, builds the sky on a manual clock,
 * fills the background, lets the sky draw over it and writes the image. The order matters: the sky
 * reads the shared parameters and the current clock, and star light is added to the noise already
 * in the frame.
 */
#include "cameras/simframe.h"

#include <cmath>

#include "cameras/sim_params.h"
#include "cameras/sim_render.h"
#include "cameras/sim_sky.h"
#include "core/usimage.h"
#include "core/vez_clock.h"
#include "core/vez_random.h"

namespace {

const char kUsage[] =
    "usage: simframe OUT.fit [--exposure MS] [--noise N] [--stars N] [--angle DEG] [--seed S]\n"
    "  --exposure  exposure in milliseconds, 0 to 3600000 (default 1000)\n"
    "  --noise     background noise factor, 0 to 5 (default 2)\n"
    "  --stars     number of stars, 0 to 100 (default 20)\n"
    "  --angle     camera angle in degrees (default 15)\n"
    "  --seed      seed of the noise and intensity draws (default: from the clock)\n";

struct Options {
    wxString out;
    long exposure = 1000;
    bool haveSeed = false;
    unsigned long seed = 0;
};

// The whole text as a number within [lo, hi].
bool ParseLong(const wxString& text, long lo, long hi, long* value) {
    // Parsed into a local, so *value keeps its default when the text is rejected.
    long v;
    if (!text.ToCLong(&v) || v < lo || v > hi) return false;
    *value = v;
    return true;
}

bool ParseDouble(const wxString& text, double lo, double hi, double* value) {
    double v;
    // The isfinite test is needed because a NaN compares false with both limits and would pass the
    // range check.
    if (!text.ToCDouble(&v) || !std::isfinite(v) || v < lo || v > hi) return false;
    *value = v;
    return true;
}

bool ParseArgs(const std::vector<wxString>& args, Options* opt, SimCamParameters* params, wxString* errors) {
    for (size_t i = 0; i < args.size(); i++) {
        const wxString& a = args[i];
        if (!a.StartsWith("--")) {
            if (!opt->out.empty()) {
                *errors << "simframe: more than one output file\n";
                return false;
            }
            opt->out = a;
            continue;
        }
        if (i + 1 >= args.size()) {
            *errors << "simframe: " << a << " needs a value\n";
            return false;
        }
        // The next argument is taken as the value whatever it looks like, so "--angle -15" works
        // and "--exposure --noise" is a bad value.
        const wxString& v = args[++i];
        long n;
        bool ok;
        if (a == "--exposure") {
            ok = ParseLong(v, 0, 3600000, &opt->exposure);
        } else if (a == "--noise") {
            ok = ParseDouble(v, 0.0, 5.0, &params->noise_multiplier);
        } else if (a == "--stars") {
            ok = ParseLong(v, 0, 100, &n);
            if (ok) params->nr_stars = static_cast<int>(n);
        } else if (a == "--angle") {
            ok = ParseDouble(v, -1e6, 1e6, &params->cam_angle);
        } else if (a == "--seed") {
            // Unsigned parsing in the C manner accepts a minus sign and wraps the number, hence
            // the test on the text; the upper limit keeps the later cast to unsigned int exact.
            ok = v.ToCULong(&opt->seed) && opt->seed <= 0xFFFFFFFFul && !v.StartsWith("-");
            opt->haveSeed = true;
        } else {
            *errors << "simframe: unknown option " << a << "\n";
            return false;
        }
        if (!ok) {
            *errors << "simframe: bad value for " << a << ": " << v << "\n";
            return false;
        }
    }
    if (opt->out.empty()) {
        *errors << "simframe: no output file\n";
        return false;
    }
    return true;
}

}  // namespace

int RunSimFrame(const std::vector<wxString>& args, wxString* errors) {
    Options opt;
    SimCamParameters params;
    if (!ParseArgs(args, &opt, &params, errors)) {
        *errors << kUsage;
        return 2;
    }
    // Must precede Initialize and RenderFrame, which take their own copies from
    // SimCamParameters::Get.
    SimCamParameters::Set(params);

    // The frame at the sky's first moment, so one seed always gives one frame.
    ManualClock clock;
    // Installed before the sky is constructed, as its constructor reads the start time from the
    // current clock.
    ScopedClock useClock(&clock);
    SimCamState sky;
    sky.Initialize();
    // Comes after Initialize, which ends by reseeding from the processor clock, and before
    // FillNoise, which makes the first draws of the frame.
    if (opt.haveSeed) VezSrand(static_cast<unsigned int>(opt.seed));

    usImage img;
    // Init returns true on failure, as does WriteFits below.
    if (img.Init(SimCamState::kWidth, SimCamState::kHeight)) {
        *errors << "simframe: out of memory\n";
        return 1;
    }
    const int exposure = static_cast<int>(opt.exposure);
    SimFrame frame{img.Pixels, img.Size.GetWidth(), img.Size.GetHeight()};
    const wxRect full(0, 0, img.Size.GetWidth(), img.Size.GetHeight());
    FillNoise(frame, full, exposure, params.noise_multiplier);
    sky.RenderFrame(frame, full, exposure, false);
    img.ExposureMs = exposure;
    if (img.WriteFits(opt.out)) {
        *errors << "simframe: cannot write " << opt.out << "\n";
        return 1;
    }
    return 0;
}
