// Plain pieces of the application's start-up: the instance-number rule, the
// single-instance lock name, the library versions for the debug log and where
// the message catalogs and the help book are found.
#pragma once

#include <wx/arrstr.h>
#include <wx/string.h>

namespace AppStartup {

// Both servers listen on a port derived from the instance number (4399 + n and
// 4299 + n), so the number must keep them below 65536.
constexpr long MaxInstanceNumber = 65535 - 4399;
bool ValidInstanceNumber(long instanceNumber);

// "%s.%ld": application name and instance number.
wxString InstanceCheckerName(const wxString& appName, long instanceNumber);

// "VEZ2 instance %ld is already running. ..." (translated).
wxString AlreadyRunningText(long instanceNumber);

// The debug log's lines naming the libraries in use: "   wxWidgets 3.2.x",
// "   cfitsio 4.x.y", "   opencv 4.x.y".
wxArrayString LibraryVersionLines();

// The folder of the message catalogs: "locale" in the installed data folder,
// else beside the program, else the relative folder "locale".
wxString FindLocaleDir();

// Where the help book is looked for, in order: the locale folder's subfolder
// of the language (when a language is given), beside the program, the
// installed data folder.
wxArrayString HelpBookCandidates(const wxString& localeDir, const wxString& languageName, const wxString& programDir,
                                 const wxString& dataDir);
// The first candidate that exists, or the one beside the program when none does.
wxString FindHelpBook(const wxString& localeDir, const wxString& languageName);

// The folder of the running program.
wxString ProgramFolder();

}  // namespace AppStartup
