#include "core/configuration.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <wx/fileconf.h>
#include <wx/filename.h>
#include <wx/stdpaths.h>
#include <wx/tokenzr.h>

#include "core/debuglog.h"
#include "core/vez_paths.h"

AppConfig* pAppConfig = nullptr;

// ---------------------------------------------------------------- ConfigStore

ConfigStore::ConfigStore(const wxString& filePath) : m_filePath(filePath) {
    wxFileName fn(filePath);
    vez::MakeFolder(fn.GetPath());
    m_config =
        std::make_unique<wxFileConfig>(wxEmptyString, wxEmptyString, filePath, wxEmptyString, wxCONFIG_USE_LOCAL_FILE);
    m_config->SetExpandEnvVars(false);
    m_config->SetRecordDefaults(false);
}

ConfigStore::~ConfigStore() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_config->Flush();
}

wxString ConfigStore::Resolve(const wxString& key) const {
    wxString full;
    wxString rel = key;
    if (key.StartsWith("/")) {
        rel = key.Mid(1);
    } else {
        full = m_path == "/" ? wxString() : m_path;
    }
    if (rel.empty()) return wxEmptyString;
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

bool ConfigStore::ParseLong(const wxString& text, long* value) {
    if (text.empty()) return false;
    wxScopedCharBuffer buf = text.utf8_str();
    const char* s = buf.data();
    size_t i = (s[0] == '-') ? 1 : 0;
    if (!s[i]) return false;
    for (size_t j = i; s[j]; j++)
        if (s[j] < '0' || s[j] > '9') return false;
    errno = 0;
    long long v = strtoll(s, nullptr, 10);
    if (errno != 0 || v < INT32_MIN || v > INT32_MAX) return false;
    *value = static_cast<long>(v);
    return true;
}

wxString ConfigStore::FormatDouble(double value) {
    // The shortest of 15 or 17 significant digits that reads back exactly.
    char buf[40];
    snprintf(buf, sizeof buf, "%.15g", value);
    if (strtod(buf, nullptr) != value) snprintf(buf, sizeof buf, "%.17g", value);
    return wxString::FromAscii(buf);
}

bool ConfigStore::Read(const wxString& key, wxString* value) const {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    wxString full = Resolve(key);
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
    if (end == buf.data() || *end != 0) return false;
    *value = v;
    return true;
}

bool ConfigStore::Read(const wxString& key, bool* value) const {
    long v;
    if (!Read(key, &v)) return false;
    *value = v != 0;
    return true;
}

void ConfigStore::Flush() {
    m_config->Flush();
}

void ConfigStore::WriteText(const wxString& key, const wxString& text) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    wxString full = Resolve(key);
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
    wxString text;
    if (!Read(key, &text)) return wxConfigBase::Type_Unknown;
    long v;
    return ParseLong(text, &v) ? wxConfigBase::Type_Integer : wxConfigBase::Type_String;
}

void ConfigStore::SetPath(const wxString& path) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (path.empty() || path == "/") {
        m_path = "/";
        return;
    }
    wxString full = Resolve(path);
    if (!full.empty()) m_path = full;
}

wxString ConfigStore::GetPath() const {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return m_path == "/" ? wxString() : m_path;
}

wxArrayString ConfigStore::GroupNames(const wxString& path) const {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    wxArrayString names;
    wxString full = (path.empty() || path == "/") ? wxString("/") : Resolve(path);
    if (full.empty() || (full != "/" && !m_config->HasGroup(full))) return names;
    m_config->SetPath(full);
    wxString name;
    long cookie;
    for (bool more = m_config->GetFirstGroup(name, cookie); more; more = m_config->GetNextGroup(name, cookie))
        names.Add(name);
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
    m_path = "/";
    Flush();
}

// ---------------------------------------------------------------- ConfigBranch

bool ConfigBranch::GetBoolean(const wxString& key, bool defaultVal) const {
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
    m_prefix = wxString::Format("/profile/%d", profileId);
}

// ---------------------------------------------------------------- ConfigPathGuard

ConfigPathGuard::ConfigPathGuard(ConfigStore* config, const wxString& path)
    : m_pConfig(config), m_prevPath(config->GetPath()) {
    m_pConfig->SetPath(path);
}

ConfigPathGuard::~ConfigPathGuard() {
    m_pConfig->SetPath(m_prevPath.empty() ? wxString("/") : m_prevPath);
}

// ---------------------------------------------------------------- AppConfig

wxString AppConfig::StoreFilePath(const wxString& baseName, int instanceNumber) {
    wxString name = baseName;
    if (instanceNumber > 1) name += wxString::Format("-instance%d", instanceNumber);
    return wxFileName(wxStandardPaths::Get().GetUserConfigDir(), name + ".conf").GetFullPath();
}

AppConfig::AppConfig(const wxString& baseName, int instanceNumber)
    : m_pConfig(std::make_unique<ConfigStore>(StoreFilePath(baseName, instanceNumber))),
      m_instanceNumber(instanceNumber < 1 ? 1 : instanceNumber),
      GlobalBranch(m_pConfig.get(), wxEmptyString),
      ProfileBranch(m_pConfig.get(), wxEmptyString) {
    m_isNewConfig = false;
    m_configVersion = GlobalBranch.GetLong("ConfigVersion", 0);
    if (m_configVersion == 0) {
        m_isNewConfig = true;
        gDebugLog.LogLine("Initializing a new config, m_pConfig=%p", static_cast<void*>(m_pConfig.get()));
        GlobalBranch.PutLong("ConfigVersion", 2001);
        m_configVersion = 2001;
    }
}

AppConfig::~AppConfig() = default;
