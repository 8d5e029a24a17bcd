// Per-frame filters against their OpenCV counterparts on the same random
// 16-bit frames, one thread each. Each pair runs in the same binary, so the
// ratio of the two times is what counts on a noisy machine.
#include <benchmark/benchmark.h>
#include <cstring>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <wx/init.h>

#include "core/usimage.h"
#include "core/vez_random.h"
#include "core/image_math.h"

namespace {

// Seeding on each call gives two benchmarks with the same seed and size identical pixels. Doubling
// a draw leaves its lowest bit zero, so a second draw fills it: 5, then an odd draw, gives 5 * 2 +
// 1 = 11.
void RandomFrame(usImage& img, int w, int h, unsigned seed) {
    img.Init(w, h);
    VezSrand(seed);
    for (int i = 0; i < img.NPixels; i++) img.Pixels[i] = static_cast<unsigned short>(VezRand() * 2 + (VezRand() & 1));
}

// Wraps the frame's own pixels without copying or owning them, so img must outlive the view and
// keep its buffer. OpenCV takes rows first: a 1280 x 1024 frame becomes 1024 rows of 1280.
cv::Mat View(usImage& img) {
    return cv::Mat(img.Size.GetHeight(), img.Size.GetWidth(), CV_16UC1, img.Pixels);
}

void Sizes(benchmark::internal::Benchmark* b) {
    b->Args({1280, 1024})->Args({3000, 2000})->Unit(benchmark::kMicrosecond);
}

// Each build of the median this processor runs (third argument: its index,
// 0 the one in use by default).
void SizesAndBuilds(benchmark::internal::Benchmark* b) {
    // Apply calls this while the benchmarks register, before main, so MedianFilterBuilds() must
    // work without the toolkit being initialized. Two builds would give four runs.
    for (int build = 0; build < MedianFilterBuilds(); build++) b->Args({1280, 1024, build})->Args({3000, 2000, build});
    b->ArgNames({"w", "h", "build"})->Unit(benchmark::kMicrosecond);
}

void BM_MedianFilter3x3Into(benchmark::State& state) {
    usImage img, out;
    RandomFrame(img, state.range(0), state.range(1), 1);
    out.Init(img.Size);
    const wxRect all(0, 0, img.Size.GetWidth(), img.Size.GetHeight());
    UseMedianFilterBuild(static_cast<int>(state.range(2)));
    state.SetLabel(MedianFilterBuildName(static_cast<int>(state.range(2))));
    for (auto _ : state) {
        MedianFilter3x3Into(out.Pixels, img.Pixels, img.Size, all);
        benchmark::DoNotOptimize(out.Pixels);
    }
    // Back to the default build, so this run's choice does not carry over to later code.
    UseMedianFilterBuild(0);
}
BENCHMARK(BM_MedianFilter3x3Into)->Apply(SizesAndBuilds);

// The floor of any pass over a frame: copying it.
void BM_MemcpyFrame(benchmark::State& state) {
    usImage img, out;
    RandomFrame(img, state.range(0), state.range(1), 1);
    out.Init(img.Size);
    for (auto _ : state) {
        std::memcpy(out.Pixels, img.Pixels, img.NPixels * sizeof(unsigned short));
        benchmark::DoNotOptimize(out.Pixels);
    }
}
BENCHMARK(BM_MemcpyFrame)->Apply(Sizes);

void BM_ComputeStats(benchmark::State& state) {
    usImage img;
    RandomFrame(img, state.range(0), state.range(1), 1);
    for (auto _ : state) {
        img.ComputeStats();
        benchmark::DoNotOptimize(img.FiltMax);
    }
}
BENCHMARK(BM_ComputeStats)->Apply(Sizes);

void BM_CvMedianBlur(benchmark::State& state) {
    usImage img;
    RandomFrame(img, state.range(0), state.range(1), 1);
    // With dst already of the right size and type, OpenCV reuses its buffer and no allocation is
    // timed.
    cv::Mat src = View(img), dst(src.size(), CV_16UC1);
    for (auto _ : state) {
        cv::medianBlur(src, dst, 3);
        benchmark::DoNotOptimize(dst.data);
    }
}
BENCHMARK(BM_CvMedianBlur)->Apply(Sizes);

void BM_Mean2x2Filter(benchmark::State& state) {
    usImage img;
    RandomFrame(img, state.range(0), state.range(1), 2);
    for (auto _ : state) {
        // No fresh copy is made here: from the second iteration on, the input is what the previous
        // call left in img.
        Mean2x2Filter(img);
        benchmark::DoNotOptimize(img.Pixels);
    }
}
BENCHMARK(BM_Mean2x2Filter)->Apply(Sizes);

// The same 2 x 2 mean hanging right and below, on the interior OpenCV can
// compute without borders.
void BM_CvBoxFilter2x2(benchmark::State& state) {
    usImage img;
    RandomFrame(img, state.range(0), state.range(1), 2);
    cv::Mat src = View(img), dst(src.size(), CV_16UC1);
    const cv::Rect interior(0, 0, src.cols - 1, src.rows - 1);
    for (auto _ : state) {
        // A header onto dst's pixels; its size and type already match, so the filter writes
        // straight into dst.
        cv::Mat out = dst(interior);
        // Anchor (0, 0) makes pixel (x, y) the mean of itself and its right, lower and lower right
        // neighbours. The default anchor for this size would reach left and up instead.
        cv::boxFilter(src(interior), out, CV_16U, cv::Size(2, 2), cv::Point(0, 0), true,
                      cv::BORDER_REPLICATE | cv::BORDER_ISOLATED);
        benchmark::DoNotOptimize(dst.data);
    }
}
BENCHMARK(BM_CvBoxFilter2x2)->Apply(Sizes);

void BM_SubtractDarkFrame(benchmark::State& state) {
    usImage light, dark, work;
    RandomFrame(light, state.range(0), state.range(1), 3);
    // A different seed from the light frame's; equal seeds would make every difference zero.
    RandomFrame(dark, state.range(0), state.range(1), 4);
    work.Init(light.Size);
    for (auto _ : state) {
        // The subtraction changes work in place, so each iteration restores the light frame with
        // the clock stopped.
        state.PauseTiming();
        work.CloneFrom(light);
        state.ResumeTiming();
        SubtractDarkFrame(work, dark);
        benchmark::DoNotOptimize(work.Pixels);
    }
}
BENCHMARK(BM_SubtractDarkFrame)->Apply(Sizes);

// The same signed subtraction lifted to the darkest difference, in OpenCV.
void BM_CvSubtractDark(benchmark::State& state) {
    usImage light, dark;
    RandomFrame(light, state.range(0), state.range(1), 3);
    RandomFrame(dark, state.range(0), state.range(1), 4);
    cv::Mat l = View(light), d = View(dark), diff, out;
    for (auto _ : state) {
        // Signed 32-bit keeps negative differences, which a 16-bit unsigned result would clip to
        // 0.
        cv::subtract(l, d, diff, cv::noArray(), CV_32S);
        double lo = 0, hi = 0;
        cv::minMaxLoc(diff, &lo, &hi);
        // With a darkest difference of -200 the offset is 200: that pixel becomes 0 and a
        // difference of 50 becomes 250. Without negatives nothing is shifted.
        const double offset = lo < 0 ? -lo : 0;
        cv::add(diff, cv::Scalar(offset), diff);
        // Saturates: a lifted value of 70000 is stored as 65535.
        diff.convertTo(out, CV_16U);
        benchmark::DoNotOptimize(out.data);
    }
}
BENCHMARK(BM_CvSubtractDark)->Apply(Sizes);

}  // namespace

int main(int argc, char** argv) {
    wxInitializer wx(argc, argv);
    cv::setNumThreads(1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
