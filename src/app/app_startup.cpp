/*
 * Supplies start-up with its instance check, message text, version lines and file locations. No
 * state is kept between calls. The two Find functions walk an ordered list of places and stop at
 * the first that exists on disk, so the order of the candidates is their priority.
 */
#include "app/app_startup.h"

#include <cmath>
#include <fitsio.h>
#include <opencv2/core/utility.hpp>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/stdpaths.h>
#include <wx/utils.h>
#include <wx/versioninfo.h>

namespace AppStartup {

namespace {
const char* const kHelpBookName = "VEZ2GuideHelp.zip";

wxString CfitsioVersionText() {
    float v = 0.0f;
    fits_get_version(&v);
    // The library encodes major + minor/100 + micro/10000.
    long code = std::lround(v * 10000.0);
    // Example: 4.0205 gives code 40205, which splits into 4, 402 % 100 = 2 and 5, so "4.2.5".
    // Rounding matters because a float holds 4.0205 only nearly, and cutting off could yield
    // 40204.
    return wxString::Format("%ld.%ld.%ld", code / 10000, (code / 100) % 100, code % 100);
}
}  // namespace

bool ValidInstanceNumber(long instanceNumber) {
    // The upper limit is 65535 - 4399 = 61136, and that number itself is still accepted.
    return instanceNumber >= 1 && instanceNumber <= MaxInstanceNumber;
}

wxString InstanceCheckerName(const wxString& appName, long instanceNumber) {
    return wxString::Format("%s.%ld", appName, instanceNumber);
}

wxString AlreadyRunningText(long instanceNumber) {
    return wxString::Format(_("VEZ2 instance %ld is already running. Use the -i INSTANCE_NUM command-line option to "
                              "start a different instance."),
                            instanceNumber);
}

wxArrayString LibraryVersionLines() {
    wxArrayString lines;
    lines.Add("   " + wxGetLibraryVersionInfo().GetVersionString());
    lines.Add("   cfitsio " + CfitsioVersionText());
    lines.Add(wxString("   opencv ") + cv::getVersionString().c_str());
    return lines;
}

wxString ProgramFolder() {
    return wxFileName(wxStandardPaths::Get().GetExecutablePath()).GetPath();
}

wxString FindLocaleDir() {
    const wxString candidates[] = {wxFileName(wxStandardPaths::Get().GetResourcesDir(), "").GetPath(), ProgramFolder()};
    for (const wxString& base : candidates) {
        // The two-argument form takes the whole of base as a folder; given base alone, wxFileName
        // would treat its last part as a file name.
        wxFileName dir(base, "");
        dir.AppendDir("locale");
        if (dir.DirExists()) return dir.GetPath();
    }
    // This fallback is returned without checking that it exists.
    return "locale";
}

wxArrayString HelpBookCandidates(const wxString& localeDir, const wxString& languageName, const wxString& programDir,
                                 const wxString& dataDir) {
    wxArrayString candidates;
    if (!languageName.empty()) {
        wxFileName fn(localeDir, kHelpBookName);
        // For language "de" the result is the locale folder, then "de", then the book's file name.
        fn.AppendDir(languageName);
        candidates.Add(fn.GetFullPath());
    }
    candidates.Add(wxFileName(programDir, kHelpBookName).GetFullPath());
    candidates.Add(wxFileName(dataDir, kHelpBookName).GetFullPath());
    return candidates;
}

wxString FindHelpBook(const wxString& localeDir, const wxString& languageName) {
    wxArrayString candidates =
        HelpBookCandidates(localeDir, languageName, ProgramFolder(), wxStandardPaths::Get().GetResourcesDir());
    for (const wxString& c : candidates)
        if (wxFileName::FileExists(c)) return c;
    // The language entry comes first only when a language is given, so the program folder's entry
    // is at index 0 without one and at 1 with one. Changing the order in HelpBookCandidates means
    // changing this too.
    return candidates[languageName.empty() ? 0 : 1];
}

}  // namespace AppStartup
