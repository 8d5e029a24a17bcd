// The webcam drivers' per-frame work: adding a 640 x 480 8-bit video frame
// into the 16-bit stack with saturation (and summing the frame, which the
// driver needs to tell a dark frame), against OpenCV's add of the same 8-bit
// frame into a CV_16U destination, which saturates too. Both run in one
// binary, so their ratio is what counts on a noisy machine.
#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>
#include <vector>

#include "cameras/frame_stack.h"
#include "core/vez_random.h"

namespace {

const int kWidth = 640;
const int kHeight = 480;

std::vector<unsigned char> RandomFrame() {
    std::vector<unsigned char> frame(size_t{kWidth} * kHeight);
    VezSrand(5);
    for (unsigned char& p : frame) p = static_cast<unsigned char>(VezRand() & 0xFF);
    return frame;
}

void BM_AddFrameSaturating(benchmark::State& state) {
    const std::vector<unsigned char> frame = RandomFrame();
    std::vector<unsigned short> stack(frame.size(), 0);
    for (auto _ : state) {
        benchmark::DoNotOptimize(AddFrameSaturating(frame.data(), stack.data(), kWidth * kHeight));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_AddFrameSaturating)->Unit(benchmark::kMicrosecond);

void BM_CvAdd8UInto16U(benchmark::State& state) {
    std::vector<unsigned char> frame = RandomFrame();
    const cv::Mat src(kHeight, kWidth, CV_8UC1, frame.data());
    cv::Mat stack(kHeight, kWidth, CV_16UC1, cv::Scalar(0));
    for (auto _ : state) {
        cv::add(stack, src, stack, cv::noArray(), CV_16U);
        benchmark::DoNotOptimize(stack.data);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_CvAdd8UInto16U)->Unit(benchmark::kMicrosecond);

}  // namespace

// OpenCV on one thread, as the delivery thread adds.
int main(int argc, char** argv) {
    cv::setNumThreads(1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
