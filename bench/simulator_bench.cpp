// Cost of one simulated frame (background noise, then stars, periodic error,
// seeing and hot pixels) against the floor: a plain fill of the same frame
// with the project random generator, one draw per pixel.
#include <benchmark/benchmark.h>
#include <vector>

#include "cameras/sim_params.h"
#include "cameras/sim_render.h"
#include "cameras/sim_sky.h"
#include "core/vez_random.h"

namespace {

void BM_PlainRandomFill(benchmark::State& state) {
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    std::vector<unsigned short> pixels(static_cast<size_t>(w) * h);
    VezSrand(1);
    for (auto _ : state) {
        for (unsigned short& p : pixels) p = static_cast<unsigned short>(VezRand());
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * w * h);
}

void BM_SimulatorFrame(benchmark::State& state) {
    const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
    std::vector<unsigned short> pixels(static_cast<size_t>(w) * h);
    SimFrame frame{pixels.data(), w, h};
    const wxRect rect(0, 0, w, h);
    SimCamParameters::Set(SimCamParameters());  // the defaults: 20 stars, 8 hot pixels, noise 2, seeing, PE
    SimCamState sky;
    sky.Initialize();
    VezSrand(1);
    for (auto _ : state) {
        FillNoise(frame, rect, 1000, SimCamParameters::Get().noise_multiplier);
        sky.RenderFrame(frame, rect, 1000, false);
        benchmark::DoNotOptimize(pixels.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * w * h);
}

BENCHMARK(BM_PlainRandomFill)->Args({752, 580})->Args({3000, 2000})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SimulatorFrame)->Args({752, 580})->Args({3000, 2000})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
