// The vendor cameras' per-frame copies against OpenCV on the same data: the
// QHY 8- to 16-bit widening of a 1280 x 1024 frame against convertTo, and the
// PIAG's 752 x 480 window cut with its 2 x 2 mean against convertTo of the
// window plus a 2 x 2 box filter. Each pair runs in the same binary, so the
// ratio of the two times is what counts on a noisy machine.
#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <vector>

#include "cv_bench_main.h"
#include "cameras/cam_qhy5ii.h"
#include "cameras/cam_sspiag.h"
#include "core/usimage.h"
#include "core/vez_random.h"
#include "core/image_math.h"

namespace {

std::vector<unsigned char> RandomBytes(size_t n, unsigned seed) {
    std::vector<unsigned char> bytes(n);
    VezSrand(seed);
    for (unsigned char& b : bytes) b = static_cast<unsigned char>(VezRand() & 0xFF);
    return bytes;
}

void BM_QhyWidenBytes(benchmark::State& state) {
    const std::vector<unsigned char> raw = RandomBytes(1280 * 1024, 1);
    usImage img;
    img.Init(1280, 1024);
    for (auto _ : state) {
        WidenBytes(raw.data(), img.Pixels, img.NPixels);
        benchmark::DoNotOptimize(img.Pixels);
    }
}
BENCHMARK(BM_QhyWidenBytes)->Unit(benchmark::kMicrosecond);

void BM_CvConvertTo16U(benchmark::State& state) {
    std::vector<unsigned char> raw = RandomBytes(1280 * 1024, 1);
    const cv::Mat src(1024, 1280, CV_8UC1, raw.data());
    cv::Mat dst(1024, 1280, CV_16UC1);
    for (auto _ : state) {
        src.convertTo(dst, CV_16U);
        benchmark::DoNotOptimize(dst.data);
    }
}
BENCHMARK(BM_CvConvertTo16U)->Unit(benchmark::kMicrosecond);

void BM_PiagWindowAndMean(benchmark::State& state) {
    const std::vector<unsigned char> raw = RandomBytes(428000, 2);
    usImage img;
    img.Init(752, 480);
    for (auto _ : state) {
        CopyPiagWindow(raw.data(), img.Pixels);
        Mean2x2Filter(img);
        benchmark::DoNotOptimize(img.Pixels);
    }
}
BENCHMARK(BM_PiagWindowAndMean)->Unit(benchmark::kMicrosecond);

void BM_CvWindowConvertAndBoxFilter(benchmark::State& state) {
    std::vector<unsigned char> raw = RandomBytes(428000, 2);
    const cv::Mat frame(535, 800, CV_8UC1, raw.data());
    const cv::Mat window = frame(cv::Rect(47, 4, 752, 480));
    cv::Mat wide(480, 752, CV_16UC1), out(480, 752, CV_16UC1);
    for (auto _ : state) {
        window.convertTo(wide, CV_16U);
        cv::boxFilter(wide, out, CV_16U, cv::Size(2, 2), cv::Point(0, 0), true, cv::BORDER_REPLICATE);
        benchmark::DoNotOptimize(out.data);
    }
}
BENCHMARK(BM_CvWindowConvertAndBoxFilter)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return RunBenchmarksOnOneThread(argc, argv);
}
