// The confirmation's stored answers, without a display: a suppressed question
// answers yes without building a window, and clearing forgets every answer.
#include "dialogs/confirm_dialog.h"

#include <gtest/gtest.h>

#include "core/configuration.h"
#include "support/test_env.h"

using vez::test::DebugLogText;

namespace {

class ConfirmStoreTest : public ::testing::Test {
protected:
    void SetUp() override {
        vez::test::StartDebugLog();
        pAppConfig = new AppConfig("VEZGuidingV2", 1);
        pAppConfig->SetupCurrentProfile();
    }
    ConfigBranch& Global() { return pAppConfig->GlobalBranch; }
};

// Moves on by one character after a match, so overlapping matches count as well: "aa" is found
// twice in "aaa".
size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
}

}  // namespace

// Building a dialog here would fail: there is no display.
TEST_F(ConfirmStoreTest, SuppressedQuestionIsYesAndReadsTheStoreOnce) {
    Global().PutBoolean("/Confirm/quit_when_looping_ok", true);
    EXPECT_TRUE(ConfirmDialog::Ask("Exit?", "/quit_when_looping_ok", "Confirm Exit"));
    // Counts the store's own log line for this key. Exactly one means that the question was
    // decided by a single read; the 0 in the text is the default passed and the 1 is the value
    // found.
    EXPECT_EQ(Count(DebugLogText(), "GetBoolean(\"/Confirm/quit_when_looping_ok\", 0) returns 1\n"), 1u);
}

TEST_F(ConfirmStoreTest, SuppressionIsGlobalNotPerProfile) {
    Global().PutBoolean("/Confirm/force_recalibration_ok", true);
    // The flag was written under the first profile and is asked for under another one.
    ASSERT_FALSE(pAppConfig->SwitchProfile("Other rig"));
    EXPECT_TRUE(ConfirmDialog::Ask("Recalibrate?", "/force_recalibration_ok", "Force Recalibration"));
}

TEST_F(ConfirmStoreTest, ClearAllRemovesTheGroupWithItsSubgroupsOnly) {
    Global().PutBoolean("/Confirm/quit_when_looping_ok", true);
    Global().PutBoolean("/Confirm/3/DarksWarningEnabled", false);
    Global().PutBoolean("/Confirm/3/CalWarning_Mount", false);
    // Shares the leading letters but is not inside the group, so clearing by name prefix would
    // wrongly remove it.
    Global().PutBoolean("/ConfirmNot", true);
    // A group of the same name in the profile branch, which clearing the global one must leave
    // alone.
    pAppConfig->ProfileBranch.PutInt("/Confirm/kept", 7);

    ConfirmDialog::ClearAllSuppressions();

    ConfigStore* store = pAppConfig->Store();
    EXPECT_FALSE(store->HasGroup("/Confirm"));
    EXPECT_FALSE(store->HasEntry("/Confirm/3/DarksWarningEnabled"));
    EXPECT_TRUE(Global().GetBoolean("/ConfirmNot", false));
    EXPECT_EQ(pAppConfig->ProfileBranch.GetInt("/Confirm/kept", 0), 7);
    // And across a reopening of the store.
    delete pAppConfig;
    // A new object reads the store afresh, which shows that the removal was written out and not
    // just made in memory.
    pAppConfig = new AppConfig("VEZGuidingV2", 1);
    EXPECT_FALSE(pAppConfig->Store()->HasEntry("/Confirm/quit_when_looping_ok"));
}

TEST_F(ConfirmStoreTest, WithoutAStoreClearingDoesNothing) {
    delete pAppConfig;
    // Reset after the delete so that the call meets a null pointer and not a dangling one;
    // reaching the end without a crash is the whole check.
    pAppConfig = nullptr;
    ConfirmDialog::ClearAllSuppressions();
}
