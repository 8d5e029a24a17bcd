// A JSON-RPC client connection that keeps the lines sent to it.
#pragma once

#include <string>
#include <vector>

#include "server/json_rpc.h"

namespace vez::test {

class FakeRpcClient : public RpcClient {
public:
    const void* Handle() const override { return this; }
    void SendLine(const wxString& json) override { lines.push_back(std::string(json.utf8_str())); }
    std::vector<std::string> lines;
};

}  // namespace vez::test
