/*
 * Answers JSON-RPC lines. HandleRequestLine parses the line and passes the request, or each
 * element of a batch, to HandleRpcRequest, which looks up the handler by name, lets it write into
 * the reply and adds the id last. Parameters point into the reader's tree and the line buffer, so
 * both must stay unchanged until the handlers have returned.
 */
#include "server/json_rpc.h"

#include <cstring>

#include "core/debuglog.h"
#include "server/json_reader.h"
#include "server/rpc_method_table.h"
#include "server/utf8_text.h"

namespace {

// Sends a reply and writes it to the debug log.
void SendReply(RpcClient& client, JsonObjectText& reply) {
    // Text() closes the reply, so it must be complete before this call.
    gDebugLog.LogLine("evsrv: cli %p response: %s", client.Handle(), reply.Text());
    client.SendLine(reply.Text());
}

// The bytes quoted in a parse error: at most 12 from the error position.
wxString QuotedBytes(const char* at) {
    if (!at) return wxString();
    size_t n = 0;
    while (n < 12 && at[n]) n++;
    return DecodeUtf8Lossy(at, n);
}

}  // namespace

void RpcResultNull(JsonObjectText& reply) {
    reply << JsonMember("result");
}

void RpcError(JsonObjectText& reply, int code, const wxString& message) {
    JsonObjectText error;
    error << JsonMember("code", code) << JsonMember("message", message);
    reply << JsonMember("error", error);
}

void RpcId(JsonObjectText& reply, const JsonNode* id) {
    reply << JsonMember("id", id);
}

// Counts children by position and ignores names, so members of an object are taken in text order.
const JsonNode* ParamAt(const JsonNode* params, int n) {
    if (!params || n < 0) return nullptr;
    const JsonNode* c = params->first_child;
    for (int i = 0; c && i < n; i++) c = c->next;
    return c;
}

// The last of several members with the same name wins, except that a method that is no string is
// passed over. A request that is no container has no children and yields empty parts.
RpcRequestParts ParseRpcRequest(const JsonNode* request) {
    RpcRequestParts parts;
    for (const JsonNode* c = request ? request->first_child : nullptr; c; c = c->next) {
        if (!c->name) continue;
        if (strcmp(c->name, "method") == 0) {
            if (c->type == JSON_STRING) parts.method = c;
        } else if (strcmp(c->name, "params") == 0) {
            parts.params = c;
        } else if (strcmp(c->name, "id") == 0) {
            parts.id = c;
        }
    }
    return parts;
}

bool HandleRpcRequest(RpcClient& client, JsonObjectText& reply, const JsonNode* request) {
    gDebugLog.LogLine("evsrv: cli %p request: %s", client.Handle(), FormatJsonNode(request));
    const RpcRequestParts req = ParseRpcRequest(request);
    // Tested before the id, so such a request is answered with a null id even if it carried one.
    if (!req.method) {
        RpcError(reply, RPC_INVALID_REQUEST, "invalid request");
        RpcId(reply, nullptr);
        return true;
    }
    if (RpcHandler handler = FindRpcMethod(req.method->string_value)) {
        handler(reply, req.params);
        // The handler has already run: without an id its effects stand and only the reply is
        // dropped.
        if (!req.id) return false;
        RpcId(reply, req.id);
        return true;
    }
    if (!req.id) return false;
    RpcError(reply, RPC_METHOD_NOT_FOUND, "method not found");
    RpcId(reply, req.id);
    return true;
}

void HandleRequestLine(RpcClient& client, char* line, JsonReader& reader) {
    if (!reader.ReadText(line)) {
        JsonObjectText reply = RpcResponse();
        RpcError(reply, RPC_PARSE_ERROR,
                 wxString::Format("invalid JSON request: %s on line %d at \"%s...\"", reader.ErrorText(),
                                  reader.ErrorLineNo(), QuotedBytes(reader.ErrorPosition())));
        RpcId(reply, nullptr);
        SendReply(client, reply);
        return;
    }
    const JsonNode* root = reader.RootNode();
    if (root->type == JSON_ARRAY) {
        JsonArrayText replies;
        for (const JsonNode* req = root->first_child; req; req = req->next) {
            JsonObjectText reply = RpcResponse();
            if (!HandleRpcRequest(client, reply, req)) continue;
            gDebugLog.LogLine("evsrv: cli %p response: %s", client.Handle(), reply.Text());
            replies << reply;
        }
        // Stays silent when no element asked for a reply, as in a batch of known methods without
        // ids.
        if (!replies.IsEmpty()) client.SendLine(replies.Text());
        return;
    }
    JsonObjectText reply = RpcResponse();
    if (HandleRpcRequest(client, reply, root)) SendReply(client, reply);
}
