#include "server/server_state_source.h"

namespace {
ServerStateSource s_default;
ServerStateSource* s_source = &s_default;
}  // namespace

ServerStateSource& ServerState() {
    return *s_source;
}

ServerStateSource* RegisterServerStateSource(ServerStateSource* source) {
    ServerStateSource* prev = s_source;
    s_source = source ? source : &s_default;
    return prev == &s_default ? nullptr : prev;
}
