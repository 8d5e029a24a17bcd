// A benchmark runs in a temporary home of its own, with the toolkit's XDG
// folders, so it never touches the user's settings.
#pragma once

#include <cstdlib>
#include <string>
#include <wx/stdpaths.h>

namespace vez::bench {

// Creates the home and points HOME and XDG_CONFIG_HOME at it; call before the
// toolkit starts. Returns its path.
inline std::string MakeTemporaryHome() {
    char tmpl[] = "/tmp/vez-bench-XXXXXX";
    const char* home = mkdtemp(tmpl);
    const std::string path = home ? home : "/tmp";
    setenv("HOME", path.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (path + "/.config").c_str(), 1);
    return path;
}

// The toolkit's folders follow XDG; call once the toolkit has started.
inline void UseXdgLayout() {
    wxStandardPaths::Get().SetFileLayout(wxStandardPaths::FileLayout_XDG);
}

// Removes the home again; true when that worked.
inline bool RemoveTemporaryHome(const std::string& home) {
    const std::string cmd = "rm -rf '" + home + "'";
    return system(cmd.c_str()) == 0;
}

}  // namespace vez::bench
