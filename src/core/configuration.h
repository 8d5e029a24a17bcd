// The configuration store: every setting of the system as a typed value under
// a slash-separated key, kept in the toolkit's file configuration.
//
// The store keeps the promises of a registry: a Put is on disk before it
// returns (written through a temporary file and a rename), key and group names
// compare without regard to letter case, an entry whose text is a signed
// 32-bit integer in its plain decimal form (no sign but a leading "-", no
// leading zeros, not "-0") reports as an integer and any other as a string, so
// that "007" is copied and exported as the text it is, and
// doubles are written in the C locale and read back exactly. A key with an
// empty, "." or ".." component is refused, so no key can reach outside the
// group it names.
#pragma once

#include <memory>
#include <mutex>
#include <vector>
#include <wx/arrstr.h>
#include <wx/confbase.h>
#include <wx/string.h>

class wxFileConfig;

// The toolkit configuration object with the rules above. Keys not starting
// with "/" are taken relative to the current group.
class ConfigStore {
public:
    explicit ConfigStore(const wxString& filePath);
    ~ConfigStore();

    const wxString& FilePath() const { return m_filePath; }

    bool Read(const wxString& key, wxString* value) const;
    bool Read(const wxString& key, long* value) const;
    bool Read(const wxString& key, double* value) const;
    bool Read(const wxString& key, bool* value) const;

    void Write(const wxString& key, const wxString& value);
    void Write(const wxString& key, long value);
    void Write(const wxString& key, double value);
    void Write(const wxString& key, bool value);

    bool HasEntry(const wxString& key) const;
    bool HasGroup(const wxString& path) const;
    // Type_String, Type_Integer, or Type_Unknown when there is no such entry.
    wxConfigBase::EntryType GetEntryType(const wxString& key) const;

    void SetPath(const wxString& path);
    wxString GetPath() const;
    // Names of the subgroups and of the entries of a group.
    wxArrayString GroupNames(const wxString& path) const;
    wxArrayString EntryNames(const wxString& path) const;

    // Deletes an entry, and its group when that group is left empty.
    void DeleteEntry(const wxString& key);
    void DeleteGroup(const wxString& path);
    void DeleteAll();

    // Holds the store's saves while it lives (nested holders: until the
    // outermost ends), then saves once if anything changed: for a batch of
    // writes such as a profile import. The values are in the store at once;
    // only the file waits.
    class SaveBatch {
    public:
        explicit SaveBatch(ConfigStore* store);
        ~SaveBatch();
        SaveBatch(const SaveBatch&) = delete;
        SaveBatch& operator=(const SaveBatch&) = delete;

    private:
        ConfigStore* m_store;
    };

    // How many times the store's file was saved so far.
    int SaveCount() const;

    // Formatting of values as the file holds them.
    static wxString FormatDouble(double value);
    // A signed 32-bit decimal integer (leading zeros allowed).
    static bool ParseLong(const wxString& text, long* value);
    // The same, only in the form "%ld" writes it back.
    static bool ParseCanonicalLong(const wxString& text, long* value);

private:
    // The absolute key, or empty when the key has an empty, "." or ".." component.
    wxString Resolve(const wxString& key) const;
    void WriteText(const wxString& key, const wxString& text);
    void Flush();

    wxString m_filePath;
    std::unique_ptr<wxFileConfig> m_config;
    wxString m_path = "/";
    int m_batchDepth = 0;
    bool m_savePending = false;
    int m_saveCount = 0;
    mutable std::recursive_mutex m_lock;
};

// One key prefix over the shared store, with typed reads (each echoed to the
// debug log) and writes.
class ConfigBranch {
public:
    ConfigBranch() = default;
    ConfigBranch(ConfigStore* config, const wxString& prefix) : m_pConfig(config), m_prefix(prefix) {}

    bool GetBoolean(const wxString& key, bool defaultVal) const;
    wxString GetString(const wxString& key, const wxString& defaultVal) const;
    double GetDouble(const wxString& key, double defaultVal) const;
    long GetLong(const wxString& key, long defaultVal) const;
    int GetInt(const wxString& key, int defaultVal) const;

    void PutBoolean(const wxString& key, bool value);
    void PutString(const wxString& key, const wxString& value);
    void PutDouble(const wxString& key, double value);
    void PutLong(const wxString& key, long value);
    void PutInt(const wxString& key, int value);

    bool ContainsKey(const wxString& key) const;
    void RemoveKey(const wxString& key);
    void RemoveGroup(const wxString& path);
    void UseProfile(int profileId);

    const wxString& Prefix() const { return m_prefix; }

    ConfigStore* m_pConfig = nullptr;

private:
    wxString m_prefix;
};

// Makes a group current for its lifetime, then restores the previous one.
class ConfigPathGuard {
public:
    ConfigPathGuard(ConfigStore* config, const wxString& path);
    ~ConfigPathGuard();
    ConfigPathGuard(const ConfigPathGuard&) = delete;
    ConfigPathGuard& operator=(const ConfigPathGuard&) = delete;

private:
    ConfigStore* m_pConfig;
    wxString m_prevPath;
};

class AppConfig {
public:
    // Opens the store named baseName ("-instance<N>" appended above instance 1)
    // in the user's configuration folder.
    AppConfig(const wxString& baseName, int instanceNumber);
    ~AppConfig();

    bool IsNewConfiguration() const { return m_isNewConfig; }
    int CurrentProfileId() const { return m_currentProfileId; }
    int InstanceNumber() const { return m_instanceNumber; }
    long ConfigVersion() const { return m_configVersion; }
    ConfigStore* Store() const { return m_pConfig.get(); }

    // The file that holds the store for baseName and an instance number.
    static wxString StoreFilePath(const wxString& baseName, int instanceNumber);

private:
    std::unique_ptr<ConfigStore> m_pConfig;
    int m_instanceNumber;
    long m_configVersion = 0;
    bool m_isNewConfig = false;
    int m_currentProfileId = 0;

public:
    ConfigBranch GlobalBranch;
    ConfigBranch ProfileBranch;

    // Equipment profiles: one group "/profile/<id>" per profile, its name in
    // "/profile/<id>/name", the current id in "/currentProfile". Names compare
    // without regard to letter case and are unique. Results that are bools are
    // true on failure unless stated otherwise.

    // Selects the profile to continue with (the stored one, else the first,
    // else a new "My Equipment").
    void SetupCurrentProfile();
    wxString CurrentProfileName() const;
    // Makes the named profile current, creating it when missing.
    bool SwitchProfile(const wxString& name);
    // The id of the profile of that name, 0 when none.
    int FindProfileId(const wxString& name) const;
    // The id of the first profile in the store's order, 0 when none.
    int FirstProfileId() const;
    // The stored name, or "Profile <id>" when missing or empty.
    wxString ProfileNameOf(int id) const;
    // True when the profile has a non-empty name.
    bool HasProfileId(int id) const;
    // Creates an empty profile; true when the name is taken.
    bool AddProfile(const wxString& name);
    bool CopyProfile(const wxString& newName, const wxString& sourceName);
    void RemoveProfile(const wxString& name);
    bool ChangeProfileName(const wxString& oldName, const wxString& newName);
    // Writes the current profile to a profile file (through a temporary file
    // renamed on success; a failed write keeps the old file).
    bool ExportProfile(const wxString& fileName);
    // Reads a profile file into the profile named after the file, replacing a
    // profile of that name, and makes it current.
    bool ImportProfile(const wxString& fileName);
    wxArrayString ListProfileNames() const;
    int ProfileCount() const;
    // Deletes every setting of every profile and of the installation, and the
    // profiles' dark-library and defect-map files, then sets up "My Equipment".
    void EraseAll();

private:
    // The ids of the profile groups in the store's order.
    std::vector<int> ProfileIds() const;
    void MakeCurrent(int id);
};

extern AppConfig* pAppConfig;
