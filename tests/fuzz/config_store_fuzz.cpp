// The configuration store's own file as start-up finds it: cut short by a
// power cut, edited by hand or filled with junk. Start-up opens it, picks the
// current profile and writes what it sets; every entry that could be read
// before must read the same afterwards, from the file written back. Then the
// profile's calibration and guide algorithms drive a mount.
#include <cstdint>
#include <map>
#include <memory>

#include "app/calibration_loading.h"
#include "core/configuration.h"
#include "fuzz/fuzz_support.h"
#include "guiding/guide_algorithm.h"
#include "support/test_mount.h"

namespace {

const char kBaseName[] = "VEZFuzzStore";

// Every entry the store can read, by its full key.
void ReadableEntries(ConfigStore* store, const wxString& group, std::map<wxString, wxString>* out) {
    const wxString prefix = group == "/" ? wxString() : group;
    for (const wxString& entry : store->EntryNames(group)) {
        wxString value;
        if (store->Read(prefix + "/" + entry, &value)) out->emplace(prefix + "/" + entry, value);
    }
    for (const wxString& sub : store->GroupNames(group))
        if (store->HasGroup(prefix + "/" + sub)) ReadableEntries(store, prefix + "/" + sub, out);
}

// A line whose key begins with '!': the toolkit's mark of an entry that the
// file itself may not change, which no program of ours writes. Where such an
// entry repeats one before it, which of the two reads depends on the lines
// around them, so that a save elsewhere can change it: left to the toolkit.
bool HoldsImmutableMark(const uint8_t* data, size_t size) {
    bool lineStart = true;
    for (size_t i = 0; i < size; i++) {
        const char c = static_cast<char>(data[i]);
        if (lineStart && c == '!') return true;
        if (c == '\n' || c == '\r')
            lineStart = true;
        else if (c != ' ' && c != '\t')
            lineStart = false;
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    vez::fuzz::Initialise();
    const wxString path = AppConfig::StoreFilePath(kBaseName, 1);
    {
        // The folder is made by the first store.
        ConfigStore folder(path);
    }
    vez::fuzz::WriteInputTo(data, size, path);

    std::map<wxString, wxString> before;
    {
        ConfigStore store(path);
        ReadableEntries(&store, "/", &before);
    }
    {
        AppConfig config(kBaseName, 1);
        config.SetupCurrentProfile();
        if (config.CurrentProfileId() < 1) __builtin_trap();
        config.CurrentProfileName();
        config.ListProfileNames();
        config.GlobalBranch.GetBoolean("/EnableDebugLog", true);
        config.ProfileBranch.GetDouble("/camera/pixelsize", 0.0);
    }
    std::map<wxString, wxString> after;
    {
        ConfigStore store(path);
        ReadableEntries(&store, "/", &after);
    }
    // Start-up writes only these two; a new profile's name goes into a group
    // that did not exist.
    const bool checked = !HoldsImmutableMark(data, size);
    for (const auto& [key, value] : before) {
        if (!checked || key.IsSameAs("/currentProfile", false) || key.IsSameAs("/ConfigVersion", false)) continue;
        const auto it = after.find(key);
        if (it == after.end() || it->second != value) __builtin_trap();
    }

    // The calibration and guide algorithms the profile holds, for a mount and
    // an AO unit that record their moves: no move of less than nothing, and
    // the sanitizers watch every conversion on the way.
    AppConfig config(kBaseName, 1);
    config.SetupCurrentProfile();
    AppConfig* const previous = pAppConfig;
    pAppConfig = &config;
    for (const char* prefix : {"scope", "stepguider"}) {
        vez::test::TestMount mount(prefix);
        mount.m_isAo = wxString(prefix) == "stepguider";
        const wxString key = wxString("/") + prefix;
        mount.SetXAlgorithm(config.ProfileBranch.GetInt(key + "/XGuideAlgorithm", GUIDE_ALGORITHM_HYSTERESIS));
        mount.SetYAlgorithm(config.ProfileBranch.GetInt(key + "/YGuideAlgorithm", GUIDE_ALGORITHM_HYSTERESIS));
        LoadCalibration(&mount);
        mount.MoveOffset(GuidePoint(2.5, -1.25), true);
        mount.MoveOffset(GuidePoint(-0.75, 4.0), true);
        mount.MoveOffset(GuidePoint(1e6, -3e-7), false);
        for (const auto& move : mount.m_moves)
            if (move.amount < 0) __builtin_trap();
    }
    pAppConfig = previous;
    return 0;
}
