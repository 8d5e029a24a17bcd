#include "server/json_writer.h"

#include <algorithm>
#include <cinttypes>
#include <cmath>
#include <cstdio>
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

const wxString& HostName() {
    static const wxString name = wxGetHostName();
    return name;
}

void FormatNode(const JsonNode* node, wxString* out);

void FormatInt(const JsonNode* node, wxString* out) {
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

wxString JsonDoubleText(double value) {
    if (!std::isfinite(value)) return kNull;
    char buf[32];
    snprintf(buf, sizeof buf, "%g", value);
    return Ascii(buf);
}

wxString JsonFixedText(double value, int places) {
    if (!std::isfinite(value)) return kNull;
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

const wxString& JsonObjectText::Text() {
    if (!m_closed) {
        m_text += L'}';
        m_closed = true;
    }
    return m_text;
}

JsonArrayText& JsonArrayText::AppendJson(const wxString& json) {
    VEZ_ASSERT(!m_closed);
    if (m_first)
        m_first = false;
    else
        m_text += L',';
    m_text += json;
    return *this;
}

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
bool AppendUtf8(std::string& out, wxUint32 v) {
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
bool AppendEscapedUtf8(std::string& out, const wxString& text) {
    char buf[8];
    for (wxUniChar c : text) {
        const wxUint32 v = c.GetValue();
        if (NeedsEscape(v))
            out += EscapeOf(v, buf);
        else if (v < 0x80)
            out += static_cast<char>(v);
        else if (!AppendUtf8(out, v))
            return false;
    }
    return true;
}

}  // namespace

void JsonUtf8Object::Name(const char* name) {
    VEZ_ASSERT(!m_closed);
    if (m_first)
        m_first = false;
    else
        m_text += ',';
    m_text += '"';
    m_text += name;
    m_text += "\":";
}

JsonUtf8Object& JsonUtf8Object::Member(const char* name, int value) {
    Name(name);
    char buf[16];
    const int n = snprintf(buf, sizeof buf, "%d", value);
    m_text.append(buf, n);
    return *this;
}

JsonUtf8Object& JsonUtf8Object::Member(const char* name, double value, int places) {
    Name(name);
    if (!std::isfinite(value)) {
        m_text += "null";
        return *this;
    }
    char buf[400];
    const int n = snprintf(buf, sizeof buf, "%.*f", places, value);
    m_text.append(buf, std::min(n, static_cast<int>(sizeof buf) - 1));
    return *this;
}

JsonUtf8Object& JsonUtf8Object::Member(const char* name, bool value) {
    Name(name);
    m_text += value ? "true" : "false";
    return *this;
}

JsonUtf8Object& JsonUtf8Object::Member(const char* name, const wxString& value) {
    Name(name);
    m_text += '"';
    if (!AppendEscapedUtf8(m_text, value)) m_valid = false;
    m_text += '"';
    return *this;
}

JsonUtf8Object& JsonUtf8Object::Member(const char* name, const wxPoint& value) {
    Name(name);
    char buf[32];
    const int n = snprintf(buf, sizeof buf, "[%d,%d]", value.x, value.y);
    m_text.append(buf, n);
    return *this;
}

std::string& JsonUtf8Object::Text() {
    if (!m_closed) {
        m_text += '}';
        m_closed = true;
    }
    return m_text;
}

JsonUtf8Object EventMessageUtf8(const char* eventName) {
    const double seconds = TheClock().Now().GetValue().ToDouble() / 1000.0;
    JsonUtf8Object msg;
    msg.Member("Event", wxString::FromAscii(eventName))
        .Member("Timestamp", seconds, 3)
        .Member("Host", HostName())
        .Member("Inst", Services().InstanceNumber());
    return msg;
}

JsonObjectText EventMessage(const wxString& eventName) {
    const double seconds = TheClock().Now().GetValue().ToDouble() / 1000.0;
    JsonObjectText msg;
    msg << JsonMember("Event", eventName) << JsonMember("Timestamp", seconds, 3) << JsonMember("Host", HostName())
        << JsonMember("Inst", Services().InstanceNumber());
    return msg;
}

JsonObjectText RpcResponse() {
    JsonObjectText reply;
    reply << JsonMember("jsonrpc", "2.0");
    return reply;
}
