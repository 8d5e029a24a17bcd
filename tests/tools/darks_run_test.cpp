// The darks builder's settings, status line, accumulator and capture series,
// run over a scripted camera.
#include "tools/darks_run.h"

#include <functional>
#include <gtest/gtest.h>
#include <wx/filename.h>

#include "core/configuration.h"
#include "core/usimage.h"
#include "guiding/defect_master_darks.h"
#include "support/test_env.h"
#include "tools/scripted_dark_camera.h"

namespace {

using vez::test::ScriptedCamera;

// Every yield and prompt of a run happens with the camera reserved, and every
// run, however it ends, gives the camera back before its completion message.
class RecordingHost : public DarksRunHost {
public:
    // A run that ends without releasing the camera is caught here at the latest, because the host
    // is then destroyed with reserved still true.
    ~RecordingHost() override { EXPECT_FALSE(reserved); }
    std::vector<wxString> statuses;
    std::vector<wxString> completions;
    std::vector<wxString> libraryNotes;
    int coverPrompts = 0, enables = 0, refreshes = 0, yields = 0;
    int gaugeRange = -1, gaugeValue = -1, gaugeMax = 0;
    bool failSave = false;
    bool reserved = false;
    int reservations = 0;
    wxString savedNote;
    std::function<void()> onYield;

    void ShowStatus(const wxString& text) override { statuses.push_back(text); }
    void SetGaugeRange(int range) override { gaugeRange = range; }
    void SetGaugeValue(int value) override {
        gaugeValue = value;
        // A run that stops or fails sets the gauge back to 0, so the highest value is kept apart
        // to show how far the progress got.
        gaugeMax = std::max(gaugeMax, value);
    }
    void Yield() override {
        EXPECT_TRUE(reserved);
        ++yields;
        if (onYield) onYield();
    }
    void AskCoverScope() override {
        EXPECT_TRUE(reserved);
        ++coverPrompts;
    }
    void ShowCompletion(const wxString& text) override {
        EXPECT_FALSE(reserved);
        completions.push_back(text);
    }
    void WriteDarkLibrary(const wxString& note) override { libraryNotes.push_back(note); }
    void EnableDarkLibrary() override { ++enables; }
    void RefreshDarksMenu() override { ++refreshes; }
    void ReserveCamera(bool on) override {
        // Each call has to flip the state: reserving twice in a row or releasing an unreserved
        // camera fails the test. The count below takes in the reserving calls, so one complete run
        // adds 1.
        EXPECT_NE(reserved, on);
        reserved = on;
        reservations += on ? 1 : 0;
    }
    bool SaveMasterDarks(DefectMasterDarks& darks, const wxString& note) override {
        // The note is recorded before the outcome is decided. True means failure, as with
        // DefectMasterDarks::Save, so failSave short-circuits and the real save is skipped,
        // leaving no files; otherwise the base class does the saving.
        savedNote = note;
        return failSave || DarksRunHost::SaveMasterDarks(darks, note);
    }
    bool Shown(const wxString& text) const {
        return std::find(statuses.begin(), statuses.end(), text) != statuses.end();
    }
};

// Runs take positions in the exposure list rather than times. The caption must match a label
// exactly, as in "0.5 s"; wxArrayString::Index gives wxNOT_FOUND for anything else, and that would
// be passed on as a position.
int IndexOf(const char* caption) {
    return DarkExposureLabels().Index(caption);
}

// Gives each test its own configuration object in the global pAppConfig, through which the
// settings and the defect file names are reached. Tests that touch the profile must derive from
// this, since the pointer is null again after TearDown.
class ProfileFixture : public testing::Test {
protected:
    void SetUp() override {
        pAppConfig = new AppConfig("VEZGuidingV2", 1);
        pAppConfig->SetupCurrentProfile();
    }
    void TearDown() override {
        delete pAppConfig;
        pAppConfig = nullptr;
    }
    ConfigBranch& Profile() { return pAppConfig->ProfileBranch; }
};

}  // namespace

TEST(DarksExposures, TheListWithoutTheAutomaticEntry) {
    const wxArrayString labels = DarkExposureLabels();
    const std::vector<int> values = DarkExposureValues();
    // The two lists run in parallel: position n in one belongs to position n in the other, as 20
    // does for "15.0 s" and 15000 ms.
    ASSERT_EQ(labels.size(), 21u);
    ASSERT_EQ(values.size(), 21u);
    EXPECT_EQ(labels[0], "0.01 s");
    EXPECT_EQ(values[0], 10);
    EXPECT_EQ(labels[20], "15.0 s");
    EXPECT_EQ(values[20], 15000);
}

TEST(DarksNote, AsciiOnly) {
    // The two UTF-8 bytes decode to one character, so one question mark replaces them. The literal
    // is split because a hex escape takes as many hex digits as follow, and the C after B0 would
    // be read as part of it.
    EXPECT_EQ(DarkNoteAscii(wxString::FromUTF8("-5\xC2\xB0"
                                               "C, f/4")),
              "-5?C, f/4");
    EXPECT_EQ(DarkNoteAscii("tab\there"), "tab?here");
    EXPECT_EQ(DarkNoteAscii("plain ~"), "plain ~");
}

TEST_F(ProfileFixture, DefaultsStoredValuesAndReset) {
    const DarksSettings plain = DarksSettings::Load(Profile(), false);
    EXPECT_EQ(plain.minExposure, "1.0 s");
    EXPECT_EQ(plain.maxExposure, "6.0 s");
    EXPECT_EQ(plain.numFrames, 5);
    EXPECT_EQ(plain.dmapExposureSec, 15);
    EXPECT_EQ(plain.dmapNumFrames, 25);
    EXPECT_EQ(plain.note, "");
    const DarksSettings ao = DarksSettings::Load(Profile(), true);
    EXPECT_EQ(ao.minExposure, "0.1 s");
    EXPECT_EQ(ao.maxExposure, "2.5 s");

    // an unknown caption and a number out of range fall back to the defaults
    Profile().PutString("/camera/darks_min_exptime", "7.7 s");
    Profile().PutString("/camera/darks_max_exptime", "3.0 s");
    Profile().PutInt("/camera/darks_num_frames", 21);
    Profile().PutInt("/camera/dmap_exptime", 4);
    Profile().PutInt("/camera/dmap_num_frames", 20);
    // Seventy characters go in and 65 come out: a stored note that is too long is cut, not
    // dropped. The 20 frames set above are within range and survive, unlike the 21 for the
    // library.
    Profile().PutString("/camera/darks_note", wxString('n', 70));
    DarksSettings s = DarksSettings::Load(Profile(), false);
    EXPECT_EQ(s.minExposure, "1.0 s");
    EXPECT_EQ(s.maxExposure, "3.0 s");
    EXPECT_EQ(s.numFrames, 5);
    EXPECT_EQ(s.dmapExposureSec, 15);
    EXPECT_EQ(s.dmapNumFrames, 20);
    EXPECT_EQ(s.note.size(), 65u);

    s.note = "keep";
    s.numFrames = 9;
    // The first argument selects the dark library's fields. That reset leaves the note alone,
    // while the one for the defect map further down clears it.
    s.Reset(true, false);
    EXPECT_EQ(s.note, "keep");
    EXPECT_EQ(s.numFrames, 5);
    EXPECT_EQ(s.maxExposure, "6.0 s");
    s.dmapNumFrames = 7;
    s.Reset(false, false);
    EXPECT_EQ(s.note, "");
    EXPECT_EQ(s.dmapNumFrames, 25);
}

TEST_F(ProfileFixture, SaveWritesOnlyTheModesKeysAndTheNote) {
    DarksSettings s = DarksSettings::Defaults(false);
    s.minExposure = "0.5 s";
    s.dmapExposureSec = 9;
    s.note = "n1";
    s.Save(Profile(), true);
    EXPECT_EQ(Profile().GetString("/camera/darks_min_exptime", ""), "0.5 s");
    EXPECT_EQ(Profile().GetInt("/camera/darks_num_frames", 0), 5);
    // Needs a profile that starts without this key: its absence shows that saving in library mode
    // left the defect map's settings alone, even though dmapExposureSec had been changed to 9.
    EXPECT_FALSE(Profile().ContainsKey("/camera/dmap_exptime"));
    EXPECT_EQ(Profile().GetString("/camera/darks_note", ""), "n1");
    s.note = "n2";
    s.Save(Profile(), false);
    EXPECT_EQ(Profile().GetInt("/camera/dmap_exptime", 0), 9);
    EXPECT_EQ(Profile().GetInt("/camera/dmap_num_frames", 0), 25);
    EXPECT_EQ(Profile().GetString("/camera/darks_note", ""), "n2");
}

TEST(DarksStatus, ReplaceKeepsTheBaseAppendShowsIt) {
    DarksStatusLine line;
    EXPECT_EQ(line.Set("Base:", false), "Base:");
    EXPECT_EQ(line.Set("Taking dark frame #2", true), "Base: Taking dark frame #2");
    // An appended text is joined to the base, not to the text appended before, so frame messages
    // replace one another instead of piling up.
    EXPECT_EQ(line.Set("Dark frames complete", true), "Base: Dark frames complete");
    EXPECT_EQ(line.Base(), "Base:");
    EXPECT_EQ(line.Set("Next", false), "Next");
}

TEST(DarkAccumulator, TruncatingMeanAndSizeCheck) {
    usImage a, b, c;
    a.Init(2, 1);
    b.Init(2, 1);
    c.Init(3, 1);
    a.Pixels[0] = 10;
    a.Pixels[1] = 65535;
    b.Pixels[0] = 11;
    b.Pixels[1] = 65534;
    DarkAccumulator sum;
    sum.Start(a);
    // Add returns true for a frame it refuses. The first image came in through Start and counts,
    // so the count is 2 after one good Add, and the 3 x 1 frame adds neither to the count nor to
    // the sums.
    EXPECT_FALSE(sum.Add(b));
    EXPECT_TRUE(sum.Add(c));
    EXPECT_EQ(sum.Count(), 2);
    // The means are 21 / 2 = 10.5, cut to 10, and 131069 / 2 = 65534.5, cut to 65534. The second
    // sum is beyond 16 bits, so the sums need a type wider than that. The result goes into the
    // image that was given to Start.
    sum.Average(a);
    EXPECT_EQ(a.Pixels[0], 10);
    EXPECT_EQ(a.Pixels[1], 65534);
}

TEST(DarksRun, DarkLibrarySeriesStoresMastersAndWritesTheLibrary) {
    ScriptedCamera cam;
    cam.values = {10, 11};  // one series 10, 11; the next 11, 11
    RecordingHost host;
    cam.onCapture = [&](int) { EXPECT_TRUE(host.reserved); };
    DarksRun run(host, &cam);
    EXPECT_EQ(run.RunDarkLibrary(IndexOf("0.5 s"), IndexOf("1.5 s"), 2, wxString::FromUTF8("n\xC2\xB0")),
              DarksRun::COMPLETED);
    EXPECT_EQ(host.reservations, 1);
    EXPECT_EQ(host.gaugeRange, 3 * 2);  // 0.5, 1.0, 1.5 s
    EXPECT_EQ(host.gaugeMax, 6);
    EXPECT_EQ(cam.DarkCount(), 3);
    const usImage* d = cam.Dark(500);
    ASSERT_NE(d, nullptr);
    // (10 + 11) / 2 is cut to 10. The camera repeats its last scripted value when the list runs
    // out, which gives the later exposures 11.
    EXPECT_EQ(d->Pixels[1], 10);
    EXPECT_EQ(d->Pixels[0], 1010);
    EXPECT_EQ(d->ExposureMs, 500);
    EXPECT_EQ(d->StackCount, 2);
    ASSERT_NE(cam.Dark(1500), nullptr);
    EXPECT_EQ(cam.Dark(1500)->Pixels[1], 11);
    EXPECT_EQ(cam.prepared, 3);
    EXPECT_TRUE(host.Shown("Building master dark at 500 mSec:"));
    EXPECT_TRUE(host.Shown("Building master dark at 500 mSec: Taking dark frame #1"));
    EXPECT_TRUE(host.Shown("Building master dark at 500 mSec: Taking dark frame #2"));
    EXPECT_TRUE(host.Shown("Building master dark at 1.5 sec: Dark frames complete"));
    EXPECT_EQ(host.statuses.back(), "dark library built");
    ASSERT_EQ(host.libraryNotes.size(), 1u);
    EXPECT_EQ(host.libraryNotes[0], "n?");
    EXPECT_EQ(host.enables, 1);
    EXPECT_EQ(host.coverPrompts, 1);
    ASSERT_EQ(host.completions.size(), 1u);
    EXPECT_EQ(host.completions[0], "Operation complete: Uncover guide scope\n\ndark library built");
    EXPECT_FALSE(run.Started());
}

TEST(DarksRun, OneEntryAndReversedRangeAndShutter) {
    ScriptedCamera cam;
    cam.HasShutter = true;
    bool closedDuringCapture = true;
    cam.onCapture = [&](int) { closedDuringCapture = closedDuringCapture && cam.ShutterClosed; };
    RecordingHost host;
    DarksRun run(host, &cam);
    // Equal ends still take one exposure, because the range includes both: 1 exposure x 3 frames
    // gives a gauge range of 3.
    EXPECT_EQ(run.RunDarkLibrary(IndexOf("2.0 s"), IndexOf("2.0 s"), 3, ""), DarksRun::COMPLETED);
    EXPECT_EQ(cam.DarkCount(), 1);
    EXPECT_EQ(host.gaugeRange, 3);
    EXPECT_TRUE(closedDuringCapture);
    EXPECT_FALSE(cam.ShutterClosed);
    EXPECT_EQ(host.coverPrompts, 0);
    EXPECT_EQ(host.completions.back(), "Operation complete: dark library built");

    cam.exposures.clear();
    // The same run object serves again once a run has ended. The reversed ends are put in order,
    // so 0.1 s is taken before 0.2 s; the list was cleared because it collects across runs.
    EXPECT_EQ(run.RunDarkLibrary(IndexOf("0.2 s"), IndexOf("0.1 s"), 1, ""), DarksRun::COMPLETED);
    EXPECT_EQ(cam.exposures, (std::vector<int>{100, 200}));
}

TEST(DarksRun, StopLetsTheExposureFinishAndKeepsEarlierMasters) {
    ScriptedCamera cam;
    RecordingHost host;
    DarksRun run(host, &cam);
    // Stop pressed while the first frame of the second exposure is taken
    cam.onCapture = [&](int k) {
        // Captures are counted from 1. With two frames per exposure, captures 1 and 2 make the 0.1
        // s master and the third starts the next exposure.
        if (k == 3) {
            EXPECT_TRUE(run.Stop());
        }
    };
    EXPECT_EQ(run.RunDarkLibrary(IndexOf("0.1 s"), IndexOf("0.5 s"), 2, "n"), DarksRun::STOPPED);
    EXPECT_EQ(cam.exposures.size(), 3u);  // the exposure under way finished, no more
    EXPECT_EQ(cam.DarkCount(), 1);        // 0.1 s stays with the camera
    EXPECT_NE(cam.Dark(100), nullptr);
    EXPECT_TRUE(host.Shown("Cancelling..."));
    EXPECT_EQ(host.statuses.back(), "Operation cancelled");
    EXPECT_EQ(host.gaugeValue, 0);
    // The 0.1 s master is in the camera but has not been written: a stopped run neither saves the
    // library nor enables it.
    EXPECT_TRUE(host.libraryNotes.empty());
    EXPECT_EQ(host.enables, 0);
    EXPECT_TRUE(host.completions.empty());
    EXPECT_FALSE(run.Started());
    EXPECT_FALSE(run.Cancelled());
    EXPECT_FALSE(run.Stop());  // no run: the dialog closes
}

TEST(DarksRun, FailedCapturesEndTheRunWithTheFailureShown) {
    struct Case {
        std::vector<int> values;
        const char* expect;
    };
    const Case cases[] = {
        {{-1}, "Building master dark at 1.0 sec: 1.0 s dark FAILED"},
        {{10, -1}, "Building master dark at 1.0 sec: 1.0 s dark FAILED"},
        {{10, -2}, "Building master dark at 1.0 sec: 1.0 s dark FAILED"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.values.size());
        // A fresh camera, host and run per case keep statuses and masters from leaking into the
        // next. A half-finished series leaves no master: in the second and third cases the good
        // first frame is discarded.
        ScriptedCamera cam;
        cam.HasShutter = true;
        cam.values = c.values;
        RecordingHost host;
        DarksRun run(host, &cam);
        EXPECT_EQ(run.RunDarkLibrary(IndexOf("1.0 s"), IndexOf("2.0 s"), 2, ""), DarksRun::STOPPED);
        EXPECT_EQ(host.statuses.back(), c.expect);
        EXPECT_EQ(cam.DarkCount(), 0);
        EXPECT_TRUE(host.libraryNotes.empty());
        EXPECT_FALSE(cam.ShutterClosed);
        EXPECT_TRUE(host.completions.empty());
        EXPECT_EQ(host.gaugeValue, 0);
        EXPECT_FALSE(run.Started());
    }
}

class DefectRunFixture : public ProfileFixture {};

TEST_F(DefectRunFixture, DefectMapSeriesBuildsAndSavesBothMasters) {
    ScriptedCamera cam;
    cam.values = {10, 11, 11, 11, 11};
    RecordingHost host;
    DarksRun run(host, &cam);
    EXPECT_EQ(run.RunDefectMap(5, 5, "note"), DarksRun::COMPLETED);
    EXPECT_EQ(cam.exposures, std::vector<int>(5, 5000));
    EXPECT_EQ(host.gaugeRange, 5);
    EXPECT_TRUE(host.Shown("Taking darks to compute defect map:  Taking dark frame #1"));
    EXPECT_TRUE(host.Shown("Analyzing master dark..."));
    EXPECT_EQ(host.statuses.back(), "Master dark data files built");
    EXPECT_EQ(host.savedNote, "note");
    EXPECT_EQ(host.completions.back(), "Operation complete: Uncover guide scope\n\nMaster dark data files built");
    // This master goes to the profile's files, not to the camera's dark library. It is read back
    // from disk below, so the check covers saving and loading as well.
    EXPECT_EQ(cam.DarkCount(), 0);
    DefectMasterDarks loaded;
    loaded.Load();
    ASSERT_EQ(loaded.masterDark.NPixels, 12);
    EXPECT_EQ(loaded.masterDark.Pixels[1], 10);  // (10 + 4 * 11) / 5 truncated
    EXPECT_EQ(loaded.masterDark.ExposureMs, 5000);
    EXPECT_EQ(loaded.masterDark.StackCount, 5);
    EXPECT_EQ(loaded.filteredDark.NPixels, 12);
}

TEST_F(DefectRunFixture, DefectMapStopFailureAndFailedSave) {
    {
        ScriptedCamera cam;
        RecordingHost host;
        DarksRun run(host, &cam);
        cam.onCapture = [&](int k) {
            if (k == 2) run.Stop();
        };
        EXPECT_EQ(run.RunDefectMap(5, 5, ""), DarksRun::STOPPED);
        EXPECT_EQ(cam.exposures.size(), 2u);
        EXPECT_EQ(host.statuses.back(), "Operation cancelled");
        EXPECT_FALSE(wxFileName::FileExists(DefectMasterDarks::MasterFileName(pAppConfig->CurrentProfileId())));
    }
    {
        ScriptedCamera cam;
        cam.values = {10, 10, -1};
        RecordingHost host;
        DarksRun run(host, &cam);
        EXPECT_EQ(run.RunDefectMap(5, 5, ""), DarksRun::STOPPED);
        EXPECT_EQ(host.statuses.back(), "Taking darks to compute defect map:  5.0 s dark FAILED");
        EXPECT_FALSE(wxFileName::FileExists(DefectMasterDarks::MasterFileName(pAppConfig->CurrentProfileId())));
    }
    {
        ScriptedCamera cam;
        RecordingHost host;
        // The host reports the save as failed without trying it. A run with five good frames then
        // still returns STOPPED and shows no completion message.
        host.failSave = true;
        DarksRun run(host, &cam);
        EXPECT_EQ(run.RunDefectMap(5, 5, ""), DarksRun::STOPPED);
        EXPECT_EQ(host.statuses.back(), "Master dark data files NOT saved");
        EXPECT_TRUE(host.completions.empty());
        EXPECT_EQ(host.gaugeValue, 0);
    }
}
