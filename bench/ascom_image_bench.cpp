// The ASCOM camera's per-frame copy of a 1280 x 1024 image array of 32-bit
// elements into the 16-bit frame, against OpenCV's convertTo from CV_32S to
// CV_16U on the same data (values within 16 bits, so OpenCV's saturation and
// our truncation give the same pixels). Both run in one binary, so their
// ratio is what counts on a noisy machine.
#include <benchmark/benchmark.h>
#include <cstdint>
#include <opencv2/core.hpp>
#include <vector>

#include "cv_bench_main.h"
#include "cameras/cam_ascom.h"
#include "core/usimage.h"
#include "core/vez_random.h"

namespace {

const int kWidth = 1280;
const int kHeight = 1024;

std::vector<int32_t> RandomElements() {
    std::vector<int32_t> elements(size_t{kWidth} * kHeight);
    VezSrand(3);
    for (int32_t& e : elements) e = (VezRand() << 1) | (VezRand() & 1);
    return elements;
}

void BM_AscomImageCopy(benchmark::State& state) {
    const std::vector<int32_t> elements = RandomElements();
    usImage img;
    img.Init(kWidth, kHeight);
    for (auto _ : state) {
        CopyAscomImage(elements.data(), img, false, wxRect());
        benchmark::DoNotOptimize(img.Pixels);
    }
}
BENCHMARK(BM_AscomImageCopy)->Unit(benchmark::kMicrosecond);

void BM_CvConvert32STo16U(benchmark::State& state) {
    std::vector<int32_t> elements = RandomElements();
    const cv::Mat src(kHeight, kWidth, CV_32SC1, elements.data());
    cv::Mat dst(kHeight, kWidth, CV_16UC1);
    for (auto _ : state) {
        src.convertTo(dst, CV_16U);
        benchmark::DoNotOptimize(dst.data);
    }
}
BENCHMARK(BM_CvConvert32STo16U)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
    return RunBenchmarksOnOneThread(argc, argv);
}
