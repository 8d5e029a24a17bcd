#include "app/command_message.h"

#include <wx/msgdlg.h>

#include "core/debuglog.h"

namespace {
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
    gDebugLog.LogLine("Message box %s: %s", title, text);
    if (Hook()) {
        Hook()(text, title);
        return;
    }
    wxMessageBox(text, title, wxOK | wxCENTRE, nullptr);
}

CommandMessageHook SetCommandMessageHook(CommandMessageHook hook) {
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
    if (QuestionHook()) return QuestionHook()(text, title);
    return wxMessageBox(text, title, wxOK | wxCANCEL | wxCENTRE, nullptr) == wxOK;
}
