/*
 * Checks the JSON parser on its own: which texts it accepts, the tree it builds, and the error
 * text, byte offset and line number it gives for the rest. Each test passes text through the local
 * Reader, which hands the parser a writable copy, and then walks the resulting nodes with
 * Children. Nodes belong to the parser and are replaced by the next Read, so a test that reads
 * again must fetch the root and children again. The last test checks that repeated reads settle on
 * one memory block.
 */
#include <cmath>
#include <cstring>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "server/json_reader.h"

namespace {

// Parses a copy of the text; the copy lives as long as the fixture.
class Reader {
public:
    bool Read(const std::string& text) {
        // ReadText works on a writable, zero-terminated buffer, and the parser may change it while
        // decoding. The literal is therefore copied, and the terminator added by hand because the
        // string's range leaves it out.
        m_text.assign(text.begin(), text.end());
        m_text.push_back('\0');
        return m_reader.ReadText(m_text.data());
    }
    const JsonNode* Root() const { return m_reader.RootNode(); }
    // The error position is a pointer into m_text, so the difference is a byte offset. It is
    // meaningful only after a failed Read and before the next one.
    size_t ErrorOffset() const { return static_cast<size_t>(m_reader.ErrorPosition() - m_text.data()); }
    std::string ErrorText() const { return m_reader.ErrorText(); }
    int ErrorLine() const { return m_reader.ErrorLineNo(); }
    const JsonReader& Raw() const { return m_reader; }

private:
    // Declared before the parser, so it is destroyed after it and outlives the pointers into it.
    std::vector<char> m_text;
    JsonReader m_reader;
};

// Follows the sibling links from the first child, so the result is in document order and is empty
// for a childless node. The node itself must not be null.
std::vector<const JsonNode*> Children(const JsonNode* n) {
    std::vector<const JsonNode*> out;
    for (const JsonNode* c = n->first_child; c; c = c->next) out.push_back(c);
    return out;
}

}  // namespace

TEST(JsonReader, RequestLineGivesObjectWithNamedMembers) {
    Reader r;
    ASSERT_TRUE(r.Read(R"({"method":"get_exposure","id":1})"));
    const JsonNode* root = r.Root();
    ASSERT_EQ(root->type, JSON_OBJECT);
    auto kids = Children(root);
    ASSERT_EQ(kids.size(), 2u);
    EXPECT_STREQ(kids[0]->name, "method");
    EXPECT_EQ(kids[0]->type, JSON_STRING);
    EXPECT_STREQ(kids[0]->string_value, "get_exposure");
    EXPECT_STREQ(kids[1]->name, "id");
    EXPECT_EQ(kids[1]->type, JSON_INT);
    EXPECT_EQ(kids[1]->Int32Value(), 1);
    // The links must agree in both directions: child to parent, and parent to its last child.
    EXPECT_EQ(kids[1]->parent, root);
    EXPECT_EQ(root->last_child, kids[1]);
}

struct ErrorCase {
    const char* text;
    const char* error;
    size_t offset;
};

TEST(JsonReader, ErrorsGiveTextAndPosition) {
    const ErrorCase cases[] = {
        {" {}", "Unexpected character", 0},
        {"\"text\"", "Unexpected character", 0},
        {"5", "Unexpected character", 0},
        {"true", "Unexpected character", 0},
        {"{}{}", "Second root. Only one root allowed", 3},
        {"[]x", "Unexpected character", 2},
        {"{]", "Mismatch closing brace/bracket", 1},
        {"}", "Mismatch closing brace/bracket", 0},
        {"[:]", "Unexpected character", 1},
        {"{\"a\":1", "Not all objects/arrays have been properly closed", 6},
        {"[\"abc", "Not all objects/arrays have been properly closed", 5},
        {"", "empty string", 0},
        {"[\"\\x\"]", "Unrecognized escape sequence", 2},
        {"[\"ab\\u12\"]", "Bad unicode codepoint", 4},
        {"[\"a\x01\"]", "Control characters not allowed in strings", 2},
        {"[1x]", "Bad integer number", 1},
        {"[--1]", "Bad integer number", 1},
        {"[1.2.3]", "Bad float number", 1},
        {"[+1.5]", "Unexpected character", 1},
        {"[tru]", "Unknown identifier", 1},
        {"[nullx]", "Unexpected character", 5},
        {"[@]", "Unexpected character", 1},
    };
    for (const ErrorCase& c : cases) {
        Reader r;
        EXPECT_FALSE(r.Read(c.text)) << c.text;
        EXPECT_EQ(r.ErrorText(), c.error) << c.text;
        EXPECT_EQ(r.ErrorOffset(), c.offset) << c.text;
        // A failed parse must not leave a partial tree behind.
        EXPECT_EQ(r.Root(), nullptr);
    }
}

TEST(JsonReader, ForgivingSeparators) {
    Reader r;
    ASSERT_TRUE(r.Read("[1 2,,3,]"));
    auto kids = Children(r.Root());
    // Commas only separate: a doubled or trailing one adds no element, and a space does the same
    // job.
    ASSERT_EQ(kids.size(), 3u);
    EXPECT_EQ(kids[2]->Int32Value(), 3);

    // The colon may be missing too; names and values are told apart by their order.
    ASSERT_TRUE(r.Read("{\"a\" 1 \"b\" 2} "));
    kids = Children(r.Root());
    ASSERT_EQ(kids.size(), 2u);
    EXPECT_STREQ(kids[1]->name, "b");
    EXPECT_EQ(kids[1]->Int32Value(), 2);

    // A name never followed by a value goes to the next value created.
    ASSERT_TRUE(r.Read("{\"a\" {\"b\"} 1}"));
    kids = Children(r.Root());
    ASSERT_EQ(kids.size(), 2u);
    // The inner object takes the name "a". Inside it "b" meets the closing brace without a value,
    // stays pending, and names the 1 that follows in the outer object.
    EXPECT_STREQ(kids[0]->name, "a");
    EXPECT_STREQ(kids[1]->name, "b");
}

TEST(JsonReader, StringsDecodeInPlace) {
    Reader r;
    ASSERT_TRUE(r.Read("[\"\\u00e9\", \"\\u20ac\", \"a\\\"b\\\\c\\/d\\n\\t\", \"\\u0041\\u0000x\"]"));
    auto kids = Children(r.Root());
    ASSERT_EQ(kids.size(), 4u);
    // U+00E9 becomes two UTF-8 bytes and U+20AC three.
    EXPECT_STREQ(kids[0]->string_value, "\xC3\xA9");
    EXPECT_STREQ(kids[1]->string_value, "\xE2\x82\xAC");
    EXPECT_STREQ(kids[2]->string_value, "a\"b\\c/d\n\t");
    // The decoded zero byte ends the C string, so the x after it cannot be seen through
    // string_value.
    EXPECT_STREQ(kids[3]->string_value, "A");
    // Bytes from 0x80 up pass through.
    ASSERT_TRUE(r.Read("[\"\xC3\xA9\xFF\"]"));
    // 0xFF can never occur in UTF-8, so this shows that raw bytes are not validated.
    EXPECT_STREQ(r.Root()->first_child->string_value, "\xC3\xA9\xFF");
}

TEST(JsonReader, NumbersAndLiterals) {
    Reader r;
    ASSERT_TRUE(r.Read("[1.5e2, -]  "));
    auto kids = Children(r.Root());
    EXPECT_EQ(kids[0]->type, JSON_FLOAT);
    EXPECT_EQ(kids[0]->float_value, 150.0f);
    EXPECT_EQ(kids[1]->type, JSON_INT);
    // A lone minus is accepted as an integer with no digits, which gives 0.
    EXPECT_EQ(kids[1]->Int32Value(), 0);

    ASSERT_TRUE(r.Read("[0.1, -2.5, 2E-3, true, false, null]"));
    kids = Children(r.Root());
    EXPECT_EQ(kids[0]->float_value, 0.1f);
    EXPECT_EQ(kids[1]->float_value, -2.5f);
    // Only this value gets a tolerance; the floats above must match exactly.
    EXPECT_NEAR(kids[2]->float_value, 0.002f, 1e-9);
    EXPECT_TRUE(kids[3]->IsBool() && kids[3]->BoolValue());
    EXPECT_TRUE(kids[4]->IsBool() && !kids[4]->BoolValue());
    EXPECT_EQ(kids[5]->type, JSON_NULL);
}

TEST(JsonReader, IntegersKeepTheirExactValue) {
    Reader r;
    ASSERT_TRUE(r.Read("[2147483647, -2147483648, 4294967297, -9223372036854775808, 123456789012345678901234, 007]"));
    auto kids = Children(r.Root());
    EXPECT_TRUE(kids[0]->IsInt32());
    EXPECT_EQ(kids[0]->Int32Value(), 2147483647);
    EXPECT_TRUE(kids[1]->IsInt32());
    // Written as a subtraction because 2147483648 does not fit an int, so negating it would not
    // give an int constant.
    EXPECT_EQ(kids[1]->Int32Value(), -2147483647 - 1);
    // 4294967297 is 2^32 + 1, which would turn into 1 if it were cut to 32 bits.
    EXPECT_FALSE(kids[2]->IsInt32());
    EXPECT_EQ(kids[2]->int_value, 4294967297LL);
    EXPECT_EQ(kids[2]->NumberValue(), 4294967297.0);
    EXPECT_EQ(kids[3]->int_value, INT64_MIN);
    // The most negative 64-bit value has a magnitude one above the largest positive one, so the
    // overflow check must allow for the sign.
    EXPECT_FALSE(kids[3]->int_overflow);
    EXPECT_TRUE(kids[4]->int_overflow);
    EXPECT_FALSE(kids[4]->IsInt32());
    // Past 64 bits the digits themselves are kept, as a pointer and a count, so the length must be
    // used to read them.
    EXPECT_EQ(std::string(kids[4]->int_digits, kids[4]->int_digit_count), "123456789012345678901234");
    // Leading zeros are accepted and do not mean octal.
    EXPECT_EQ(kids[5]->Int32Value(), 7);
}

TEST(JsonReader, ExponentsSaturate) {
    Reader r;
    // Each would take a billion multiplications unsaturated.
    ASSERT_TRUE(r.Read("[1e999999999, -1e99999999999999999999, 1e-999999999, 3.5e38]"));
    auto kids = Children(r.Root());
    EXPECT_TRUE(std::isinf(kids[0]->float_value) && kids[0]->float_value > 0);
    EXPECT_TRUE(std::isinf(kids[1]->float_value) && kids[1]->float_value < 0);
    EXPECT_EQ(kids[2]->float_value, 0.0f);
    // The exponent is ordinary here, but the value lies just above the largest float, about
    // 3.4e38.
    EXPECT_TRUE(std::isinf(kids[3]->float_value));
}

TEST(JsonReader, ErrorLineCountsLineFeedsButNotEscapedOnes) {
    Reader r;
    EXPECT_FALSE(r.Read("[1,\n\n x]"));
    EXPECT_EQ(r.ErrorLine(), 3);
    EXPECT_FALSE(r.Read("[\"\\n\",\nx]"));
    // The first \n is a backslash and a letter in the JSON text, and only the second is a real
    // line feed. Counting line feeds in the decoded string as well would give 3.
    EXPECT_EQ(r.ErrorLine(), 2);
    EXPECT_FALSE(r.Read(""));
    EXPECT_EQ(r.ErrorLine(), 1);
}

TEST(JsonReader, PoolKeepsOneBlockInSteadyState) {
    Reader r;
    std::string big = "[";
    for (int i = 0; i < 500; i++) big += "1,";
    big += "]";
    ASSERT_TRUE(r.Read(big));
    EXPECT_EQ(Children(r.Root()).size(), 500u);
    // The large text must need more than one block, otherwise the checks below would prove
    // nothing.
    EXPECT_GT(r.Raw().Pool().BlockCount(), 1);
    for (int i = 0; i < 3; i++) {
        ASSERT_TRUE(r.Read(R"({"method":"get_exposure","id":1})"));
        EXPECT_EQ(r.Raw().Pool().BlockCount(), 1);
        // The kept block holds the large line too.
        ASSERT_TRUE(r.Read(big));
        // Alternating small and large texts shows that the block is neither shrunk after a small
        // read nor joined by another for a large one.
        EXPECT_EQ(r.Raw().Pool().BlockCount(), 1);
    }
}
