// The calibration step computations and the calculator's stored inputs.
#include "tools/calstep_calc.h"

#include <gtest/gtest.h>

#include "core/configuration.h"
#include "support/test_env.h"
#include "tools/calstep_dialog.h"

// Checks the step arithmetic with fixed numbers, then the profile storage and the merging of mount
// readings into the inputs. Most tests call free functions and need no setup; the storage test
// first builds a configuration and selects its profile, because the inputs are read through the
// profile branch. The last test goes through the dialog class's static function and expects the
// same steps as the free one.
TEST(CalstepCalc, ImageScale) {
    EXPECT_NEAR(CalcImageScale(5.0, 1000), 1.031325, 1e-9);
    EXPECT_NEAR(CalcImageScale(3.75, 400), 1.933734375, 1e-9);
}

// Each step is the raw duration rounded up to 50 ms. Doubling the speed from 0.5 to 1.0 halves
// 537.1 ms to 268.6, hence 300. At 60 degrees the cosine of 0.5 doubles 537.1 to 1074.3, hence
// 1100. At 70 degrees the cosine alone would give about 1570 ms, but the expected step stays at
// 1100.
TEST(CalstepCalc, StepsOfTheWorkedExamples) {
    struct Case {
        int focal;
        double pixel;
        double speed;
        int steps;
        double dec;
        int step;
    };
    const Case cases[] = {
        {400, 3.75, 0.5, 12, 0, 550},    // 537.1 ms
        {400, 3.75, 0.5, 12, 60, 1100},  // 1074.3 ms, both limits meet
        {400, 3.75, 0.5, 12, 70, 1100},  // the one-sixth limit
        {400, 3.75, 1.0, 12, 0, 300},    // 268.6 ms
        {130, 3.75, 1.0, 12, 0, 850},    // what a new profile gets
        {300, 5.0, 1.0, 12, 0, 500},    {400, 3.75, 0.5, 12, -60, 1100},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.focal << " " << c.pixel << " " << c.speed << " " << c.dec);
        double scale = 0;
        EXPECT_EQ(CalcCalibrationStep(c.focal, c.pixel, c.speed, c.steps, c.dec, &scale), c.step);
        EXPECT_DOUBLE_EQ(scale, CalcImageScale(c.pixel, c.focal));
        // The scale output is optional; leaving it out must not change the step.
        EXPECT_EQ(CalcCalibrationStep(c.focal, c.pixel, c.speed, c.steps, c.dec), c.step);
    }
}

// An exact multiple stays as it is, while the smallest excess moves to the next one: 550.001 gives
// 600.
TEST(CalstepCalc, StepsRoundUpToMultiplesOf50) {
    EXPECT_EQ(RoundUpToStepUnit(537.1), 550);
    EXPECT_EQ(RoundUpToStepUnit(550.0), 550);
    EXPECT_EQ(RoundUpToStepUnit(550.001), 600);
    EXPECT_EQ(RoundUpToStepUnit(0.2), 50);
}

// An empty string means the inputs are usable. The focal length is tested first, so with both
// values bad only its message comes back.
TEST(CalstepCalc, InputProblems) {
    EXPECT_EQ(CalstepInputProblem(49, 3.75), "Please enter a focal length of at least 50");
    EXPECT_EQ(CalstepInputProblem(50, 3.75), "");
    EXPECT_EQ(CalstepInputProblem(400, 0.0), "Please enter a pixel size greater than zero.");
    EXPECT_EQ(CalstepInputProblem(400, -1.0), "Please enter a pixel size greater than zero.");
    EXPECT_EQ(CalstepInputProblem(0, 0.0), "Please enter a focal length of at least 50");
}

TEST(CalstepCalc, GuideSpeedFromMountRates) {
    EXPECT_NEAR(GuideSpeedFromRates(0.0021, 0.0042), 0.0042 * 3600 / 14.9595, 1e-12);
    EXPECT_NEAR(GuideSpeedFromRates(0.0042, 0.0021), 1.0107, 1e-4);
    // 0.0002 would come to about 0.048, so the floor of 0.1 applies; negative rates end there too.
    EXPECT_DOUBLE_EQ(GuideSpeedFromRates(0.0001, 0.0002), 0.1);
    EXPECT_DOUBLE_EQ(GuideSpeedFromRates(-1.0, -1.0), 0.1);
}

TEST(CalstepCalc, TypedStepOnlyWhenAPositiveWholeNumber) {
    struct Case {
        const char* text;
        bool ok;
        int step;
    };
    const Case cases[] = {{"700", true, 700},
                          {"550", true, 550},
                          {" 50", true, 50},
                          {"0", false, 0},
                          {"-100", false, 0},
                          {"abc", false, 0},
                          {"", false, 0},
                          {"12x", false, 0},
                          {"99999999999", false, 0},
                          {"7.5", false, 0},
                          {"2147483647", true, 2147483647}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        int step = -1;
        EXPECT_EQ(ParseTypedStep(c.text, &step), c.ok);
        // A rejected text leaves the caller's value alone, so the -1 set before the call must
        // survive. That includes 99999999999, which does not fit an int.
        EXPECT_EQ(step, c.ok ? c.step : -1);
    }
}

TEST(CalstepCalc, StoredInputsUnderTheProfile) {
    pAppConfig = new AppConfig("VEZGuidingV2", 1);
    pAppConfig->SetupCurrentProfile();
    ConfigBranch& profile = pAppConfig->ProfileBranch;
    // With nothing stored yet, the load falls back to 12 steps, declination 0 and speed 1.0.
    CalstepInputs fresh = LoadCalstepInputs(profile);
    EXPECT_EQ(fresh.numSteps, 12);
    EXPECT_DOUBLE_EQ(fresh.declination, 0.0);
    EXPECT_DOUBLE_EQ(fresh.guideSpeed, 1.0);

    CalstepInputs in;
    in.numSteps = 20;
    in.declination = 30.0;
    in.guideSpeed = 0.75;
    StoreCalstepInputs(profile, in);
    // Reading by full path through the global branch proves that the values lie under the current
    // profile's number, which a round trip through the same branch would not show.
    const wxString group = wxString::Format("/profile/%d/CalStepCalc/", pAppConfig->CurrentProfileId());
    EXPECT_EQ(pAppConfig->GlobalBranch.GetInt(group + "NumSteps", 0), 20);
    EXPECT_DOUBLE_EQ(pAppConfig->GlobalBranch.GetDouble(group + "CalDeclination", 0), 30.0);
    EXPECT_DOUBLE_EQ(pAppConfig->GlobalBranch.GetDouble(group + "GuideSpeed", 0), 0.75);
    CalstepInputs back = LoadCalstepInputs(profile);
    EXPECT_EQ(back.numSteps, 20);
    EXPECT_DOUBLE_EQ(back.guideSpeed, 0.75);

    // Another profile keeps its own.
    ASSERT_FALSE(pAppConfig->SwitchProfile("Other"));
    EXPECT_EQ(LoadCalstepInputs(pAppConfig->ProfileBranch).numSteps, 12);
}

// The three calls work on the same inputs one after another, so each also shows that values from
// the earlier ones persist when the mount reports nothing new for them.
TEST(CalstepCalc, PointingReadingsReplaceOnlyWhatTheMountReported) {
    CalstepInputs in;
    in.guideSpeed = 0.5;
    in.declination = 10.0;
    PointingReadings none;
    ApplyPointingReadings(none, &in);
    EXPECT_DOUBLE_EQ(in.guideSpeed, 0.5);
    EXPECT_DOUBLE_EQ(in.declination, 10.0);

    PointingReadings dec;
    dec.haveDeclination = true;
    dec.declination = -42.0;
    ApplyPointingReadings(dec, &in);
    EXPECT_DOUBLE_EQ(in.guideSpeed, 0.5);
    EXPECT_DOUBLE_EQ(in.declination, -42.0);

    PointingReadings rates;
    rates.haveGuideRates = true;
    rates.raGuideRate = 0.0021;
    rates.decGuideRate = 0.0042;
    ApplyPointingReadings(rates, &in);
    EXPECT_NEAR(in.guideSpeed, 1.0107, 1e-4);
    EXPECT_DOUBLE_EQ(in.declination, -42.0);
}

TEST(CalstepCalc, DialogsStaticStepNeedsNoWindow) {
    int step = 0;
    CalstepDialog::CalcStepDuration(400, 3.75, 0.5, 12, 0.0, nullptr, &step);
    EXPECT_EQ(step, 550);
    double scale = 0;
    CalstepDialog::CalcStepDuration(130, 3.75, 1.0, 12, 0.0, &scale, &step);
    EXPECT_EQ(step, 850);
    EXPECT_NEAR(scale, 5.94995, 1e-5);
}
