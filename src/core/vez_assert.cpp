/*
 * Routes a failed assertion to one handler shared by the whole process. It is held in an atomic
 * pointer that is never null, so one thread may report a failure while another installs a handler.
 */
#include "core/vez_assert.h"

#include <atomic>
#include <cstdio>

#include "core/debuglog.h"
#include "core/vez_error.h"

namespace {

void DefaultHandler(const char* cond, const char* file, int line, const char* msg) {
    wxString text = wxString::Format("Assertion failed: %s at %s:%d%s%s", cond, VezSourceName(file), line,
                                     msg ? ": " : "", msg ? msg : "");
    gDebugLog.Append(text + "\n");
    fprintf(stderr, "%s\n", static_cast<const char*>(text.utf8_str()));
}

std::atomic<VezAssertHandler> s_handler{&DefaultHandler};

}  // namespace

VezAssertHandler SetVezAssertHandler(VezAssertHandler handler) {
    VezAssertHandler prev = s_handler.exchange(handler ? handler : &DefaultHandler);
    // The default handler is reported as null, which restores it when passed back to this
    // function.
    return prev == &DefaultHandler ? nullptr : prev;
}

void VezAssertFailed(const char* cond, const char* file, int line, const char* msg) {
    s_handler.load()(cond, file, line, msg);
}
