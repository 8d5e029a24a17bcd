/*
 * Checks three shared conventions: the text and log line of thrown errors, the repeatable random
 * sequence, and the routing of failed assertions to a handler that counts them.
 */
#include <gtest/gtest.h>

#include "core/debuglog.h"
#include "core/vez_assert.h"
#include "core/vez_error.h"
#include "core/vez_random.h"
#include "support/test_env.h"

namespace {
bool FailingOperation() {
    try {
        // The thrown object is caught and dropped, so its only lasting trace is the log line that
        // the calling test searches for.
        throw ERROR_INFO("device not found");
    } catch (const VezError&) {
        return true;
    }
    return false;
}
}  // namespace

TEST(Conventions, ErrorTextNamesSourceLineAndReason) {
    vez::test::StartDebugLog();
    try {
        throw THROW_INFO("early exit");
    } catch (const VezError& e) {
        EXPECT_EQ(e.Reason(), "early exit");
        EXPECT_TRUE(e.Text().StartsWith("Throw from conventions_test:"));
        EXPECT_TRUE(e.Text().EndsWith("->early exit"));
    }
    EXPECT_TRUE(FailingOperation());
    EXPECT_NE(vez::test::DebugLogText().find("Error thrown from conventions_test:"), std::string::npos);
}

TEST(Conventions, RandomFollowsTheClassicGenerator) {
    VezSrand(1);
    const int expected[] = {41, 18467, 6334, 26500, 19169, 15724, 11478, 29358};
    for (int e : expected) EXPECT_EQ(VezRand(), e);
    // Seeding again with the same value must restart the sequence, so 41 comes first once more.
    VezSrand(1);
    EXPECT_EQ(VezRand(), 41);
}

TEST(Conventions, AssertionsReachTheInstalledHandler) {
    vez::test::ExpectAsserts expect;
    VEZ_ASSERT(1 + 1 == 3);
    VEZ_ASSERT(true);
    VEZ_FAIL_MSG("boom");
    // The false condition and the unconditional failure count one each, and the true condition
    // adds nothing.
    EXPECT_EQ(expect.Count(), 2);
}
