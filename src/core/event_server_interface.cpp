/*
 * Keeps the current event server in an atomic pointer that is never null, so callers need no
 * check; registered servers are not owned.
 */
#include "core/event_server_interface.h"

#include <atomic>

namespace {
EventServerInterface s_none;
std::atomic<EventServerInterface*> s_server{&s_none};
}  // namespace

EventServerInterface& EvtServer() {
    return *s_server.load();
}

EventServerInterface* RegisterEventServer(EventServerInterface* server) {
    EventServerInterface* prev = s_server.exchange(server ? server : &s_none);
    return prev == &s_none ? nullptr : prev;
}
