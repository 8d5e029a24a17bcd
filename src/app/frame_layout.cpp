#include "app/frame_layout.h"

#include <wx/arrstr.h>
#include <wx/tokenzr.h>

#include "version.h"

WindowGeometry ParseGeometry(const wxString& text) {
    WindowGeometry g;
    if (text.empty()) return g;
    wxArrayString fields = wxSplit(text, ';', '\\');
    if (fields.size() >= 1 && fields[0] == "1") {
        g.maximized = true;
        return g;
    }
    if (fields.size() != 5) return g;
    long v[4];
    for (int i = 0; i < 4; i++)
        if (!fields[i + 1].ToLong(&v[i])) return g;
    if (v[0] <= 0 || v[1] <= 0) return g;
    g.hasSize = true;
    g.width = static_cast<int>(v[0]);
    g.height = static_cast<int>(v[1]);
    g.x = static_cast<int>(v[2]);
    g.y = static_cast<int>(v[3]);
    return g;
}

wxString FormatGeometry(bool maximized, int width, int height, int x, int y) {
    return wxString::Format("%c;%d;%d;%d;%d", maximized ? '1' : '0', width, height, x, y);
}

wxString FrameTitle(int instanceNumber, const wxString& version, const wxString& profileName, bool logActive,
                    const wxString& logActiveText) {
    wxString title = instanceNumber > 1 ? wxString::Format("%s(#%d) %s", VEZ_APPNAME, instanceNumber, version)
                                        : wxString::Format("%s %s", VEZ_APPNAME, version);
    title += " - " + profileName;
    if (logActive) title += logActiveText;
    return title;
}
