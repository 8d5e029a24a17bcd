// One guide pulse of 200 ms to an ASCOM telescope against a plain 200 ms
// sleep, on the real clock: for a driver whose "PulseGuide" lasts the pulse
// and for one that returns at once and reports the pulse through
// "IsPulseGuiding". The driver side is the scripted test telescope, so the
// figures are the mount's own overhead: its waits, polls and calls.
#include <benchmark/benchmark.h>
#include <chrono>
#include <thread>

#include "bench_home.h"
#include "mount/scope_ascom.h"
#include "support/com_fakes.h"
#include "support/fake_telescope.h"

namespace {

const int kPulseMs = 200;

void BM_PlainSleep200(benchmark::State& state) {
    for (auto _ : state) std::this_thread::sleep_for(std::chrono::milliseconds(kPulseMs));
}

void PulseBench(benchmark::State& state, bool blocking) {
    vez::test::ComTestEnv env;
    vez::test::FakeRef<vez::test::FakeTelescope> tel;
    tel->blocking = blocking;
    env.Register(L"ASCOM.Bench.Telescope", tel.get());
    vez::test::FakeRef<vez::test::FakeAscomProfile> profile;
    profile->AddDevice(L"Telescope", L"ASCOM.Bench.Telescope", L"Bench Scope");
    env.RegisterProfile(profile.get());
    ScopeASCOM::EnumAscomScopes();
    ScopeASCOM scope("Bench Scope (ASCOM)");
    if (scope.Connect()) {
        state.SkipWithError("connect failed");
        return;
    }
    int failures = 0;
    for (auto _ : state) {
        // Sent from a thread of its own, as a worker would.
        std::thread worker([&] {
            if (scope.SendGuidePulse(EAST, kPulseMs) != Mount::MOVE_SUCCEEDED) failures++;
        });
        worker.join();
    }
    if (failures) state.SkipWithError("a pulse failed");
    scope.Disconnect();
}

void BM_SendGuidePulse200Blocking(benchmark::State& state) {
    PulseBench(state, true);
}

void BM_SendGuidePulse200ReturnsAtOnce(benchmark::State& state) {
    PulseBench(state, false);
}

}  // namespace

BENCHMARK(BM_PlainSleep200)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SendGuidePulse200Blocking)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SendGuidePulse200ReturnsAtOnce)->Iterations(10)->UseRealTime()->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    return RunBenchmarksInTempHome(argc, argv);
}
