#include "server/json_writer.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <wx/utils.h>

#include "core/configuration.h"
#include "core/vez_assert.h"
#include "core/vez_clock.h"
#include "server/json_reader.h"
#include "server/utf8_text.h"

namespace {

const char* const kTrue = "true";
const char* const kFalse = "false";
const char* const kNull = "null";

wxString Ascii(const char* text) {
    return wxString::FromAscii(text);
}

wxString Quoted(const wxString& text) {
    return "\"" + EscapeJsonString(text) + "\"";
}

const wxString& HostName() {
    static const wxString name = wxGetHostName();
    return name;
}

int InstanceNumber() {
    return pAppConfig ? pAppConfig->InstanceNumber() : 1;
}

void FormatNode(const JsonNode* node, wxString* out);

void FormatInt(const JsonNode* node, wxString* out) {
    if (!node->int_overflow) {
        char buf[32];
        snprintf(buf, sizeof buf, "%" PRId64, node->int_value);
        *out += Ascii(buf);
        return;
    }
    if (node->int_negative) *out += '-';
    *out += wxString::FromAscii(node->int_digits, node->int_digit_count);
}

void FormatChildren(const JsonNode* node, bool named, wxString* out) {
    bool first = true;
    for (const JsonNode* c = node->first_child; c; c = c->next) {
        if (!first) *out += ',';
        first = false;
        if (named) *out += Quoted(DecodeUtf8Lossy(c->name ? c->name : "")) + ":";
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
            *out += '{';
            FormatChildren(node, true, out);
            *out += '}';
            break;
        case JSON_ARRAY:
            *out += '[';
            FormatChildren(node, false, out);
            *out += ']';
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

wxString EscapeJsonString(const wxString& text) {
    bool plain = true;
    for (wxUniChar c : text) {
        if (c == '\\' || c == '"' || c.GetValue() < 0x20) {
            plain = false;
            break;
        }
    }
    if (plain) return text;
    wxString out;
    out.reserve(text.length() + 8);
    for (wxUniChar c : text) {
        const wxUint32 v = c.GetValue();
        switch (v) {
            case '\\':
                out += "\\\\";
                break;
            case '"':
                out += "\\\"";
                break;
            case '\b':
                out += "\\b";
                break;
            case '\f':
                out += "\\f";
                break;
            case '\n':
                out += "\\n";
                break;
            case '\r':
                out += "\\r";
                break;
            case '\t':
                out += "\\t";
                break;
            default:
                if (v < 0x20)
                    out += wxString::Format("\\u%04x", v);
                else
                    out += c;
        }
    }
    return out;
}

wxString FormatJsonNode(const JsonNode* node) {
    wxString out;
    FormatNode(node, &out);
    return out;
}

JsonMember::JsonMember(const wxString& name, const wxString& value) : m_name(name), m_value(Quoted(value)) {}
JsonMember::JsonMember(const wxString& name, const char* value)
    : m_name(name), m_value(Quoted(DecodeUtf8Lossy(value))) {}
JsonMember::JsonMember(const wxString& name, const wchar_t* value)
    : m_name(name), m_value(Quoted(wxString(value ? value : L""))) {}
JsonMember::JsonMember(const wxString& name, int value) : m_name(name), m_value(JsonIntText(value)) {}
JsonMember::JsonMember(const wxString& name, double value) : m_name(name), m_value(JsonDoubleText(value)) {}
JsonMember::JsonMember(const wxString& name, double value, int places)
    : m_name(name), m_value(JsonFixedText(value, places)) {}
JsonMember::JsonMember(const wxString& name, bool value) : m_name(name), m_value(value ? kTrue : kFalse) {}
JsonMember::JsonMember(const wxString& name) : m_name(name), m_value(kNull) {}
JsonMember::JsonMember(const wxString& name, JsonArrayText& value) : m_name(name), m_value(value.Text()) {}
JsonMember::JsonMember(const wxString& name, JsonObjectText& value) : m_name(name), m_value(value.Text()) {}
JsonMember::JsonMember(const wxString& name, const wxPoint& value) : m_name(name) {
    JsonArrayText a;
    a << value.x << value.y;
    m_value = a.Text();
}
JsonMember::JsonMember(const wxString& name, const std::vector<int>& values) : m_name(name) {
    JsonArrayText a;
    for (int v : values) a << v;
    m_value = a.Text();
}
JsonMember::JsonMember(const wxString& name, const JsonNode* node) : m_name(name), m_value(FormatJsonNode(node)) {}

JsonObjectText& JsonObjectText::operator<<(const JsonMember& member) {
    VEZ_ASSERT(!m_closed);
    if (m_first)
        m_first = false;
    else
        m_text += ',';
    m_text += '"';
    m_text += EscapeJsonString(member.Name());
    m_text += "\":";
    m_text += member.Value();
    return *this;
}

const wxString& JsonObjectText::Text() {
    if (!m_closed) {
        m_text += '}';
        m_closed = true;
    }
    return m_text;
}

JsonArrayText& JsonArrayText::AppendJson(const wxString& json) {
    VEZ_ASSERT(!m_closed);
    if (m_first)
        m_first = false;
    else
        m_text += ',';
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
        m_text += ']';
        m_closed = true;
    }
    return m_text;
}

JsonObjectText EventMessage(const wxString& eventName) {
    const double seconds = TheClock().Now().GetValue().ToDouble() / 1000.0;
    JsonObjectText msg;
    msg << JsonMember("Event", eventName) << JsonMember("Timestamp", seconds, 3) << JsonMember("Host", HostName())
        << JsonMember("Inst", InstanceNumber());
    return msg;
}

JsonObjectText RpcResponse() {
    JsonObjectText reply;
    reply << JsonMember("jsonrpc", "2.0");
    return reply;
}
