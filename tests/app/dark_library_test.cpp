/*
 * Builds small dark frames, saves them as a multi-unit FITS library and checks what comes back
 * from the file and into a second camera. Files are made in two ways: through SaveDarkLibraryFile,
 * or by hand through WriteRawUnits and AppendImageHeader when a test needs content the save path
 * would not produce. The save, load and write functions tested here return false on success and
 * true on failure, while DarkLibraryMatches returns true for a match. Failures are observed
 * through recorded alerts, the debug log and the frames left in the camera. The fixture supplies
 * the configuration, a connected camera and the library path that the tests share.
 */
#include <cmath>
#include <fitsio.h>
#include <gtest/gtest.h>
#include <wx/dir.h>
#include <wx/filefn.h>
#include <wx/filename.h>

#include "app/dark_library.h"
#include "cameras/camera.h"
#include "core/configuration.h"
#include "core/fitsio.h"
#include "core/profile_files.h"
#include "core/usimage.h"
#include "core/vez_paths.h"
#include "support/alert_recorder.h"
#include "support/fits_headers.h"
#include "support/stub_camera.h"
#include "support/test_env.h"

namespace {

using DarkCamera = vez::test::StubCamera;

// Pixels form a ramp from base, so frames with different bases differ in content: MakeDark(1000,
// 16, 12, 1000) holds 1000 to 1191. The cast wraps above 65535. The result is a raw pointer that
// the tests hand straight to StoreDarkFrame and do not delete themselves.
usImage* MakeDark(int exposureMs, int w, int h, unsigned short base) {
    usImage* img = new usImage;
    img->Init(w, h);
    for (int i = 0; i < img->NPixels; i++) img->Pixels[i] = static_cast<unsigned short>(base + i);
    img->ExposureMs = exposureMs;
    return img;
}

// One HDU's EXPOSURE and USERNOTE as found in the file.
struct UnitKeys {
    // Stays at -1 when the unit has no EXPOSURE key, which keeps a missing key apart from a stored
    // zero.
    float exposure = -1.0f;
    bool hasNote = false;
    std::string note;
    long width = 0, height = 0;
};

// Reads the keys with cfitsio itself instead of the library loader, so a mistake shared by save
// and load cannot hide. A file that does not open gives an empty vector, which the callers' size
// check reports.
std::vector<UnitKeys> ReadUnits(const wxString& path) {
    std::vector<UnitKeys> units;
    fitsfile* f = nullptr;
    int status = 0;
    if (OpenFitsFile(&f, path, READONLY, &status)) return units;
    int n = 0;
    fits_get_num_hdus(f, &n, &status);
    // FITS units are numbered from 1, and unit 1 is the primary one.
    for (int i = 1; i <= n; i++) {
        int type = 0;
        // cfitsio calls return at once when status is already positive, so an error left over from
        // one unit would silently skip the reads of the next. It is cleared again before each
        // independent read below for the same reason.
        status = 0;
        fits_movabs_hdu(f, i, &type, &status);
        UnitKeys u;
        char key[] = "EXPOSURE";
        fits_read_key(f, TFLOAT, key, &u.exposure, nullptr, &status);
        status = 0;
        char noteKey[] = "USERNOTE";
        char note[FLEN_VALUE] = "";
        // The call returns the status, so zero means the key was found. Without the reset above, a
        // missing EXPOSURE would also make the note look absent.
        u.hasNote = fits_read_key(f, TSTRING, noteKey, note, nullptr, &status) == 0;
        u.note = note;
        status = 0;
        long size[2] = {0, 0};
        fits_get_img_size(f, 2, size, &status);
        u.width = size[0];
        u.height = size[1];
        units.push_back(u);
    }
    CloseFitsFile(f);
    return units;
}

// Writes image units of the given axis lengths (three-axis when three are given).
void WriteRawUnits(const wxString& path, const std::vector<std::vector<long>>& shapes, bool exposure = true) {
    // The ASSERT macros in this void helper return from the helper alone; the calling test goes on
    // after a failure here.
    fitsfile* f = nullptr;
    int status = 0;
    ASSERT_EQ(CreateFitsFile(&f, path, true, &status), 0);
    for (const auto& shape : shapes) {
        // cfitsio takes a non-const axis pointer, hence the copy.
        std::vector<long> axes = shape;
        fits_create_img(f, USHORT_IMG, static_cast<int>(axes.size()), axes.data(), &status);
        // EXPOSURE is in seconds, so units written here load under the key 250 ms.
        float e = 0.25f;
        char key[] = "EXPOSURE";
        if (exposure) fits_write_key(f, TFLOAT, key, &e, nullptr, &status);
        long n = 1;
        for (long a : axes) n *= a;
        // All the shapes used in these tests fall under this limit and get real pixels; the
        // largest is 64 x 48 = 3072.
        if (n <= 4096) {
            std::vector<unsigned short> px(n, 7);
            // Pixel coordinates start at 1, with one entry per axis. Three entries are enough for
            // shapes of up to three axes; a fourth would read past the array.
            long first[3] = {1, 1, 1};
            fits_write_pix(f, TUSHORT, first, n, px.data(), &status);
        }
    }
    // An error stays in status through the later cfitsio calls, so one check covers all units.
    ASSERT_EQ(status, 0);
    CloseFitsFile(f);
}

class DarkLibraryTest : public ::testing::Test {
protected:
    void SetUp() override {
        vez::test::StartDebugLog();
        pAppConfig = new AppConfig("VEZGuidingV2", 1);
        pAppConfig->SetupCurrentProfile();
        camera.Connect();
        // This only names the file. Nothing is written until a test does so, which the
        // missing-file test relies on.
        path = vez::DarkLibraryPath(1, 3);
    }
    void TearDown() override {
        delete pAppConfig;
        pAppConfig = nullptr;
    }
    // The frames go in out of order, so sorted units in the saved file cannot come from insertion
    // order. The exposure doubles as the pixel base, which gives each frame its own data.
    void StoreThree() {
        for (int ms : {1000, 100, 500}) camera.StoreDarkFrame(MakeDark(ms, 16, 12, static_cast<unsigned short>(ms)));
    }
    // Source of the frames to be saved. Loads go into a separate camera, so that frames already
    // present cannot pass for loaded ones.
    DarkCamera camera;
    wxString path;
};

}  // namespace

// Instance 1 leaves its number out of the name: (1, 3) ends in _3, while (2, 3) ends in _2_3.
TEST_F(DarkLibraryTest, FileNamesPerInstanceAndProfile) {
    EXPECT_EQ(wxFileName(vez::DarkLibraryPath(1, 3)).GetFullName(), "VEZ2_dark_lib_3.fit");
    EXPECT_EQ(wxFileName(vez::DarkLibraryPath(2, 3)).GetFullName(), "VEZ2_dark_lib_2_3.fit");
    EXPECT_EQ(wxFileName(vez::DarkLibraryPath(1, 3)).GetPath(), vez::DarksDefectsFolder());
    EXPECT_TRUE(wxDirExists(vez::DarksDefectsFolder()));
}

TEST_F(DarkLibraryTest, SavedUnitsInExposureOrderWithAndWithoutNote) {
    StoreThree();
    // The second pass overwrites the file of the first, so the empty note also shows that the
    // earlier USERNOTE is not carried over.
    for (const char* note : {"n1", ""}) {
        ASSERT_FALSE(SaveDarkLibraryFile(camera.DarkFrames, path, note)) << note;
        std::vector<UnitKeys> units = ReadUnits(path);
        ASSERT_EQ(units.size(), 3u);
        const float want[] = {0.1f, 0.5f, 1.0f};
        for (int i = 0; i < 3; i++) {
            EXPECT_FLOAT_EQ(units[i].exposure, want[i]);
            EXPECT_EQ(units[i].hasNote, *note != '\0');
            if (*note) {
                EXPECT_EQ(units[i].note, note);
            }
            EXPECT_EQ(units[i].width, 16);
            EXPECT_EQ(units[i].height, 12);
        }
    }
    // No temporary file stays behind.
    wxArrayString files;
    wxDir::GetAllFiles(vez::DarksDefectsFolder(), &files);
    EXPECT_EQ(files.size(), 1u);
}

TEST_F(DarkLibraryTest, LoadGivesTheFramesBackAndPicksTheCurrentOne) {
    StoreThree();
    ASSERT_FALSE(SaveDarkLibraryFile(camera.DarkFrames, path, "n1"));
    DarkCamera other;
    other.Connect();
    // No dark has 400 ms. The 500 ms one is both the nearest and the next longer, so this value
    // does not tell those two selection rules apart.
    ReadDarkLibraryInto(&other, path, 400);
    ASSERT_EQ(other.DarkFrames.size(), 3u);
    for (int ms : {100, 500, 1000}) {
        ASSERT_EQ(other.DarkFrames.count(ms), 1u) << ms;
        const usImage* a = other.DarkFrames[ms];
        const usImage* b = camera.DarkFrames[ms];
        // Must hold before the comparison below, which reads a->NPixels values from b as well.
        ASSERT_EQ(a->NPixels, b->NPixels);
        EXPECT_TRUE(std::equal(a->Pixels, a->Pixels + a->NPixels, b->Pixels));
    }
    EXPECT_EQ(other.CurrentDark, other.DarkFrames[500]);
    EXPECT_NE(vez::test::DebugLogText().find("Status Line 0: Darks loaded"), std::string::npos);
}

// The file holds seconds as a float, and 0.01f is slightly less than 0.01. Multiplied by 1000 in
// double precision it gives 9.9999998, which truncation would turn into 9; the key has to be
// rounded.
TEST_F(DarkLibraryTest, TenMillisecondsComeBackAsTen) {
    camera.StoreDarkFrame(MakeDark(10, 4, 4, 1));
    camera.StoreDarkFrame(MakeDark(3000, 4, 4, 1));
    ASSERT_FALSE(SaveDarkLibraryFile(camera.DarkFrames, path, ""));
    DarkCamera other;
    // The camera is not connected here: LoadDarkLibraryFile accepts that, whereas
    // ReadDarkLibraryInto refuses it with an alert.
    ASSERT_FALSE(LoadDarkLibraryFile(&other, path, 1000));
    EXPECT_EQ(other.DarkFrames.count(10), 1u);
    EXPECT_EQ(other.DarkFrames.count(3000), 1u);
}

TEST_F(DarkLibraryTest, MissingExposureTakesTheCurrentDuration) {
    WriteRawUnits(path, {{4, 3}}, false);
    DarkCamera other;
    // The last argument, in milliseconds, stands in for the absent key: 1500 becomes the frame's
    // key and appears in the log as 1.500.
    ASSERT_FALSE(LoadDarkLibraryFile(&other, path, 1500));
    EXPECT_EQ(other.DarkFrames.count(1500), 1u);
    EXPECT_NE(vez::test::DebugLogText().find("missing EXPOSURE value, assume 1.500"), std::string::npos);
}

// Both files start with a good 4 x 3 unit followed by a bad one. The load must report failure and
// still leave the first frame, at 250 ms, in the camera.
TEST_F(DarkLibraryTest, BadUnitsEndTheLoadAndKeepWhatWasRead) {
    const struct {
        std::vector<std::vector<long>> shapes;
        const char* alert;
        const char* reason;
    } cases[] = {
        {{{4, 3}, {4, 3, 2}}, "Unsupported type or read error loading FITS file ", "unsupported type"},
        {{{4, 3}}, "Memory allocation error reading FITS file ", "Memory Allocation failure"},
    };
    for (const auto& c : cases) {
        WriteRawUnits(path, c.shapes);
        // The one-shape case gets its bad unit here: a header claiming 100000 x 100000, or ten
        // billion pixels.
        if (c.shapes.size() == 1) vez::test::AppendImageHeader(path, 100000, 100000);
        // Created inside the loop so that the count of one applies to the current case.
        vez::test::AlertRecorder alerts;
        DarkCamera other;
        EXPECT_TRUE(LoadDarkLibraryFile(&other, path, 1000)) << c.reason;
        ASSERT_EQ(alerts.alerts.size(), 1u) << c.reason;
        EXPECT_EQ(alerts.alerts[0], c.alert + path.utf8_string());
        EXPECT_EQ(other.DarkFrames.size(), 1u) << c.reason;
        EXPECT_EQ(other.DarkFrames.count(250), 1u) << c.reason;
        EXPECT_NE(vez::test::DebugLogText().find(std::string("->") + c.reason), std::string::npos);
    }
}

// The same missing file is met at three levels: the plain load fails without an alert, the
// camera-level read first insists on a connected camera, and once connected it reports the failure
// on the status line.
TEST_F(DarkLibraryTest, MissingFileAndNoCameraFailQuietlyOrWithAlert) {
    vez::test::AlertRecorder alerts;
    DarkCamera other;
    EXPECT_TRUE(LoadDarkLibraryFile(&other, path, 1000));
    EXPECT_TRUE(alerts.alerts.empty());
    ReadDarkLibraryInto(&other, path, 1000);
    ASSERT_EQ(alerts.alerts.size(), 1u);
    EXPECT_EQ(alerts.alerts[0], "You must connect a camera before loading dark frames");
    other.Connect();
    ReadDarkLibraryInto(&other, path, 1000);
    EXPECT_NE(vez::test::DebugLogText().find("Status Line 0: Darks not loaded"), std::string::npos);
}

TEST_F(DarkLibraryTest, MatchAgainstTheCameraSize) {
    vez::test::AlertRecorder alerts;
    // A missing library is no match, and it raises no alert even though alerts are asked for.
    EXPECT_FALSE(DarkLibraryMatches(path, wxSize(0, 0), true));
    WriteRawUnits(path, {{64, 48}});
    EXPECT_TRUE(DarkLibraryMatches(path, wxSize(64, 48), true));
    // A camera size of 0 x 0 is accepted against an existing library, while the same size fails
    // above when there is no file.
    EXPECT_TRUE(DarkLibraryMatches(path, wxSize(0, 0), true));
    EXPECT_TRUE(alerts.alerts.empty());
    EXPECT_FALSE(DarkLibraryMatches(path, wxSize(128, 96), false));
    EXPECT_TRUE(alerts.alerts.empty());
    EXPECT_FALSE(DarkLibraryMatches(path, wxSize(128, 96), true));
    ASSERT_EQ(alerts.alerts.size(), 1u);
    EXPECT_EQ(alerts.alerts[0], "Dark library does not match the camera in this profile - it needs to be rebuilt.");
}

TEST_F(DarkLibraryTest, FailedSaveKeepsThePreviousLibraryAndIsReported) {
    StoreThree();
    ASSERT_FALSE(SaveDarkLibraryFile(camera.DarkFrames, path, "old"));
    const std::string before = vez::test::ReadFileText(path);
    // A folder where the temporary file should go makes the save fail.
    const wxString blocked = wxFileName(vez::test::TempHome() + "/gone", "lib.fit").GetFullPath();
    vez::test::AlertRecorder alerts;
    EXPECT_TRUE(WriteDarkLibraryFrom(&camera, blocked, "new"));
    ASSERT_EQ(alerts.alerts.size(), 1u);
    EXPECT_EQ(alerts.alerts[0], "Error saving darks FITS file " + blocked.utf8_string());
    // A frame the library refuses midway: the old library stays whole.
    usImage* bad = new usImage;
    // With 2000 ms this frame has the longest exposure, and units are written in exposure order.
    // The three good frames therefore come first and the save breaks off after real work has been
    // done.
    bad->Size = wxSize(-1, 5);
    bad->ExposureMs = 2000;
    camera.StoreDarkFrame(bad);
    EXPECT_TRUE(WriteDarkLibraryFrom(&camera, path, "new"));
    // Compares the whole file text, so even a partial rewrite of the old library would show.
    EXPECT_EQ(vez::test::ReadFileText(path), before);
    wxArrayString files;
    wxDir::GetAllFiles(vez::DarksDefectsFolder(), &files);
    EXPECT_EQ(files.size(), 1u);
}

TEST_F(DarkLibraryTest, ATableUnitEndsTheLoad) {
    WriteRawUnits(path, {{4, 3}});
    fitsfile* f = nullptr;
    int status = 0;
    // Reopened for writing so that the table is added behind the valid image unit; that first
    // frame must survive the failed load.
    ASSERT_EQ(OpenFitsFile(&f, path, READWRITE, &status), 0);
    char name[] = "X";
    char form[] = "1J";
    char* names[] = {name};
    char* forms[] = {form};
    fits_create_tbl(f, BINARY_TBL, 0, 1, names, forms, nullptr, nullptr, &status);
    ASSERT_EQ(status, 0);
    CloseFitsFile(f);

    vez::test::AlertRecorder alerts;
    DarkCamera other;
    EXPECT_TRUE(LoadDarkLibraryFile(&other, path, 1000));
    ASSERT_EQ(alerts.alerts.size(), 1u);
    EXPECT_EQ(alerts.alerts[0], "FITS file is not of an image: " + path.utf8_string());
    EXPECT_EQ(other.DarkFrames.size(), 1u);
}

TEST_F(DarkLibraryTest, AUnitCutShortIsRefusedBeforeItsSizeIsAllocated) {
    for (int ms : {100, 500}) camera.StoreDarkFrame(MakeDark(ms, 16, 12, static_cast<unsigned short>(ms)));
    ASSERT_FALSE(SaveDarkLibraryFile(camera.DarkFrames, path, ""));
    // The third unit declares 4000 x 4000 pixels; one row of them is there.
    vez::test::AppendImageHeader(path, 4000, 4000, false, 4000 * 2);
    const long fileKb = static_cast<long>(wxFileName::GetSize(path).GetValue() / 1024);
    vez::test::AlertRecorder alerts;
    DarkCamera other;
    // The peak does not fall again, so it is read right before the load to leave the earlier file
    // writing out of the difference.
    const long before = vez::test::PeakResidentKb();
    EXPECT_TRUE(LoadDarkLibraryFile(&other, path, 1000));
    // The file is tiny, so the limit is little more than 10 MB. Allocating the declared image
    // would take about 31 MB and break it.
    EXPECT_LT(vez::test::PeakResidentKb() - before, 2 * fileKb + 10 * 1024);
    ASSERT_EQ(alerts.alerts.size(), 1u);
    EXPECT_EQ(alerts.alerts[0], "Error reading data from " + path.utf8_string());
    EXPECT_EQ(other.DarkFrames.size(), 2u);
    // A map key counts at most once, so a sum of 2 means that both frames are present.
    EXPECT_EQ(other.DarkFrames.count(100) + other.DarkFrames.count(500), 2u);
    EXPECT_NE(vez::test::DebugLogText().find("->Error reading"), std::string::npos);
}
