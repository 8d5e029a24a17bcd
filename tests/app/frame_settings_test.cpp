/*
 * Checks how FrameSettings loads, limits, stores and describes the guiding settings, using a real
 * AppConfig profile. The range-checked setters return true when they refuse a value, and then a
 * fallback is stored in its place. Loading returns the exposure caption; ExposureDurationSelected
 * turns it into a duration and decides whether exposure is automatic. TuneAutoExposure moves the
 * duration only while automatic exposure is on. Refusals and exposure steps are also read back
 * from the debug log, which SetUp starts.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "app/exposure_durations.h"
#include "app/frame_settings.h"
#include "core/configuration.h"
#include "support/test_env.h"

namespace {
class FrameSettingsTest : public ::testing::Test {
protected:
    void SetUp() override {
        vez::test::StartDebugLog();
        pAppConfig = new AppConfig("VEZGuidingV2", 1);
        pAppConfig->ProfileBranch.UseProfile(1);
    }
    ConfigBranch& Profile() { return pAppConfig->ProfileBranch; }
    // Built before SetUp runs, so before this test's configuration exists. Stored values reach it
    // only when a test calls LoadFromProfile.
    FrameSettings settings;
};
}  // namespace

TEST_F(FrameSettingsTest, AProfileWithoutKeysGivesTheDefaults) {
    wxString exposure = settings.LoadFromProfile();
    EXPECT_EQ(exposure, "1.0 s");
    // The returned caption is passed on as a user's choice would be. Afterwards the profile holds
    // "1.0 s", although it had no such key at the start.
    settings.ExposureDurationSelected(exposure);
    EXPECT_EQ(settings.NoiseReductionMethod(), 0);
    EXPECT_EQ(settings.TimeLapseMs(), 0);
    EXPECT_EQ(settings.FocalLengthMm(), 0);
    EXPECT_FALSE(settings.AutoLoadsCalibration());
    EXPECT_DOUBLE_EQ(settings.DitherScale(), 1.0);
    EXPECT_FALSE(settings.IsDitherRaOnly());
    const AutoExposureConfig& ae = settings.AutoExposureSettings();
    EXPECT_EQ(ae.minExposure, 1000);
    EXPECT_EQ(ae.maxExposure, 5000);
    EXPECT_DOUBLE_EQ(ae.targetSNR, 6.0);
    EXPECT_FALSE(ae.enabled);
    EXPECT_EQ(settings.ExposureDuration(), 1000);
    EXPECT_EQ(settings.SettingsSummaryText(1.0),
              "Dither = both axes, Dither scale = 1.000, Image noise reduction = none, Guide-frame time lapse = 0, "
              "Server enabled\nPixel scale = unspecified, Focal length = unspecified\n");
    EXPECT_EQ(settings.ExposureSummaryText(), "1000 ms");
    EXPECT_EQ(Profile().GetString("/ExposureDuration", ""), "1.0 s");
}

TEST_F(FrameSettingsTest, OutOfRangeValuesStoreZeroAndReportTrue) {
    Profile().PutInt("/NoiseReductionMethod", 3);
    Profile().PutInt("/frame/timeLapse", -5);
    Profile().PutInt("/frame/focalLength", -900);
    Profile().PutDouble("/DitherScaleFactor", 0.0);
    // Loading applies the same limits as the setters and writes the corrected values back, so a
    // bad profile is repaired: 3, -5 and -900 all become 0 in the store as well.
    settings.LoadFromProfile();
    EXPECT_EQ(settings.NoiseReductionMethod(), 0);
    EXPECT_EQ(Profile().GetInt("/NoiseReductionMethod", -1), 0);
    EXPECT_EQ(Profile().GetInt("/frame/timeLapse", -1), 0);
    EXPECT_EQ(Profile().GetInt("/frame/focalLength", -1), 0);
    // The dither scale falls back to 1.0 rather than 0, because 0 is itself outside its range.
    EXPECT_DOUBLE_EQ(Profile().GetDouble("/DitherScaleFactor", -1), 1.0);

    EXPECT_TRUE(settings.SetNoiseReduction(-1));
    EXPECT_TRUE(settings.SetTimeLapseMs(-1));
    EXPECT_TRUE(settings.SetFocalLengthMm(-1));
    EXPECT_TRUE(settings.SetDitherScale(-0.5));
    // False means accepted. 2 is the highest noise reduction method used here, as 3 was refused
    // above.
    EXPECT_FALSE(settings.SetNoiseReduction(2));
    EXPECT_FALSE(settings.SetTimeLapseMs(250));
    EXPECT_FALSE(settings.SetFocalLengthMm(900));
    EXPECT_FALSE(settings.SetDitherScale(2.5));
    EXPECT_EQ(Profile().GetInt("/NoiseReductionMethod", -1), 2);
    EXPECT_EQ(Profile().GetInt("/frame/timeLapse", -1), 250);
    EXPECT_EQ(Profile().GetInt("/frame/focalLength", -1), 900);
    EXPECT_DOUBLE_EQ(Profile().GetDouble("/DitherScaleFactor", -1), 2.5);

    std::string log = vez::test::DebugLogText();
    EXPECT_NE(log.find("Error thrown from frame_settings:"), std::string::npos);
    // Each refusal logs its own reason, so a changed message text in the settings code must be
    // changed here too.
    for (const char* reason :
         {"->invalid noiseReductionMethod", "->timeLapse < 0", "->focal length < 0", "->ditherScaleFactor <= 0"})
        EXPECT_NE(log.find(reason), std::string::npos) << reason;
}

TEST_F(FrameSettingsTest, SummariesFollowTheSettings) {
    settings.SetRaOnlyDither(true);
    settings.SetDitherScale(0.5);
    settings.SetNoiseReduction(1);
    settings.SetTimeLapseMs(1500);
    settings.ChangeServerMode(false);
    settings.SetFocalLengthMm(900);
    EXPECT_EQ(settings.SettingsSummaryText(1.234),
              "Dither = RA only, Dither scale = 0.500, Image noise reduction = 2x2 mean, Guide-frame time lapse = "
              "1500, Server disabled\nPixel scale = 1.23 arc-sec/px, Focal length = 900 mm\n");
    settings.SetNoiseReduction(2);
    EXPECT_NE(settings.SettingsSummaryText(1.0).find("Image noise reduction = 3x3 median"), wxString::npos);
    // A scale of exactly 1.0 stands for "unknown" and prints as unspecified, while the known focal
    // length is still shown.
    EXPECT_EQ(settings.PixelScaleSummaryText(1.0), "Pixel scale = unspecified, Focal length = 900 mm");
    // The server mode is kept in the global branch, the RA-only choice in the profile.
    EXPECT_FALSE(pAppConfig->GlobalBranch.GetBoolean("/ServerMode", true));
    EXPECT_TRUE(Profile().GetBoolean("/DitherRaOnly", false));
}

TEST_F(FrameSettingsTest, ImageScaleIsExactlyOneWhenUnknown) {
    // Compared exactly and not with a tolerance, because the summary texts take exactly 1.0 as the
    // mark of an unknown scale.
    EXPECT_EQ(FrameSettings::ImageScale(0.0, 900), 1.0);
    EXPECT_EQ(FrameSettings::ImageScale(5.2, 0), 1.0);
    // With a 5.2 pixel size and 900 mm this is 1072.578 / 900, about 1.19 arc-seconds per pixel.
    EXPECT_NEAR(FrameSettings::ImageScale(5.2, 900), 206.265 * 5.2 / 900, 1e-12);
}

TEST_F(FrameSettingsTest, ExposureChoiceSwitchesAutomaticExposure) {
    // Must come before the load: a stored "Auto" counts as automatic only while it equals the
    // current automatic caption. With another caption set it would read as 1000 ms.
    ExposureDurations::SetAutoLabel("Auto");
    Profile().PutInt("/auto_exp/exposure_max", 4000);
    Profile().PutString("/ExposureDuration", "Auto");
    wxString exposure = settings.LoadFromProfile();
    EXPECT_EQ(settings.ExposureDuration(), 4000);  // restarted at the maximum
    EXPECT_EQ(settings.ExposureDurationSelected(exposure), -1);
    EXPECT_TRUE(settings.AutoExposureSettings().enabled);
    EXPECT_EQ(settings.ExposureSummaryText(), "Auto (min = 1000 ms, max = 4000 ms, SNR = 6.00)");

    EXPECT_EQ(settings.ExposureDurationSelected("2.5 s"), 2500);
    EXPECT_FALSE(settings.AutoExposureSettings().enabled);
    EXPECT_EQ(settings.ExposureDuration(), 2500);
    settings.RestartAutoExposure();  // off: nothing changes
    EXPECT_EQ(settings.ExposureDuration(), 2500);
    EXPECT_EQ(Profile().GetString("/ExposureDuration", ""), "2.5 s");

    // A caption from another language gives 1000 ms.
    EXPECT_EQ(settings.ExposureDurationSelected("1,5 s"), 1000);
    EXPECT_EQ(settings.ExposureDuration(), 1000);
    ExposureDurations::SetAutoLabel(ExposureDurations::AutoPlaceholder);
}

TEST_F(FrameSettingsTest, AutoLoadCalibrationIsWrittenOnlyWhenItChanges) {
    // False is already the value in force, so no key may appear in the profile.
    settings.SetAutoLoadsCalibration(false);
    EXPECT_FALSE(Profile().ContainsKey("/AutoLoadCalibration"));
    settings.SetAutoLoadsCalibration(true);
    EXPECT_TRUE(Profile().GetBoolean("/AutoLoadCalibration", false));
}

TEST_F(FrameSettingsTest, LanguageAndGamma) {
    EXPECT_FALSE(FrameSettings::StoreLanguage(88));
    EXPECT_EQ(FrameSettings::StoredLanguage(), 88);
    // A negative code is refused and 0, the system default, is stored over the 88 from before.
    EXPECT_TRUE(FrameSettings::StoreLanguage(-3));
    EXPECT_EQ(FrameSettings::StoredLanguage(), 0);
    EXPECT_EQ(FrameSettings::ClampGamma(5), 10);
    EXPECT_EQ(FrameSettings::ClampGamma(400), 300);
    EXPECT_EQ(FrameSettings::ClampGamma(100), 100);
}

TEST_F(FrameSettingsTest, AutomaticExposureStepsTowardsTheTargetSnr) {
    struct Case {
        double snr;
        int next;
    };
    // The ideal exposure is the present one times (target / SNR) squared, and a step covers only
    // part of the way there. At SNR 3 the ideal is 1000 x 4 = 4000, and 0.2 of the 3000 ms
    // difference gives 1600. NaN must take the same way as a low SNR; since every ordering
    // comparison with NaN is false, a plain "less than" check would let it through.
    const Case cases[] = {
        {3.0, 1600},   // ideal 4000, gain 0.2
        {12.0, 1000},  // ideal 250, gain 0.15: 888, raised to the minimum
        {6.0, 1000},   // at the target nothing moves
        {0.5, 5000},   // a low SNR jumps to the maximum
        {std::nan(""), 5000},
    };
    settings.ConfigureAutoExposure(1000, 5000, 6.0);
    for (const Case& c : cases) {
        // A fixed caption sets 1000 ms and turns automatic exposure off, so each case starts from
        // the same state whatever the last one did.
        settings.ExposureDurationSelected("1.0 s");
        settings.TuneAutoExposure(c.snr);  // off: nothing changes
        EXPECT_EQ(settings.ExposureDuration(), 1000);
        // Switching on in this way keeps the 1000 ms; a restart at the maximum here would change
        // the expected steps.
        settings.EnableAutoExposure(true);
        settings.TuneAutoExposure(c.snr);
        EXPECT_EQ(settings.ExposureDuration(), c.next) << c.snr;
    }
    // Without the minimum the step from 1000 at SNR 12 lands at 888.
    settings.ConfigureAutoExposure(100, 5000, 6.0);
    settings.ExposureDurationSelected("1.0 s");
    settings.EnableAutoExposure(true);
    // 1000 + 0.15 x (250 - 1000) = 887.5, which ends as 888 and lies above the new minimum of 100.
    settings.TuneAutoExposure(12.0);
    EXPECT_EQ(settings.ExposureDuration(), 888);

    std::string log = vez::test::DebugLogText();
    EXPECT_NE(log.find("AutoExp: low SNR (0.50), reset exp to 5000"), std::string::npos);
    EXPECT_NE(log.find("AutoExp: adjust SNR=3.00 new exposure 1600"), std::string::npos);
}
