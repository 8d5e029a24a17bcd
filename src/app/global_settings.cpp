/*
 * Turns the captions and typed text of a settings pane into usable numbers and gathers the
 * interface languages that can be offered. The functions keep no state between calls. The language
 * list takes its codes from the translations in use, then opens a recognised catalog in a separate
 * translations object just to read the name it gives itself.
 */
#include "app/global_settings.h"

#include <climits>
#include <cstdlib>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/translation.h>

#include "app/exposure_durations.h"

int FocalLengthFromText(const wxString& text) {
    const wxScopedCharBuffer utf8 = text.utf8_str();
    // The converted text needs a name here, since strtol reads through a pointer into this buffer.
    const long value = std::strtol(utf8.data(), nullptr, 10);
    // Where long is wider than int, a plain cast could turn a huge number into an unrelated one.
    if (value > INT_MAX) return INT_MAX;
    if (value < INT_MIN) return INT_MIN;
    return static_cast<int>(value);
}

ExposureLimits AutoExposureLimits(const wxString& minLabel, const wxString& maxLabel) {
    ExposureLimits limits{DurationForLabel(minLabel), DurationForLabel(maxLabel)};
    // Defaults go in before the comparison: 8000 ms with no maximum gives 5000, then 8000.
    if (limits.minMs <= 0) limits.minMs = 1000;
    if (limits.maxMs <= 0) limits.maxMs = 5000;
    if (limits.maxMs < limits.minMs) limits.maxMs = limits.minMs;
    return limits;
}

namespace {

// Loads catalogs from one folder only: <folder>/<code>/LC_MESSAGES/<domain>.mo.
class FolderCatalogLoader : public wxTranslationsLoader {
public:
    explicit FolderCatalogLoader(const wxString& folder) : m_folder(folder) {}
    wxMsgCatalog* LoadCatalog(const wxString& domain, const wxString& lang) override {
        wxFileName file(m_folder, domain + ".mo");
        file.AppendDir(lang);
        file.AppendDir("LC_MESSAGES");
        return file.FileExists() ? wxMsgCatalog::CreateFromFile(file.GetFullPath(), domain) : nullptr;
    }
    wxArrayString GetAvailableTranslations(const wxString&) const override { return wxArrayString(); }

private:
    wxString m_folder;
};

// The catalog's own name for its language, empty without one.
wxString CatalogLanguageName(const wxString& catalogFolder, const wxString& code) {
    // A translations object of its own, so the translations in use stay as they are.
    wxTranslations own;
    // The translations object takes ownership of the loader and deletes it.
    own.SetLoader(new FolderCatalogLoader(catalogFolder));
    own.SetLanguage(code);
    if (!own.AddCatalog("messages")) return wxString();
    // The pointer belongs to the local object, so the text is copied out before returning.
    const wxString* name = own.GetTranslatedString("Language-Name", "messages");
    return name ? *name : wxString();
}

}  // namespace

std::vector<LanguageChoice> BuildLanguageList(const wxString& catalogFolder) {
    std::vector<LanguageChoice> list;
    list.push_back({_("System default"), 0});
    list.push_back({"English", wxLANGUAGE_ENGLISH_US});
    wxTranslations* translations = wxTranslations::Get();
    if (!translations) return list;
    for (const wxString& code : translations->GetAvailableTranslations("messages")) {
        const wxLanguageInfo* info = wxLocale::FindLanguageInfo(code);
        if (!info) continue;
        wxString label = CatalogLanguageName(catalogFolder, code);
        if (label.empty()) label = info->Description;
        list.push_back({label, info->Language});
    }
    return list;
}
