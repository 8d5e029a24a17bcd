/*
 * Holds one process-wide pointer to the active sources, which is never null because registering
 * null selects the static defaults.
 */
#include "core/guide_log_sources.h"

#include <atomic>

#include "core/vez_clock.h"

wxDateTime GuideLogSources::GuidingStartTime() {
    return TheClock().Now();
}

void GuideLogSources::LockPosition(double* x, double* y) {
    *x = *y = 0.0;
}

void GuideLogSources::StarPosition(double* x, double* y) {
    *x = *y = 0.0;
}

namespace {
GuideLogSources s_default;
std::atomic<GuideLogSources*> s_sources{&s_default};
}  // namespace

GuideLogSources& LogSources() {
    return *s_sources.load();
}

// Returns null if the defaults were active, so passing the result back restores the earlier state.
GuideLogSources* RegisterGuideLogSources(GuideLogSources* sources) {
    GuideLogSources* prev = s_sources.exchange(sources ? sources : &s_default);
    return prev == &s_default ? nullptr : prev;
}
