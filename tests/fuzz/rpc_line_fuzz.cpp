// A client's bytes as the event server receives them: framed into lines and
// each line served as JSON-RPC, with no main window (as early at start-up).
#include <cstdint>
#include <string>

#include "fuzz/fuzz_support.h"
#include "server/client_line_buffer.h"
#include "server/fake_rpc_client.h"
#include "server/json_reader.h"
#include "server/json_rpc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vez::fuzz::Initialise();
    vez::fuzz::Config();  // the profile methods reach the store
    vez::test::FakeRpcClient client;
    JsonReader reader;
    ClientLineBuffer buffer;
    const char* bytes = reinterpret_cast<const char*>(data);
    size_t done = 0;
    while (done < size) {
        size_t consumed = 0;
        const ClientLineBuffer::Outcome outcome = buffer.Feed(
            bytes + done, size - done,
            [&](char* line) {
                HandleRequestLine(client, line, reader);
                return true;
            },
            &consumed);
        done += consumed;
        if (outcome == ClientLineBuffer::Outcome::TooBig) buffer.Reset();
        if (consumed == 0 && outcome != ClientLineBuffer::Outcome::TooBig) break;
    }
    // Every reply is one JSON object, or the array of a batch's replies.
    for (const std::string& reply : client.lines) {
        const bool object = !reply.empty() && reply.front() == '{' && reply.back() == '}';
        const bool batch = !reply.empty() && reply.front() == '[' && reply.back() == ']';
        if (!object && !batch) __builtin_trap();
    }
    return 0;
}
