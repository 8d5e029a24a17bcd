/*
 * Implements a mount that can be selected but not used: connecting raises an error, catches it on
 * the spot to warn the user, and reports failure, while guide pulses fail at once.
 */
#include "mount/scope_pending_driver.h"

#include <wx/intl.h>

#include "core/app_services.h"
#include "core/vez_error.h"

ScopePendingDriver::ScopePendingDriver(const wxString& choice, const wxString& kind) : m_kind(kind) {
    m_Name = choice;
}

bool ScopePendingDriver::Connect() {
    try {
        throw ERROR_INFO("no driver for mount choice " + m_Name);
    } catch (const VezError&) {
        Services().ShowAlert(
            wxString::Format(_("Cannot connect to %s: the %s mount driver is not available in this version."), m_Name,
                             m_kind),
            wxICON_WARNING);
    }
    // True means failure.
    return true;
}

Mount::MOVE_RESULT ScopePendingDriver::SendGuidePulse(GUIDE_DIRECTION, int) {
    return MOVE_FAILED;
}
