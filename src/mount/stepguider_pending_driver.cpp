/*
 * Stands in for an AO unit that can be picked by name but not used: Connect shows an alert and
 * returns true, the error value, Step fails in the same way, and the travel limit is zero.
 */
#include "mount/stepguider_pending_driver.h"

#include <wx/intl.h>

#include "core/app_services.h"
#include "core/vez_error.h"

StepGuiderPendingDriver::StepGuiderPendingDriver(const wxString& choice) {
    m_Name = choice;
}

bool StepGuiderPendingDriver::Connect() {
    try {
        throw ERROR_INFO("no driver for AO choice " + m_Name);
    } catch (const VezError&) {
        Services().ShowAlert(
            wxString::Format(_("Cannot connect to %s: the AO driver is not available in this version."), m_Name),
            wxICON_WARNING);
    }
    return true;
}

bool StepGuiderPendingDriver::Step(GUIDE_DIRECTION, int) {
    return true;
}

int StepGuiderPendingDriver::StepLimit(GUIDE_DIRECTION) const {
    return 0;
}
