// Where the "please wait" box goes: beside the window it belongs to, never
// over it, and on the display.
#include "tools/please_wait_box.h"

#include <gtest/gtest.h>

// Checks the placement as arithmetic on rectangles, without opening a window: below the owner if
// there is room, else above, else at a side, and centred on the display when nothing fits.
TEST(PleaseWaitBox, GoesBesideItsWindowAndStaysOnTheDisplay) {
    const wxRect area(0, 30, 1366, 738);
    const wxSize box(300, 60);
    const struct {
        const char* what;
        wxRect owner;
        wxPoint at;
    } cases[] = {
        {"below", wxRect(400, 100, 500, 300), wxPoint(500, 408)},
        {"above, no room below", wxRect(400, 400, 500, 350), wxPoint(500, 332)},
        {"right, as tall as the area", wxRect(100, 30, 500, 738), wxPoint(608, 369)},
        {"left, beside the right edge", wxRect(700, 30, 666, 738), wxPoint(392, 369)},
        {"kept on the area along its side", wxRect(1200, 100, 166, 200), wxPoint(1066, 308)},
        {"centred when nothing fits", wxRect(0, 30, 1366, 738), wxPoint(533, 369)},
        {"centred for a window not on screen", wxRect(), wxPoint(533, 369)},
    };
    // The gap is 8 px: below, y is 100 + 300 + 8 = 408 and x is 400 + (500 - 300) / 2 = 500. Near
    // the right edge the centred x of 1133 is pulled back to 1366 - 300 = 1066.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const wxPoint at = PleaseWaitBox::PlaceBeside(c.owner, box, area);
        EXPECT_EQ(at, c.at);
        const wxRect placed(at, box);
        EXPECT_TRUE(area.Contains(placed));
        // An owner filling the area cannot be avoided and an empty one has nothing to cover, so
        // both are left out.
        if (!c.owner.IsEmpty() && c.owner != area) {
            EXPECT_FALSE(placed.Intersects(c.owner));
        }
    }
}
