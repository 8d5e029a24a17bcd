// Cost of the debug log and of typed settings reads, which every part pays.
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <wx/init.h>
#include <wx/stdpaths.h>

#include "core/configuration.h"
#include "core/debuglog.h"
#include "bench_home.h"

namespace {

// Times one formatted log line and one double read from a profile per iteration; the log file is
// opened, and the setting stored, before each timed loop so neither is counted.
void BM_DebugLogLine(benchmark::State& state) {
    gDebugLog.StartFile("debug", true, false);
    int i = 0;
    for (auto _ : state) gDebugLog.LogLine("benchmark line %d with a value %.3f", i++, 1.5);
    gDebugLog.Reset();
}
BENCHMARK(BM_DebugLogLine);

void BM_ConfigRead(benchmark::State& state) {
    AppConfig cfg("VEZGuidingV2-bench", 1);
    cfg.ProfileBranch.UseProfile(1);
    // Stored as 0.2 while the read passes 0.1 as its default, so the timed call looks up an
    // existing key.
    cfg.ProfileBranch.PutDouble("/scope/GuideAlgorithm/X/Hysteresis/minMove", 0.2);
    for (auto _ : state)
        benchmark::DoNotOptimize(cfg.ProfileBranch.GetDouble("/scope/GuideAlgorithm/X/Hysteresis/minMove", 0.1));
}
BENCHMARK(BM_ConfigRead);

}  // namespace

int main(int argc, char** argv) {
    return RunBenchmarksInTempHome(argc, argv);
}
