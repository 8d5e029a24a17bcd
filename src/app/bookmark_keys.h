// The main window's one-key bookmark commands: which key event means what.
#pragma once

enum class BookmarkKeyAction { None, ToggleShown, ClearAll, AddLockPos };

// Only "B" (code 66) from a window that is not a text control counts: no
// modifier toggles the bookmarks, Ctrl clears them, Shift bookmarks the lock
// position. modifiers are the toolkit's wxMOD_* flags.
BookmarkKeyAction ClassifyBookmarkKey(int keyCode, int modifiers, bool fromTextControl);
