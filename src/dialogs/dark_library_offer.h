// What follows a new-profile wizard finished with "Build dark library": the
// offer to build the profile's dark library once the camera is connected.
// The dark-library builder is plugged in here; until it exists the default
// only notes the request.
#pragma once

#include <functional>

// Runs the offer. Tests inject or cancel it; null restores the default.
// Returns the previous offer.
using DarkLibraryOffer = std::function<void()>;
DarkLibraryOffer SetDarkLibraryOffer(DarkLibraryOffer offer);
void OfferDarkLibrary();
