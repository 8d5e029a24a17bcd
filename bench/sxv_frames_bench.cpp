// The interlaced camera's frame rebuild: a 1392 x 500 field made into a
// 1392 x 1000 frame, against memcpy of the same bytes (the field's, and the
// frame's that the rebuild writes). Each runs in the same binary, so the ratio
// of the times is what counts on a noisy machine.
#include <benchmark/benchmark.h>
#include <cstring>
#include <vector>

#include "cameras/cam_sxv.h"
#include "core/vez_random.h"

namespace {

const int kWidth = 1392;
const int kFieldRows = 500;

std::vector<uint16_t> RandomField() {
    std::vector<uint16_t> field(static_cast<size_t>(kWidth) * kFieldRows);
    VezSrand(3);
    for (uint16_t& v : field) v = static_cast<uint16_t>(VezRand() * 2);
    return field;
}

void BM_SxvDeinterlace(benchmark::State& state) {
    const std::vector<uint16_t> field = RandomField();
    std::vector<unsigned short> frame(field.size() * 2);
    for (auto _ : state) {
        SxvDeinterlace(field.data(), kWidth, kFieldRows, frame.data());
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SxvDeinterlace)->Unit(benchmark::kMicrosecond);

void BM_MemcpyField(benchmark::State& state) {
    const std::vector<uint16_t> field = RandomField();
    std::vector<unsigned short> frame(field.size() * 2);
    for (auto _ : state) {
        std::memcpy(frame.data(), field.data(), field.size() * sizeof(uint16_t));
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MemcpyField)->Unit(benchmark::kMicrosecond);

void BM_MemcpyFrame(benchmark::State& state) {
    const std::vector<uint16_t> src(static_cast<size_t>(kWidth) * kFieldRows * 2, 7);
    std::vector<unsigned short> frame(src.size());
    for (auto _ : state) {
        std::memcpy(frame.data(), src.data(), src.size() * sizeof(uint16_t));
        benchmark::DoNotOptimize(frame.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MemcpyFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
