/*
 * Keeps one offer callback for the whole process in a function-local static; setting it hands back
 * the old one, and an empty callback leads to a log line.
 */
#include "dialogs/dark_library_offer.h"

#include "core/debuglog.h"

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
