/*
 * Checks how a byte stream from a client is cut into lines. Each read is fed to the buffer, which
 * calls a handler for every finished line and holds the unfinished rest for the next read. The
 * outcome tells whether all bytes were handled, the handler stopped the read, or the line grew too
 * long, and the consumed count tells how far it got. After an overlong line the caller reports the
 * bytes it threw away and resets the buffer.
 */
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "server/client_line_buffer.h"

namespace {
// Feeds each piece in turn and collects the lines.
struct Framer {
    ClientLineBuffer buffer;
    std::vector<std::string> lines;
    // Describes the latest Feed only, as does consumed, while lines keeps growing over all calls.
    ClientLineBuffer::Outcome last = ClientLineBuffer::Outcome::Done;
    size_t consumed = 0;

    Framer& Feed(const std::string& bytes) {
        last = buffer.Feed(
            bytes.data(), bytes.size(),
            [this](char* line) {
                // Copies the text, so the collected lines do not depend on the pointer after the
                // handler returns.
                lines.emplace_back(line);
                return true;
            },
            &consumed);
        return *this;
    }
};
}  // namespace

TEST(ClientLineBuffer, EachTerminatorEndsOneLine) {
    for (const char* term : {"\n", "\r", "\r\n"}) {
        Framer f;
        f.Feed(std::string("{\"a\":1}") + term);
        ASSERT_EQ(f.lines.size(), 1u) << term;
        EXPECT_EQ(f.lines[0], "{\"a\":1}");
        EXPECT_EQ(f.last, ClientLineBuffer::Outcome::Done);
        EXPECT_EQ(f.buffer.Held(), 0u);
    }
}

TEST(ClientLineBuffer, LinesAcrossReads) {
    Framer f;
    f.Feed("{\"me").Feed("thod\":1}");
    EXPECT_TRUE(f.lines.empty());
    // The two pieces are 4 and 8 bytes long, and both are kept until a terminator comes.
    EXPECT_EQ(f.buffer.Held(), 12u);
    // CR ends the line at once, without waiting to see whether LF follows. The buffer therefore
    // has to remember it across reads.
    f.Feed("\r");
    ASSERT_EQ(f.lines.size(), 1u);
    EXPECT_EQ(f.lines[0], "{\"method\":1}");
    // The LF of a split CR LF is no empty line.
    f.Feed("\n");
    EXPECT_EQ(f.lines.size(), 1u);
    // Every complete line of one read, in order; a real empty line stays.
    f.Feed("a\r\nb\n\r\nc\rd");
    EXPECT_EQ(f.lines, (std::vector<std::string>{"{\"method\":1}", "a", "b", "", "c"}));
    // The "d" after the last CR has no terminator yet and is held.
    EXPECT_EQ(f.buffer.Held(), 1u);
    // CR CR is two terminators.
    Framer g;
    g.Feed("x\r\r");
    EXPECT_EQ(g.lines, (std::vector<std::string>{"x", ""}));
}

TEST(ClientLineBuffer, FullBufferWithoutTerminatorIsTooBig) {
    Framer f;
    // The longest line that fits: 1023 characters and the terminator.
    f.Feed(std::string(1023, 'a') + "\n");
    ASSERT_EQ(f.lines.size(), 1u);
    EXPECT_EQ(f.lines[0].size(), 1023u);

    Framer g;
    g.Feed(std::string(1000, 'a'));
    g.Feed(std::string(30, 'b') + "\n");
    EXPECT_EQ(g.last, ClientLineBuffer::Outcome::TooBig);
    // After 1000 held bytes there is room for 24 more, which fills the buffer at 1024. Six of the
    // 30 letters and the LF are left unread.
    EXPECT_EQ(g.consumed, 24u);
    EXPECT_TRUE(g.lines.empty());
    // The discarded rest ends in CR, so the LF that opens the next feed is the second half of that
    // pair and gives no empty line. Reset must not forget this.
    g.buffer.NoteDiscarded("bbbbbb\r", 7);
    g.buffer.Reset();
    g.Feed("\n{}\n");
    EXPECT_EQ(g.lines, (std::vector<std::string>{"{}"}));
}

TEST(ClientLineBuffer, HandlerCanStopTheRead) {
    ClientLineBuffer buffer;
    int calls = 0;
    size_t consumed = 0;
    const std::string bytes = "a\nb\nc\n";
    auto outcome = buffer.Feed(
        bytes.data(), bytes.size(), [&](char*) { return ++calls < 2; }, &consumed);
    EXPECT_EQ(outcome, ClientLineBuffer::Outcome::Stopped);
    EXPECT_EQ(calls, 2);
    // Two lines of two bytes each, terminators included. The line on which the handler stopped
    // counts as consumed, and "c" is left.
    EXPECT_EQ(consumed, 4u);
}
