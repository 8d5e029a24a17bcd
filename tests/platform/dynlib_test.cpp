/*
 * Checks a loader that finds only libraries a test has registered as dynlib::Library objects.
 * Registering one makes its name loadable, and functions added to it are then found through the
 * handle by name or by ordinal. A library counts its open handles and logs each load. Once the
 * object is destroyed its name no longer loads, and handles taken earlier find no entries but can
 * still be freed.
 */
#include <gtest/gtest.h>

#include "dynlib/dynlib.h"

namespace {

int Answer() {
    return 42;
}
int Twice(int v) {
    return 2 * v;
}

}  // namespace

TEST(Dynlib, NothingLoadsWithoutARegisteredLibrary) {
    // Real system libraries are never reached.
    for (const char* name : {"qhy5IIdll", "libc.so.6", "/lib/x86_64-linux-gnu/libm.so.6", "", "DSCI.dll"})
        EXPECT_EQ(dynlib::Load(name), nullptr) << name;
    EXPECT_EQ(dynlib::Entry(nullptr, "openUSB"), nullptr);
    EXPECT_EQ(dynlib::Entry(nullptr, 4), nullptr);
    dynlib::Free(nullptr);
}

TEST(Dynlib, NameMatchesWithOrWithoutDllInAnyCase) {
    dynlib::Library lib("SSAGIFv2.dll");
    lib.Add("_SSAG_openUSB", &Answer);
    for (const char* name : {"SSAGIFv2.dll", "SSAGIFv2", "ssagifv2.DLL"}) {
        dynlib::Handle h = dynlib::Load(name);
        ASSERT_NE(h, nullptr) << name;
        // The type given to EntryAs must be the true signature of the function that was added,
        // since the result is called through it.
        EXPECT_EQ(dynlib::EntryAs<int (*)()>(h, "_SSAG_openUSB")(), 42);
        dynlib::Free(h);
    }
    EXPECT_EQ(dynlib::Load("SSAGIFv4.dll"), nullptr);
    // Just one ".dll" is disregarded when names are compared, so a doubled ending does not match.
    EXPECT_EQ(dynlib::Load("SSAGIFv2.dll.dll"), nullptr);
}

TEST(Dynlib, EntriesByNameAndOrdinalCanBeRemoved) {
    dynlib::Library lib("DICAMSDK");
    lib.Add("DSCameraGrabFrame", &Twice);
    lib.AddOrdinal(4, &Answer);
    dynlib::Handle h = dynlib::Load("DICAMSDK");
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(dynlib::EntryAs<int (*)(int)>(h, "DSCameraGrabFrame")(21), 42);
    EXPECT_EQ(dynlib::EntryAs<int (*)()>(h, 4)(), 42);
    EXPECT_EQ(dynlib::Entry(h, 5), nullptr);
    EXPECT_EQ(dynlib::Entry(h, "dscameragrabframe"), nullptr);  // entry names keep their case
    lib.Remove("DSCameraGrabFrame");
    lib.RemoveOrdinal(4);
    // The handle was taken before the removal, yet lookups through it follow the library's present
    // entries.
    EXPECT_EQ(dynlib::Entry(h, "DSCameraGrabFrame"), nullptr);
    EXPECT_EQ(dynlib::Entry(h, 4), nullptr);
    dynlib::Free(h);
}

TEST(Dynlib, LoadsAndFreesAreCountedPerLibrary) {
    dynlib::Library lib("qhy5IIdll");
    dynlib::Handle a = dynlib::Load("qhy5IIdll.dll");
    dynlib::Handle b = dynlib::Load("qhy5IIdll");
    EXPECT_EQ(lib.OpenHandles(), 2);
    dynlib::Free(a);
    EXPECT_EQ(lib.OpenHandles(), 1);
    dynlib::Free(b);
    EXPECT_EQ(lib.OpenHandles(), 0);
    // The log keeps each name as the caller wrote it, ending included, although both loads reached
    // the same library.
    EXPECT_EQ(lib.Log().ArgsOf("Load"), (std::vector<std::string>{"qhy5IIdll.dll", "qhy5IIdll"}));
}

TEST(Dynlib, AHandleOutlivingItsLibraryFindsNothing) {
    dynlib::Handle h = nullptr;
    {
        dynlib::Library lib("DSCI");
        lib.Add("openUSB", &Answer);
        h = dynlib::Load("DSCI");
        ASSERT_NE(h, nullptr);
    }
    EXPECT_EQ(dynlib::Entry(h, "openUSB"), nullptr);
    dynlib::Free(h);
    EXPECT_EQ(dynlib::Load("DSCI"), nullptr);
}
