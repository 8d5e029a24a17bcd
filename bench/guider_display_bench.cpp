// The guide window's display image: one 1280 x 1024 frame converted for
// display (filtered range, gamma) and shrunk into the 640 x 512 window, next
// to the equivalent OpenCV pipeline as the yardstick: 16 to 8 bits with the
// frame's black and white levels (and a gamma table), an area resize and
// grey to RGB.
#include <benchmark/benchmark.h>
#include <cmath>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>
#include <random>
#include <wx/image.h>
#include <wx/init.h>

#include "core/usimage.h"
#include "guiding/guider_display.h"

namespace {

const wxSize kWindow(640, 512);

// A fixed noisy frame with a few bright stars.
const usImage& Frame() {
    static usImage frame;
    if (frame.NPixels == 0) {
        frame.Init(1280, 1024);
        std::mt19937 gen(42);
        std::normal_distribution<double> noise(1200.0, 40.0);
        for (int i = 0; i < frame.NPixels; i++) frame.Pixels[i] = static_cast<unsigned short>(noise(gen));
        for (int s = 0; s < 30; s++) {
            const int cx = 20 + (s * 397) % 1240, cy = 20 + (s * 211) % 984;
            for (int dy = -3; dy <= 3; dy++)
                for (int dx = -3; dx <= 3; dx++) frame.PixelAt(cx + dx, cy + dy) += 20000 / (1 + dx * dx + dy * dy);
        }
        frame.ComputeStats();
    }
    return frame;
}

void DisplayImage(benchmark::State& state, double gamma) {
    const usImage& frame = Frame();
    wxImage* raw = nullptr;
    wxImage* image = nullptr;
    for (auto _ : state) {
        double scale = BuildDisplayImage(frame, gamma, kWindow, false, raw, image);
        benchmark::DoNotOptimize(scale);
        benchmark::DoNotOptimize(image->GetData());
    }
    delete image;
    delete raw;
}

void BM_DisplayImageGamma1(benchmark::State& state) {
    DisplayImage(state, 1.0);
}
void BM_DisplayImageGamma04(benchmark::State& state) {
    DisplayImage(state, 0.4);
}

// The yardstick: the same steps done by OpenCV.
void OpenCvPipeline(benchmark::State& state, double gamma) {
    const usImage& frame = Frame();
    const cv::Mat src(1024, 1280, CV_16UC1, frame.Pixels);
    const double black = frame.FiltMin, white = frame.FiltMax;
    const double alpha = 255.0 / (white - black);
    cv::Mat lut(1, 256, CV_8UC1);
    for (int i = 0; i < 256; i++) lut.data[i] = cv::saturate_cast<uchar>(std::pow(i / 255.0, gamma) * 255.0);
    cv::Mat grey, corrected, small, rgb;
    for (auto _ : state) {
        cv::convertScaleAbs(src, grey, alpha, -black * alpha);
        const cv::Mat* shown = &grey;
        if (gamma != 1.0) {
            cv::LUT(grey, lut, corrected);
            shown = &corrected;
        }
        cv::resize(*shown, small, cv::Size(640, 512), 0, 0, cv::INTER_AREA);
        cv::cvtColor(small, rgb, cv::COLOR_GRAY2RGB);
        benchmark::DoNotOptimize(rgb.data);
    }
}

void BM_OpenCvPipelineGamma1(benchmark::State& state) {
    OpenCvPipeline(state, 1.0);
}
void BM_OpenCvPipelineGamma04(benchmark::State& state) {
    OpenCvPipeline(state, 0.4);
}

// The shrink alone, on the converted display image (like for like with OpenCV).
void BM_ShrinkOnly(benchmark::State& state) {
    const usImage& frame = Frame();
    wxImage* image = nullptr;
    frame.ToDisplayImage(image, frame.FiltMin, frame.FiltMax, 1.0);
    for (auto _ : state) {
        wxImage work = *image;
        ResampleDisplayImage(work, kWindow);
        benchmark::DoNotOptimize(work.GetData());
    }
    delete image;
}

// The display conversion alone.
void BM_ConversionOnly(benchmark::State& state) {
    const usImage& frame = Frame();
    wxImage* image = nullptr;
    for (auto _ : state) {
        frame.ToDisplayImage(image, frame.FiltMin, frame.FiltMax, 1.0);
        benchmark::DoNotOptimize(image->GetData());
    }
    delete image;
}

BENCHMARK(BM_DisplayImageGamma1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DisplayImageGamma04)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConversionOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ShrinkOnly)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCvPipelineGamma1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenCvPipelineGamma04)->Unit(benchmark::kMillisecond);

}  // namespace

int main(int argc, char** argv) {
    wxInitializer wx(argc, argv);
    cv::setNumThreads(1);  // one thread, as the display path runs
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
