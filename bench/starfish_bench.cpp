// The Starfish client's per-frame corrections on a 1280 x 1024 frame, one
// thread, each beside its OpenCV yardstick in the same run: the mean filters
// against a normalised box filter, the hot-pixel filter against a 3 x 3
// dilation plus a compare, row levelling and the IBIS column correction
// against one saturating add of an offset frame of the same size. The
// frames are guide frames (noise, stars, a few hot pixels); the in-place
// corrections start from the same frame every time.
#include <algorithm>
#include <benchmark/benchmark.h>
#include <cmath>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>
#include <wx/init.h>

#include "cameras/fc_image.h"
#include "core/vez_random.h"

using namespace FcCamSpace;

namespace {

const int kWidth = 1280, kHeight = 1024;

// On a shared machine the fastest repeat is the steadiest figure.
double Fastest(const std::vector<double>& v) {
    return *std::min_element(v.begin(), v.end());
}

std::vector<uint16_t> RandomFrame(int w, int h, unsigned seed) {
    std::vector<uint16_t> frame(static_cast<size_t>(w) * h);
    VezSrand(seed);
    for (uint16_t& v : frame) v = static_cast<uint16_t>(VezRand() * 2 + (VezRand() & 1));
    return frame;
}

// A guide frame: a pedestal of 1000 with noise (sigma about 30), 60 stars
// and 400 hot pixels.
std::vector<uint16_t> SkyFrame(int w, int h, unsigned seed) {
    std::vector<uint16_t> frame(static_cast<size_t>(w) * h);
    VezSrand(seed);
    for (uint16_t& v : frame)
        v = static_cast<uint16_t>(1000 + (VezRand() + VezRand() + VezRand() + VezRand()) / 546 - 120);
    for (int s = 0; s < 60; ++s) {
        const int cx = 10 + VezRand() % (w - 20), cy = 10 + VezRand() % (h - 20), peak = 2000 + VezRand();
        for (int dy = -4; dy <= 4; ++dy)
            for (int dx = -4; dx <= 4; ++dx) {
                uint16_t& v = frame[static_cast<size_t>(cy + dy) * w + cx + dx];
                v = static_cast<uint16_t>(std::min(65535.0, v + peak * std::exp(-(dx * dx + dy * dy) / 4.0)));
            }
    }
    for (int i = 0; i < 400; ++i) frame[static_cast<size_t>(VezRand() % h) * w + VezRand() % w] = 8000;
    return frame;
}

// Runs an in-place correction on a fresh copy of the frame each time.
template <class F>
void InPlace(benchmark::State& state, const std::vector<uint16_t>& original, F correct) {
    std::vector<uint16_t> frame = original;
    for (auto _ : state) {
        state.PauseTiming();
        frame = original;
        state.ResumeTiming();
        correct(frame.data());
        benchmark::DoNotOptimize(frame.data());
    }
}

void BM_Filter(benchmark::State& state) {
    const int filter = static_cast<int>(state.range(0));
    InPlace(state, SkyFrame(kWidth, kHeight, 1),
            [filter](uint16_t* frame) { fcImage_filter(filter, kHeight, kWidth, frame); });
}
BENCHMARK(BM_Filter)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", Fastest);

// The hot-pixel filter's worst case: uniform noise, where one pixel in 40 is
// above 1.2 x its brightest neighbour.
void BM_Filter3UniformNoise(benchmark::State& state) {
    InPlace(state, RandomFrame(kWidth, kHeight, 1), [](uint16_t* frame) { fcImage_filter(3, kHeight, kWidth, frame); });
}
BENCHMARK(BM_Filter3UniformNoise)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", Fastest);

void BM_CvBoxFilter(benchmark::State& state) {
    std::vector<uint16_t> frame = SkyFrame(kWidth, kHeight, 1);
    cv::Mat src(kHeight, kWidth, CV_16UC1, frame.data()), dst(src.size(), CV_16UC1);
    const int k = static_cast<int>(state.range(0));
    for (auto _ : state) {
        cv::boxFilter(src, dst, -1, cv::Size(k, k));
        benchmark::DoNotOptimize(dst.data);
    }
}
BENCHMARK(BM_CvBoxFilter)->Arg(3)->Arg(5)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", Fastest);

void BM_CvDilateCompare(benchmark::State& state) {
    std::vector<uint16_t> frame = SkyFrame(kWidth, kHeight, 1);
    cv::Mat src(kHeight, kWidth, CV_16UC1, frame.data()), dilated, mask;
    const cv::Mat kernel = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3));
    for (auto _ : state) {
        cv::dilate(src, dilated, kernel);
        cv::compare(src, dilated, mask, cv::CMP_GE);
        benchmark::DoNotOptimize(mask.data);
    }
}
BENCHMARK(BM_CvDilateCompare)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", Fastest);

void BM_LevelRows(benchmark::State& state) {
    const int stride = kWidth + kReferenceColumns;
    InPlace(state, SkyFrame(stride, kHeight, 2),
            [stride](uint16_t* frame) { fcImage_levelRows(frame, stride, kHeight); });
}
BENCHMARK(BM_LevelRows)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", Fastest);

void BM_IbisCorrectColumns(benchmark::State& state) {
    const std::vector<uint16_t> original = SkyFrame(kWidth, kHeight, 3);
    VezSrand(4);
    for (int c = 0; c < kIbisColumns; ++c) IbisColumnTable()[c] = 900 + VezRand() % 200;
    InPlace(state, original, [](uint16_t* frame) { fcImage_IBIS_correctColumns(frame, kWidth, kHeight); });
}
BENCHMARK(BM_IbisCorrectColumns)->Unit(benchmark::kMicrosecond)->ComputeStatistics("min", Fastest);

// The yardstick of both: one saturating add of an offset frame, at the row
// levelling's width (1296) and at the sensor's (1280).
void BM_CvAddOffsetFrame(benchmark::State& state) {
    const int w = static_cast<int>(state.range(0));
    std::vector<uint16_t> frame = SkyFrame(w, kHeight, 2), offsets = RandomFrame(w, kHeight, 5);
    for (uint16_t& v : offsets) v /= 512;
    cv::Mat src(kHeight, w, CV_16UC1, frame.data()), offset(kHeight, w, CV_16UC1, offsets.data()), dst;
    for (auto _ : state) {
        cv::add(src, offset, dst);
        benchmark::DoNotOptimize(dst.data);
    }
}
BENCHMARK(BM_CvAddOffsetFrame)
    ->Arg(kWidth + kReferenceColumns)
    ->Arg(kWidth)
    ->Unit(benchmark::kMicrosecond)
    ->ComputeStatistics("min", Fastest);

}  // namespace

int main(int argc, char** argv) {
    wxInitializer wx(argc, argv);
    cv::setNumThreads(1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
