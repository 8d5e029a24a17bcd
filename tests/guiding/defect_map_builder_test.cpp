/*
 * Checks how dark frames become a defect map. Build derives the filtered dark from the master,
 * Save and Load carry both through files, and DefectMapBuilder takes the differences between the
 * two as candidates, from which the aggressiveness levels select the map. The frames are small or
 * regular enough to work out the expected figures by hand; tests that read the debug log call
 * StartDebugLog first.
 */
#include "guiding/defect_map_builder.h"

#include <algorithm>
#include <vector>
#include <gtest/gtest.h>
#include <wx/dir.h>

#include "core/configuration.h"
#include "core/usimage.h"
#include "core/vez_paths.h"
#include "core/vez_random.h"
#include "guiding/defect_map.h"
#include "guiding/defect_master_darks.h"
#include "support/test_env.h"

using vez::test::DebugLogText;

namespace {

// The seed is fixed so that a failure can be repeated. The few distinct values make a full 31 x 31
// window hold many equal pixels, which the median has to cope with.
void RandomFrame(usImage& img, int w, int h, unsigned seed) {
    img.Init(w, h);
    VezSrand(seed);
    for (int i = 0; i < img.NPixels; i++) img.Pixels[i] = static_cast<unsigned short>(900 + VezRand() % 200);
}

// The master and filtered darks of a flat dark of 1000 with standard
// deviation 16: alternate pixels 984 and 1016, the filtered dark 1000.
void SigmaSixteen(DefectMasterDarks& darks) {
    // 20 x 10 gives 100 pixels of each value, each 16 away from the mean of 1000, so the standard
    // deviation is exactly 16 when the divisor is the full count of 200.
    darks.masterDark.Init(20, 10);
    darks.filteredDark.Init(20, 10);
    for (int i = 0; i < 200; i++) {
        darks.masterDark.Pixels[i] = i % 2 ? 1016 : 984;
        darks.filteredDark.Pixels[i] = 1000;
    }
}

int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) n++;
    return n;
}

}  // namespace

TEST(DefectMasterDarks, BuildIsClippedWindowMedian) {
    // The first size exceeds the 31-pixel window both ways, the second is narrower than it, so
    // both sides are clipped at once, and the last leaves a window of one pixel.
    for (wxSize size : {wxSize(64, 48), wxSize(10, 40), wxSize(1, 1)}) {
        DefectMasterDarks darks;
        RandomFrame(darks.masterDark, size.x, size.y, 11);
        darks.Build();
        ASSERT_EQ(darks.filteredDark.Size, size);
        const usImage& m = darks.masterDark;
        int bad = 0;
        for (int y = 0; y < size.y; y++)
            for (int x = 0; x < size.x; x++) {
                std::vector<unsigned short> win;
                for (int yy = std::max(0, y - 15); yy <= std::min(size.y - 1, y + 15); yy++)
                    for (int xx = std::max(0, x - 15); xx <= std::min(size.x - 1, x + 15); xx++)
                        win.push_back(m.PixelAt(xx, yy));
                std::sort(win.begin(), win.end());
                // An even count takes the upper of the two middle values: at a corner of the 64 x
                // 48 frame the window is 16 x 16, so element 128 of 256 is expected.
                if (darks.filteredDark.PixelAt(x, y) != win[win.size() / 2]) bad++;
            }
        EXPECT_EQ(bad, 0) << size.x << "x" << size.y;
    }
}

TEST(DefectMasterDarks, SaveAndLoadBothFiles) {
    pAppConfig = new AppConfig("VEZGuidingV2", 1);
    DefectMasterDarks darks;
    RandomFrame(darks.masterDark, 40, 30, 3);
    darks.masterDark.ExposureMs = 15000;
    darks.masterDark.StackCount = 20;
    darks.Build();
    ASSERT_FALSE(darks.Save("covered scope"));

    DefectMasterDarks back;
    back.Load();
    ASSERT_EQ(back.masterDark.Size, wxSize(40, 30));
    EXPECT_TRUE(std::equal(back.masterDark.Pixels, back.masterDark.Pixels + 1200, darks.masterDark.Pixels));
    EXPECT_TRUE(std::equal(back.filteredDark.Pixels, back.filteredDark.Pixels + 1200, darks.filteredDark.Pixels));
    EXPECT_EQ(back.masterDark.ExposureMs, 15000);
    EXPECT_EQ(back.masterDark.StackCount, 20);
    wxArrayString files;
    wxDir::GetAllFiles(vez::DarksDefectsFolder(), &files);
    EXPECT_EQ(files.size(), 2u);

    // A failed save keeps the old files and leaves no temporary file.
    const wxString masterPath = DefectMasterDarks::MasterFileName(pAppConfig->CurrentProfileId());
    const wxString filteredPath = DefectMasterDarks::FilteredFileName(pAppConfig->CurrentProfileId());
    ASSERT_TRUE(wxRemoveFile(masterPath));
    ASSERT_TRUE(vez::MakeFolder(masterPath));  // the name is taken: the rename must fail
    // Another seed than the saved frame's, so that a filtered dark replaced in spite of the
    // failure shows in the comparison with back.
    RandomFrame(darks.masterDark, 40, 30, 4);
    darks.Build();
    EXPECT_TRUE(darks.Save(""));
    files.clear();
    wxDir::GetAllFiles(vez::DarksDefectsFolder(), &files);
    // The one file is the old filtered dark; the folder standing at the master's path is not
    // counted.
    EXPECT_EQ(files.size(), 1u);
    usImage filtered;
    ASSERT_FALSE(filtered.ReadFits(filteredPath));
    EXPECT_TRUE(std::equal(filtered.Pixels, filtered.Pixels + 1200, back.filteredDark.Pixels));
}

TEST(DefectMapBuilder, ThresholdsFollowSigmaAndLevels) {
    vez::test::StartDebugLog();
    DefectMasterDarks darks;
    SigmaSixteen(darks);
    DefectMapBuilder builder;
    builder.Init(darks);
    EXPECT_DOUBLE_EQ(builder.DarkStats().stdev, 16.0);
    EXPECT_DOUBLE_EQ(builder.DarkStats().mean, 1000.0);
    // Element 100 of the 200 sorted pixels is the first 1016; the two middle values are not
    // averaged.
    EXPECT_EQ(builder.DarkStats().median, 1016);
    EXPECT_EQ(builder.DarkStats().MAD, 32);  // half the pixels 32 away from the median
    // 0.125 x 16 = 2, the same threshold as at level 100, so no level can ask for a deviation left
    // out at loading.
    EXPECT_NE(DebugLogText().find("DefectMapBuilder: load potential defects thresh = 2"), std::string::npos);

    // A higher level means a lower threshold: levels 100, 50 and 0 stand for 0.125, 1 and 8 sigma,
    // which times 16 gives 2, 16 and 128.
    struct Case {
        int level;
        const char *cold, *hot;
    } cases[] = {{100, "DeltaCold: -2", "DeltaHot: +2"},
                 {50, "DeltaCold: -16", "DeltaHot: +16"},
                 {0, "DeltaCold: -128", "DeltaHot: +128"}};
    // Shared by the three levels, so the size of 0 at the last one also shows that MakeDefectMap
    // drops earlier entries.
    DefectMap map;
    for (const Case& c : cases) {
        builder.SetAggressivenessLevels(c.level, c.level);
        builder.MakeDefectMap(map, false);
        EXPECT_EQ(builder.InfoLines()[12], c.cold);
        EXPECT_EQ(builder.InfoLines()[13], c.hot);
        // One candidate per deviation: the single 16 each way, selected while the threshold is at most 16.
        EXPECT_EQ(map.size(), c.level >= 50 ? 2u : 0u) << c.level;
    }

    // Levels outside 0 to 100 are clamped, not refused. The 0.125 sigma of level 100 prints as
    // 0.12.
    builder.SetAggressivenessLevels(-5, 130);
    builder.MakeDefectMap(map, false);
    EXPECT_EQ(builder.InfoLines()[4], "Aggressiveness, cold: 0");
    EXPECT_EQ(builder.InfoLines()[5], "Aggressiveness, hot: 100");
    EXPECT_EQ(builder.InfoLines()[6], "Sigma Thresh, cold: 8.00");
    EXPECT_EQ(builder.InfoLines()[7], "Sigma Thresh, hot: 0.12");
    EXPECT_EQ(builder.InfoLines().size(), 14u);
}

TEST(DefectMapBuilder, MapListsColdThenHotInAscendingDeviation) {
    vez::test::StartDebugLog();
    DefectMasterDarks darks;
    darks.masterDark.Init(30, 20);
    darks.filteredDark.Init(30, 20);
    std::fill(darks.masterDark.Pixels, darks.masterDark.Pixels + 600, 1000);
    std::fill(darks.filteredDark.Pixels, darks.filteredDark.Pixels + 600, 1000);
    darks.masterDark.PixelAt(1, 1) = 5000;  // hot 4000
    darks.masterDark.PixelAt(2, 1) = 3000;  // hot 2000
    darks.masterDark.PixelAt(3, 1) = 3000;  // same deviation: not a second candidate
    darks.masterDark.PixelAt(4, 2) = 100;   // cold 900
    darks.masterDark.PixelAt(5, 2) = 500;   // cold 500
    darks.masterDark.ExposureMs = 2000;
    darks.masterDark.StackCount = 12;
    DefectMapBuilder builder;
    // No levels are set, so the builder's starting ones must select even the smallest deviation,
    // 500, against a standard deviation of about 204.
    builder.Init(darks);
    DefectMap map;
    builder.MakeDefectMap(map, true);
    // Five pixels were altered, but (3, 1) shares its deviation of 2000 with (2, 1), which comes
    // first in the frame and is kept.
    ASSERT_EQ(map.size(), 4u);
    EXPECT_EQ(map[0], wxPoint(5, 2));
    EXPECT_EQ(map[1], wxPoint(4, 2));
    EXPECT_EQ(map[2], wxPoint(2, 1));
    EXPECT_EQ(map[3], wxPoint(1, 1));
    EXPECT_EQ(builder.ColdPixelCount(), 2);
    EXPECT_EQ(builder.HotPixelCount(), 2);
    EXPECT_EQ(builder.InfoLines()[2], "Dark Exposure Time: 2000 ms");
    EXPECT_EQ(builder.InfoLines()[3], "Dark Frame Count: 12");
    const std::string log = DebugLogText();
    EXPECT_EQ(Count(log, "DefectMap: find thresholds found"), 1);  // counts reuse the selection
    EXPECT_NE(log.find("New defect map created, count=4 (cold=2, hot=2)"), std::string::npos);
    // The logged value is signed, master minus filtered: 500 - 1000 = -500.
    EXPECT_NE(log.find("DefectMap: defect @ (5, 2) val = -500 ("), std::string::npos);
}

TEST(DefectMapBuilder, UnusableDarksGiveNoDefects) {
    vez::test::StartDebugLog();
    DefectMapBuilder builder;
    DefectMap map;
    // An entry from before, so that the empty map below proves it was cleared.
    map.push_back(wxPoint(1, 1));
    DefectMasterDarks empty;
    builder.Init(empty);
    EXPECT_EQ(builder.ColdPixelCount(), 0);
    EXPECT_EQ(builder.HotPixelCount(), 0);
    builder.MakeDefectMap(map, true);
    EXPECT_TRUE(map.empty());

    DefectMasterDarks mismatched;
    // Both frames have 200 pixels, so only a comparison of width and height, not of the pixel
    // count, tells them apart.
    RandomFrame(mismatched.masterDark, 20, 10, 1);
    RandomFrame(mismatched.filteredDark, 10, 20, 2);
    builder.Init(mismatched);
    EXPECT_EQ(builder.HotPixelCount(), 0);
    builder.MakeDefectMap(map, false);
    EXPECT_TRUE(map.empty());
    EXPECT_NE(DebugLogText().find("DefectMapBuilder: master darks missing or of different sizes"), std::string::npos);
}
