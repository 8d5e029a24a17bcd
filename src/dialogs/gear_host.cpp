/*
 * Forwards status text and message boxes to Services(), and keeps the one pointer by which
 * TheGearHost() finds the host in force.
 */
#include "dialogs/gear_host.h"

#include <wx/dialog.h>

#include "core/app_services.h"

void GearHost::SetStatusText(const wxString& text, int field) {
    Services().SetStatusText(text, field);
}

int GearHost::MessageBox(const wxString& message, const wxString& caption, long style) {
    return Services().MessageBox(message, caption, style);
}

int GearHost::RunModal(wxDialog& dialog) {
    return dialog.ShowModal();
}

namespace {
GearHost gDefaultHost;
GearHost* gHost = nullptr;
}  // namespace

GearHost& TheGearHost() {
    return gHost ? *gHost : gDefaultHost;
}

GearHost* RegisterGearHost(GearHost* host) {
    // The old pointer, null for the defaults, can be registered again later to undo this call.
    GearHost* previous = gHost;
    gHost = host;
    return previous;
}
