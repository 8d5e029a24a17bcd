/*
 * Builds a JSON tree in one left-to-right pass without recursion. Run takes one token at a time
 * through Step, and the innermost open container, top, serves with the parent links as the stack.
 * Nodes enter the tree through Attach, which gives them the pending name and hangs them on top.
 * Strings are decoded over the text, so a text should not be parsed twice. ParseJsonText adds a
 * line number to a failure, and JsonReader::ReadText empties the pool first.
 */
#include "server/json_reader.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <new>

namespace {

constexpr size_t kAlign = alignof(std::max_align_t);
constexpr size_t RoundUp(size_t n) {
    return (n + kAlign - 1) & ~(kAlign - 1);
}

// Above this many exponent digits' worth the value no longer changes: a
// single-precision power of ten is infinite from 10^39 on.
constexpr int kExponentLimit = 64;
// ReadFloat stops adding digits once the exponent has reached this value, so the last step gives
// at most 99999 * 10 + 9 = 999999, far inside int.
constexpr int kExponentSaturation = 100000;

// Byte classes: whitespace between tokens, and the bytes that end a number.
enum : unsigned char { kSpace = 1, kEndsNumber = 2 };
// The terminating NUL ends a number too, so a scan for the end stays inside the text. An opening
// bracket does not: 1[2 is one token and is rejected.
struct ByteClasses {
    unsigned char of[256] = {};
    constexpr ByteClasses() {
        of[' '] = of['\t'] = of['\r'] = of['\n'] = kSpace | kEndsNumber;
        of[0] = of[','] = of[']'] = of['}'] = kEndsNumber;
    }
};
constexpr ByteClasses kClasses;

bool IsSpace(char c) {
    return kClasses.of[static_cast<unsigned char>(c)] & kSpace;
}

bool EndsNumber(char c) {
    return kClasses.of[static_cast<unsigned char>(c)] & kEndsNumber;
}

int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// State of one parse. While top is set, it is the container that receives new values; top null
// with root set means the root has closed and only whitespace may follow.
struct Parser {
    char* pos;
    JsonNode* top = nullptr;
    JsonNode* root = nullptr;
    const char* pendingName = nullptr;
    // Decoding turns the two characters \n into a real newline byte in the text; ParseJsonText
    // subtracts this count from the line number.
    int escapedNewlines = 0;
    JsonNodePool& pool;
    char* errorPos = nullptr;
    const char* errorText = nullptr;

    Parser(char* text, JsonNodePool& p) : pos(text), pool(p) {}

    bool Fail(char* at, const char* text) {
        errorPos = at;
        errorText = text;
        return false;
    }

    // A new value that takes the pending name and is appended to top.
    JsonNode* NewValue(JsonNodeType type) { return Attach(pool.NewNode(), type); }

    // Must run while top is still the parent, so OpenContainer moves top only afterwards. The
    // links of a new node are null, which leaves a root without a parent. last_child lets values
    // be appended in text order without a walk.
    JsonNode* Attach(JsonNode* node, JsonNodeType type) {
        node->type = type;
        node->name = pendingName;
        pendingName = nullptr;
        if (top) {
            node->parent = top;
            if (top->last_child)
                top->last_child->next = node;
            else
                top->first_child = node;
            top->last_child = node;
        }
        return node;
    }

    // Decodes the string whose opening quote is at pos; leaves pos after the
    // closing quote, or at the end of the text.
    bool ReadString(const char** out) {
        char* const start = pos + 1;
        char* r = start;
        char* w = start;
        for (;;) {
            const unsigned char c = static_cast<unsigned char>(*r);
            // A string cut off by the end of the text succeeds here. Strings are read only inside
            // a container, so Run then finds top set and reports it as unclosed.
            if (c == '\0') {
                *w = '\0';
                pos = r;
                *out = start;
                return true;
            }
            if (c < 0x20) return Fail(start, "Control characters not allowed in strings");
            if (c == '"') {
                *w = '\0';
                pos = r + 1;
                *out = start;
                return true;
            }
            if (c != '\\') {
                *w++ = *r++;
                continue;
            }
            switch (r[1]) {
                case '"':
                case '/':
                case '\\':
                    *w++ = r[1];
                    break;
                case 'b':
                    *w++ = '\b';
                    break;
                case 'f':
                    *w++ = '\f';
                    break;
                case 'n':
                    *w++ = '\n';
                    escapedNewlines++;
                    break;
                case 'r':
                    *w++ = '\r';
                    break;
                case 't':
                    *w++ = '\t';
                    break;
                case 'u': {
                    unsigned cp = 0;
                    for (int i = 2; i < 6; i++) {
                        // The NUL is no hex digit, so an escape cut short fails before the loop
                        // can read past the text.
                        const int h = HexValue(r[i]);
                        if (h < 0) return Fail(r, "Bad unicode codepoint");
                        cp = cp * 16 + static_cast<unsigned>(h);
                    }
                    if (cp < 0x80) {
                        *w++ = static_cast<char>(cp);
                    } else if (cp < 0x800) {
                        *w++ = static_cast<char>(0xC0 | (cp >> 6));
                        *w++ = static_cast<char>(0x80 | (cp & 0x3F));
                    } else {
                        *w++ = static_cast<char>(0xE0 | (cp >> 12));
                        *w++ = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
                        *w++ = static_cast<char>(0x80 | (cp & 0x3F));
                    }
                    r += 6;
                    continue;
                }
                default:
                    return Fail(start, "Unrecognized escape sequence");
            }
            r += 2;
        }
    }

    bool ReadNumber() {
        char* const start = pos;
        // Most tokens are an optional sign and a few digits: read them at once.
        const bool negative = *start == '-';
        char* end = start + negative;
        const char* digits = end;
        uint64_t magnitude = 0;
        while (IsDigit(*end)) magnitude = magnitude * 10 + static_cast<unsigned>(*end++ - '0');
        size_t count = static_cast<size_t>(end - digits);
        // Up to eighteen digits stay below 10^18 and fit int64_t without a check. With more,
        // magnitude may have wrapped, but it is then not used.
        if (count <= 18 && EndsNumber(*end)) {
            JsonNode* node = NewValue(JSON_INT);
            while (count > 0 && *digits == '0') digits++, count--;
            node->int_value = negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude);
            // Leading zeros are already skipped: -007 keeps the digit 7 and its sign, while -0
            // keeps no digits and loses the sign.
            node->int_digits = digits;
            node->int_digit_count = static_cast<uint32_t>(count);
            node->int_negative = negative && count > 0;
            pos = end;
            return true;
        }
        bool isFloat = false;
        while (!EndsNumber(*end)) {
            if (*end == '.' || *end == 'e' || *end == 'E') isFloat = true;
            end++;
        }
        if (isFloat) {
            float value;
            if (!ReadFloat(start, end, &value)) return Fail(start, "Bad float number");
            NewValue(JSON_FLOAT)->float_value = value;
        } else {
            // The node takes the value only once the token has read completely.
            JsonNode* node = pool.NewNode();
            if (!ReadInt(start, end, node)) return Fail(start, "Bad integer number");
            Attach(node, JSON_INT);
        }
        pos = end;
        return true;
    }

    static bool ReadInt(const char* p, const char* end, JsonNode* out) {
        bool negative = false;
        if (p < end && *p == '-') {
            negative = true;
            p++;
        }
        const char* digits = p;
        uint64_t magnitude = 0;
        bool overflow = false;
        for (; p < end; p++) {
            if (*p < '0' || *p > '9') return false;
            const unsigned d = static_cast<unsigned>(*p - '0');
            // UINT64_MAX is 18446744073709551615, so a magnitude of 1844674407370955161 can still
            // take a digit up to 5, but not 6. The loop goes on after an overflow because the
            // remaining characters must still be digits.
            if (magnitude >= UINT64_MAX / 10 && (magnitude > UINT64_MAX / 10 || d > UINT64_MAX % 10))
                overflow = true;
            else
                magnitude = magnitude * 10 + d;
        }
        while (digits < end && *digits == '0') digits++;
        // Negative values reach one further: -9223372036854775808 fits, 9223372036854775808 does
        // not.
        const uint64_t limit = negative ? uint64_t(INT64_MAX) + 1 : uint64_t(INT64_MAX);
        if (magnitude > limit) overflow = true;
        out->int_overflow = overflow;
        out->int_negative = negative && (end - digits) > 0;
        out->int_digits = digits;
        out->int_digit_count = static_cast<uint32_t>(end - digits);
        // An overflowed integer holds 0, and its digits carry the value. 2^63 has no positive
        // int64_t, so INT64_MIN is set directly instead of by negation.
        if (overflow)
            out->int_value = 0;
        else if (negative)
            out->int_value = magnitude == uint64_t(INT64_MAX) + 1 ? INT64_MIN : -static_cast<int64_t>(magnitude);
        else
            out->int_value = static_cast<int64_t>(magnitude);
        return true;
    }

    static bool IsDigit(char c) { return c >= '0' && c <= '9'; }

    // Single precision throughout.
    static bool ReadFloat(const char* p, const char* end, float* out) {
        // Succeeds only if sign, digits, fraction and exponent together use up the whole token:
        // 1.2.3 stops at the second point and fails. For 2.5e2 the value goes from 2 to 2.5 and is
        // then multiplied by 100.
        float sign = 1.0f;
        if (p < end && *p == '-') {
            sign = -1.0f;
            p++;
        }
        float value = 0.0f;
        while (p < end && IsDigit(*p)) value = value * 10.0f + static_cast<float>(*p++ - '0');
        if (p < end && *p == '.') {
            p++;
            float factor = 0.1f;
            while (p < end && IsDigit(*p)) {
                value += static_cast<float>(*p++ - '0') * factor;
                factor *= 0.1f;
            }
        }
        int exponent = 0;
        bool negativeExponent = false;
        if (p < end && (*p == 'e' || *p == 'E')) {
            p++;
            if (p < end && (*p == '-' || *p == '+')) negativeExponent = *p++ == '-';
            while (p < end && IsDigit(*p)) {
                if (exponent < kExponentSaturation) exponent = exponent * 10 + (*p - '0');
                // Moves past digits that no longer count as well, or a very long exponent would
                // fail the final p == end.
                p++;
            }
        }
        value *= sign;
        // power starts at 10, so the loop needs an exponent of at least 1; 3 gives 10, 100, 1000.
        // Once power is infinite, a finite nonzero value becomes infinite, or zero under a
        // negative exponent.
        if (exponent != 0) {
            const int n = exponent < kExponentLimit ? exponent : kExponentLimit;
            float power = 10.0f;
            for (int i = 1; i < n; i++) power *= 10.0f;
            if (negativeExponent)
                value /= power;
            else
                value *= power;
        }
        *out = value;
        return p == end;
    }

    // Compares the word alone, not what follows it: truefalse gives two values, and in truex the x
    // fails in the next Step.
    bool ReadLiteral() {
        static const char* const kWords[] = {"true", "false", "null"};
        for (const char* word : kWords) {
            if (*pos != word[0]) continue;
            const size_t len = strlen(word);
            if (strncmp(pos, word, len) != 0) return Fail(pos, "Unknown identifier");
            if (word[0] == 'n') {
                NewValue(JSON_NULL);
            } else {
                NewValue(JSON_BOOL)->int_value = word[0] == 't' ? 1 : 0;
            }
            pos += len;
            return true;
        }
        return Fail(pos, "Unknown identifier");
    }

    // With top null and root set the root has already closed, so {}{} fails at its second opening
    // brace.
    bool OpenContainer(JsonNodeType type) {
        if (!top) {
            if (root) return Fail(pos + 1, "Second root. Only one root allowed");
            root = NewValue(type);
            top = root;
        } else {
            top = NewValue(type);
        }
        pos++;
        return true;
    }

    // Reads one token at pos. Each branch that succeeds moves pos forward, which lets Run come to
    // an end.
    bool Step() {
        switch (*pos) {
            case '"': {
                if (!top) return Fail(pos, "Unexpected character");
                const char* text;
                if (!ReadString(&text)) return false;
                if (top->type == JSON_OBJECT && !pendingName)
                    pendingName = text;
                else
                    NewValue(JSON_STRING)->string_value = text;
                return true;
            }
            case ',':
                if (!top) return Fail(pos, "Unexpected character");
                pos++;
                return true;
            case ':':
                if (!top || top->type != JSON_OBJECT) return Fail(pos, "Unexpected character");
                pos++;
                return true;
            case '{':
                return OpenContainer(JSON_OBJECT);
            case '[':
                return OpenContainer(JSON_ARRAY);
            case '}':
            case ']': {
                const JsonNodeType want = *pos == '}' ? JSON_OBJECT : JSON_ARRAY;
                if (!top || top->type != want) return Fail(pos, "Mismatch closing brace/bracket");
                // Becomes null when the root closes, which Run takes as the sign of a complete
                // tree.
                top = top->parent;
                pos++;
                return true;
            }
            case 't':
            case 'f':
            case 'n':
                if (!top) return Fail(pos, "Unexpected character");
                return ReadLiteral();
            default:
                if (*pos == '-' || IsDigit(*pos)) {
                    if (!top) return Fail(pos, "Unexpected character");
                    return ReadNumber();
                }
                return Fail(pos, "Unexpected character");
        }
    }

    // Whitespace is skipped after a token, not before the first, so a leading space fails in Step.
    // Any first token but an opening brace or bracket fails as well, so root is null after the
    // loop only for an empty text.
    JsonNode* Run() {
        while (*pos) {
            if (!Step()) return nullptr;
            while (IsSpace(*pos)) pos++;
        }
        if (top) {
            Fail(pos, "Not all objects/arrays have been properly closed");
            return nullptr;
        }
        if (!root) {
            Fail(pos, "empty string");
            return nullptr;
        }
        return root;
    }
};

}  // namespace

bool JsonNode::IsInt32() const {
    // The flag must be tested too: an overflowed integer has int_value 0, which the range alone
    // would accept.
    return type == JSON_INT && !int_overflow && int_value >= INT_MIN && int_value <= INT_MAX;
}

int JsonNode::Int32Value() const {
    return IsInt32() ? static_cast<int>(int_value) : 0;
}

double JsonNode::NumberValue() const {
    if (type == JSON_FLOAT) return float_value;
    if (type != JSON_INT) return 0.0;
    if (!int_overflow) return static_cast<double>(int_value);
    // An overflowed integer is rebuilt from its digits in the text, rounded to a double, so the
    // text must still be unchanged.
    double v = 0.0;
    for (uint32_t i = 0; i < int_digit_count; i++) v = v * 10.0 + (int_digits[i] - '0');
    return int_negative ? -v : v;
}

const JsonNode* JsonNode::Member(const char* memberName) const {
    for (const JsonNode* c = first_child; c; c = c->next)
        if (c->name && strcmp(c->name, memberName) == 0) return c;
    return nullptr;
}

// Frees whole blocks without running node destructors, since nodes own nothing.
JsonNodePool::~JsonNodePool() {
    while (m_newest) {
        BlockHeader* prev = m_newest->prev;
        ::operator delete(m_newest);
        m_newest = prev;
    }
}

// Tries the newest block alone; space left in older ones stays unused until Reset. The header is
// rounded up too, so the first piece is aligned. Where a node takes 64 bytes and the header 32, a
// block of 4096 holds 63 nodes.
void* JsonNodePool::Allocate(size_t bytes) {
    constexpr size_t header = RoundUp(sizeof(BlockHeader));
    bytes = RoundUp(bytes);
    if (!m_newest || m_newest->used + bytes > m_newest->size) {
        const size_t size = bytes + header > kBlockSize ? bytes + header : kBlockSize;
        auto* block = static_cast<BlockHeader*>(::operator new(size));
        block->size = size;
        block->used = header;
        block->prev = m_newest;
        m_newest = block;
    }
    void* p = reinterpret_cast<char*>(m_newest) + m_newest->used;
    m_newest->used += bytes;
    return p;
}

void JsonNodePool::Reset() {
    if (!m_newest) return;
    if (m_newest->prev) {
        // Several blocks: replace them by one that holds as much, so that the
        // next parse of the same size needs no allocation either.
        size_t total = 0;
        // Sizes include the headers, so two blocks of 4096 become one of 8192 with room to spare.
        // The walk leaves m_newest null, so the pool is validly empty if the new allocation
        // throws.
        while (m_newest) {
            BlockHeader* prev = m_newest->prev;
            total += m_newest->size;
            ::operator delete(m_newest);
            m_newest = prev;
        }
        m_newest = static_cast<BlockHeader*>(::operator new(total));
        m_newest->size = total;
        m_newest->prev = nullptr;
    }
    m_newest->used = RoundUp(sizeof(BlockHeader));
}

int JsonNodePool::BlockCount() const {
    int n = 0;
    for (const BlockHeader* b = m_newest; b; b = b->prev) n++;
    return n;
}

JsonNode* ParseJsonText(char* text, char** errorPos, const char** errorText, int* errorLine, JsonNodePool& pool) {
    Parser parser(text, pool);
    JsonNode* root = parser.Run();
    if (root) return root;
    *errorPos = parser.errorPos;
    *errorText = parser.errorText;
    // With one decoded \n in an earlier string and an error on the second line, this starts at 0,
    // counts the decoded and the real newline, and ends at 2.
    int line = 1 - parser.escapedNewlines;
    if (*text)
        for (const char* p = text + 1; p <= parser.errorPos; p++)
            if (*p == '\n') line++;
    *errorLine = line;
    return nullptr;
}

// The previous tree dies here, so pointers into it must no longer be used. The error fields are
// written only on failure and keep old values after a success.
bool JsonReader::ReadText(char* text) {
    m_pool.Reset();
    m_root = ParseJsonText(text, &m_errorPos, &m_errorText, &m_errorLine, m_pool);
    return m_root != nullptr;
}
