/*
 * Runs the new-profile wizard and, after success, the offer callback if a dark library was asked
 * for; the callback lives in a function-local static that starts out empty.
 */
#include "dialogs/first_start.h"

#include "core/debuglog.h"
#include "dialogs/profile_menu.h"

namespace {

DarkLibraryOffer& TheOffer() {
    static DarkLibraryOffer offer;
    return offer;
}

}  // namespace

DarkLibraryOffer SetDarkLibraryOffer(DarkLibraryOffer offer) {
    DarkLibraryOffer previous = std::move(TheOffer());
    TheOffer() = std::move(offer);
    return previous;
}

void OfferDarkLibrary() {
    if (TheOffer())
        TheOffer()();
    else
        gDebugLog.LogLine("Dark library requested by the profile wizard: no dark-library builder available");
}

bool RunFirstStartWizard(wxWindow* parent) {
    bool buildDarks = false;
    // A wizard that fails or is abandoned ends here, so buildDarks is read only after success.
    if (!RunProfileWizardCommand(parent, true, &buildDarks)) return false;
    if (buildDarks) OfferDarkLibrary();
    return true;
}
