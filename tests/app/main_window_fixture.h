// What the main-window tests share: a fresh store and debug log, the window
// shown, and counting texts in the debug log.
#pragma once

#include <string>

#include "app/myframe.h"
#include "core/configuration.h"
#include "support/test_env.h"
#include "support/wx_test_util.h"

namespace vez::test {

// How often what appears in text from the position from on.
inline int Occurrences(const std::string& text, const std::string& what, size_t from = 0) {
    int n = 0;
    for (size_t at = text.find(what, from); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

// Starts the debug log and a fresh store with its current profile. Server
// mode is off, so that a main window takes no port: a test of the servers
// turns it on and takes a free instance (support/free_instance.h).
inline void FreshStore() {
    StartDebugLog();
    delete pAppConfig;
    pAppConfig = new AppConfig("VEZGuidingV2", 1);
    pAppConfig->SetupCurrentProfile();
    pAppConfig->GlobalBranch.PutBoolean("/ServerMode", false);
}

// Creates and shows the main window (pFrame).
inline void ShowMainWindow(int instance = 1) {
    pFrame = new MyFrame(instance, nullptr);
    pFrame->Show(true);
    PumpUntil([] { return pFrame->IsShownOnScreen(); }, 2000);
}

}  // namespace vez::test
