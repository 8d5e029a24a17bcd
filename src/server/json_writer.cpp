/*
 * Produces JSON text in two forms. JsonObjectText and JsonArrayText collect wide strings, while
 * JsonUtf8Object writes UTF-8 bytes into an inline buffer and moves to a std::string when that is
 * full. In both, Text() adds the closing bracket, after which nothing more may be added. They
 * share the same escape rules, and FormatJsonNode turns a parsed tree back into text through the
 * same helpers.
 */
#include "server/json_writer.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <wx/utils.h>

#include "core/app_services.h"
#include "core/vez_assert.h"
#include "core/vez_clock.h"
#include "server/json_reader.h"
#include "server/utf8_text.h"

namespace {

const wchar_t* const kTrue = L"true";
const wchar_t* const kFalse = L"false";
const wchar_t* const kNull = L"null";

wxString Ascii(const char* text) {
    return wxString::FromAscii(text);
}

wxString Quoted(const wxString& text) {
    wxString out;
    out.reserve(text.length() + 2);
    out += L'"';
    AppendEscapedJson(out, text);
    out += L'"';
    return out;
}

// The name is asked for once, on the first call, and kept until the process ends.
const wxString& HostName() {
    static const wxString name = wxGetHostName();
    return name;
}

// Declared ahead because FormatNode and FormatChildren call each other, one round for each level
// of nesting.
void FormatNode(const JsonNode* node, wxString* out);

void FormatInt(const JsonNode* node, wxString* out) {
    // A value beyond 64 bits, such as 99999999999999999999, has int_value 0, so its digits are
    // copied from the request text, which must still be intact. They carry no NUL, hence the
    // explicit count.
    if (!node->int_overflow) {
        char buf[32];
        snprintf(buf, sizeof buf, "%" PRId64, node->int_value);
        *out += Ascii(buf);
        return;
    }
    if (node->int_negative) *out += L'-';
    *out += wxString::FromAscii(node->int_digits, node->int_digit_count);
}

void FormatChildren(const JsonNode* node, bool named, wxString* out) {
    bool first = true;
    for (const JsonNode* c = node->first_child; c; c = c->next) {
        if (!first) *out += L',';
        first = false;
        // A child without a name is written under an empty one, so the object stays well-formed.
        if (named) {
            *out += Quoted(DecodeUtf8Lossy(c->name ? c->name : ""));
            *out += L':';
        }
        FormatNode(c, out);
    }
}

void FormatNode(const JsonNode* node, wxString* out) {
    if (!node) {
        *out += kNull;
        return;
    }
    switch (node->type) {
        case JSON_OBJECT:
            *out += L'{';
            FormatChildren(node, true, out);
            *out += L'}';
            break;
        case JSON_ARRAY:
            *out += L'[';
            FormatChildren(node, false, out);
            *out += L']';
            break;
        case JSON_STRING:
            *out += Quoted(DecodeUtf8Lossy(node->string_value));
            break;
        case JSON_INT:
            FormatInt(node, out);
            break;
        case JSON_FLOAT:
            *out += JsonDoubleText(node->float_value);
            break;
        case JSON_BOOL:
            *out += node->int_value ? kTrue : kFalse;
            break;
        default:
            *out += kNull;
            break;
    }
}

}  // namespace

wxString JsonIntText(int value) {
    char buf[16];
    snprintf(buf, sizeof buf, "%d", value);
    return Ascii(buf);
}

// Keeps six significant digits: 1234567 becomes 1.23457e+06. JSON has no form for infinity or NaN,
// so these become null.
wxString JsonDoubleText(double value) {
    if (!std::isfinite(value)) return kNull;
    char buf[32];
    snprintf(buf, sizeof buf, "%g", value);
    return Ascii(buf);
}

wxString JsonFixedText(double value, int places) {
    if (!std::isfinite(value)) return kNull;
    // The largest double has 309 digits before the point, which with sign, point and NUL leaves
    // room for 88 places.
    char buf[400];
    snprintf(buf, sizeof buf, "%.*f", places, value);
    return Ascii(buf);
}

namespace {

// A character JSON text cannot hold as it is: below 0x20, backslash, quote.
bool NeedsEscape(wxUint32 v) {
    return v < 0x20 || v == '\\' || v == '"';
}

// The escape of such a character.
const char* EscapeOf(wxUint32 v, char (&buf)[8]) {
    // The result may point into buf, so it must be used before the next call with the same buffer.
    switch (v) {
        case '\\':
            return "\\\\";
        case '"':
            return "\\\"";
        case '\b':
            return "\\b";
        case '\f':
            return "\\f";
        case '\n':
            return "\\n";
        case '\r':
            return "\\r";
        case '\t':
            return "\\t";
        default:
            snprintf(buf, sizeof buf, "\\u%04x", static_cast<unsigned>(v));
            return buf;
    }
}

}  // namespace

void AppendEscapedJson(wxString& out, const wxString& text) {
    auto special = [](wxUniChar c) { return NeedsEscape(c.GetValue()); };
    // Text with nothing to escape is appended whole; otherwise it is copied character by
    // character.
    if (std::none_of(text.begin(), text.end(), special)) {
        out += text;
        return;
    }
    char buf[8];
    for (wxUniChar c : text) {
        if (NeedsEscape(c.GetValue()))
            out += Ascii(EscapeOf(c.GetValue(), buf));
        else
            out += c;
    }
}

wxString EscapeJsonString(const wxString& text) {
    wxString out;
    out.reserve(text.length());
    AppendEscapedJson(out, text);
    return out;
}

wxString FormatJsonNode(const JsonNode* node) {
    wxString out;
    FormatNode(node, &out);
    return out;
}

JsonName::JsonName(const char* name) : m_text(DecodeUtf8Lossy(name)) {}

JsonMember::JsonMember(const JsonName& name, const wxString& value) : m_name(name), m_value(Quoted(value)) {}
// Without this overload a string literal would convert to bool in preference to wxString and be
// written as true.
JsonMember::JsonMember(const JsonName& name, const char* value)
    : m_name(name), m_value(Quoted(DecodeUtf8Lossy(value))) {}
JsonMember::JsonMember(const JsonName& name, const wchar_t* value)
    : m_name(name), m_value(Quoted(value ? wxString(value) : wxString())) {}
JsonMember::JsonMember(const JsonName& name, int value) : m_name(name), m_value(JsonIntText(value)) {}
JsonMember::JsonMember(const JsonName& name, double value) : m_name(name), m_value(JsonDoubleText(value)) {}
JsonMember::JsonMember(const JsonName& name, double value, int places)
    : m_name(name), m_value(JsonFixedText(value, places)) {}
JsonMember::JsonMember(const JsonName& name, bool value) : m_name(name), m_value(value ? kTrue : kFalse) {}
JsonMember::JsonMember(const JsonName& name) : m_name(name), m_value(kNull) {}
// Takes the array by non-const reference because Text() closes it; nothing can be added to it
// afterwards.
JsonMember::JsonMember(const JsonName& name, JsonArrayText& value) : m_name(name), m_value(value.Text()) {}
JsonMember::JsonMember(const JsonName& name, JsonObjectText& value) : m_name(name), m_value(value.Text()) {}
JsonMember::JsonMember(const JsonName& name, const wxPoint& value) : m_name(name) {
    JsonArrayText a;
    a << value.x << value.y;
    m_value = a.Text();
}
JsonMember::JsonMember(const JsonName& name, const std::vector<int>& values) : m_name(name) {
    JsonArrayText a;
    for (int v : values) a << v;
    m_value = a.Text();
}
JsonMember::JsonMember(const JsonName& name, const JsonNode* node) : m_name(name), m_value(FormatJsonNode(node)) {}

JsonObjectText& JsonObjectText::operator<<(const JsonMember& member) {
    VEZ_ASSERT(!m_closed);
    if (m_first)
        m_first = false;
    else
        m_text += L',';
    m_text += L'"';
    AppendEscapedJson(m_text, member.Name());
    m_text += L"\":";
    m_text += member.Value();
    return *this;
}

// Closes on the first call only, so it can be called again, for example once for the log and once
// for sending.
const wxString& JsonObjectText::Text() {
    if (!m_closed) {
        m_text += L'}';
        m_closed = true;
    }
    return m_text;
}

// The argument must already be valid JSON, since it is copied without quoting or escaping.
JsonArrayText& JsonArrayText::AppendJson(const wxString& json) {
    VEZ_ASSERT(!m_closed);
    if (m_first)
        m_first = false;
    else
        m_text += L',';
    m_text += json;
    return *this;
}

// Numbers in arrays get two fixed places: 3.14159 becomes 3.14.
JsonArrayText& JsonArrayText::operator<<(double value) {
    return AppendJson(JsonFixedText(value, 2));
}

JsonArrayText& JsonArrayText::operator<<(int value) {
    return AppendJson(JsonIntText(value));
}

JsonArrayText& JsonArrayText::operator<<(JsonObjectText& object) {
    return AppendJson(object.Text());
}

const wxString& JsonArrayText::Text() {
    if (!m_closed) {
        m_text += L']';
        m_closed = true;
    }
    return m_text;
}

namespace {

// Appends the UTF-8 bytes of code point v; false for one UTF-8 cannot carry.
template <class Out>
bool AppendUtf8(Out& out, wxUint32 v) {
    // For example U+20AC gives 0xE2 0x82 0xAC. Surrogates and values from 0x110000 up are refused
    // before a byte is written.
    if (v < 0x80) {
        out += static_cast<char>(v);
    } else if (v < 0x800) {
        out += static_cast<char>(0xC0 | (v >> 6));
        out += static_cast<char>(0x80 | (v & 0x3F));
    } else if (v < 0x10000) {
        if (v >= 0xD800 && v <= 0xDFFF) return false;
        out += static_cast<char>(0xE0 | (v >> 12));
        out += static_cast<char>(0x80 | ((v >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (v & 0x3F));
    } else if (v < 0x110000) {
        out += static_cast<char>(0xF0 | (v >> 18));
        out += static_cast<char>(0x80 | ((v >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((v >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (v & 0x3F));
    } else {
        return false;
    }
    return true;
}

// The escapes of AppendEscapedJson, as UTF-8.
template <class Out>
bool AppendEscapedUtf8(Out& out, const wxString& text) {
    // On false, the text before the refused character is already in out.
    char buf[8];
    const auto append = [&](wxUint32 v) {
        if (NeedsEscape(v))
            out += EscapeOf(v, buf);
        else if (v < 0x80)
            out += static_cast<char>(v);
        else if (!AppendUtf8(out, v))
            return false;
        return true;
    };
#if wxUSE_UNICODE_WCHAR && SIZEOF_WCHAR_T == 4
    // The text's own code points, without an iterator per character; runs of
    // plain ASCII in pieces.
    const wchar_t* p = text.wc_str();
    const wchar_t* const end = p + text.length();
    while (p < end) {
        char plain[64];
        size_t n = 0;
        while (p < end && n < sizeof plain && *p < 0x80 && !NeedsEscape(static_cast<wxUint32>(*p)))
            plain[n++] = static_cast<char>(*p++);
        out.append(plain, n);
        // A full piece says nothing about the next character, so the loop starts another one.
        // Otherwise *p is the character that ended the run, and it needs an escape or a UTF-8
        // sequence. At end it must not be read.
        if (n == sizeof plain || p == end) continue;
        if (!append(static_cast<wxUint32>(*p++))) return false;
    }
#else
    for (wxUniChar c : text)
        if (!append(c.GetValue())) return false;
#endif
    return true;
}

// Writes the decimal digits of v backwards, ending at end; the first digit.
char* DigitsBackwards(uint64_t v, char* end) {
    // Runs at least once, so 0 gives one digit.
    do {
        *--end = static_cast<char>('0' + v % 10);
        v /= 10;
    } while (v);
    return end;
}

// "%d" of value into buf (at least 12 bytes); the length.
int IntText(int value, char* buf) {
    char digits[12];
    // Widening first makes the negation valid for INT_MIN too: -2147483648 gives 2147483648.
    const uint64_t magnitude =
        value < 0 ? 0u - static_cast<uint64_t>(static_cast<int64_t>(value)) : static_cast<uint64_t>(value);
    const char* first = DigitsBackwards(magnitude, digits + sizeof digits);
    int n = 0;
    if (value < 0) buf[n++] = '-';
    const int count = static_cast<int>(digits + sizeof digits - first);
    std::memcpy(buf + n, first, count);
    return n + count;
}

// "%.*f" of a finite value with 0 to 4 places into buf (at least 32 bytes),
// as the C library writes it: the value's exact binary expansion rounded to
// nearest, ties to even, the sign kept for a negative value that rounds to
// zero. The length, or -1 for a value whose scaled magnitude reaches 2^64,
// which the caller leaves to the C library.
int FixedText(double value, int places, char* buf) {
    static constexpr uint64_t kPow5[] = {1, 5, 25, 125, 625};
    if (places < 0 || places > 4) return -1;
    uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    const int biased = static_cast<int>((bits >> 52) & 0x7FF);
    if (biased == 0x7FF) return -1;
    uint64_t mantissa = bits & ((uint64_t{1} << 52) - 1);
    // A subnormal value has no implicit leading bit and a fixed exponent. For the others the bit
    // is added, and 1075 is the bias 1023 plus the 52 mantissa bits.
    int exponent = -1074;
    if (biased) {
        mantissa |= uint64_t{1} << 52;
        exponent = biased - 1075;
    }
    // |value| 10^places = mantissa 5^places 2^(exponent + places), with the
    // first factor below 2^63.
    const unsigned __int128 scaled = static_cast<unsigned __int128>(mantissa) * kPow5[places];
    // For 0.125 with 2 places, mantissa 2^52 times 25 is shifted right by 53: q is 12 and the rest
    // exactly half, so the even 12 stays and the text is 0.12. For 0.375 the tie falls on the odd
    // 37, which becomes 38.
    const int shift = exponent + places;
    uint64_t q;
    if (shift >= 0) {
        // The shift is tested first because a large one would exceed the 128 bits. Up to 63, a
        // product below 2^63 still fits, and the upper half shows whether q would overflow.
        if (shift >= 64 || (scaled << shift) >> 64) return -1;
        q = static_cast<uint64_t>(scaled << shift);
    } else if (-shift >= 64) {
        q = 0;  // below half of one unit of the last place
    } else {
        const int r = -shift;
        q = static_cast<uint64_t>(scaled >> r);
        const unsigned __int128 rest = scaled - (static_cast<unsigned __int128>(q) << r);
        const unsigned __int128 half = static_cast<unsigned __int128>(1) << (r - 1);
        if (rest > half || (rest == half && (q & 1))) q++;
    }
    // All digits, at least one before the point, then the point put in.
    char digits[32];
    char* const end = digits + sizeof digits;
    char* first = end;
    // Continues with zeros until a digit stands before the point: 0.05 with 2 places has q = 5,
    // yields 005 and becomes 0.05.
    do {
        *--first = static_cast<char>('0' + q % 10);
        q /= 10;
    } while (q || end - first <= places);
    const int whole = static_cast<int>(end - first) - places;
    int n = 0;
    if (bits >> 63) buf[n++] = '-';
    std::memcpy(buf + n, first, whole);
    n += whole;
    if (places > 0) {
        buf[n++] = '.';
        std::memcpy(buf + n, first + whole, places);
        n += places;
    }
    return n;
}

}  // namespace

// The object's text as a string for the escapes above.
struct JsonUtf8Object::Out {
    JsonUtf8Object& object;
    void operator+=(char c) { object.Put(&c, 1); }
    void operator+=(const char* text) { object.Put(text, std::strlen(text)); }
    void append(const char* p, size_t n) { object.Put(p, n); }
};

// Until m_spilled is set, the whole text lies in the first m_length bytes of m_inline; from then
// on it is all in m_text. The first piece that does not fit moves everything before it is
// appended.
void JsonUtf8Object::Put(const char* p, size_t n) {
    if (!m_spilled && m_length + n <= kInline) {
        std::memcpy(m_inline + m_length, p, n);
        m_length += n;
        return;
    }
    Spill();
    m_text.append(p, n);
}

void JsonUtf8Object::Spill() {
    // A second run would overwrite the text appended since the first with the old inline bytes.
    if (m_spilled) return;
    m_text.assign(m_inline, m_length);
    m_spilled = true;
}

// Puts comma, quoted name and colon into buf and returns their length, so the caller can add the
// value behind them and append once. For a long name it returns 0, and the value then starts at
// the front of buf. The name is not escaped, so it must need no escape.
int JsonUtf8Object::Name(const char* name, char* buf) {
    VEZ_ASSERT(!m_closed);
    int n = 0;
    if (m_first)
        m_first = false;
    else
        buf[n++] = ',';
    buf[n++] = '"';
    const size_t length = std::strlen(name);
    if (length > kShortName) {
        // A long name goes straight to the text, with what came before it.
        Put(buf, n);
        Put(name, length);
        Put("\":", 2);
        return 0;
    }
    std::memcpy(buf + n, name, length);
    n += static_cast<int>(length);
    buf[n++] = '"';
    buf[n++] = ':';
    return n;
}

void JsonUtf8Object::Name(const char* name) {
    char buf[kShortName + 8];
    Put(buf, Name(name, buf));
}

JsonUtf8Object& JsonUtf8Object::Member(const char* name, int value) {
    // The member in one piece: name and value into one buffer, one append.
    char buf[kShortName + 8 + 16];
    // For a later member Inst with value 7, buf receives the nine bytes ,"Inst":7 in one append.
    const int n = Name(name, buf);
    Put(buf, n + IntText(value, buf + n));
    return *this;
}

JsonUtf8Object& JsonUtf8Object::Member(const char* name, double value, int places) {
    char buf[kShortName + 8 + 400];
    const int n = Name(name, buf);
    char* v = buf + n;
    int length;
    if (!std::isfinite(value)) {
        std::memcpy(v, "null", 4);
        length = 4;
    } else {
        length = FixedText(value, places, v);
        // snprintf returns the length it would have needed, so this is limited to the 399
        // characters the buffer can hold. 1e20 with 2 places comes this way, as 10^22 exceeds
        // 2^64.
        if (length < 0) length = std::min(snprintf(v, 400, "%.*f", places, value), 399);
    }
    Put(buf, n + length);
    return *this;
}

JsonUtf8Object& JsonUtf8Object::Member(const char* name, bool value) {
    Name(name);
    Out out{*this};
    out += value ? "true" : "false";
    return *this;
}

JsonUtf8Object& JsonUtf8Object::Member(const char* name, const wxString& value) {
    Name(name);
    Out out{*this};
    out += '"';
    // A character without a UTF-8 form ends the copy and clears m_valid. The closing quote still
    // follows, so the value is cut short but the text stays balanced.
    if (!AppendEscapedUtf8(out, value)) m_valid = false;
    out += '"';
    return *this;
}

JsonUtf8Object& JsonUtf8Object::Member(const char* name, const wxPoint& value) {
    Name(name);
    // Two ints of at most 11 characters, the punctuation and the NUL take 26 bytes.
    char buf[32];
    const int n = snprintf(buf, sizeof buf, "[%d,%d]", value.x, value.y);
    Put(buf, n);
    return *this;
}

std::string& JsonUtf8Object::Text() {
    if (!m_closed) {
        Put("}", 1);
        m_closed = true;
    }
    // The caller gets a reference to m_text, so even a short text must be moved there first.
    Spill();
    return m_text;
}

void JsonUtf8Object::AsciiMember(const char* name, const char* text) {
    // The scan decides before anything is written, so the general way can start the member from
    // the beginning. Where char is signed, bytes from 0x80 up are negative and stop the scan as
    // the NUL does.
    const char* p = text;
    while (*p > 0 && !NeedsEscape(static_cast<wxUint32>(*p))) p++;
    if (*p) {
        // Anything but plain ASCII text takes the general way.
        Member(name, wxString::FromAscii(text));
        return;
    }
    Name(name);
    Put("\"", 1);
    Put(text, p - text);
    Put("\"", 1);
}

// Returns the object still open, so the caller can add its own members before Text(). The clock
// value is in milliseconds; divided by 1000 and written with 3 places, 1500 becomes 1.500.
JsonUtf8Object EventMessageUtf8(const char* eventName) {
    const double seconds = TheClock().Now().GetValue().ToDouble() / 1000.0;
    JsonUtf8Object msg;
    msg.AsciiMember("Event", eventName);
    msg.Member("Timestamp", seconds, 3).Member("Host", HostName()).Member("Inst", Services().InstanceNumber());
    return msg;
}

// Writes the same four members in the same order as EventMessageUtf8; a change to one header must
// be made in the other to keep them alike.
JsonObjectText EventMessage(const wxString& eventName) {
    const double seconds = TheClock().Now().GetValue().ToDouble() / 1000.0;
    JsonObjectText msg;
    msg << JsonMember("Event", eventName) << JsonMember("Timestamp", seconds, 3) << JsonMember("Host", HostName())
        << JsonMember("Inst", Services().InstanceNumber());
    return msg;
}

// Left open for the result or error and the id. The version is passed as text, so it appears in
// quotes and not as a number.
JsonObjectText RpcResponse() {
    JsonObjectText reply;
    reply << JsonMember("jsonrpc", "2.0");
    return reply;
}
