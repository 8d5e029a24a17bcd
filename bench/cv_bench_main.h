// The main of a benchmark binary that pairs our code with OpenCV's on the
// same data: OpenCV runs on one thread, as the program's own copy does, so
// the ratio of each pair's times is what counts.
#pragma once

#include <benchmark/benchmark.h>
#include <opencv2/core.hpp>

inline int RunBenchmarksOnOneThread(int argc, char** argv) {
    cv::setNumThreads(1);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
