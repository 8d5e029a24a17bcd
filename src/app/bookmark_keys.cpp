/*
 * Maps a key press to a bookmark command and leaves carrying it out to the caller.
 */
#include "app/bookmark_keys.h"

#include <wx/defs.h>

BookmarkKeyAction ClassifyBookmarkKey(int keyCode, int modifiers, bool fromTextControl) {
    if (keyCode != 'B' || fromTextControl) return BookmarkKeyAction::None;
    // The flags are compared as a whole, so Ctrl+Shift+B matches no case and gives None.
    switch (modifiers) {
        case wxMOD_NONE:
            return BookmarkKeyAction::ToggleShown;
        case wxMOD_CONTROL:
            return BookmarkKeyAction::ClearAll;
        case wxMOD_SHIFT:
            return BookmarkKeyAction::AddLockPos;
        default:
            return BookmarkKeyAction::None;
    }
}
