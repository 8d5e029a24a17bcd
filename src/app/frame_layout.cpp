/*
 * Turns stored geometry text into a window position, computes the least size of a docked layout
 * and builds the window title. ParseGeometry reads what FormatGeometry wrote, and PlaceWindow then
 * checks the result against the displays present now. The functions work on their arguments alone
 * and keep no state.
 */
#include "app/frame_layout.h"

#include <algorithm>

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
    // A first field other than "1" counts as not maximised. The size and position are copied into
    // g only after all four numbers parse, so a bad text never leaves a half-filled result.
    // Negative positions are kept, since a display can lie left of or above the primary one.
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

WindowPlacement PlaceWindow(const WindowGeometry& geometry, const std::vector<wxRect>& clientAreas) {
    WindowPlacement place;
    if (geometry.maximized) {
        place.maximized = true;
        return place;
    }
    if (geometry.hasSize) {
        const wxRect stored(geometry.x, geometry.y, geometry.width, geometry.height);
        for (const wxRect& area : clientAreas) {
            const wxRect seen = stored.Intersect(area);
            // One display must show enough by itself; parts on several displays are not added up.
            // On a display 1920 wide starting at 0, a window 800 wide at x = 1880 shows 40 pixels
            // and passes, while at x = 1900 it shows 20 and fails. The min lets a window smaller
            // than kMinVisiblePart pass when it is fully visible.
            if (seen.width >= std::min(kMinVisiblePart, stored.width) &&
                seen.height >= std::min(kMinVisiblePart, stored.height)) {
                place.rect = stored;
                return place;
            }
        }
    }
    const WindowGeometry fallback;
    wxSize size(fallback.width, fallback.height);
    if (clientAreas.empty()) {
        // With no display known there is nothing to centre on, so the position is left to the
        // window manager.
        place.rect = wxRect(wxDefaultPosition, size);
        return place;
    }
    const wxRect& area = clientAreas.front();
    size.x = std::min(size.x, area.width);
    size.y = std::min(size.y, area.height);
    // The area's origin is added because a client area need not start at 0,0. An area of 1280 x
    // 760 at 0,40 puts the 800 x 600 window at 240,120.
    place.rect = wxRect(area.x + (area.width - size.x) / 2, area.y + (area.height - size.y) / 2, size.x, size.y);
    return place;
}

wxSize DockedLayoutMinSize(const std::vector<DockedPane>& panes, const DockMetrics& m) {
    enum { kTop = 1, kRight, kBottom, kLeft, kCentre };
    struct Dock {
        int direction, layer, row;
        int thickness = 0;  // across the dock, with the sash to what it surrounds
        int length = 0;     // along it
        int count = 0;
    };
    std::vector<Dock> docks;
    wxSize inner(0, 0);
    int maxLayer = 0;
    for (const DockedPane& p : panes) {
        const int edges = p.border ? 2 * m.border : 0;
        const wxSize outer(p.min.x + edges, p.min.y + edges + (p.caption ? m.caption : 0));
        if (p.direction == kCentre) {
            // Centre panes share one space, so the largest width and height count instead of a
            // sum.
            inner.IncTo(outer);
            continue;
        }
        if (p.direction < kTop || p.direction > kLeft) continue;
        auto it = std::find_if(docks.begin(), docks.end(), [&](const Dock& d) {
            return d.direction == p.direction && d.layer == p.layer && d.row == p.row;
        });
        // Panes with the same direction, layer and row form one dock. The iterator is taken from
        // insert because growing the vector invalidates older ones.
        if (it == docks.end()) it = docks.insert(docks.end(), Dock{p.direction, p.layer, p.row});
        const bool side = p.direction == kLeft || p.direction == kRight;
        it->thickness = std::max(it->thickness, (side ? outer.x : outer.y) + m.sash);
        // Panes in a dock lie end to end, so lengths add up with a sash between neighbours, while
        // the thickness follows the thickest pane.
        it->length += (side ? outer.y : outer.x) + (it->count > 0 ? m.sash : 0);
        it->count++;
        maxLayer = std::max(maxLayer, p.layer);
    }
    // Side docks must come before top and bottom docks, which span the width the sides have
    // already added. With a sash of 4, a 640 x 480 centre and a 200 x 300 left pane give 844 x
    // 480; a 500 x 100 bottom pane then gives 844 x 584.
    for (int layer = 0; layer <= maxLayer; layer++) {
        for (const Dock& d : docks) {
            if (d.layer != layer || (d.direction != kLeft && d.direction != kRight)) continue;
            inner.x += d.thickness;
            inner.y = std::max(inner.y, d.length);
        }
        for (const Dock& d : docks) {
            if (d.layer != layer || (d.direction != kTop && d.direction != kBottom)) continue;
            inner.y += d.thickness;
            inner.x = std::max(inner.x, d.length);
        }
    }
    return inner;
}

wxString FrameTitle(int instanceNumber, const wxString& version, const wxString& profileName, bool logActive,
                    const wxString& logActiveText) {
    wxString title = instanceNumber > 1 ? wxString::Format("%s(#%d) %s", VEZ_APPNAME, instanceNumber, version)
                                        : wxString::Format("%s %s", VEZ_APPNAME, version);
    title += " - " + profileName;
    // No separator is added, so logActiveText has to bring its own leading space.
    if (logActive) title += logActiveText;
    return title;
}
