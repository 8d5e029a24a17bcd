// The refinement logic over master darks on disk, a recording host and a
// camera whose defect map the host installs.
#include "tools/defect_map_refiner.h"

#include <functional>
#include <gtest/gtest.h>
#include <wx/filename.h>

#include "core/configuration.h"
#include "support/stub_camera.h"
#include "support/test_env.h"

namespace {

// Keeps what the refiner tells the main program and hands back what the test has set up. It also
// acts on the camera, because EnableDefectMap puts the saved map to use there.
class RecordingRefinerHost : public RefinerHost {
public:
    explicit RecordingRefinerHost(GuideCamera& cam) : m_cam(cam) {}
    std::vector<wxString> statuses;
    int starFindMode = 0;
    int builderRuns = 0, enables = 0, commandEnables = 0;
    // Fails unless a test replaces it, so a rebuild the test has not foreseen ends without new
    // darks.
    std::function<bool()> builder = [] { return false; };
    const DefectMap* overlay = nullptr;
    bool star = false;
    GuidePoint position;

    void ShowStatus(const wxString& text) override { statuses.push_back(text); }
    int ChangeStarFindMode(int mode) override {
        // The old mode goes back to the refiner, which has to restore it when it closes or when
        // preparing fails.
        const int old = starFindMode;
        starFindMode = mode;
        return old;
    }
    bool RunDarksBuilder() override {
        ++builderRuns;
        // Stays set once it has happened, so a builder started inside ComputeStatistics is still
        // seen after the work is done.
        if (inStatistics) builderUnderBusyBox = true;
        return builder();
    }
    void ComputeStatistics(const std::function<void()>& work) override {
        ++statisticsRuns;
        inStatistics = true;
        work();
        inStatistics = false;
    }
    int statisticsRuns = 0;
    bool inStatistics = false, builderUnderBusyBox = false;
    void EnableDefectMap() override {
        ++enables;
        // The map is read back from the profile's file, so the camera gets what was really saved,
        // and a generated map has to be on disk before this call.
        m_cam.InstallDefectMap(DefectMap::LoadForProfile(CurrentProfileIdOrZero()));
    }
    void RefreshDarksMenu() override {}
    void SetDefectOverlay(const DefectMap* map) override { overlay = map; }
    bool HasLockedStar() override { return star; }
    GuidePoint CurrentPosition() override { return position; }
    void EnableDarkLibraryCommand() override { ++commandEnables; }

private:
    GuideCamera& m_cam;
};

// Master darks of 16 x 16 with a little noise, one hot and one cold pixel.
void WriteMasterDarks(int width = 16, int filteredWidth = 16) {
    DefectMasterDarks darks;
    darks.masterDark.Init(width, 16);
    // Values go round 1000 to 1010 in an uneven order (1000, 1007, 1003, ...), so the background
    // has some spread for the statistics while the outliers at 60000 and 10 stand far off.
    for (int i = 0; i < darks.masterDark.NPixels; ++i) darks.masterDark.Pixels[i] = 1000 + (i * 7) % 11;
    darks.masterDark.PixelAt(3, 4) = 60000;
    darks.masterDark.PixelAt(9, 9) = 10;
    darks.masterDark.ExposureMs = 15000;
    darks.masterDark.StackCount = 25;
    darks.Build();
    // Swapped in after Build, which makes the filtered dark from the master, so that the two saved
    // images differ in size: the arguments 16, 8 give 16 x 16 and 8 x 16.
    if (filteredWidth != width) darks.filteredDark.Init(filteredWidth, 16);
    ASSERT_FALSE(darks.Save("n"));
}

class RefinerTest : public testing::Test {
protected:
    void SetUp() override {
        pAppConfig = new AppConfig("VEZGuidingV2", 1);
        pAppConfig->SetupCurrentProfile();
        // Differs from the mode 1 that Prepare sets, so a restored mode can be told from one that
        // was not changed back.
        m_host.starFindMode = 3;
    }
    void TearDown() override {
        delete pAppConfig;
        pAppConfig = nullptr;
    }
    // With a map file present Prepare has no reason to generate one; a test without it sees the
    // new map built and enabled right away.
    static void WriteMapFile() { ASSERT_FALSE(DefectMap(CurrentProfileIdOrZero()).Save(wxArrayString())); }
    bool Shown(const wxString& text) const {
        return std::find(m_host.statuses.begin(), m_host.statuses.end(), text) != m_host.statuses.end();
    }
    ConfigBranch& Profile() { return pAppConfig->ProfileBranch; }

    // The order matters: the host refers to the camera and the refiner to both. They are built
    // before SetUp and destroyed after TearDown, when pAppConfig does not exist, so their
    // constructors and destructors must not need it.
    vez::test::StubCamera m_cam;
    RecordingRefinerHost m_host{m_cam};
    DefectMapRefiner m_refiner{m_host, &m_cam};
};

}  // namespace

TEST_F(RefinerTest, PrepareLoadsOncePerProfileAndCloseRestores) {
    WriteMasterDarks();
    WriteMapFile();
    m_cam.CameraName = "Cam";
    ASSERT_TRUE(m_refiner.Prepare());
    EXPECT_EQ(m_host.starFindMode, 1);
    EXPECT_EQ(m_host.builderRuns, 0);
    EXPECT_EQ(m_refiner.Info().exposure, "15.0");
    EXPECT_EQ(m_refiner.Info().count, "25");
    EXPECT_EQ(m_refiner.Info().hotFactor, "75");
    EXPECT_EQ(m_refiner.Info().coldFactor, "75");
    EXPECT_EQ(m_refiner.Info().camera, "Cam");
    EXPECT_NE(m_refiner.Info().timestamp, "");
    EXPECT_EQ(m_refiner.HotLevel(), 75);
    EXPECT_GE(m_refiner.HotCount(), 1);
    EXPECT_TRUE(m_refiner.ShowDetails());

    // Away from the defaults of 75, so that the second Prepare can be seen to keep the levels
    // instead of loading the files again.
    m_refiner.SetLevels(10, 20);
    const int hot = m_refiner.HotCount();
    m_refiner.Close();
    EXPECT_EQ(m_host.starFindMode, 3);
    EXPECT_EQ(m_host.overlay, nullptr);
    EXPECT_EQ(m_host.commandEnables, 1);
    // The default passed is the opposite of the expected value, here and at the end, so a missing
    // key cannot pass.
    EXPECT_TRUE(Profile().GetBoolean("/camera/dmap_show_details", false));

    // the same profile again: nothing reloaded
    ASSERT_TRUE(m_refiner.Prepare());
    EXPECT_EQ(m_refiner.HotLevel(), 10);
    EXPECT_EQ(m_refiner.ColdLevel(), 20);
    EXPECT_EQ(m_refiner.HotCount(), hot);

    m_refiner.SetShowDetails(false);
    m_refiner.Close();
    EXPECT_FALSE(Profile().GetBoolean("/camera/dmap_show_details", true));
}

TEST_F(RefinerTest, PrepareWithoutUsableMasterDarksRunsTheBuilder) {
    // nothing on disk, the builder fails
    EXPECT_FALSE(m_refiner.Prepare());
    EXPECT_EQ(m_host.builderRuns, 1);
    EXPECT_EQ(m_host.starFindMode, 3);

    // the builder writes the darks: the new map is applied at once
    m_host.builder = [] {
        WriteMasterDarks();
        return true;
    };
    ASSERT_TRUE(m_refiner.Prepare());
    EXPECT_EQ(m_host.builderRuns, 2);
    EXPECT_EQ(m_host.enables, 1);
    EXPECT_TRUE(Shown("New bad-pixel map now being used"));
    EXPECT_TRUE(wxFileName::FileExists(DefectMap::FileNameForProfile(CurrentProfileIdOrZero())));
    EXPECT_EQ(Profile().GetInt("/camera/dmap_hot_factor", 0), 75);
}

TEST_F(RefinerTest, MasterDarksOfTwoSizesAreRebuilt) {
    WriteMasterDarks(16, 8);
    WriteMapFile();
    EXPECT_FALSE(m_refiner.Prepare());
    EXPECT_EQ(m_host.builderRuns, 1);
    EXPECT_EQ(m_host.starFindMode, 3);
}

TEST_F(RefinerTest, GenerateSavesLoadsAndStoresTheLevels) {
    WriteMasterDarks();
    WriteMapFile();
    ASSERT_TRUE(m_refiner.Prepare());
    m_refiner.SetLevels(90, 40);
    // Prepare may have shown texts of its own, and the next check compares the whole list in
    // order.
    m_host.statuses.clear();
    ASSERT_TRUE(m_refiner.Generate(false));
    EXPECT_EQ(m_host.statuses,
              (std::vector<wxString>{"Building new bad-pixel map", "Saving new bad-pixel map file",
                                     "Loading new bad-pixel map", "New bad-pixel map now being used"}));
    EXPECT_EQ(Profile().GetInt("/camera/dmap_hot_factor", 0), 90);
    EXPECT_EQ(Profile().GetInt("/camera/dmap_cold_factor", 0), 40);
    EXPECT_EQ(m_refiner.Info().hotFactor, "90");
    ASSERT_NE(m_cam.CurrentDefects, nullptr);
    EXPECT_TRUE(m_cam.CurrentDefects->HasDefectAt(wxPoint(3, 4)));
    EXPECT_FALSE(m_refiner.Applying());

    // a rebuild that does not complete changes nothing else
    m_refiner.SetLevels(5, 5);
    EXPECT_FALSE(m_refiner.Generate(true));
    EXPECT_EQ(m_host.statuses.back(), "Master dark frames NOT rebuilt");
    // The stored factor is still 90 although the level is now 5: levels reach the profile when a
    // map has been generated, not when they are set.
    EXPECT_EQ(Profile().GetInt("/camera/dmap_hot_factor", 0), 90);
    EXPECT_EQ(m_host.enables, 1);

    m_refiner.Reset();
    EXPECT_EQ(m_refiner.HotLevel(), 75);
    EXPECT_EQ(m_host.statuses.back(), "Settings restored to original values");
}

TEST_F(RefinerTest, AddingAPixelByHand) {
    WriteMasterDarks();
    WriteMapFile();
    ASSERT_TRUE(m_refiner.Prepare());
    m_refiner.SetShowDefects(true);
    EXPECT_EQ(m_host.overlay, &m_refiner.PreviewMap());

    m_refiner.AddDefect();
    EXPECT_EQ(m_host.statuses.back(), "Pixel position not added - no star-like object recognized there");

    m_host.star = true;
    // Each coordinate is rounded to the nearest whole pixel: 10.49 becomes 10 and 20.5 becomes 21.
    m_host.position = GuidePoint(10.49, 20.5);
    m_refiner.AddDefect();
    EXPECT_EQ(m_host.statuses.back(), "You must first load a bad-pixel map");
    EXPECT_EQ(m_refiner.ManualPixelCount(), 0);

    // Installs a map in the camera, which AddDefect needs: before this, the same star was refused.
    ASSERT_TRUE(m_refiner.Generate(false));
    m_refiner.AddDefect();
    EXPECT_EQ(m_host.statuses.back(), "Bad pixel marked at 10,21");
    EXPECT_EQ(m_refiner.ManualPixelCount(), 1);
    EXPECT_TRUE(m_cam.CurrentDefects->HasDefectAt(wxPoint(10, 21)));
    // A pixel added by hand goes into the preview, the camera's map and the file together; equal
    // sizes show that the first two stay in step.
    const size_t size = m_refiner.PreviewMap().size();
    EXPECT_EQ(size, m_cam.CurrentDefects->size());
    // the file holds it too
    std::unique_ptr<DefectMap> reread(DefectMap::LoadForProfile(CurrentProfileIdOrZero()));
    ASSERT_NE(reread, nullptr);
    EXPECT_TRUE(reread->HasDefectAt(wxPoint(10, 21)));

    m_refiner.AddDefect();  // already in the map
    EXPECT_EQ(m_refiner.ManualPixelCount(), 1);
    EXPECT_EQ(m_refiner.PreviewMap().size(), size);

    // New levels compute the preview afresh, so the pixels added by hand no longer count.
    m_refiner.SetLevels(50, 50);
    EXPECT_EQ(m_refiner.ManualPixelCount(), 0);
}

TEST_F(RefinerTest, AMapThatCannotBeSavedIsNotPutInUse) {
    WriteMasterDarks();
    WriteMapFile();
    ASSERT_TRUE(m_refiner.Prepare());
    // A folder where the map file goes: the save cannot replace it.
    const wxString path = DefectMap::FileNameForProfile(CurrentProfileIdOrZero());
    // The file has to go first, since a folder cannot be made under a name in use.
    ASSERT_TRUE(wxRemoveFile(path));
    ASSERT_TRUE(wxMkdir(path));
    m_refiner.SetLevels(90, 40);
    m_host.statuses.clear();
    m_refiner.Generate(false);
    EXPECT_EQ(m_host.statuses, (std::vector<wxString>{"Building new bad-pixel map", "Saving new bad-pixel map file",
                                                      "New bad-pixel map NOT saved"}));
    // The steps after the failed save do not take place: no enabling, no stored factors, no change
    // in Info. Applying is off again even so.
    EXPECT_EQ(m_host.enables, 0);
    EXPECT_EQ(m_cam.CurrentDefects, nullptr);
    EXPECT_FALSE(Profile().ContainsKey("/camera/dmap_hot_factor"));
    EXPECT_EQ(m_refiner.Info().hotFactor, "75");
    EXPECT_FALSE(m_refiner.Applying());
    EXPECT_TRUE(wxDirExists(path));
}

TEST_F(RefinerTest, ThePleaseWaitBoxCoversTheStatisticsAndNeverTheDarksBuilder) {
    // Unusable master darks on disk: loaded under the box, then rebuilt
    // without it, then loaded under it again.
    WriteMasterDarks(16, 8);
    WriteMapFile();
    m_host.builder = [] {
        WriteMasterDarks();
        return true;
    };
    ASSERT_TRUE(m_refiner.Prepare());
    EXPECT_EQ(m_host.builderRuns, 1);
    EXPECT_EQ(m_host.statisticsRuns, 2);
    EXPECT_FALSE(m_host.builderUnderBusyBox);
    EXPECT_FALSE(m_host.inStatistics);

    // Generate with a rebuild: the same.
    m_host.statisticsRuns = 0;
    EXPECT_TRUE(m_refiner.Generate(true));
    // The builder's count still includes the run from Prepare, so it reaches 2, while the box is
    // needed once, for loading the rebuilt darks.
    EXPECT_EQ(m_host.builderRuns, 2);
    EXPECT_EQ(m_host.statisticsRuns, 1);
    EXPECT_FALSE(m_host.builderUnderBusyBox);
}
