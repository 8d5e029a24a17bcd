#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "core/configuration.h"
#include "core/vez_clock.h"
#include "server/json_reader.h"
#include "server/json_writer.h"

namespace {
std::string Utf8(const wxString& s) {
    return std::string(s.utf8_str());
}

std::string Member(const JsonMember& m) {
    JsonObjectText o;
    o << m;
    return Utf8(o.Text());
}
}  // namespace

TEST(JsonWriter, NumberFormats) {
    EXPECT_EQ(Member(JsonMember("v", 12.3456, 3)), R"({"v":12.346})");
    EXPECT_EQ(Member(JsonMember("v", -0.0004, 3)), R"({"v":-0.000})");
    EXPECT_EQ(Member(JsonMember("v", 2.5)), R"({"v":2.5})");
    EXPECT_EQ(Member(JsonMember("v", 1234567.0)), R"({"v":1.23457e+06})");
    EXPECT_EQ(Member(JsonMember("v", -42)), R"({"v":-42})");
    EXPECT_EQ(Member(JsonMember("v", true)), R"({"v":true})");
    EXPECT_EQ(Member(JsonMember("v")), R"({"v":null})");
    EXPECT_EQ(Member(JsonMember("v", wxPoint(3, -4))), R"({"v":[3,-4]})");
    EXPECT_EQ(Member(JsonMember("v", std::vector<int>{-1, 10, 20})), R"({"v":[-1,10,20]})");
}

TEST(JsonWriter, NonFiniteNumbersAreNull) {
    const double inf = std::numeric_limits<double>::infinity();
    EXPECT_EQ(Member(JsonMember("v", std::nan(""))), R"({"v":null})");
    EXPECT_EQ(Member(JsonMember("v", inf, 3)), R"({"v":null})");
    JsonArrayText a;
    a << -inf << 1.0;
    EXPECT_EQ(Utf8(a.Text()), "[null,1.00]");
}

TEST(JsonWriter, StringsAreEscaped) {
    EXPECT_EQ(Member(JsonMember("v", "a\"b\\c")), R"({"v":"a\"b\\c"})");
    EXPECT_EQ(Member(JsonMember("v", "line\nbreak\r\t\b\f\x01")), R"({"v":"line\nbreak\r\t\b\f\u0001"})");
    EXPECT_EQ(Member(JsonMember("na\"me", wxString(L"\u00e9\u20ac"))), "{\"na\\\"me\":\"\xC3\xA9\xE2\x82\xAC\"}");
    // Narrow text is UTF-8; a bad byte does not lose the rest.
    EXPECT_EQ(Member(JsonMember("v", "ok\xFFok")), "{\"v\":\"ok\xEF\xBF\xBDok\"}");
}

TEST(JsonWriter, ObjectsAndArraysNest) {
    JsonObjectText empty;
    EXPECT_EQ(Utf8(empty.Text()), "{}");
    EXPECT_EQ(Utf8(empty.Text()), "{}");
    JsonArrayText none;
    EXPECT_EQ(Utf8(none.Text()), "[]");

    JsonObjectText a, b;
    a << JsonMember("a", 1);
    b << JsonMember("b", 2);
    JsonArrayText arr;
    arr << a << b;
    EXPECT_EQ(Utf8(arr.Text()), R"([{"a":1},{"b":2}])");

    JsonObjectText inner;
    inner << JsonMember("x", "y");
    JsonObjectText outer;
    outer << JsonMember("in", inner) << JsonMember("n", 3);
    EXPECT_EQ(Utf8(outer.Text()), R"({"in":{"x":"y"},"n":3})");
}

TEST(JsonWriter, FormatJsonNodeEchoesParsedValues) {
    struct Case {
        const char* in;
        const char* out;
    };
    const Case cases[] = {
        {R"({"id":"x","n":[1,2.5,true,null]})", R"({"id":"x","n":[1,2.5,true,null]})"},
        {R"([7])", R"([7])"},
        {R"([4294967297, -9223372036854775808, -123456789012345678901234, 007, -0])",
         R"([4294967297,-9223372036854775808,-123456789012345678901234,7,0])"},
        {R"({"a\"b":"c\\d\u0001"})", R"({"a\"b":"c\\d\u0001"})"},
        {R"([1e999])", R"([null])"},
        {R"({"k" [1 2]})", R"({"k":[1,2]})"},
    };
    for (const Case& c : cases) {
        std::string text = c.in;
        JsonReader r;
        ASSERT_TRUE(r.ReadText(text.data())) << c.in;
        EXPECT_EQ(Utf8(FormatJsonNode(r.RootNode())), c.out) << c.in;
    }
    EXPECT_EQ(Utf8(FormatJsonNode(nullptr)), "null");
}

TEST(JsonWriter, EventAndReplyHeaders) {
    ManualClock clock(wxDateTime(static_cast<time_t>(1700000000)));
    ScopedClock use(&clock);
    clock.Advance(1234);
    JsonObjectText ev = EventMessage("Paused");
    const std::string text = Utf8(ev.Text());
    const std::string head = "{\"Event\":\"Paused\",\"Timestamp\":1700000001.234,\"Host\":\"";
    EXPECT_EQ(text.substr(0, head.size()), head);
    EXPECT_NE(text.find("\",\"Inst\":1}"), std::string::npos) << text;

    pAppConfig = new AppConfig("VEZGuidingV2", 3);
    JsonObjectText ev3 = EventMessage("Resumed");
    EXPECT_NE(Utf8(ev3.Text()).find("\"Inst\":3}"), std::string::npos);

    JsonObjectText reply = RpcResponse();
    EXPECT_EQ(Utf8(reply.Text()), R"({"jsonrpc":"2.0"})");
}

namespace {
// The single member of a UTF-8 object, as its bytes after the name.
template <class... Args>
std::string Utf8Value(const Args&... args) {
    JsonUtf8Object o;
    o.Member("v", args...);
    const std::string& text = o.Text();
    return text.substr(5, text.size() - 6);
}

std::string Printf(const char* format, double value, int places) {
    char buf[400];
    snprintf(buf, sizeof buf, format, places, value);
    return buf;
}
}  // namespace

TEST(JsonWriter, Utf8NumbersAreWhatTheCLibraryPrints) {
    // Halves that must round to even, values just either side of them, signed
    // zeros, the smallest and largest doubles, whole numbers past 2^53 and
    // 2^64, and a spread of random bit patterns, at every number of places.
    std::vector<double> values = {0.0,
                                  -0.0,
                                  0.5,
                                  1.5,
                                  2.5,
                                  -2.5,
                                  0.125,
                                  0.375,
                                  0.0625,
                                  1e-4,
                                  -1e-4,
                                  0.0005,
                                  0.00049,
                                  0.9995,
                                  9.9995,
                                  1e15,
                                  -1e-300,
                                  4.9e-324,
                                  1.7976931348623157e308,
                                  9007199254740993.0,
                                  1.8446744073709552e19,
                                  123456789.0125,
                                  12.3456,
                                  -0.0049999999999999};
    for (double v : {0.5, 0.05, 0.005, 0.0005, 0.00005}) {
        values.push_back(std::nextafter(v, 0.0));
        values.push_back(std::nextafter(v, 1.0));
    }
    uint64_t state = 88172645463325252ull;
    for (int i = 0; i < 5000; i++) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        double v;
        std::memcpy(&v, &state, sizeof v);
        if (!std::isfinite(v)) continue;
        values.push_back(v);
        // Magnitudes a guide step sends.
        values.push_back(std::ldexp(static_cast<double>(state >> 11), -53) * 2e5 - 1e5);
    }
    for (double v : values)
        for (int places = 0; places <= 6; places++)
            ASSERT_EQ(Utf8Value(v, places), Printf("%.*f", v, places)) << v << " with " << places << " places";
    for (int v : {0, 7, -7, 10, 2147483647, -2147483647 - 1, 65536, -100000})
        EXPECT_EQ(Utf8Value(v), std::to_string(v));
    // A long name is written whole too.
    const std::string name(60, 'n');
    JsonUtf8Object o;
    o.Member(name.c_str(), 1).Member("b", 2.5, 1);
    EXPECT_EQ(o.Text(), "{\"" + name + "\":1,\"b\":2.5}");
}
