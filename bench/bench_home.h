// The main of a benchmark binary that needs the toolkit: runs the benchmarks
// with HOME and XDG_CONFIG_HOME in a fresh temporary folder, removed at the end.
#pragma once

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <string>
#include <wx/init.h>
#include <wx/stdpaths.h>

inline int RunBenchmarksInTempHome(int argc, char** argv) {
    char tmpl[] = "/tmp/vez-bench-XXXXXX";
    const char* home = mkdtemp(tmpl);
    if (!home) return 1;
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
