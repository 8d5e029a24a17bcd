// The manual guide window's limits: the pulse duration range and the stored
// dither type.
#include <gtest/gtest.h>

#include "tools/manual_guide.h"

// Tables of stored values run through two plain functions: a pulse duration is pulled to the
// nearer end of 100 to 5000, so 8000 gives 5000 and -1 gives 100, and a dither level becomes an
// index into the list of choices.
TEST(ManualGuide, PulseDurationIsKeptInItsRange) {
    struct Case {
        int stored, shown;
    } cases[] = {{50, 100}, {100, 100}, {750, 750}, {5000, 5000}, {8000, 5000}, {-1, 100}};
    for (const Case& c : cases) EXPECT_EQ(c.shown, ClampPulseDuration(c.stored)) << c.stored;
}

TEST(ManualGuide, StoredDitherTypeOutsideTheLevelsShowsMove4) {
    struct Case {
        int level, choice;
    } cases[] = {{1, 0}, {3, 2}, {5, 4}, {0, 3}, {6, 3}, {-7, 3}};
    // Levels 1, 3 and 5 give the index one below them, while 0, 6 and -7 lie outside the levels
    // and give index 3.
    for (const Case& c : cases) EXPECT_EQ(c.choice, DitherChoiceForStoredLevel(c.level)) << c.level;
    EXPECT_STREQ("MOVE4 (+/- 3.0)", ManualDitherTypeItems[DitherChoiceForStoredLevel(MANUAL_DITHER_DEFAULT_LEVEL)]);
}
