// The JSON text builders of the event server. An object or an array is a
// growing text to which members or elements are appended as ready-made JSON;
// a member is a name with the JSON text of its value, each kind of value with
// its fixed number format. There is no document tree. Texts are toolkit
// strings, converted to UTF-8 only when sent.
//
// Numbers never follow the user's locale. A number that is not finite is
// written as null: JSON has no infinity and no NaN.
#pragma once

#include <string>

#include <vector>
#include <wx/gdicmn.h>
#include <wx/string.h>

struct JsonNode;
class JsonArrayText;
class JsonObjectText;

// A member name as plain text (UTF-8 or toolkit text); escaped when written.
class JsonName {
public:
    JsonName(const char* name);                       // NOLINT: names are written as literals
    JsonName(const wxString& name) : m_text(name) {}  // NOLINT
    const wxString& Text() const { return m_text; }

private:
    wxString m_text;
};

class JsonMember {
public:
    JsonMember(const JsonName& name, const wxString& value);
    JsonMember(const JsonName& name, const char* value);  // UTF-8
    JsonMember(const JsonName& name, const wchar_t* value);
    JsonMember(const JsonName& name, int value);                 // "%d"
    JsonMember(const JsonName& name, double value);              // "%g"
    JsonMember(const JsonName& name, double value, int places);  // "%.*f"
    JsonMember(const JsonName& name, bool value);
    explicit JsonMember(const JsonName& name);                // null
    JsonMember(const JsonName& name, JsonArrayText& value);   // closes the array
    JsonMember(const JsonName& name, JsonObjectText& value);  // closes the object
    JsonMember(const JsonName& name, const wxPoint& value);   // [x,y], "%d" each
    JsonMember(const JsonName& name, const std::vector<int>& values);
    JsonMember(const JsonName& name, const JsonNode* node);  // FormatJsonNode

    const wxString& Name() const { return m_name.Text(); }
    const wxString& Value() const { return m_value; }

private:
    JsonName m_name;
    wxString m_value;
};

class JsonObjectText {
public:
    JsonObjectText() : m_text("{") {}
    JsonObjectText& operator<<(const JsonMember& member);
    // Closes the object on the first call; later calls give the same text.
    const wxString& Text();
    bool IsClosed() const { return m_closed; }

private:
    wxString m_text;
    bool m_first = true;
    bool m_closed = false;
};

class JsonArrayText {
public:
    JsonArrayText() : m_text("[") {}
    // An element that is already valid JSON.
    JsonArrayText& AppendJson(const wxString& json);
    JsonArrayText& operator<<(double value);  // "%.2f"
    JsonArrayText& operator<<(int value);     // "%d"
    JsonArrayText& operator<<(JsonObjectText& object);
    const wxString& Text();
    bool IsClosed() const { return m_closed; }
    bool IsEmpty() const { return m_first; }

private:
    wxString m_text;
    bool m_first = true;
    bool m_closed = false;
};

// Backslashes and double quotes get a backslash; characters below 0x20 their
// JSON escape. Everything else is written unchanged.
wxString EscapeJsonString(const wxString& text);
void AppendEscapedJson(wxString& out, const wxString& text);

// A parsed node back as JSON text; null for no node.
wxString FormatJsonNode(const JsonNode* node);

// Number texts: "%d", "%g", "%.*f"; null when not finite.
wxString JsonIntText(int value);
wxString JsonDoubleText(double value);
wxString JsonFixedText(double value, int places);

// A JSON object written straight as UTF-8 bytes, member by member exactly as
// JsonObjectText writes them and the UTF-8 conversion of its text gives them.
// Member names are plain ASCII that needs no escape. A text holding a code
// point that UTF-8 cannot carry makes the object invalid.
class JsonUtf8Object {
public:
    JsonUtf8Object() { m_inline[0] = '{'; }
    JsonUtf8Object& Member(const char* name, int value);                 // "%d"
    JsonUtf8Object& Member(const char* name, double value, int places);  // "%.*f"
    JsonUtf8Object& Member(const char* name, bool value);
    JsonUtf8Object& Member(const char* name, const wxString& value);  // escaped
    JsonUtf8Object& Member(const char* name, const wxPoint& value);   // [x,y], "%d" each
    // A text member of plain ASCII (an event's name), as the wxString member
    // writes it.
    void AsciiMember(const char* name, const char* text);
    bool Valid() const { return m_valid; }
    // Closes the object on the first call; later calls give the same bytes.
    std::string& Text();

private:
    // Names up to this long are written with their value in one piece.
    static constexpr size_t kShortName = 48;
    // The separator and the quoted name with its colon into buf (kShortName
    // + 8 bytes); its length, or 0 when a longer name went to the text.
    int Name(const char* name, char* buf);
    void Name(const char* name);
    // The text grows in the object itself (a guide step's line fits) and
    // moves to the string when it outgrows it or is asked for.
    static constexpr size_t kInline = 512;
    struct Out;
    void Put(const char* p, size_t n);
    void Spill();
    char m_inline[kInline];
    size_t m_length = 1;
    bool m_spilled = false;
    std::string m_text;
    bool m_first = true;
    bool m_closed = false;
    bool m_valid = true;
};

// An event's header: "Event", "Timestamp" (seconds since 1970 with 3
// decimals), "Host" and "Inst".
JsonObjectText EventMessage(const wxString& eventName);
JsonUtf8Object EventMessageUtf8(const char* eventName);
// A JSON-RPC reply's header: "jsonrpc": "2.0".
JsonObjectText RpcResponse();
