// The JSON reader of the event server: parses one request line in place into a
// tree of nodes taken from a block pool. Strings and names are decoded over the
// text itself and referenced where they lie, so the text must stay alive and
// unchanged while the tree is used; the next parse discards the tree.
//
// The reader is forgiving where clients rely on it (commas between values and
// the colon after a name are optional, repeated and trailing commas are
// ignored) and strict elsewhere (no whitespace before the first token, only an
// object or an array as the root, nothing but whitespace after it).
//
// Numbers: an integer token keeps its exact value (IsInt32 tells whether it
// fits 32 bits; FormatJsonNode echoes any integer exactly); a number with '.',
// 'e' or 'E' is single precision. Exponents saturate, so no token costs more
// than a few microseconds.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>

enum JsonNodeType : uint8_t {
    JSON_NULL = 0,
    JSON_OBJECT = 1,
    JSON_ARRAY = 2,
    JSON_STRING = 3,
    JSON_INT = 4,
    JSON_FLOAT = 5,
    JSON_BOOL = 6,
};

struct JsonNode {
    JsonNode* parent;
    JsonNode* next;  // next member or element of the same parent
    JsonNode* first_child;
    JsonNode* last_child;
    const char* name;  // member name (decoded, NUL-terminated) or null
    union {
        const char* string_value;  // JSON_STRING: decoded, NUL-terminated
        int64_t int_value;         // JSON_INT (exact when !int_overflow), JSON_BOOL (1 or 0)
        float float_value;         // JSON_FLOAT
    };
    // JSON_INT: the significant digits of the token (no sign, no leading
    // zeros; not NUL-terminated), so values beyond 64 bits echo exactly.
    const char* int_digits;
    uint32_t int_digit_count;
    bool int_negative;
    bool int_overflow;  // the value does not fit 64 bits
    JsonNodeType type;

    // An integer that fits 32 bits (what a method parameter must be).
    bool IsInt32() const;
    // The value of an Int that fits 32 bits, else 0.
    int Int32Value() const;
    // An Int or a Float, as a double.
    bool IsNumber() const { return type == JSON_INT || type == JSON_FLOAT; }
    double NumberValue() const;
    bool IsBool() const { return type == JSON_BOOL; }
    bool BoolValue() const { return type == JSON_BOOL && int_value != 0; }
    // The first member with this name (exact, case-sensitive), or null.
    const JsonNode* Member(const char* memberName) const;
};

// A chain of memory blocks from which nodes are carved. Resetting leaves one
// block as large as the whole chain was, so steady-state parsing of request
// lines allocates nothing, even for lines that needed several blocks.
class JsonNodePool {
public:
    static constexpr size_t kBlockSize = 4096;

    JsonNodePool() = default;
    ~JsonNodePool();
    JsonNodePool(const JsonNodePool&) = delete;
    JsonNodePool& operator=(const JsonNodePool&) = delete;

    // A zeroed node.
    JsonNode* NewNode() {
        if (m_newest && m_newest->used + kNodeBytes <= m_newest->size) {
            void* p = reinterpret_cast<char*>(m_newest) + m_newest->used;
            m_newest->used += kNodeBytes;
            return new (p) JsonNode();
        }
        return new (Allocate(kNodeBytes)) JsonNode();
    }
    // Empties the pool, keeping (at most) one block.
    void Reset();
    int BlockCount() const;

private:
    struct BlockHeader {
        size_t size;  // the whole block, header included
        size_t used;  // bytes handed out, header included
        BlockHeader* prev;
    };
    void* Allocate(size_t bytes);

    static constexpr size_t kAlign = alignof(std::max_align_t);
    static constexpr size_t kNodeBytes = (sizeof(JsonNode) + kAlign - 1) & ~(kAlign - 1);

    BlockHeader* m_newest = nullptr;
};

// Parses text (writable, NUL-terminated). Returns the root, or null with the
// three error outputs filled.
JsonNode* ParseJsonText(char* text, char** errorPos, const char** errorText, int* errorLine, JsonNodePool& pool);

class JsonReader {
public:
    // Resets the pool and parses; true when a root was produced.
    bool ReadText(char* text);
    const JsonNode* RootNode() const { return m_root; }
    const char* ErrorPosition() const { return m_errorPos; }
    const char* ErrorText() const { return m_errorText; }
    int ErrorLineNo() const { return m_errorLine; }
    const JsonNodePool& Pool() const { return m_pool; }

private:
    JsonNodePool m_pool;
    JsonNode* m_root = nullptr;
    char* m_errorPos = nullptr;
    const char* m_errorText = "";
    int m_errorLine = 0;
};
