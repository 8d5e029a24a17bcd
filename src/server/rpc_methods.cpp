#include "server/rpc_methods.h"

#include "server/json_rpc.h"

namespace {
// No main window, guider or equipment dialog is reachable from the server yet.
void NoMainWindow(JsonObjectText& reply) {
    RpcError(reply, 1, "internal error");
}
}  // namespace

void RpcSetProfile(JsonObjectText& reply, const JsonNode*) {
    NoMainWindow(reply);
}
void RpcSetConnected(JsonObjectText& reply, const JsonNode*) {
    NoMainWindow(reply);
}
void RpcSetLockShiftEnabled(JsonObjectText& reply, const JsonNode*) {
    NoMainWindow(reply);
}
void RpcSetLockShiftParams(JsonObjectText& reply, const JsonNode*) {
    NoMainWindow(reply);
}
void RpcSaveImage(JsonObjectText& reply, const JsonNode*) {
    NoMainWindow(reply);
}
