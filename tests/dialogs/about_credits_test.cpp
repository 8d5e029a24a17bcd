// The About box's credits rows, without a display: two names a row for any
// count, the last cell empty only when the count is odd.
#include <gtest/gtest.h>

#include "dialogs/about_dialog.h"

TEST(AboutCredits, TwoNamesARowForAnyCount) {
    const char* const names[] = {"Alpha", "Beta", "Gamma", "Delta"};
    const struct {
        int count;
        const char* rows;
    } cases[] = {
        {0, ""},
        {1, "<tr><td>Alpha</td><td></td></tr>"},
        {2, "<tr><td>Alpha</td><td>Beta</td></tr>"},
        {3, "<tr><td>Alpha</td><td>Beta</td></tr><tr><td>Gamma</td><td></td></tr>"},
        {4, "<tr><td>Alpha</td><td>Beta</td></tr><tr><td>Gamma</td><td>Delta</td></tr>"},
    };
    for (const auto& c : cases) EXPECT_EQ(AboutDialog::CreditsRows(names, c.count), c.rows) << c.count;
}
