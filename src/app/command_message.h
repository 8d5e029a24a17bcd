// The message boxes of the main window's commands: OK, centred, no parent.
// Tests answer them in place of the modal box through a hook.
#pragma once

#include <functional>
#include <wx/string.h>

void ShowCommandMessage(const wxString& text, const wxString& title);

// Null (the default) shows the modal box. Returns the previous hook.
using CommandMessageHook = std::function<void(const wxString& text, const wxString& title)>;
CommandMessageHook SetCommandMessageHook(CommandMessageHook hook);
