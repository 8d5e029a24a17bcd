/*
 * Gives the method handlers shared access to the main guider and two ready-made error replies
 * built on RpcError.
 */
#include "server/rpc_methods.h"

#include "guiding/guider_services.h"
#include "server/json_rpc.h"

Guider* RpcGuider() {
    return TheGuiderServices().MainGuider();
}

void RpcNoMainWindow(JsonObjectText& reply) {
    RpcError(reply, 1, "internal error");
}

void RpcBadParams(JsonObjectText& reply, const char* message) {
    RpcError(reply, RPC_INVALID_PARAMS, message);
}
