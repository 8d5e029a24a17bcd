/*
 * Shows the message and question boxes of the main window's commands. Each call is logged first,
 * then handed to an installed hook or, with none, shown as a modal box. The hooks are shared by
 * the whole process, and both kinds of question use the same one.
 */
#include "app/command_message.h"

#include <wx/msgdlg.h>
// after the toolkit's own message box, which it builds on
#include <wx/generic/msgdlgg.h>

#include "core/debuglog.h"

namespace {
// A function-local static is built on first use, so a hook can be set even during static
// initialisation elsewhere.
CommandMessageHook& Hook() {
    static CommandMessageHook s_hook;
    return s_hook;
}
CommandQuestionHook& QuestionHook() {
    static CommandQuestionHook s_hook;
    return s_hook;
}
}  // namespace

void ShowCommandMessage(const wxString& text, const wxString& title) {
    ShowCommandMessage(text, title, nullptr);
}

void ShowCommandMessage(const wxString& text, const wxString& title, wxWindow* parent) {
    gDebugLog.LogLine("Message box %s: %s", title, text);
    if (Hook()) {
        Hook()(text, title);
        return;
    }
    if (!parent) {
        wxMessageBox(text, title, wxOK | wxCENTRE, nullptr);
        return;
    }
    // The toolkit's own message box here shows no title and stretches OK
    // across the box.
    wxGenericMessageDialog box(parent, text, title, wxOK | wxCENTRE);
    box.ShowModal();
}

CommandMessageHook SetCommandMessageHook(CommandMessageHook hook) {
    // A moved-from std::function has an unspecified value, so the slot must be assigned afterwards
    // even when the new hook is null.
    CommandMessageHook prev = std::move(Hook());
    Hook() = std::move(hook);
    return prev;
}

bool AskCommandQuestion(const wxString& text, const wxString& title) {
    gDebugLog.LogLine("Question box %s: %s", title, text);
    if (QuestionHook()) return QuestionHook()(text, title);
    return wxMessageBox(text, title, wxYES_NO | wxCENTRE, nullptr) == wxYES;
}

CommandQuestionHook SetCommandQuestionHook(CommandQuestionHook hook) {
    CommandQuestionHook prev = std::move(QuestionHook());
    QuestionHook() = std::move(hook);
    return prev;
}

bool AskCommandOkCancel(const wxString& text, const wxString& title) {
    gDebugLog.LogLine("Question box %s: %s", title, text);
    // The hook's true stands for OK here and for Yes in AskCommandQuestion.
    if (QuestionHook()) return QuestionHook()(text, title);
    return wxMessageBox(text, title, wxOK | wxCANCEL | wxCENTRE, nullptr) == wxOK;
}
