// The DSI III's per-frame decode (1360 x 1024 active pixels cut from rows of
// 1536 big-endian samples, from row 10 and column 40, byte-swapped) against
// memcpy of the same 1360 x 1024 samples, the floor of any copy of the
// frame. Both run in the same binary, so their ratio is what counts on a
// noisy machine.
#include <benchmark/benchmark.h>
#include <cstring>
#include <vector>

#include "cameras/dsi_camera_link.h"
#include "core/vez_random.h"

namespace {

const int kRowWidth = 1536, kRows = 1050, kWidth = 1360, kHeight = 1024;

std::vector<uint16_t> RandomSamples(size_t n) {
    std::vector<uint16_t> samples(n);
    VezSrand(3);
    for (uint16_t& s : samples) s = static_cast<uint16_t>(VezRand() * 2 + (VezRand() & 1));
    return samples;
}

void BM_DsiIIIDecode(benchmark::State& state) {
    const std::vector<uint16_t> raw = RandomSamples(size_t(kRowWidth) * kRows);
    std::vector<uint16_t> out(size_t(kWidth) * kHeight);
    DsiFrameLayout f;
    f.interlaced = false;
    f.rowWidth = kRowWidth;
    f.secondRows = kRows;
    f.xOffset = 40;
    f.yOffset = 10;
    f.width = kWidth;
    f.height = kHeight;
    for (auto _ : state) {
        DsiDecodeFrame(f, raw.data(), raw.size(), out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_DsiIIIDecode)->Unit(benchmark::kMicrosecond);

void BM_MemcpyOfTheFrame(benchmark::State& state) {
    const std::vector<uint16_t> raw = RandomSamples(size_t(kWidth) * kHeight);
    std::vector<uint16_t> out(raw.size());
    for (auto _ : state) {
        std::memcpy(out.data(), raw.data(), raw.size() * sizeof(uint16_t));
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MemcpyOfTheFrame)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
