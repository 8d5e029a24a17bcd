/*
 * Gives a fuzz target one process-wide wxWidgets set-up with a fresh temporary folder as home, and
 * hands each input over as a file there. Initialise has to run first: Home and WriteInput use the
 * path it leaves in g_home, and Config has to create its store after HOME and the XDG variables
 * point into that folder.
 */
#include "fuzz/fuzz_support.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <wx/debug.h>
#include <wx/filename.h>
#include <wx/init.h>
#include <wx/log.h>
#include <wx/stdpaths.h>

#include "core/configuration.h"
#include "core/vez_locale.h"

namespace vez::fuzz {

namespace {

wxString g_home;

}  // namespace

void Initialise() {
    // g_home is assigned last, so a non-empty value means the whole set-up is done and later calls
    // return here.
    if (!g_home.empty()) return;
    char folder[] = "/tmp/vez-fuzz-XXXXXX";
    if (!mkdtemp(folder)) abort();
    const std::string home = folder;
    setenv("HOME", home.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home + "/.config").c_str(), 1);
    setenv("XDG_DATA_HOME", (home + "/.local/share").c_str(), 1);
    setenv("XDG_CACHE_HOME", (home + "/.cache").c_str(), 1);
    static wxInitializer wx;
    if (!wx.IsOk()) abort();
    // As in the program: the toolkit's own assertion reports are off.
    wxSetAssertHandler(nullptr);
    // SetActiveTarget hands back the previous target, which the caller then owns.
    delete wxLog::SetActiveTarget(new wxLogStderr);
    wxLog::EnableLogging(false);
    wxStandardPaths::Get().SetFileLayout(wxStandardPaths::FileLayout_XDG);
    vez::SetNumericLocaleC();
    g_home = wxString::FromUTF8(home);
}

AppConfig* Config() {
    static AppConfig* config = [] {
        AppConfig* c = new AppConfig("VEZGuidingV2", 1);
        c->SetupCurrentProfile();
        pAppConfig = c;
        return c;
    }();
    return config;
}

const wxString& Home() {
    return g_home;
}

wxString WriteInput(const uint8_t* data, size_t size, const wxString& name) {
    const wxString path = wxFileName(g_home, name).GetFullPath();
    WriteInputTo(data, size, path);
    return path;
}

void WriteInputTo(const uint8_t* data, size_t size, const wxString& path) {
    FILE* f = fopen(path.fn_str(), "wb");
    if (!f) abort();
    if (size > 0 && fwrite(data, 1, size, f) != size) abort();
    fclose(f);
}

}  // namespace vez::fuzz
