/*
 * Runs the simframe command in-process through RunSimFrame and checks its three exit codes: 0 for
 * a frame written, 1 for a file that cannot be written, 2 for bad arguments. The written frame is
 * read back with CFITSIO itself, and its size, exposure and pixel values are compared with what
 * the options ask for.
 */
#include <gtest/gtest.h>
#include <fitsio.h>
#include <vector>
#include <wx/filename.h>

#include "cameras/simframe.h"
#include "core/fitsio.h"
#include "support/test_env.h"

namespace {

struct FitsFrame {
    long width = 0, height = 0;
    float exposure = 0;
    std::vector<unsigned short> pixels;
};

// Reads the file back with the library directly.
bool ReadBack(const wxString& path, FitsFrame* f) {
    fitsfile* fptr = nullptr;
    int status = 0;
    if (OpenFitsFile(&fptr, path, READONLY, &status)) return false;
    long size[2] = {0, 0};
    int naxis = 0;
    // CFITSIO calls return at once when status already holds an error, so the single check at the
    // end covers every call from here on.
    fits_get_img_dim(fptr, &naxis, &status);
    fits_get_img_size(fptr, 2, size, &status);
    char key[] = "EXPOSURE";
    fits_read_key(fptr, TFLOAT, key, &f->exposure, nullptr, &status);
    f->width = size[0];
    f->height = size[1];
    f->pixels.resize(static_cast<size_t>(size[0] * size[1]));
    // FITS pixel coordinates start at 1.
    long first[] = {1, 1};
    int anyNull = 0;
    fits_read_pix(fptr, TUSHORT, first, size[0] * size[1], nullptr, f->pixels.data(), &anyNull, &status);
    CloseFitsFile(fptr);
    return status == 0 && naxis == 2;
}

}  // namespace

TEST(SimFrame, WritesAFrameThatReadsBack) {
    const wxString out = vez::test::TempHome() + "/frame.fit";
    wxString errors;
    ASSERT_EQ(RunSimFrame({out, "--exposure", "500", "--noise", "1.5", "--stars", "30", "--seed", "7"}, &errors), 0)
        << errors;
    FitsFrame f;
    ASSERT_TRUE(ReadBack(out, &f));
    EXPECT_EQ(f.width, 752);
    EXPECT_EQ(f.height, 580);
    // 500 ms on the command line, seconds in the header.
    EXPECT_FLOAT_EQ(f.exposure, 0.5f);
    // background (3 E + r % 3000) x 1.5 = 2250 .. 6748; stars and hot pixels above it
    int background = 0, bright = 0;
    for (unsigned short v : f.pixels) {
        // Lowest value: 3 x 500 x 1.5 = 2250. Highest: (1500 + 2999) x 1.5 = 6748.5, cut to 6748.
        ASSERT_GE(v, 2250);
        if (v <= 6748)
            background++;
        else
            bright++;
    }
    EXPECT_GT(background, 752 * 580 * 9 / 10);
    EXPECT_GT(bright, 30);

    // the same seed gives the same frame
    const wxString again = vez::test::TempHome() + "/again.fit";
    ASSERT_EQ(RunSimFrame({again, "--exposure", "500", "--noise", "1.5", "--stars", "30", "--seed", "7"}, &errors), 0);
    FitsFrame g;
    ASSERT_TRUE(ReadBack(again, &g));
    EXPECT_EQ(f.pixels, g.pixels);
}

TEST(SimFrame, UsageErrors) {
    const wxString out = vez::test::TempHome() + "/x.fit";
    // Missing file, missing value, value out of range or not a number, unknown option, second
    // file: each has to be refused before anything is written.
    const std::vector<std::vector<wxString>> bad = {
        {},
        {out, "--exposure"},
        {out, "--exposure", "-5"},
        {out, "--exposure", "12abc"},
        {out, "--noise", "nan"},
        {out, "--noise", "9"},
        {out, "--stars", "1000"},
        {out, "--seed", "-1"},
        {out, "--bogus", "1"},
        {out, out},
    };
    for (const auto& args : bad) {
        wxString errors;
        EXPECT_EQ(RunSimFrame(args, &errors), 2);
        EXPECT_NE(errors.Find("usage: simframe"), wxNOT_FOUND);
    }
    EXPECT_FALSE(wxFileName::FileExists(out));
}

TEST(SimFrame, UnwritableFileFails) {
    wxString errors;
    EXPECT_EQ(RunSimFrame({vez::test::TempHome() + "/no/such/folder/x.fit"}, &errors), 1);
    EXPECT_NE(errors.Find("cannot write"), wxNOT_FOUND);
}
