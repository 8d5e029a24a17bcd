// The message boxes of the main window's commands: OK, centred, no parent.
// Tests answer them in place of the modal box through a hook.
#pragma once

#include <functional>
#include <wx/string.h>

class wxWindow;

void ShowCommandMessage(const wxString& text, const wxString& title);
// The same box over a window of its own (a tool window's progress or
// completion message): it shows its title and an OK button of the usual
// size, centred on that window.
void ShowCommandMessage(const wxString& text, const wxString& title, wxWindow* parent);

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
