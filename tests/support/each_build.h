// Running a check with each build of a vector kernel that this processor runs.
#pragma once

#include <gtest/gtest.h>

namespace vez::test {

// How a kernel's builds are counted, chosen and named.
struct KernelBuildChoice {
    int (*count)();
    void (*use)(int index);
    const char* (*name)(int index);
};

// Runs check once with each build, under a trace naming it, and leaves the
// default build in use.
template <class Check>
void ForEachBuild(const KernelBuildChoice& builds, Check check) {
    for (int b = 0; b < builds.count(); b++) {
        SCOPED_TRACE(builds.name(b));
        builds.use(b);
        check();
    }
    builds.use(0);
}

}  // namespace vez::test
