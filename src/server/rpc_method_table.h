// The fixed table of the event server's JSON-RPC methods, searched in order by
// exact, case-sensitive name. A handler appends exactly one member to the
// reply: "result", or "error".
#pragma once

struct JsonNode;
class JsonObjectText;

using RpcHandler = void (*)(JsonObjectText& reply, const JsonNode* params);

struct RpcMethod {
    const char* name;
    RpcHandler handler;  // null while the method is not available
};

constexpr int kRpcMethodCount = 28;
extern const RpcMethod RpcMethodTable[kRpcMethodCount];

// The handler of the first entry of that name, or null when there is none or
// its method is not available (answered as "method not found").
RpcHandler FindRpcMethod(const char* name);
