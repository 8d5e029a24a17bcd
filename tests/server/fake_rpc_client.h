// A JSON-RPC client connection that keeps the lines sent to it, and calls of
// one method through the whole request path.
#pragma once

#include <string>
#include <vector>

#include "server/json_reader.h"
#include "server/json_rpc.h"

namespace vez::test {

class FakeRpcClient : public RpcClient {
public:
    const void* Handle() const override { return this; }
    void SendLine(const wxString& json) override { lines.push_back(std::string(json.utf8_str())); }
    std::vector<std::string> lines;
};

// The reply to one request line, from "result" or "error" on (without "jsonrpc" and "id").
inline std::string Call(const std::string& line) {
    FakeRpcClient client;
    JsonReader reader;
    std::string text = line;
    HandleRequestLine(client, text.data(), reader);
    if (client.lines.size() != 1) return "no reply";
    const std::string& reply = client.lines[0];
    const std::string head = R"({"jsonrpc":"2.0",)";
    const std::string tail = R"(,"id":1})";
    if (reply.compare(0, head.size(), head) != 0 || reply.size() < head.size() + tail.size() ||
        reply.compare(reply.size() - tail.size(), tail.size(), tail) != 0)
        return reply;
    return reply.substr(head.size(), reply.size() - head.size() - tail.size());
}

inline std::string Request(const std::string& method, const std::string& params) {
    std::string line = R"({"method":")" + method + "\"";
    if (!params.empty()) line += R"(,"params":)" + params;
    return Call(line + R"(,"id":1})");
}

inline std::string BadParams(const std::string& message) {
    return R"("error":{"code":-32602,"message":")" + message + "\"}";
}
}  // namespace vez::test
