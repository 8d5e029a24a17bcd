// Star finding: automatic selection against SEP's background estimate and
// extraction on the same synthetic star fields, and the precision of the
// centroid against the Cramér-Rao lower bound.
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>
#include <wx/init.h>

#include "core/usimage.h"
#include "guiding/star.h"
#include "guiding/star_psf.h"

#ifdef __has_include
#if __has_include(<sep.h>)
extern "C" {  // a C library whose header declares no C linkage itself
#include <sep.h>
}
#define VEZ_HAVE_SEP 1
#endif
#endif

namespace {

constexpr double kFwhm = 3.0;
const double kSigma = kFwhm / (2.0 * std::sqrt(2.0 * std::log(2.0)));

// Fraction of a unit Gaussian (centre c, sigma s) that falls in [a, b).
double GaussIntegral(double a, double b, double c, double s) {
    const double k = 1.0 / (std::sqrt(2.0) * s);
    return 0.5 * (std::erf((b - c) * k) - std::erf((a - c) * k));
}

// Expected photons of pixel (x, y): background plus the pixel-integrated star.
double Expected(int x, int y, double cx, double cy, double flux, double background) {
    return background +
           flux * GaussIntegral(x - 0.5, x + 0.5, cx, kSigma) * GaussIntegral(y - 0.5, y + 0.5, cy, kSigma);
}

// A field of a few hundred stars on background 1000 with Poisson noise.
void StarField(usImage& img, int w, int h, int nStars, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_real_distribution<double> ux(20, w - 20), uy(20, h - 20), uflux(3.0, 5.0);
    std::vector<double> mu(static_cast<size_t>(w) * h, 1000.0);
    for (int i = 0; i < nStars; i++) {
        const double cx = ux(rng), cy = uy(rng), flux = std::pow(10.0, uflux(rng));
        for (int y = std::max(0, int(cy) - 8); y <= std::min(h - 1, int(cy) + 8); y++)
            for (int x = std::max(0, int(cx) - 8); x <= std::min(w - 1, int(cx) + 8); x++)
                mu[static_cast<size_t>(y) * w + x] += Expected(x, y, cx, cy, flux, 0.0);
    }
    img.Init(w, h);
    std::normal_distribution<double> gauss(0.0, 1.0);
    for (size_t i = 0; i < mu.size(); i++) {
        // Poisson-like: Gaussian with the Poisson variance (the means are large).
        const double v = mu[i] + std::sqrt(mu[i]) * gauss(rng);
        img.Pixels[i] = static_cast<unsigned short>(std::min(65535.0, std::max(0.0, v)));
    }
}

void FieldSizes(benchmark::internal::Benchmark* b) {
    b->Args({1280, 1024})->Args({3000, 2000})->Unit(benchmark::kMillisecond);
}

// The field sizes with each build of the star filter this processor runs
// (third argument: its index, 0 the one in use by default).
void FieldSizesAndBuilds(benchmark::internal::Benchmark* b) {
    for (int build = 0; build < PsfConvolveBuilds(); build++) b->Args({1280, 1024, build})->Args({3000, 2000, build});
    b->ArgNames({"w", "h", "build"})->Unit(benchmark::kMillisecond);
}

// Uses the benchmark's build of the star filter while it runs.
struct FilterBuild {
    explicit FilterBuild(benchmark::State& state) {
        const int build = static_cast<int>(state.range(2));
        UsePsfConvolveBuild(build);
        state.SetLabel(PsfConvolveBuildName(build));
    }
    ~FilterBuild() { UsePsfConvolveBuild(0); }
};

void BM_AutoFind(benchmark::State& state) {
    usImage img;
    StarField(img, state.range(0), state.range(1), 300, 7);
    FilterBuild build(state);
    Star star;
    for (auto _ : state) benchmark::DoNotOptimize(star.AutoFind(img, 0, 15));
}
BENCHMARK(BM_AutoFind)->Apply(FieldSizesAndBuilds);

// The star-matching filter alone, on the same fields as floats.
void BM_PsfConvolve(benchmark::State& state) {
    usImage img;
    StarField(img, state.range(0), state.range(1), 300, 7);
    std::vector<float> src(img.Pixels, img.Pixels + img.NPixels), dst(src.size());
    FilterBuild build(state);
    for (auto _ : state) {
        PsfConvolve(dst.data(), src.data(), img.Size.GetWidth(), img.Size.GetHeight());
        benchmark::DoNotOptimize(dst.data());
    }
    state.counters["ns_per_px"] = benchmark::Counter(static_cast<double>(state.iterations()) * img.NPixels * 1e-9,
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_PsfConvolve)->Apply(FieldSizesAndBuilds);

#ifdef VEZ_HAVE_SEP
// SEP's background estimate, its subtraction and the extraction, on the frame
// converted to float beforehand (not counted).
void BM_SepExtract(benchmark::State& state) {
    usImage img;
    StarField(img, state.range(0), state.range(1), 300, 7);
    std::vector<float> data(img.Pixels, img.Pixels + img.NPixels), work(data.size());
    sep_set_extract_pixstack(10000000);
    int objects = 0;
    for (auto _ : state) {
        state.PauseTiming();
        std::memcpy(work.data(), data.data(), data.size() * sizeof(float));
        state.ResumeTiming();
        sep_image im{};
        im.data = work.data();
        im.dtype = SEP_TFLOAT;
        im.w = img.Size.GetWidth();
        im.h = img.Size.GetHeight();
        sep_bkg* bkg = nullptr;
        if (sep_background(&im, 64, 64, 3, 3, 0.0, &bkg)) state.SkipWithError("sep_background failed");
        sep_bkg_subarray(bkg, work.data(), SEP_TFLOAT);
        const float conv[] = {1, 2, 1, 2, 4, 2, 1, 2, 1};
        sep_catalog* cat = nullptr;
        if (sep_extract(&im, 1.5f * sep_bkg_globalrms(bkg), SEP_THRESH_ABS, 5, conv, 3, 3, SEP_FILTER_CONV, 32, 0.005,
                        1, 1.0, &cat))
            state.SkipWithError("sep_extract failed");
        objects = cat ? cat->nobj : 0;
        sep_catalog_free(cat);
        sep_bkg_free(bkg);
    }
    state.counters["objects"] = objects;
}
BENCHMARK(BM_SepExtract)->Apply(FieldSizes);
#endif

// Centroid precision on 1000 noisy renderings of one star (FWHM 3 px,
// background 100 photons per pixel, Poisson noise, gain 1), at a given SNR:
// flux N with N / sqrt(N + n b) = SNR over an aperture of n = pi (1.5 FWHM)^2 pixels.
//
// Cramér-Rao lower bound for the x position: with mu_i the expected photons
// of pixel i (background plus the pixel-integrated Gaussian), Poisson noise
// gives the Fisher information I = sum_i (d mu_i / d x)^2 / mu_i, and no
// unbiased estimator has a standard error below 1 / sqrt(I). The bound is
// averaged over the sub-pixel positions used.
void BM_CentroidPrecision(benchmark::State& state) {
    const double snr = static_cast<double>(state.range(0));
    const double background = 100.0;
    const double nAperture = M_PI * std::pow(1.5 * kFwhm, 2);
    // N^2 = snr^2 (N + n b): the positive root.
    const double a = snr * snr;
    const double flux = 0.5 * (a + std::sqrt(a * a + 4 * a * nAperture * background));
    const int size = 64;
    std::mt19937 rng(1234);
    std::uniform_real_distribution<double> jitter(-0.5, 0.5);
    double sumSq = 0.0, boundSum = 0.0;
    int found = 0;
    for (auto _ : state) {
        usImage img;
        img.Init(size, size);
        for (int k = 0; k < 1000; k++) {
            const double cx = 32.0 + jitter(rng), cy = 31.0 + jitter(rng);
            double fisher = 0.0;
            for (int y = 0; y < size; y++)
                for (int x = 0; x < size; x++) {
                    const double mu = Expected(x, y, cx, cy, flux, background);
                    const double h = 1e-4;
                    const double d =
                        (Expected(x, y, cx + h, cy, flux, background) - Expected(x, y, cx - h, cy, flux, background)) /
                        (2 * h);
                    fisher += d * d / mu;
                    std::poisson_distribution<int> p(mu);
                    img.PixelAt(x, y) = static_cast<unsigned short>(std::min(65535, p(rng)));
                }
            boundSum += 1.0 / std::sqrt(fisher);
            Star star;
            if (star.Find(&img, 15, 32, 31, Star::FIND_MODE_CENTROID)) {
                found++;
                sumSq += (star.X - cx) * (star.X - cx);
            }
        }
    }
    const double rms = found ? std::sqrt(sumSq / found) : 0.0;
    const double bound = boundSum / (1000.0 * state.iterations());
    state.counters["rms_px"] = rms;
    state.counters["crlb_px"] = bound;
    state.counters["ratio"] = bound > 0 ? rms / bound : 0.0;
    state.counters["found"] = found / static_cast<double>(state.iterations());
}
BENCHMARK(BM_CentroidPrecision)->Arg(10)->Arg(20)->Arg(50)->Arg(100)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    wxInitializer wx(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
