// Cost of the debug log and of typed settings reads, which every part pays.
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <wx/init.h>
#include <wx/stdpaths.h>

#include "core/configuration.h"
#include "core/debuglog.h"

namespace {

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
    cfg.ProfileBranch.PutDouble("/scope/GuideAlgorithm/X/Hysteresis/minMove", 0.2);
    for (auto _ : state)
        benchmark::DoNotOptimize(cfg.ProfileBranch.GetDouble("/scope/GuideAlgorithm/X/Hysteresis/minMove", 0.1));
}
BENCHMARK(BM_ConfigRead);

}  // namespace

int main(int argc, char** argv) {
    char tmpl[] = "/tmp/vez-bench-XXXXXX";
    const char* home = mkdtemp(tmpl);
    setenv("HOME", home, 1);
    setenv("XDG_CONFIG_HOME", (std::string(home) + "/.config").c_str(), 1);
    wxInitializer wx(argc, argv);
    wxStandardPaths::Get().SetFileLayout(wxStandardPaths::FileLayout_XDG);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::string cmd = std::string("rm -rf ") + home;
    return system(cmd.c_str()) == 0 ? 0 : 1;
}
