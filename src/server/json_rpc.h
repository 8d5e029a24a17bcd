// JSON-RPC 2.0 over the event server's lines: one request or one batch per
// line, dispatched by method name through the method table, answered on the
// same connection. Every reply is "jsonrpc", then "result" or "error", then
// "id".
#pragma once

#include <utility>
#include <wx/string.h>

#include "server/json_writer.h"

struct JsonNode;
class JsonReader;

// The connection a line came from.
class RpcClient {
public:
    virtual ~RpcClient() = default;
    // Identifies the client in log lines.
    virtual const void* Handle() const = 0;
    // Sends one JSON text as one line.
    virtual void SendLine(const wxString& json) = 0;
};

struct RpcRequestParts {
    const JsonNode* method = nullptr;  // a String member "method"
    const JsonNode* params = nullptr;
    const JsonNode* id = nullptr;
};

// Handles one complete line (NUL-terminated, writable).
void HandleRequestLine(RpcClient& client, char* line, JsonReader& reader);
// Handles one request; true when the reply must be sent.
bool HandleRpcRequest(RpcClient& client, JsonObjectText& reply, const JsonNode* request);
RpcRequestParts ParseRpcRequest(const JsonNode* request);
// The n-th child (from 0) of params, or null.
const JsonNode* ParamAt(const JsonNode* params, int n);

template <typename T>
void RpcResult(JsonObjectText& reply, T&& value) {
    reply << JsonMember("result", std::forward<T>(value));
}
void RpcResultNull(JsonObjectText& reply);
void RpcError(JsonObjectText& reply, int code, const wxString& message);
// "id" with the request's id echoed exactly, or null.
void RpcId(JsonObjectText& reply, const JsonNode* id);

// Error codes of the protocol layer.
enum RpcErrorCode {
    RPC_PARSE_ERROR = -32700,
    RPC_INVALID_REQUEST = -32600,
    RPC_METHOD_NOT_FOUND = -32601,
    RPC_INVALID_PARAMS = -32602,
    RPC_INTERNAL_ERROR = -32603,
};
