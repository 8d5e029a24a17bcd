// The Global Settings pane's plain rules: the focal length read from its
// text, the automatic-exposure limits, and the language list built from the
// message catalogs found in a fixture folder.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/translation.h>

#include "app/exposure_durations.h"
#include "app/global_settings.h"
#include "core/vez_paths.h"
#include "support/test_env.h"

namespace {

// Writes a message catalog (.mo) holding the pairs; the header entry comes first.
void WriteCatalog(const wxString& path, std::vector<std::pair<std::string, std::string>> entries) {
    // The empty original text carries the catalog's header. Catalog files keep their originals
    // sorted and nothing here sorts them, so callers must pass the pairs in order; the empty text
    // goes first.
    entries.insert(entries.begin(), {"", "Content-Type: text/plain; charset=UTF-8\n"});
    const uint32_t n = static_cast<uint32_t>(entries.size());
    // The header is seven 32-bit words, 28 bytes, and each table row is a length and an offset, 8
    // bytes. With two pairs and the header entry n is 3: the originals' table starts at 28, the
    // translations' at 52 and the strings at 76.
    const uint32_t origTable = 28, transTable = origTable + 8 * n;
    uint32_t data = transTable + 8 * n;
    std::vector<uint32_t> header = {0x950412de, 0, n, origTable, transTable, 0, data};
    std::vector<uint32_t> orig, trans;
    std::string strings;
    for (const auto& e : entries) {
        // The length leaves out the closing zero byte, though that byte is written. Offsets count
        // from the start of the file: the empty text sits at 76, so the next original starts at
        // 77.
        orig.push_back(static_cast<uint32_t>(e.first.size()));
        orig.push_back(data + static_cast<uint32_t>(strings.size()));
        strings += e.first + '\0';
    }
    // A second pass, because all originals come before the first translation in the string block.
    for (const auto& e : entries) {
        trans.push_back(static_cast<uint32_t>(e.second.size()));
        trans.push_back(data + static_cast<uint32_t>(strings.size()));
        strings += e.second + '\0';
    }
    FILE* f = fopen(path.utf8_str(), "wb");
    // A failed ASSERT returns only from this helper, so the calling test goes on.
    ASSERT_NE(f, nullptr);
    for (const auto* v : {&header, &orig, &trans}) fwrite(v->data(), 4, v->size(), f);
    fwrite(strings.data(), 1, strings.size(), f);
    fclose(f);
}

wxString CatalogPath(const wxString& folder, const wxString& code) {
    wxFileName file(folder, "messages.mo");
    file.AppendDir(code);
    file.AppendDir("LC_MESSAGES");
    // The folders must exist before WriteCatalog opens the file, as fopen creates none.
    vez::MakeFolder(file.GetPath());
    return file.GetFullPath();
}

}  // namespace

// Reading stops at the first character that isn't part of a decimal number: "12.7" gives 12 and
// "0x10" gives 0. Text without a number gives 0, and a number too large for an int becomes the
// largest int.
TEST(GlobalSettingsRules, FocalLengthReadLikeStrtol) {
    const struct {
        const char* text;
        int mm;
    } cases[] = {{"abc", 0},   {"120mm", 120}, {"  300", 300},
                 {"+45", 45},  {"-20", -20},   {"", 0},
                 {"12.7", 12}, {"0x10", 0},    {"99999999999", 2147483647}};
    for (const auto& c : cases) EXPECT_EQ(FocalLengthFromText(c.text), c.mm) << c.text;
}

TEST(GlobalSettingsRules, AutoExposureLimits) {
    const struct {
        const char* minLabel;
        const char* maxLabel;
        int minMs, maxMs;
    } cases[] = {
        {"15.0 s", "0.01 s", 15000, 15000},
        {"0.5 s", "2.0 s", 500, 2000},
        {"nonsense", "0.1 s", 1000, 1000},  // an unknown caption reads as 1000 ms
    };
    // A maximum below the minimum is raised to it. In the last case the unknown caption gives 1000
    // and "0.1 s" gives 100, so both limits are 1000.
    for (const auto& c : cases) {
        const ExposureLimits limits = AutoExposureLimits(c.minLabel, c.maxLabel);
        EXPECT_EQ(limits.minMs, c.minMs) << c.minLabel << " " << c.maxLabel;
        EXPECT_EQ(limits.maxMs, c.maxMs) << c.minLabel << " " << c.maxLabel;
    }
    // The automatic entry has no duration: the defaults.
    const wxString automatic = ExposureDurations::Label(0);
    const ExposureLimits limits = AutoExposureLimits(automatic, automatic);
    EXPECT_EQ(limits.minMs, 1000);
    EXPECT_EQ(limits.maxMs, 5000);
}

TEST(GlobalSettingsRules, LanguageListFromTheCatalogFolder) {
    vez::test::StartDebugLog();
    const wxString folder = vez::test::TempHome() + "/catalogs";
    WriteCatalog(CatalogPath(folder, "de"), {{"Language-Name", "Deutsch"}, {"Target", "Ziel"}});
    WriteCatalog(CatalogPath(folder, "fr"), {{"Target", "Cible"}});
    WriteCatalog(CatalogPath(folder, "qq"), {{"Language-Name", "Nowhere"}});  // no such language
    // The list is built through the global translations object, which may not exist yet in this
    // test program. Set takes ownership of the new one.
    if (!wxTranslations::Get()) wxTranslations::Set(new wxTranslations);
    wxFileTranslationsLoader::AddCatalogLookupPathPrefix(folder);
    // Noted before the list is built, because reading names out of the catalogs must not switch
    // the program's own language.
    const wxString before = wxTranslations::Get()->GetBestTranslation("messages");

    const std::vector<LanguageChoice> list = BuildLanguageList(folder);
    // Only a lower bound: two fixed lines plus German and French. The loop finds languages by
    // code, so further entries or another order don't matter.
    ASSERT_GE(list.size(), 4u);
    EXPECT_EQ(list[0].label, "System default");
    EXPECT_EQ(list[0].code, 0);
    EXPECT_EQ(list[1].label, "English");
    EXPECT_EQ(list[1].code, wxLANGUAGE_ENGLISH_US);
    int german = 0, french = 0;
    for (size_t i = 2; i < list.size(); i++) {
        EXPECT_NE(list[i].label, "Nowhere");
        if (list[i].code == wxLANGUAGE_GERMAN) {
            german++;
            EXPECT_EQ(list[i].label, "Deutsch");
        }
        if (list[i].code == wxLANGUAGE_FRENCH) {
            french++;
            // The French catalog has no "Language-Name" entry, so the label falls back to the
            // description wxWidgets gives.
            EXPECT_EQ(list[i].label, wxLocale::GetLanguageInfo(wxLANGUAGE_FRENCH)->Description);
        }
    }
    EXPECT_EQ(german, 1);
    EXPECT_EQ(french, 1);
    // The translations in use are the same as before.
    EXPECT_EQ(wxTranslations::Get()->GetBestTranslation("messages"), before);
    // A German or French catalog left loaded would turn this into "Ziel" or "Cible".
    EXPECT_EQ(wxGetTranslation("Target"), "Target");
}
