/*
 * Checks that user files go under XDG_DATA_HOME when it is set, else under .local/share in the
 * home folder, and that an instance number above one becomes a suffix.
 */
#include "core/vez_paths.h"

#include <cstdlib>
#include <gtest/gtest.h>
#include <wx/filename.h>

#include "support/test_env.h"

TEST(Paths, UserFilesFollowTheDataHome) {
    const wxString home = vez::test::TempHome();
    EXPECT_EQ(vez::UserFilesFolder(), home + "/.local/share/vez2");
    EXPECT_EQ(vez::DarksDefectsFolder(), home + "/.local/share/vez2/darks_defects");
    // The folder must exist once its path has been asked for.
    EXPECT_TRUE(wxFileName::DirExists(home + "/.local/share/vez2/darks_defects"));

    unsetenv("XDG_DATA_HOME");
    EXPECT_EQ(vez::UserFilesFolder(), home + "/.local/share/vez2");
    setenv("XDG_DATA_HOME", (home + "/data").utf8_str(), 1);
    EXPECT_EQ(vez::UserFilesFolder(), home + "/data/vez2");
}

TEST(Paths, InstanceSuffixOnlyAboveOne) {
    EXPECT_EQ(vez::InstanceSuffix(0), "");
    EXPECT_EQ(vez::InstanceSuffix(1), "");
    EXPECT_EQ(vez::InstanceSuffix(2), "_2");
}
