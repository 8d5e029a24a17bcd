// The project's assertion macro. A failed assertion calls the installed handler;
// the default one writes the failure to the debug log and to stderr and lets the
// program go on (an unattended guiding run must not stop for it). Tests install
// a handler that turns the failure into a test failure.
#pragma once

using VezAssertHandler = void (*)(const char* cond, const char* file, int line, const char* msg);

// Installs a handler (null restores the default) and returns the previous one.
VezAssertHandler SetVezAssertHandler(VezAssertHandler handler);
void VezAssertFailed(const char* cond, const char* file, int line, const char* msg);

#define VEZ_ASSERT(cond)                                                  \
    do {                                                                  \
        if (!(cond)) VezAssertFailed(#cond, __FILE__, __LINE__, nullptr); \
    } while (0)
#define VEZ_ASSERT_MSG(cond, msg)                                     \
    do {                                                              \
        if (!(cond)) VezAssertFailed(#cond, __FILE__, __LINE__, msg); \
    } while (0)
#define VEZ_FAIL_MSG(msg) VezAssertFailed("false", __FILE__, __LINE__, msg)
