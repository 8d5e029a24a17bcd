/*
 * Builds the settings pane for an algorithm without settings: the algorithm pointer goes unused
 * and just a translated title reaches the base pane.
 */
#include "guiding/guide_algorithm_identity.h"

#include <wx/intl.h>

GuideAlgorithmIdentity::GuideAlgorithmIdentityConfigDialogPane::GuideAlgorithmIdentityConfigDialogPane(
    wxWindow* pParent, GuideAlgorithmIdentity*)
    : GuideAlgorithmEmptyConfigDialogPane(pParent, _("Guide Algorithm")) {}

ConfigDialogPane* GuideAlgorithmIdentity::CreateConfigPane(wxWindow* pParent) {
    return new GuideAlgorithmIdentityConfigDialogPane(pParent, this);
}
