// The first start of the program on a new configuration: the new-profile
// wizard from its introduction page, then, when the user ticked "Build dark
// library", the offer to build one. The dark-library builder is plugged in
// through the offer; until it exists the default only notes the request.
#pragma once

#include <functional>

class wxWindow;

// Runs after a finished wizard asked for a dark library. Tests inject or
// cancel it; null restores the default. Returns the previous offer.
using DarkLibraryOffer = std::function<void()>;
DarkLibraryOffer SetDarkLibraryOffer(DarkLibraryOffer offer);
void OfferDarkLibrary();

// Runs the wizard with its introduction page, parent the given window; true
// when it created a profile (now current). A finished wizard with "Build
// dark library" ticked is followed by the offer.
bool RunFirstStartWizard(wxWindow* parent);
