/*
 * Builds a compiled message catalog in memory and puts it, or the program's own catalog, in force
 * through the toolkit's single global translations object. For an in-memory catalog, the texts
 * become one byte string, a loader serves it, and AddCatalog pulls it in, so loader and language
 * must be set first. wxTranslations::Set takes ownership of the object. Both scoped classes end by
 * setting null, which leaves no translations rather than those in force before.
 */
#include "support/test_catalog.h"

#include <cstdint>
#include <map>
#include <wx/arrstr.h>
#include <wx/translation.h>

namespace vez::test {

namespace {

// The texts in the layout of a compiled catalog: a header, the tables of
// original and translated texts (length and offset each), then the texts.
std::string CompiledCatalog(std::initializer_list<std::pair<std::string, std::string>> texts) {
    // The map gives the sorted originals that the format demands; when an original is listed
    // twice, the first pair stays.
    std::map<std::string, std::string> sorted(texts.begin(), texts.end());
    sorted[""] = "Content-Type: text/plain; charset=UTF-8\n";
    const uint32_t n = static_cast<uint32_t>(sorted.size());
    // The header is seven 4-byte words and a table entry is 8 bytes. One given text plus the
    // header entry makes n 2: originals 28, translations 44, strings 60.
    const uint32_t originals = 28, translations = originals + 8 * n, strings = translations + 8 * n;
    std::string body;
    auto put = [](std::string* out, uint32_t v) {
        for (int i = 0; i < 4; i++) out->push_back(static_cast<char>((v >> (8 * i)) & 0xff));
    };
    std::string origTable, transTable;
    for (int pass = 0; pass < 2; pass++) {
        for (const auto& [orig, trans] : sorted) {
            const std::string& text = pass == 0 ? orig : trans;
            put(pass == 0 ? &origTable : &transTable, static_cast<uint32_t>(text.size()));
            // Offsets count from the start of the data, so this must run before the text is
            // appended to body.
            put(pass == 0 ? &origTable : &transTable, strings + static_cast<uint32_t>(body.size()));
            body += text;
            body.push_back('\0');
        }
    }
    std::string out;
    for (uint32_t v : {0x950412deu, 0u, n, originals, translations, 0u, strings}) put(&out, v);
    return out + origTable + transTable + body;
}

class MemoryLoader : public wxTranslationsLoader {
public:
    explicit MemoryLoader(std::string data) : m_data(std::move(data)) {}
    wxMsgCatalog* LoadCatalog(const wxString& domain, const wxString&) override {
        // The buffer only points into m_data, so the loader keeps the bytes as a member.
        return wxMsgCatalog::CreateFromData(wxScopedCharBuffer::CreateNonOwned(m_data.data(), m_data.size()), domain);
    }
    wxArrayString GetAvailableTranslations(const wxString&) const override { return wxArrayString(1, "xx"); }

private:
    std::string m_data;
};

}  // namespace

ScopedTestCatalog::ScopedTestCatalog(std::initializer_list<std::pair<std::string, std::string>> texts) {
    wxTranslations* translations = new wxTranslations;
    translations->SetLoader(new MemoryLoader(CompiledCatalog(texts)));
    translations->SetLanguage("xx");
    wxTranslations::Set(translations);
    translations->AddCatalog("messages");
}

ScopedTestCatalog::~ScopedTestCatalog() {
    wxTranslations::Set(nullptr);
}

ScopedProgramLanguage::ScopedProgramLanguage(const char* code) {
    wxFileTranslationsLoader::AddCatalogLookupPathPrefix(VEZ_TEST_LOCALE_DIR);
    wxTranslations* translations = new wxTranslations;
    translations->SetLanguage(code);
    wxTranslations::Set(translations);
    m_loaded = translations->AddCatalog("messages");
    translations->AddStdCatalog();
}

ScopedProgramLanguage::~ScopedProgramLanguage() {
    wxTranslations::Set(nullptr);
}

}  // namespace vez::test
