// Stacking one 640 x 480 8-bit video frame into a 16-bit exposure, saturating
// (and summing the frame, which the WDM driver needs to tell a dark frame),
// against OpenCV's add into a 16-bit destination (also saturating) on the
// same data, one thread. The webcam drivers add every frame this way.
#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <vector>

#include "cv_bench_main.h"
#include "cameras/frame_sum.h"
#include "core/vez_random.h"

namespace {

constexpr int kWidth = 640, kHeight = 480;

std::vector<unsigned char> RandomFrame() {
    std::vector<unsigned char> bytes(kWidth * kHeight);
    VezSrand(3);
    for (unsigned char& b : bytes) b = static_cast<unsigned char>(VezRand() & 0xFF);
    return bytes;
}

void BM_AddBytesSaturating(benchmark::State& state) {
    const std::vector<unsigned char> frame = RandomFrame();
    std::vector<unsigned short> sum(frame.size(), 0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(AddBytesSaturating(frame.data(), sum.data(), static_cast<int>(frame.size())));
        benchmark::DoNotOptimize(sum.data());
    }
}
BENCHMARK(BM_AddBytesSaturating)->Unit(benchmark::kMicrosecond);

void BM_CvAddInto16U(benchmark::State& state) {
    std::vector<unsigned char> frame = RandomFrame();
    const cv::Mat src(kHeight, kWidth, CV_8UC1, frame.data());
    cv::Mat sum(kHeight, kWidth, CV_16UC1, cv::Scalar(0));
    for (auto _ : state) {
        cv::add(sum, src, sum, cv::noArray(), CV_16U);
        benchmark::DoNotOptimize(sum.data);
    }
}
BENCHMARK(BM_CvAddInto16U)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return RunBenchmarksOnOneThread(argc, argv);
}
