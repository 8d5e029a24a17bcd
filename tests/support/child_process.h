// Runs a piece of code in a forked copy of the test process, so that a
// signal, a hang or a memory blow-up in it is seen and reported instead of
// ending the test run.
#pragma once

#include <functional>
#include <string>

namespace vez::test {

struct ChildResult {
    bool exited = false;  // ended by returning from the body
    int signal = 0;       // the signal that ended it, or 0
    bool timedOut = false;
    std::string output;  // what the body returned
};

// Runs body in a child process with its peak resident memory reset, and waits
// at most timeoutSeconds for it.
ChildResult RunInChild(const std::function<std::string()>& body, int timeoutSeconds);

}  // namespace vez::test
