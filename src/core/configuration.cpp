/*
 * Keeps the application's settings in one local file and organises them into numbered profiles.
 * ConfigStore resolves keys to absolute paths, holds values as text and saves after each change
 * unless a SaveBatch is open. ConfigBranch adds a key prefix and default values; AppConfig owns
 * the store, points ProfileBranch at the current profile's group and finds profiles by name.
 * Switching, copying, renaming, exporting and importing a profile return true on failure.
 * SetupCurrentProfile or a switch has to choose a profile before ProfileBranch is used.
 */
#include "core/configuration.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <wx/ffile.h>
#include <wx/fileconf.h>
#include <wx/file.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/log.h>
#include <wx/stdpaths.h>
#include <wx/tokenzr.h>

#include "core/debuglog.h"
#include "core/profile_files.h"
#include "core/text_encoding.h"
#include "core/vez_paths.h"

AppConfig* pAppConfig = nullptr;

// ---------------------------------------------------------------- ConfigStore

ConfigStore::ConfigStore(const wxString& filePath) : m_filePath(filePath) {
    wxFileName fn(filePath);
    // The folder must exist before a save can create the file in it.
    vez::MakeFolder(fn.GetPath());
    // Read line by line: a line that a hand edit left in another encoding
    // reads in the fallback, every other line still as UTF-8.
    m_config = std::make_unique<wxFileConfig>(wxEmptyString, wxEmptyString, filePath, wxEmptyString,
                                              wxCONFIG_USE_LOCAL_FILE, vez::LineWiseUtf8());
    // Values are read exactly as written: a "$NAME" inside one is not replaced by an environment
    // variable.
    m_config->SetExpandEnvVars(false);
    m_config->SetRecordDefaults(false);
}

ConfigStore::~ConfigStore() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_config->Flush();
}

// Turns a key into an absolute path, or into an empty string when the key is empty or refused,
// which the callers treat as no such key. With m_path "/profile/3", "name" gives "/profile/3/name"
// and "/name" gives "/name".
wxString ConfigStore::Resolve(const wxString& key) const {
    wxString full;
    wxString rel = key;
    if (key.StartsWith("/")) {
        rel = key.Mid(1);
    } else {
        full = m_path == "/" ? wxString() : m_path;
    }
    if (rel.empty()) return wxEmptyString;
    // Empty tokens are kept, even one at the end, so "a//b" and "a/" are refused and not quietly
    // normalised. Refusing ".." keeps a key from climbing out of the prefix a ConfigBranch put
    // before it.
    wxStringTokenizer tok(rel, "/", wxTOKEN_RET_EMPTY_ALL);
    while (tok.HasMoreTokens()) {
        wxString part = tok.GetNextToken();
        if (part.empty() || part == "." || part == "..") {
            gDebugLog.LogLine("Config: refused key \"%s\"", key);
            return wxEmptyString;
        }
        full += "/" + part;
    }
    return full;
}

// Accepts an optional minus and decimal digits, with no spaces, plus sign or exponent. The range
// is 32 bits whatever the size of long: 2147483647 is read, 2147483648 is refused. The output is
// set only on success.
bool ConfigStore::ParseLong(const wxString& text, long* value) {
    if (text.empty()) return false;
    wxScopedCharBuffer buf = text.utf8_str();
    const char* s = buf.data();
    size_t i = (s[0] == '-') ? 1 : 0;
    if (!s[i]) return false;
    for (size_t j = i; s[j]; j++)
        if (s[j] < '0' || s[j] > '9') return false;
    // strtoll reports overflow through errno but does not reset it on success, so an old error
    // would look like a new one.
    errno = 0;
    long long v = strtoll(s, nullptr, 10);
    if (errno != 0 || v < INT32_MIN || v > INT32_MAX) return false;
    *value = static_cast<long>(v);
    return true;
}

// Formats the number back and compares, which leaves one spelling for each value: "7" passes, "07"
// and "-0" fail. GetEntryType relies on this to call a text an integer only if writing the number
// again gives the same text.
bool ConfigStore::ParseCanonicalLong(const wxString& text, long* value) {
    long v;
    if (!ParseLong(text, &v) || wxString::Format("%ld", v) != text) return false;
    *value = v;
    return true;
}

wxString ConfigStore::FormatDouble(double value) {
    // The shortest of 15 or 17 significant digits that reads back exactly.
    char buf[40];
    // 0.1 reads back exactly from "0.1". The sum 0.1 + 0.2 would come back from "0.3" as a
    // different number, so it is written as "0.30000000000000004".
    snprintf(buf, sizeof buf, "%.15g", value);
    if (strtod(buf, nullptr) != value) snprintf(buf, sizeof buf, "%.17g", value);
    return wxString::FromAscii(buf);
}

bool ConfigStore::Read(const wxString& key, wxString* value) const {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    wxString full = Resolve(key);
    // Asking HasEntry first tells a missing key from one stored with an empty value, which is a
    // successful read.
    if (full.empty() || !m_config->HasEntry(full)) return false;
    return m_config->Read(full, value);
}

bool ConfigStore::Read(const wxString& key, long* value) const {
    wxString text;
    return Read(key, &text) && ParseLong(text, value);
}

bool ConfigStore::Read(const wxString& key, double* value) const {
    wxString text;
    if (!Read(key, &text) || text.empty()) return false;
    wxScopedCharBuffer buf = text.utf8_str();
    char* end = nullptr;
    double v = strtod(buf.data(), &end);  // LC_NUMERIC is "C"
    // The whole text has to be a number: "1.5x" is refused, not read as 1.5.
    if (end == buf.data() || *end != 0) return false;
    *value = v;
    return true;
}

bool ConfigStore::Read(const wxString& key, bool* value) const {
    long v;
    // Booleans are stored as numbers: "0" is false and any other integer true. A word such as
    // "yes" fails to parse, and the caller's default applies.
    if (!Read(key, &v)) return false;
    *value = v != 0;
    return true;
}

// The caller holds m_lock. Inside a batch the save is only noted; the changed values are already
// in m_config and can be read.
void ConfigStore::Flush() {
    if (m_batchDepth > 0) {
        m_savePending = true;
        return;
    }
    m_config->Flush();
    m_saveCount++;
}

ConfigStore::SaveBatch::SaveBatch(ConfigStore* store) : m_store(store) {
    std::lock_guard<std::recursive_mutex> guard(m_store->m_lock);
    // The depth belongs to the store, so while a batch is open the writes of other threads wait
    // for its save too.
    m_store->m_batchDepth++;
}

ConfigStore::SaveBatch::~SaveBatch() {
    std::lock_guard<std::recursive_mutex> guard(m_store->m_lock);
    // The outermost batch does the saving, and only if something asked for it. With two nested
    // batches the depth goes 2, 1, 0 and the file is written once, at 0.
    if (--m_store->m_batchDepth > 0 || !m_store->m_savePending) return;
    m_store->m_savePending = false;
    m_store->Flush();
}

int ConfigStore::SaveCount() const {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return m_saveCount;
}

void ConfigStore::WriteText(const wxString& key, const wxString& text) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    wxString full = Resolve(key);
    // A refused or empty key writes nothing, and the caller is not told.
    if (full.empty()) return;
    m_config->Write(full, text);
    Flush();
}

void ConfigStore::Write(const wxString& key, const wxString& value) {
    WriteText(key, value);
}
void ConfigStore::Write(const wxString& key, long value) {
    WriteText(key, wxString::Format("%ld", value));
}
void ConfigStore::Write(const wxString& key, double value) {
    WriteText(key, FormatDouble(value));
}
void ConfigStore::Write(const wxString& key, bool value) {
    WriteText(key, value ? "1" : "0");
}

bool ConfigStore::HasEntry(const wxString& key) const {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    wxString full = Resolve(key);
    return !full.empty() && m_config->HasEntry(full);
}

bool ConfigStore::HasGroup(const wxString& path) const {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    wxString full = Resolve(path);
    return !full.empty() && m_config->HasGroup(full);
}

wxConfigBase::EntryType ConfigStore::GetEntryType(const wxString& key) const {
    // The file holds plain text, so the type is judged from the spelling. A bool stored as "1" or
    // a double stored as "2" counts as an integer, and "1.5" as a string; copying by this type
    // still carries over the same text.
    wxString text;
    if (!Read(key, &text)) return wxConfigBase::Type_Unknown;
    long v;
    return ParseCanonicalLong(text, &v) ? wxConfigBase::Type_Integer : wxConfigBase::Type_String;
}

void ConfigStore::SetPath(const wxString& path) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (path.empty() || path == "/") {
        m_path = "/";
        return;
    }
    wxString full = Resolve(path);
    // A refused path leaves the current one in force.
    if (!full.empty()) m_path = full;
}

wxString ConfigStore::GetPath() const {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // The root is given as an empty string, so that appending "/key" to the result yields a single
    // slash.
    return m_path == "/" ? wxString() : m_path;
}

wxArrayString ConfigStore::GroupNames(const wxString& path) const {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    wxArrayString names;
    wxString full = (path.empty() || path == "/") ? wxString("/") : Resolve(path);
    // wxFileConfig creates a missing group when its path is set to it, so a mere listing would add
    // groups without this check.
    if (full.empty() || (full != "/" && !m_config->HasGroup(full))) return names;
    m_config->SetPath(full);
    wxString name;
    long cookie;
    for (bool more = m_config->GetFirstGroup(name, cookie); more; more = m_config->GetNextGroup(name, cookie))
        names.Add(name);
    // Listing works on the path of m_config, which is separate from m_path and rests at the root
    // between calls.
    m_config->SetPath("/");
    return names;
}

wxArrayString ConfigStore::EntryNames(const wxString& path) const {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    wxArrayString names;
    wxString full = (path.empty() || path == "/") ? wxString("/") : Resolve(path);
    if (full.empty() || (full != "/" && !m_config->HasGroup(full))) return names;
    m_config->SetPath(full);
    wxString name;
    long cookie;
    for (bool more = m_config->GetFirstEntry(name, cookie); more; more = m_config->GetNextEntry(name, cookie))
        names.Add(name);
    m_config->SetPath("/");
    return names;
}

void ConfigStore::DeleteEntry(const wxString& key) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    wxString full = Resolve(key);
    if (full.empty() || !m_config->HasEntry(full)) return;
    // The second argument also removes the group if this was its last entry, so HasGroup can turn
    // false.
    m_config->DeleteEntry(full, true);
    Flush();
}

void ConfigStore::DeleteGroup(const wxString& path) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    wxString full = Resolve(path);
    if (full.empty() || !m_config->HasGroup(full)) return;
    m_config->DeleteGroup(full);
    Flush();
}

void ConfigStore::DeleteAll() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_config->DeleteAll();
    // The group that m_path named is gone, so relative keys start from the root again.
    m_path = "/";
    Flush();
}

// ---------------------------------------------------------------- ConfigBranch

bool ConfigBranch::GetBoolean(const wxString& key, bool defaultVal) const {
    // The getters return the default for a missing or refused key, for text that does not parse as
    // the type, and for a branch without a store.
    wxString full = m_prefix + key;
    bool value = defaultVal;
    if (!m_pConfig || !m_pConfig->Read(full, &value)) value = defaultVal;
    gDebugLog.LogLine("GetBoolean(\"%s\", %d) returns %d", full, defaultVal ? 1 : 0, value ? 1 : 0);
    return value;
}

wxString ConfigBranch::GetString(const wxString& key, const wxString& defaultVal) const {
    wxString full = m_prefix + key;
    wxString value;
    if (!m_pConfig || !m_pConfig->Read(full, &value)) value = defaultVal;
    gDebugLog.LogLine("GetString(\"%s\", \"%s\") returns \"%s\"", full, defaultVal, value);
    return value;
}

double ConfigBranch::GetDouble(const wxString& key, double defaultVal) const {
    wxString full = m_prefix + key;
    double value;
    if (!m_pConfig || !m_pConfig->Read(full, &value)) value = defaultVal;
    gDebugLog.LogLine("GetDouble(\"%s\", %lf) returns %lf", full, defaultVal, value);
    return value;
}

long ConfigBranch::GetLong(const wxString& key, long defaultVal) const {
    wxString full = m_prefix + key;
    long value;
    if (!m_pConfig || !m_pConfig->Read(full, &value)) value = defaultVal;
    gDebugLog.LogLine("GetLong(\"%s\", %ld) returns %ld", full, defaultVal, value);
    return value;
}

int ConfigBranch::GetInt(const wxString& key, int defaultVal) const {
    wxString full = m_prefix + key;
    long value;
    if (!m_pConfig || !m_pConfig->Read(full, &value)) value = defaultVal;
    gDebugLog.LogLine("GetInt(\"%s\", %d) returns %d", full, defaultVal, static_cast<int>(value));
    // The cast loses nothing: ConfigStore reads integers within 32 bits, and the default was an
    // int.
    return static_cast<int>(value);
}

void ConfigBranch::PutBoolean(const wxString& key, bool value) {
    if (m_pConfig) m_pConfig->Write(m_prefix + key, value);
}
void ConfigBranch::PutString(const wxString& key, const wxString& value) {
    if (m_pConfig) m_pConfig->Write(m_prefix + key, value);
}
void ConfigBranch::PutDouble(const wxString& key, double value) {
    if (m_pConfig) m_pConfig->Write(m_prefix + key, value);
}
void ConfigBranch::PutLong(const wxString& key, long value) {
    if (m_pConfig) m_pConfig->Write(m_prefix + key, value);
}
void ConfigBranch::PutInt(const wxString& key, int value) {
    PutLong(key, value);
}

bool ConfigBranch::ContainsKey(const wxString& key) const {
    return m_pConfig && m_pConfig->HasEntry(m_prefix + key);
}

void ConfigBranch::RemoveKey(const wxString& key) {
    if (m_pConfig) m_pConfig->DeleteEntry(m_prefix + key);
}

void ConfigBranch::RemoveGroup(const wxString& path) {
    if (m_pConfig) m_pConfig->DeleteGroup(m_prefix + path);
}

void ConfigBranch::UseProfile(int profileId) {
    // Keys are appended as they are, so a profile key must begin with a slash. For profile 3,
    // "/gain" makes "/profile/3/gain", while "0/gain" would make "/profile/30/gain", inside
    // another profile.
    m_prefix = wxString::Format("/profile/%d", profileId);
}

// ---------------------------------------------------------------- ConfigPathGuard

ConfigPathGuard::ConfigPathGuard(ConfigStore* config, const wxString& path)
    : m_pConfig(config), m_prevPath(config->GetPath()) {
    // The path is shared by all users of the store, and each guard restores what it found, so
    // nested guards must end in reverse order.
    m_pConfig->SetPath(path);
}

ConfigPathGuard::~ConfigPathGuard() {
    m_pConfig->SetPath(m_prevPath.empty() ? wxString("/") : m_prevPath);
}

// ---------------------------------------------------------------- AppConfig

wxString AppConfig::StoreFilePath(const wxString& baseName, int instanceNumber) {
    wxString name = baseName;
    // Instance numbers up to 1 use the plain name; with the base name "app", instance 2 gets
    // "app-instance2.conf".
    if (instanceNumber > 1) name += wxString::Format("-instance%d", instanceNumber);
    return wxFileName(wxStandardPaths::Get().GetUserConfigDir(), name + ".conf").GetFullPath();
}

// The branches are given the store's raw pointer, so m_pConfig has to be initialised before them
// and outlive their use.
AppConfig::AppConfig(const wxString& baseName, int instanceNumber)
    : m_pConfig(std::make_unique<ConfigStore>(StoreFilePath(baseName, instanceNumber))),
      m_instanceNumber(instanceNumber < 1 ? 1 : instanceNumber),
      GlobalBranch(m_pConfig.get(), wxEmptyString),
      ProfileBranch(m_pConfig.get(), wxEmptyString) {
    m_isNewConfig = false;
    m_configVersion = GlobalBranch.GetLong("ConfigVersion", 0);
    // A missing or unreadable version reads as 0 and marks the configuration as new. Storing a
    // version makes the next start find an existing one.
    if (m_configVersion == 0) {
        m_isNewConfig = true;
        gDebugLog.LogLine("Initializing a new config, m_pConfig=%p", static_cast<void*>(m_pConfig.get()));
        GlobalBranch.PutLong("ConfigVersion", 2001);
        m_configVersion = 2001;
    }
}

AppConfig::~AppConfig() = default;

// ---------------------------------------------------------------- profiles

namespace {

const char* kProfileFileHeader = "VEZ Profile 1";

wxString ProfilePath(int id) {
    return wxString::Format("/profile/%d", id);
}

wxString DefaultProfileName() {
    return _("My Equipment");
}

// A profile group is named by its id in plain decimal.
bool ProfileIdFromName(const wxString& name, int* id) {
    long v;
    // A group named "07" is skipped: its id 7 would lead back to "/profile/7", which is a
    // different group.
    if (!ConfigStore::ParseCanonicalLong(name, &v) || v < 1) return false;
    *id = static_cast<int>(v);
    return true;
}

void CopyConfigEntry(ConfigStore* config, const wxString& src, const wxString& dst) {
    switch (config->GetEntryType(src)) {
        case wxConfigBase::Type_String: {
            wxString s;
            if (config->Read(src, &s)) config->Write(dst, s);
            break;
        }
        case wxConfigBase::Type_Boolean: {
            bool b;
            if (config->Read(src, &b)) config->Write(dst, b);
            break;
        }
        case wxConfigBase::Type_Integer: {
            long l;
            if (config->Read(src, &l)) config->Write(dst, l);
            break;
        }
        case wxConfigBase::Type_Float: {
            double d;
            if (config->Read(src, &d)) config->Write(dst, d);
            break;
        }
        default:
            break;
    }
}

// Copies the subgroups recursively, then the entries. Entries of the same name in dst are
// overwritten and others stay, so the caller decides whether dst starts out empty.
void CopyConfigGroup(ConfigStore* config, const wxString& src, const wxString& dst) {
    ConfigPathGuard guard(config, src);
    for (const wxString& group : config->GroupNames(src)) CopyConfigGroup(config, src + "/" + group, dst + "/" + group);
    for (const wxString& entry : config->EntryNames(src)) CopyConfigEntry(config, src + "/" + entry, dst + "/" + entry);
}

// Appends one line of key, type code and value, with the key relative to root. With root
// "/profile/3", the entry "/profile/3/camera/gain" holding 95 gives "/camera/gain", 3 and 95.
// ImportProfile switches on the same codes.
void WriteProfileEntry(wxString* out, ConfigStore* config, const wxString& key, const wxString& root) {
    int type = 0;
    wxString value;
    switch (config->GetEntryType(key)) {
        case wxConfigBase::Type_String:
            type = 1;
            config->Read(key, &value);
            break;
        case wxConfigBase::Type_Boolean: {
            bool b = false;
            type = 2;
            config->Read(key, &b);
            value = b ? "1" : "0";
            break;
        }
        case wxConfigBase::Type_Integer: {
            long l = 0;
            type = 3;
            config->Read(key, &l);
            value = wxString::Format("%ld", l);
            break;
        }
        case wxConfigBase::Type_Float: {
            double d = 0.0;
            type = 4;
            config->Read(key, &d);
            value = wxString::Format("%g", d);
            break;
        }
        default:
            break;
    }
    *out += wxString::Format("%s\t%d\t%s\n", key.Mid(root.length()), type, value);
}

// root stays the same through the recursion, so the keys of nested groups keep their whole path
// below the profile.
void WriteProfileGroup(wxString* out, ConfigStore* config, const wxString& group, const wxString& root) {
    ConfigPathGuard guard(config, group);
    for (const wxString& sub : config->GroupNames(group)) WriteProfileGroup(out, config, group + "/" + sub, root);
    for (const wxString& entry : config->EntryNames(group)) WriteProfileEntry(out, config, group + "/" + entry, root);
}

bool IsProfileSeparator(wxUniChar c) {
    return c == '\t' || c == '\r' || c == '\n';
}

// One line of a profile file: key, type code and value. The value is what
// follows the one separator after the type code, less trailing white space.
void SplitProfileLine(const wxString& line, wxString* key, wxString* type, wxString* value) {
    // A line of "/gain", tab, "3", tab, "95" and a carriage return gives the key "/gain", the type
    // "3" and the value "95". Runs of separators are skipped before the key and the type but not
    // before the value, so a value that starts with a tab keeps it.
    size_t i = 0, n = line.length();
    while (i < n && IsProfileSeparator(line[i])) i++;
    size_t start = i;
    while (i < n && !IsProfileSeparator(line[i])) i++;
    *key = line.Mid(start, i - start);
    while (i < n && IsProfileSeparator(line[i])) i++;
    start = i;
    while (i < n && !IsProfileSeparator(line[i])) i++;
    *type = line.Mid(start, i - start);
    *value = i < n ? line.Mid(i + 1) : wxString();
    value->Trim(true);
}

// The first line of a profile file is at most this long.
constexpr size_t kMaxProfileHeaderBytes = 512;
// A whole profile file is at most this long (a full profile is a few kilobytes).
constexpr size_t kMaxProfileBytes = 1 << 20;

// Reads a profile file one line at a time. A byte-order mark at the start sets
// the encoding; without one (or with the UTF-8 mark) a line is read as UTF-8,
// or in the fallback encoding when it is not UTF-8.
class ProfileFileReader {
public:
    // The file is borrowed and not closed here; the caller keeps it open as long as the reader is
    // used.
    explicit ProfileFileReader(FILE* fp) : m_fp(fp) {}

    // The next line without its line feed; false at the end of the file, and
    // when the line is longer than maxBytes (reading then stops near maxBytes).
    bool NextLine(wxString* line, size_t maxBytes = std::numeric_limits<size_t>::max()) {
        if (!m_started) Start();
        const size_t unit = m_lineFeed.size();
        size_t searched = 0;  // bytes after m_pos known to hold no line feed
        for (;;) {
            const size_t end = FindLineFeed(m_pos + searched);
            if (end != std::string::npos) {
                *line = Decode(m_buf.data() + m_pos, end - m_pos);
                m_pos = end + unit;
                return true;
            }
            // Rounded down to whole units, so a line feed split between two reads is looked at
            // again: with 2-byte units and 257 bytes held, the next search starts at 256. The
            // count is relative to m_pos and stays right when Fill drops consumed bytes and moves
            // m_pos.
            searched = (m_buf.size() - m_pos) / unit * unit;
            if (searched > maxBytes) return false;
            // A small limit is read in small steps. For a long file with neither mark nor line
            // feed and a limit of 512, the buffer grows to 4, 260 and 516 bytes, and the check
            // above then stops.
            if (!Fill(maxBytes < kChunk ? 256 : kChunk)) {
                // At the end of the file, a last line without a line feed still counts as a line.
                if (m_pos >= m_buf.size()) return false;
                *line = Decode(m_buf.data() + m_pos, m_buf.size() - m_pos);
                m_pos = m_buf.size();
                return true;
            }
        }
    }
    bool Failed() const { return ferror(m_fp) != 0; }
    // Bytes taken from the file so far.
    size_t BytesRead() const { return m_read; }

private:
    static constexpr size_t kChunk = 65536;

    // Reads the byte-order mark, if any, and chooses the encoding.
    void Start() {
        m_started = true;
        // Four bytes hold the longest byte-order mark, that of UTF-32.
        Fill(4);
        vez::TextStart start = vez::DetectTextStart(m_buf.data(), m_buf.size());
        m_pos = start.bomLength;
        m_conv = std::move(start.conv);
        m_lineFeed = start.lineFeed;
    }

    // Appends up to count bytes; false when none could be read.
    bool Fill(size_t count) {
        // Consumed bytes are dropped once a chunk's worth has built up, which avoids moving the
        // buffer for each short line.
        if (m_pos > 0 && m_pos >= kChunk) {
            m_buf.erase(0, m_pos);
            m_pos = 0;
        }
        const size_t old = m_buf.size();
        m_buf.resize(old + count);
        const size_t got = fread(&m_buf[old], 1, count, m_fp);
        // fread may deliver less than asked, so the buffer is cut back to what arrived; the zeros
        // added by resize would otherwise be decoded as text.
        m_buf.resize(old + got);
        m_read += got;
        return got > 0;
    }

    // The offset of the first line feed at or after from (a character
    // boundary), or npos.
    size_t FindLineFeed(size_t from) const {
        const size_t unit = m_lineFeed.size();
        if (unit == 1) return m_buf.find('\n', from);
        // Stepping by whole units keeps a match from straddling two characters: in big-endian
        // UTF-16 the bytes 01 00 0A 05 contain 00 0A at offset 1 but no line feed.
        for (size_t i = from; i + unit <= m_buf.size(); i += unit)
            if (m_buf.compare(i, unit, m_lineFeed) == 0) return i;
        return std::string::npos;
    }

    wxString Decode(const char* bytes, size_t count) const {
        if (count == 0) return wxString();
        if (m_conv) return wxString(bytes, *m_conv, count);
        return vez::DecodeLine(bytes, count);
    }

    FILE* m_fp;
    std::string m_buf;
    size_t m_pos = 0;
    size_t m_read = 0;
    bool m_started = false;
    std::string m_lineFeed = "\n";
    std::unique_ptr<wxMBConv> m_conv;  // set by a UTF-16 or UTF-32 mark
};

}  // namespace

std::vector<int> AppConfig::ProfileIds() const {
    std::vector<int> ids;
    ConfigPathGuard guard(m_pConfig.get(), "/profile");
    for (const wxString& name : m_pConfig->GroupNames("/profile")) {
        int id;
        if (ProfileIdFromName(name, &id)) ids.push_back(id);
    }
    // The ids are in the store's group order and not sorted here; FirstProfileId takes the first
    // of them.
    return ids;
}

void AppConfig::MakeCurrent(int id) {
    // The id, the branch's prefix and the stored choice change together. Otherwise settings would
    // come from one profile while another is shown or chosen at the next start.
    m_currentProfileId = id;
    ProfileBranch.UseProfile(id);
    // The leading slash makes the key absolute, whatever path the store is at.
    GlobalBranch.PutInt("/currentProfile", id);
}

void AppConfig::SetupCurrentProfile() {
    int id = GlobalBranch.GetInt("/currentProfile", 0);
    // Falls back from the stored id to the first profile, and then to a new default one. In an
    // empty store AddProfile gives that one the id 1.
    if (id < 1) id = FirstProfileId();
    if (id < 1) {
        wxString name = DefaultProfileName();
        AddProfile(name);
        id = FindProfileId(name);
    }
    MakeCurrent(id);
}

wxString AppConfig::CurrentProfileName() const {
    return ProfileNameOf(m_currentProfileId);
}

wxString AppConfig::ProfileNameOf(int id) const {
    wxString name;
    // A profile without a name goes by its id, as in "Profile 4", and FindProfileId matches that
    // text too.
    if (!m_pConfig->Read(ProfilePath(id) + "/name", &name) || name.empty()) name = wxString::Format("Profile %d", id);
    return name;
}

bool AppConfig::HasProfileId(int id) const {
    wxString name;
    return m_pConfig->Read(ProfilePath(id) + "/name", &name) && !name.empty();
}

// Compares names without regard to case and returns the first match; 0 is never a profile id and
// means not found.
int AppConfig::FindProfileId(const wxString& name) const {
    for (int id : ProfileIds())
        if (ProfileNameOf(id).IsSameAs(name, false)) return id;
    return 0;
}

int AppConfig::FirstProfileId() const {
    std::vector<int> ids = ProfileIds();
    return ids.empty() ? 0 : ids.front();
}

wxArrayString AppConfig::ListProfileNames() const {
    wxArrayString names;
    for (int id : ProfileIds()) names.Add(ProfileNameOf(id));
    return names;
}

int AppConfig::ProfileCount() const {
    return static_cast<int>(ProfileIds().size());
}

// Returns true when the name is already taken and false when a profile was created, so CopyProfile
// can treat true as a failure.
bool AppConfig::AddProfile(const wxString& name) {
    if (FindProfileId(name) > 0) return true;
    // Takes the lowest free number, so ids are reused: with 1, 2 and 4 present, the new profile is
    // 3. Writing its name is what creates the group.
    int id = 1;
    {
        ConfigPathGuard guard(m_pConfig.get(), "/profile");
        while (m_pConfig->HasGroup(ProfilePath(id))) id++;
    }
    m_pConfig->Write(ProfilePath(id) + "/name", name);
    return false;
}

bool AppConfig::SwitchProfile(const wxString& name) {
    // Being on that profile already counts as success, and nothing is saved.
    if (ProfileNameOf(m_currentProfileId).IsSameAs(name, false)) return false;
    int id = FindProfileId(name);
    // An unknown name is created as a new profile, so asking for one that does not exist is no
    // failure in itself.
    if (id <= 0) {
        AddProfile(name);
        id = FindProfileId(name);
        if (id <= 0) {
            gDebugLog.LogLine("failed to create profile [%s]!", name);
            return true;
        }
    }
    MakeCurrent(id);
    return false;
}

bool AppConfig::CopyProfile(const wxString& newName, const wxString& sourceName) {
    int src = FindProfileId(sourceName);
    if (src <= 0) {
        gDebugLog.LogLine("Clone profile could not clone %s: profile not found", sourceName);
        return true;
    }
    if (FindProfileId(newName) > 0) {
        gDebugLog.LogLine("Clone profile could not clone %s: destination profile %s already exists", sourceName,
                          newName);
        return true;
    }
    if (AddProfile(newName)) return true;
    int dst = FindProfileId(newName);
    if (dst <= 0) return true;
    CopyConfigGroup(m_pConfig.get(), ProfilePath(src), ProfilePath(dst));
    // The copy has just overwritten the new profile's name with the source's, so the name is
    // written again.
    GlobalBranch.PutString(ProfilePath(dst) + "/name", newName);
    return false;
}

void AppConfig::RemoveProfile(const wxString& name) {
    gDebugLog.LogLine("Delete profile %s", name);
    int id = FindProfileId(name);
    if (id <= 0) return;
    m_pConfig->DeleteGroup(ProfilePath(id));
    // Its "don't ask again" answers go too: a new profile that gets the same id
    // starts with every warning.
    m_pConfig->DeleteGroup(wxString::Format("/Confirm/%d", id));
    // One profile has to remain for ProfileBranch to point at. The new one takes the lowest free
    // id, which may be the one just removed.
    if (ProfileCount() == 0) {
        gDebugLog.LogLine("Last profile deleted... create a new one");
        AddProfile(DefaultProfileName());
    }
    // Comes after the replacement is created, so that FirstProfileId has one to return.
    if (id == m_currentProfileId) MakeCurrent(FirstProfileId());
}

bool AppConfig::ChangeProfileName(const wxString& oldName, const wxString& newName) {
    if (FindProfileId(newName) > 0) {
        gDebugLog.LogLine("error renaming profile %s to %s: new name already exists", oldName, newName);
        return true;
    }
    int id = FindProfileId(oldName);
    if (id <= 0) {
        gDebugLog.LogLine("error renaming profile %s to %s: profile does not exist", oldName, newName);
        return true;
    }
    m_pConfig->Write(ProfilePath(id) + "/name", newName);
    return false;
}

bool AppConfig::ExportProfile(const wxString& fileName) {
    wxLogNull noLog;
    // The text goes to a temporary file that takes the target's place in Commit, so an existing
    // export survives a failed write.
    wxTempFile file;
    if (!file.Open(fileName)) return true;
    wxString text = wxString(kProfileFileHeader) + "\n";
    wxString root = ProfilePath(m_currentProfileId);
    // Passing the profile's own group as root leaves its id out of the keys, so the file can be
    // imported under any other id.
    WriteProfileGroup(&text, m_pConfig.get(), root, root);
    if (!file.Write(text, wxConvUTF8) || !file.Commit()) {
        file.Discard();
        gDebugLog.LogLine("Cannot write profile file '%s'.", fileName);
        return true;
    }
    return false;
}

bool AppConfig::ImportProfile(const wxString& fileName) {
    wxFFile file;
    {
        wxLogNull noLog;
        if (!file.Open(fileName, "rb")) {
            gDebugLog.LogLine("Cannot open file '%s'.", fileName);
            return true;
        }
    }
    // Line 1 is checked before the rest is read: a large file picked by
    // mistake is refused after a few hundred bytes.
    ProfileFileReader reader(file.fp());
    wxString first;
    // An empty file or an overlong first line leaves no header, and the comparison below refuses
    // it.
    if (!reader.NextLine(&first, kMaxProfileHeaderBytes)) first.clear();
    // NextLine removes the line feed alone, so a file with CR LF line ends still has the carriage
    // return here. On later lines SplitProfileLine trims it.
    if (first.EndsWith("\r")) first.RemoveLast();
    if (first != kProfileFileHeader) {
        gDebugLog.LogLine("invalid profile file '%s'", fileName);
        return true;
    }
    std::vector<wxString> lines;
    for (wxString line; reader.NextLine(&line);) {
        // No profile comes near this size: a large file picked by mistake is
        // refused before it is read whole.
        if (reader.BytesRead() > kMaxProfileBytes) {
            gDebugLog.LogLine("invalid profile file '%s'", fileName);
            return true;
        }
        lines.push_back(line);
    }
    // NextLine returns false for a read error as well as at the end, so the two are told apart
    // here. The store has not been touched yet, and a failed read leaves an existing profile of
    // that name in place.
    if (reader.Failed()) {
        gDebugLog.LogLine("Cannot open file '%s'.", fileName);
        return true;
    }

    // The file name without folder and extension becomes the profile's name: "Rig A.txt" gives
    // "Rig A".
    wxString name = wxFileName(fileName).GetName();
    if (name.empty()) {
        gDebugLog.LogLine("invalid profile file '%s': no profile name", fileName);
        return true;
    }
    // Every change below is in the store at once and on disk in one save at
    // the end (through a temporary file and a rename, as every save is).
    ConfigStore::SaveBatch batch(m_pConfig.get());
    int old = FindProfileId(name);
    // The old profile is replaced, not merged, so settings absent from the file read as their
    // defaults and not as old values.
    if (old > 0) m_pConfig->DeleteGroup(ProfilePath(old));
    AddProfile(name);
    int id = FindProfileId(name);
    if (id <= 0 || SwitchProfile(name)) {
        gDebugLog.LogLine("failed to create profile [%s]!", name);
        return true;
    }
    // The name of the replaced current profile can still read the same.
    if (m_currentProfileId != id) MakeCurrent(id);

    // A bad line is logged and skipped; the rest is still imported and the result is success.
    for (const wxString& line : lines) {
        wxString key, typeText, value;
        SplitProfileLine(line, &key, &typeText, &value);
        if (key.empty() && typeText.empty()) continue;
        // The name was taken from the file name; a "/name" entry would rename the profile and
        // could repeat the name of another.
        if (key.IsSameAs("/name", false)) continue;
        // The key must stay inside the profile's group.
        if (!key.StartsWith("/")) {
            gDebugLog.LogLine("bad key '%s' in file; line = %s", key, line);
            continue;
        }
        long type;
        if (!typeText.ToLong(&type)) {
            gDebugLog.LogLine("bad type '%s' in file; line = %s", typeText, line);
            continue;
        }
        long l;
        double d;
        switch (type) {
            case 1:
                ProfileBranch.PutString(key, value);
                break;
            case 2:
                if (value.ToLong(&l))
                    ProfileBranch.PutBoolean(key, l != 0);
                else
                    gDebugLog.LogLine("bad bool val '%s' in file; line = %s", value, line);
                break;
            case 3:
                // ParseLong applies the same 32-bit rule as later reads, so a number that could
                // not be read back is not stored.
                if (ConfigStore::ParseLong(value, &l))
                    ProfileBranch.PutLong(key, l);
                else
                    gDebugLog.LogLine("bad int val '%s' in file; line = %s", value, line);
                break;
            case 4:
                // ToCDouble expects a decimal point whatever the user's locale.
                if (value.ToCDouble(&d))
                    ProfileBranch.PutDouble(key, d);
                else
                    gDebugLog.LogLine("bad float val '%s' in file; line = %s", value, line);
                break;
            default:
                gDebugLog.LogLine("bad type '%s' in file; line = %s", typeText, line);
                break;
        }
    }
    return false;
}

void AppConfig::EraseAll() {
    gDebugLog.LogLine("Deleting all configuration data");
    // The dark files are found by profile id, and the ids come from the store, so the files go
    // before DeleteAll.
    for (int id : ProfileIds()) {
        vez::RemoveDarkFiles(m_instanceNumber, id);
        vez::RemoveDefectMasterDarks(m_instanceNumber, id);
    }
    m_pConfig->DeleteAll();
    // ProfileBranch still has the prefix of an erased profile; this creates a default profile in
    // the empty store and points the branch at it.
    SetupCurrentProfile();
    m_isNewConfig = true;
}
