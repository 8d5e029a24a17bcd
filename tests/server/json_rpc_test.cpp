#include <cstring>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "server/json_reader.h"
#include "server/json_rpc.h"
#include "server/rpc_method_table.h"
#include "server/fake_rpc_client.h"
#include "support/test_env.h"

namespace {

using FakeClient = vez::test::FakeRpcClient;

// Handles one line and returns what was sent.
std::vector<std::string> Serve(const std::string& line) {
    FakeClient client;
    JsonReader reader;
    std::string text = line;
    HandleRequestLine(client, text.data(), reader);
    return client.lines;
}

using Lines = std::vector<std::string>;

}  // namespace

TEST(JsonRpc, ParseErrorQuotesWhereItStopped) {
    EXPECT_EQ(
        Serve(R"({"method":)"),
        Lines{
            R"({"jsonrpc":"2.0","error":{"code":-32700,"message":"invalid JSON request: Not all objects/arrays have been properly closed on line 1 at \"...\""},"id":null})"});
    EXPECT_EQ(
        Serve(R"({"method":"x" @abcdefghijklmnop})"),
        Lines{
            R"({"jsonrpc":"2.0","error":{"code":-32700,"message":"invalid JSON request: Unexpected character on line 1 at \"@abcdefghijk...\""},"id":null})"});
    EXPECT_EQ(
        Serve(""),
        Lines{
            R"({"jsonrpc":"2.0","error":{"code":-32700,"message":"invalid JSON request: empty string on line 1 at \"...\""},"id":null})"});
    // Raw bytes are decoded lossily, so the reply stays valid UTF-8.
    auto bad = Serve("[\xFF\xFE]");
    ASSERT_EQ(bad.size(), 1u);
    EXPECT_NE(bad[0].find("at \\\"\xEF\xBF\xBD\xEF\xBF\xBD]...\\\""), std::string::npos) << bad[0];
}

TEST(JsonRpc, ProtocolErrors) {
    const std::string invalid = R"({"jsonrpc":"2.0","error":{"code":-32600,"message":"invalid request"},"id":null})";
    EXPECT_EQ(Serve(R"({"id":5})"), Lines{invalid});
    EXPECT_EQ(Serve(R"({"method":3,"id":5})"), Lines{invalid});
    EXPECT_EQ(Serve(R"({"params":[]})"), Lines{invalid});
    EXPECT_EQ(Serve(R"({"method":"no_such","id":7})"),
              Lines{R"({"jsonrpc":"2.0","error":{"code":-32601,"message":"method not found"},"id":7})"});
    EXPECT_TRUE(Serve(R"({"method":"no_such"})").empty());
    // Names compare exactly.
    EXPECT_EQ(Serve(R"({"method":"Set_Profile","id":1})").size(), 1u);
    EXPECT_NE(Serve(R"({"method":"Set_Profile","id":1})")[0].find("-32601"), std::string::npos);
}

TEST(JsonRpc, IdIsEchoedExactly) {
    struct Case {
        const char* id;
        const char* echo;
    };
    const Case cases[] = {{"\"abc\"", "\"abc\""},
                          {"{\"a\":[1]}", "{\"a\":[1]}"},
                          {"2.5", "2.5"},
                          {"4294967297", "4294967297"},
                          {"-9007199254740993", "-9007199254740993"},
                          {"null", "null"},
                          {"123456789012345678901234567890", "123456789012345678901234567890"}};
    for (const Case& c : cases) {
        auto out = Serve(std::string("{\"method\":\"no_such\",\"id\":") + c.id + "}");
        ASSERT_EQ(out.size(), 1u);
        EXPECT_EQ(out[0],
                  std::string(R"({"jsonrpc":"2.0","error":{"code":-32601,"message":"method not found"},"id":)") +
                      c.echo + "}");
    }
    // A later member of the same name wins.
    auto out = Serve(R"({"id":1,"method":"no_such","id":2})");
    EXPECT_NE(out[0].find("\"id\":2}"), std::string::npos);
}

TEST(JsonRpc, BatchRepliesInOneLine) {
    EXPECT_EQ(Serve(R"([{"method":"a","id":1},{"method":"b"},{"id":3},{"method":"c","id":"x"}])"),
              Lines{R"([{"jsonrpc":"2.0","error":{"code":-32601,"message":"method not found"},"id":1},)"
                    R"({"jsonrpc":"2.0","error":{"code":-32600,"message":"invalid request"},"id":null},)"
                    R"({"jsonrpc":"2.0","error":{"code":-32601,"message":"method not found"},"id":"x"}])"});
    EXPECT_TRUE(Serve("[]").empty());
    EXPECT_TRUE(Serve(R"([{"method":"a"},{"method":"b"}])").empty());
}

TEST(JsonRpc, MethodTableHoldsTheNamesInOrder) {
    const char* names[] = {"clear_calibration",
                           "deselect_star",
                           "get_exposure",
                           "set_exposure",
                           "get_exposure_durations",
                           "get_profiles",
                           "get_profile",
                           "set_profile",
                           "get_connected",
                           "set_connected",
                           "get_calibrated",
                           "get_paused",
                           "set_paused",
                           "get_lock_position",
                           "set_lock_position",
                           "loop",
                           "stop_capture",
                           "guide",
                           "dither",
                           "find_star",
                           "get_pixel_scale",
                           "get_app_state",
                           "flip_calibration",
                           "get_lock_shift_enabled",
                           "set_lock_shift_enabled",
                           "get_lock_shift_params",
                           "set_lock_shift_params",
                           "save_image"};
    static_assert(sizeof names / sizeof names[0] == kRpcMethodCount, "28 methods");
    for (int i = 0; i < kRpcMethodCount; i++) EXPECT_STREQ(RpcMethodTable[i].name, names[i]);
    // Methods that need the main window answer so while there is none.
    EXPECT_EQ(Serve(R"({"method":"save_image","id":4})"),
              Lines{R"({"jsonrpc":"2.0","error":{"code":1,"message":"internal error"},"id":4})"});
    // A notification's work stands but gets no reply.
    EXPECT_TRUE(Serve(R"({"method":"save_image"})").empty());
}

TEST(JsonRpc, ParamsArePositional) {
    std::string text = R"({"p":[10,20],"o":{"a":1,"b":2}})";
    JsonReader r;
    ASSERT_TRUE(r.ReadText(text.data()));
    const JsonNode* arr = r.RootNode()->first_child;
    const JsonNode* obj = arr->next;
    EXPECT_EQ(ParamAt(arr, 1)->Int32Value(), 20);
    EXPECT_EQ(ParamAt(obj, 1)->Int32Value(), 2);
    EXPECT_EQ(ParamAt(obj, 2), nullptr);
    EXPECT_EQ(ParamAt(nullptr, 0), nullptr);
}

TEST(JsonRpc, RequestsAndRepliesAreLogged) {
    vez::test::StartDebugLog();
    FakeClient client;
    JsonReader reader;
    std::string text = R"({"method":"no_such","id":7})";
    HandleRequestLine(client, text.data(), reader);
    const std::string log = vez::test::DebugLogText();
    EXPECT_NE(log.find(R"(request: {"method":"no_such","id":7})"), std::string::npos) << log;
    EXPECT_NE(log.find(R"(response: {"jsonrpc":"2.0","error":{"code":-32601,"message":"method not found"},"id":7})"),
              std::string::npos);
    EXPECT_NE(log.find("evsrv: cli "), std::string::npos);
}
