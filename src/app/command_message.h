// The message boxes of the main window's commands: OK, centred, no parent.
// Tests answer them in place of the modal box through a hook.
#pragma once

#include <functional>
#include <wx/string.h>

void ShowCommandMessage(const wxString& text, const wxString& title);

// Null (the default) shows the modal box. Returns the previous hook.
using CommandMessageHook = std::function<void(const wxString& text, const wxString& title)>;
CommandMessageHook SetCommandMessageHook(CommandMessageHook hook);

// A yes/no question box of the same kind; true for yes. Tests answer it
// through the question hook (null, the default, shows the box).
bool AskCommandQuestion(const wxString& text, const wxString& title);
using CommandQuestionHook = std::function<bool(const wxString& text, const wxString& title)>;
CommandQuestionHook SetCommandQuestionHook(CommandQuestionHook hook);

// An OK/Cancel question box of the same kind; true for OK. Answered through
// the question hook too.
bool AskCommandOkCancel(const wxString& text, const wxString& title);
