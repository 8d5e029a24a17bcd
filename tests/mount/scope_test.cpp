/*
 * Covers the scope's settings, the factory and its choice lists, the path of a guide pulse, and
 * mounts that guide through a camera or an adaptive-optics unit. Settings live in the profile,
 * which the constructor reads and corrects, so tests plant values there before they create a
 * scope. A guide pulse passes the Dec mode and the duration limit before it is sent;
 * RecordingScope keeps those that get through. Setters, Connect and Disconnect return true for
 * failure, which makes many expectations look inverted.
 */
#include "mount/scope.h"

#include <gtest/gtest.h>

#include "core/vez_clock.h"
#include "mount/scope_onboard_st4.h"
#include "scope_fixture.h"

using namespace scopetest;
using vez::test::DebugLogText;

namespace {

// Compared with the whole message, so any change of wording has to be made here too.
const char kRaLimitAlert[] =
    "Your Max RA Duration setting is preventing VEZ from making adequate corrections to keep the guide star locked. "
    "Increasing the Max RA Duration setting will allow VEZ to make the needed corrections.";

class ScopeTest : public ScopeTestBase {};

}  // namespace

TEST_F(ScopeTest, EmptyProfileGivesDefaultsAndWritesThemBack) {
    RecordingScope scope;
    EXPECT_EQ(scope.GetCalibrationDuration(), 750);
    EXPECT_EQ(scope.GetMaxRaDuration(), 2500);
    EXPECT_EQ(scope.GetMaxDecDuration(), 2500);
    EXPECT_EQ(scope.GetDecGuideMode(), DEC_MODE_AUTO);
    EXPECT_EQ(scope.XAlgorithmKind(), GUIDE_ALGORITHM_HYSTERESIS);
    EXPECT_EQ(scope.YAlgorithmKind(), GUIDE_ALGORITHM_RESIST_SWITCH);
    EXPECT_FALSE(scope.CalFlipRequiresDecFlip());
    EXPECT_FALSE(scope.AssumeOrthogonal());
    // The fallback differs from the expected value here and in the reads below, so these pass only
    // if the constructor really wrote the keys.
    EXPECT_EQ(Profile().GetInt("/scope/CalibrationDuration", -5), 750);
    EXPECT_EQ(Profile().GetInt("/scope/MaxRaDuration", -5), 2500);
    EXPECT_EQ(Profile().GetInt("/scope/MaxDecDuration", -5), 2500);
    EXPECT_EQ(Profile().GetInt("/scope/DecGuideMode", -5), 1);
    EXPECT_FALSE(Profile().GetBoolean("/scope/CalFlipRequiresDecFlip", true));
    EXPECT_FALSE(Profile().GetBoolean("/scope/AssumeOrthogonal", true));
}

TEST_F(ScopeTest, InvalidStoredValuesBecomeDefaultsInTheProfile) {
    struct Case {
        const char* key;
        int stored;
        int expected;
    };
    // Zero is legal as a duration limit but not as a calibration step. Dec modes run from 0 to 3,
    // so 4 and -1 both fall back to 1, which is Auto.
    const Case cases[] = {
        {"/scope/CalibrationDuration", 0, 750}, {"/scope/CalibrationDuration", -3, 750},
        {"/scope/MaxRaDuration", -1, 2500},     {"/scope/MaxRaDuration", 0, 0},
        {"/scope/MaxDecDuration", -1, 2500},    {"/scope/DecGuideMode", 4, 1},
        {"/scope/DecGuideMode", -1, 1},         {"/scope/DecGuideMode", 3, 3},
    };
    for (const Case& c : cases) {
        // Must come before the scope, because the constructor is what replaces a bad value in the
        // profile.
        Profile().PutInt(c.key, c.stored);
        RecordingScope scope;
        EXPECT_EQ(Profile().GetInt(c.key, -99), c.expected) << c.key << " " << c.stored;
        // Lets the next case start without this key.
        Profile().RemoveKey(c.key);
    }
}

TEST_F(ScopeTest, SettersReportInvalidValues) {
    RecordingScope scope;
    // Fractions are cut off, not rounded: 1500.9 becomes 1500.
    EXPECT_FALSE(scope.SetMaxRaDuration(1500.9));
    EXPECT_EQ(scope.GetMaxRaDuration(), 1500);
    // Cutting the fraction first would turn -0.5 into 0, a legal limit, so the sign has to be
    // judged on the original number. The rejected value also replaces the earlier 1500 with the
    // default.
    EXPECT_TRUE(scope.SetMaxRaDuration(-0.5));
    EXPECT_EQ(scope.GetMaxRaDuration(), 2500);
    // Too large for an int, so it must be refused before the conversion.
    EXPECT_TRUE(scope.SetMaxRaDuration(1e12));
    EXPECT_EQ(scope.GetMaxRaDuration(), 2500);
    EXPECT_TRUE(scope.SetCalibrationDuration(0));
    EXPECT_EQ(scope.GetCalibrationDuration(), 750);
    EXPECT_TRUE(scope.SetDecGuideMode(7));
    EXPECT_EQ(scope.GetDecGuideMode(), DEC_MODE_AUTO);
    EXPECT_NE(DebugLogText().find("invalid decGuideMode"), std::string::npos);
}

TEST_F(ScopeTest, SummariesNameTheSettings) {
    RecordingScope scope;
    scope.SetDecGuideMode(DEC_MODE_NORTH);
    wxString summary = scope.SettingsSummary();
    // Only the end is compared, including the newline; the text before it is left open.
    EXPECT_TRUE(summary.EndsWith(
        "Calibration step = 750, Max RA duration = 2500, Max DEC duration = 2500, DEC guide mode = North\n"));
    EXPECT_EQ(scope.CalibrationSettingsSummary(), "Calibration Step = 750 ms, Assume orthogonal axes = no");
}

TEST_F(ScopeTest, FactoryChoices) {
    Scope* none = ScopeFactory("None");
    EXPECT_EQ(none, nullptr);
    // "None" is a valid choice and logs no error, although it gives a null pointer just as the bad
    // choices do. This has to be checked before those, since their messages stay in the log.
    EXPECT_EQ(DebugLogText().find("Error thrown"), std::string::npos);

    EXPECT_EQ(ScopeFactory(""), nullptr);
    EXPECT_NE(DebugLogText().find("ScopeFactory called with choice.IsEmpty()"), std::string::npos);
    EXPECT_EQ(ScopeFactory("Foo"), nullptr);
    EXPECT_NE(DebugLogText().find("ScopeFactory: Unknown Scope choice"), std::string::npos);

    // "None ASCOM" must produce a scope, so "None" has to match as a whole and not as a prefix.
    for (const char* choice : {"On-camera", "On-AO", "GPUSB", "GPINT 3BC", "GPINT 378", "GPINT 278", "None ASCOM"}) {
        Scope* scope = ScopeFactory(choice);
        ASSERT_NE(scope, nullptr) << choice;
        EXPECT_FALSE(scope->StopsGuidingWhenSlewing());
        // The factory hands over ownership, so the caller deletes the scope.
        delete scope;
    }
    Scope* onCamera = ScopeFactory("On-camera");
    EXPECT_EQ(onCamera->DeviceName(), "On Camera");
    EXPECT_TRUE(onCamera->NeedsCameraConnected());
    delete onCamera;
}

TEST_F(ScopeTest, ChoiceListsWithoutAscomDrivers) {
    wxArrayString list = Scope::MountChoiceList();
    const char* expected[] = {"GPINT 278", "GPINT 378", "GPINT 3BC", "GPUSB", "None", "On-AO", "On-camera"};
    ASSERT_EQ(list.size(), 7u);
    // The order counts too: the list is expected sorted, with "None" in its alphabetical place.
    for (size_t i = 0; i < list.size(); i++) EXPECT_EQ(list[i], expected[i]);
    wxArrayString aux = Scope::AuxMountChoiceList();
    ASSERT_EQ(aux.size(), 1u);
    EXPECT_EQ(aux[0], "None");
}

TEST_F(ScopeTest, GuideAdaptersWithoutTheirHardwareRefuseToConnect) {
    // no USB adapter, and no parallel port at the address: both fail, quietly
    for (const char* choice : {"GPUSB", "GPINT 378"}) {
        Scope* scope = ScopeFactory(choice);
        ASSERT_NE(scope, nullptr);
        // True means that the connection failed.
        EXPECT_TRUE(scope->Connect()) << choice;
        EXPECT_FALSE(scope->IsConnected());
        EXPECT_TRUE(services.alerts.empty());
        delete scope;
    }
}

TEST_F(ScopeTest, GuidePulsesFollowTheDecModeAndLimits) {
    RecordingScope scope;
    MoveOutcome outcome;
    // A zero-length pulse counts as a success but is never sent.
    EXPECT_EQ(scope.Move(WEST, 0, true, &outcome), Mount::MOVE_SUCCEEDED);
    EXPECT_EQ(outcome.amountMoved, 0);
    EXPECT_TRUE(scope.pulses.empty());

    scope.SetDecGuideMode(DEC_MODE_NORTH);
    // A pulse stopped by the Dec mode is a success that moved nothing, and it is not reported as
    // limited.
    EXPECT_EQ(scope.Move(SOUTH, 300, true, &outcome), Mount::MOVE_SUCCEEDED);
    EXPECT_EQ(outcome.amountMoved, 0);
    EXPECT_FALSE(outcome.limited);
    scope.Move(NORTH, 300, true, &outcome);
    EXPECT_EQ(outcome.amountMoved, 300);
    // A calibration pulse bypasses the mode and the limits.
    EXPECT_EQ(scope.CalibrationMove(SOUTH, 400), Mount::MOVE_SUCCEEDED);
    EXPECT_EQ(scope.CalibrationMove(WEST, 3000), Mount::MOVE_SUCCEEDED);
    // The pulses sent so far are NORTH 300, SOUTH 400 and WEST 3000. The last is above the default
    // limit of 2500 and still went out whole.
    ASSERT_EQ(scope.pulses.size(), 3u);
    EXPECT_EQ(scope.pulses[1].direction, SOUTH);
    EXPECT_EQ(scope.pulses[2].duration, 3000);

    scope.SetDecGuideMode(DEC_MODE_OFF);
    scope.Move(NORTH, 300, true, &outcome);
    EXPECT_EQ(outcome.amountMoved, 0);

    scope.SetMaxRaDuration(0);
    scope.Move(EAST, 500, true, &outcome);
    EXPECT_EQ(outcome.amountMoved, 0);
    // Unlike a block by the Dec mode, a cut to zero by the duration limit is reported as limited.
    // Nothing is sent, so the count below stays at three.
    EXPECT_TRUE(outcome.limited);
    EXPECT_EQ(scope.pulses.size(), 3u);
}

TEST_F(ScopeTest, EachDecModeLetsOnlyItsDirectionsThrough) {
    const struct {
        int mode;
        int north, south;  // ms moved of a 300 ms guide pulse
    } cases[] = {{DEC_MODE_OFF, 0, 0}, {DEC_MODE_AUTO, 300, 300}, {DEC_MODE_NORTH, 300, 0}, {DEC_MODE_SOUTH, 0, 300}};
    for (const auto& c : cases) {
        // Names the mode in a failure message, since the expectations are shared by all cases.
        SCOPED_TRACE(Scope::DecModeText(c.mode));
        RecordingScope scope;
        scope.SetDecGuideMode(c.mode);
        MoveOutcome outcome;
        scope.Move(NORTH, 300, true, &outcome);
        EXPECT_EQ(outcome.amountMoved, c.north);
        scope.Move(SOUTH, 300, true, &outcome);
        EXPECT_EQ(outcome.amountMoved, c.south);
        // RA pulses pass whatever the Dec mode.
        scope.Move(EAST, 200, true, &outcome);
        EXPECT_EQ(outcome.amountMoved, 200);
        scope.Move(WEST, 250, true, &outcome);
        EXPECT_EQ(outcome.amountMoved, 250);
        // Two RA pulses, plus one for each Dec direction let through: 2 with Off, 3 with North or
        // South, 4 with Auto.
        EXPECT_EQ(scope.pulses.size(), 2u + (c.north > 0) + (c.south > 0));
    }
}

TEST_F(ScopeTest, TheCalibrationLegIsFivePercentOfTheFrameHeightAtMost25Pixels) {
    FakeCamera camera;
    pCamera = &camera;
    RecordingScope scope;
    // For example, 410 gives 20.5, which rounds to 21, and 580 gives 29, which is held at 25.
    const struct { int height, pixels; } cases[] = {{300, 15}, {410, 21}, {500, 25}, {580, 25}, {0, 0}};
    for (const auto& c : cases) {
        // The width differs from the height so that a mix-up shows: for a height of 300 the width
        // is 607, and 5 percent of that would hit the cap instead of giving 15.
        camera.FullSize = wxSize(2 * c.height + 7, c.height);
        EXPECT_EQ(scope.CalibrationDistance(), c.pixels) << c.height;
    }
}

TEST_F(ScopeTest, FailuresReportNothingMoved) {
    RecordingScope scope;
    MoveOutcome outcome;
    scope.result = Mount::MOVE_FAILED_STOP_GUIDING;
    EXPECT_EQ(scope.Move(EAST, 200, true, &outcome), Mount::MOVE_FAILED_STOP_GUIDING);
    // The requested 200 ms must not be reported as moved when the pulse failed.
    EXPECT_EQ(outcome.amountMoved, 0);
    EXPECT_NE(DebugLogText().find("guide failed"), std::string::npos);

    scope.result = Mount::MOVE_SUCCEEDED;
    // With guide output off even a calibration move fails, though the scope's own pulse result is
    // set to success again.
    scope.EnableGuideOutput(false);
    EXPECT_EQ(scope.CalibrationMove(EAST, 200), Mount::MOVE_FAILED);
    EXPECT_NE(DebugLogText().find("Throw from scope_moves"), std::string::npos);
    EXPECT_NE(DebugLogText().find("Move returns status 1, amount 0"), std::string::npos);
}

TEST_F(ScopeTest, RepeatedCutPulsesRaiseTheLimitAlertAtMostEvery31Seconds) {
    ManualClock clock;
    // Time now stands still except for Advance, so the quiet time can be tested without waiting.
    ScopedClock useClock(&clock);
    RecordingScope scope;
    scope.SetMaxRaDuration(1000);
    MoveOutcome outcome;
    // Five cut pulses in a row stay silent; the sixth, just below, raises the alert.
    for (int i = 0; i < 5; i++) scope.Move(WEST, 1500, true, &outcome);
    EXPECT_TRUE(services.alerts.empty());
    scope.Move(WEST, 1500, true, &outcome);
    EXPECT_EQ(outcome.amountMoved, 1000);
    EXPECT_TRUE(outcome.limited);
    ASSERT_EQ(services.alerts.size(), 1u);
    EXPECT_EQ(services.alerts[0].message, kRaLimitAlert);
    EXPECT_EQ(services.alerts[0].button, "Don't show\nthis again");
    EXPECT_EQ(services.alerts[0].icon, wxICON_WARNING);

    clock.Advance(30000);
    scope.Move(WEST, 1500, true, &outcome);
    EXPECT_EQ(services.alerts.size(), 1u);
    // A Dec alert in the quiet time shows nothing either.
    scope.SetMaxDecDuration(100);
    // Six cuts are enough for a Dec alert, but the quiet time begun by the RA alert covers both
    // axes.
    for (int i = 0; i < 6; i++) scope.Move(NORTH, 500, true, &outcome);
    EXPECT_EQ(services.alerts.size(), 1u);
    // Brings the time since the first alert to 31 seconds, and the next cut pulse alerts again.
    clock.Advance(1000);
    scope.Move(WEST, 1500, true, &outcome);
    EXPECT_EQ(services.alerts.size(), 2u);

    // The button switches RA alerts off for this profile.
    services.alerts[0].callback(services.alerts[0].arg);
    EXPECT_FALSE(Global().GetBoolean(Scope::LimitWarningKey(0), true));
    clock.Advance(60000);
    scope.Move(WEST, 1500, true, &outcome);
    EXPECT_EQ(services.alerts.size(), 2u);
    // One pulse is enough here: the six earlier Dec cuts still count despite the RA moves in
    // between. It also shows that the button silenced RA only.
    scope.Move(NORTH, 500, true, &outcome);
    EXPECT_EQ(services.alerts.size(), 3u);
}

TEST_F(ScopeTest, LimitCountRestartsOnDirectionChange) {
    ManualClock clock;
    ScopedClock useClock(&clock);
    RecordingScope scope;
    scope.SetMaxRaDuration(1000);
    MoveOutcome outcome;
    // The runs of cut pulses are 5 west, 1 east and 5 west, so none reaches six. A count that
    // ignored direction would alert on the east pulse.
    for (int i = 0; i < 5; i++) scope.Move(WEST, 1500, true, &outcome);
    scope.Move(EAST, 1500, true, &outcome);
    scope.Move(WEST, 500, true, &outcome);
    for (int i = 0; i < 5; i++) scope.Move(WEST, 1500, true, &outcome);
    EXPECT_TRUE(services.alerts.empty());
}

TEST_F(ScopeTest, PauseAndResumeDecGuidingKeepTheProfile) {
    RecordingScope scope;
    scope.SetDecGuideMode(DEC_MODE_SOUTH);
    scope.PauseDecGuiding();
    EXPECT_TRUE(scope.DecGuidingOff());
    // The pause changes only the mode in effect. The profile keeps South, so a restart during a
    // pause would not lose the user's choice.
    EXPECT_EQ(Profile().GetInt("/scope/DecGuideMode", -1), DEC_MODE_SOUTH);
    scope.ResumeDecGuiding();
    EXPECT_EQ(scope.GetDecGuideMode(), DEC_MODE_SOUTH);
}

TEST_F(ScopeTest, OnCameraConnectNeedsACameraWithAConnectedPort) {
    ScopeOnCamera scope;
    // The conditions are met one by one: first no camera, then one without a port, then one that
    // is not connected. Each refusal has its own message, as the log keeps the earlier ones.
    EXPECT_TRUE(scope.Connect());
    EXPECT_NE(DebugLogText().find("Attempt to Connect OnboardST4 mount with pOnboardHost == NULL"), std::string::npos);

    FakeCamera camera;
    pCamera = &camera;
    EXPECT_TRUE(scope.Connect());
    EXPECT_NE(DebugLogText().find("when host does not have guide output"), std::string::npos);
    camera.GuideOutputPresent = true;
    EXPECT_TRUE(scope.Connect());
    EXPECT_NE(DebugLogText().find("when host is not connected"), std::string::npos);
    EXPECT_FALSE(scope.IsConnected());

    camera.Connect();
    EXPECT_FALSE(scope.Connect());
    EXPECT_TRUE(scope.IsConnected());
    EXPECT_TRUE(scope.HasNonGuiMove());
    EXPECT_TRUE(scope.NeedsPrimaryThread());
    MoveOutcome outcome;
    EXPECT_EQ(scope.Move(NORTH, 200, true, &outcome), Mount::MOVE_SUCCEEDED);
    ASSERT_EQ(camera.pulses.size(), 1u);
    EXPECT_EQ(camera.pulses[0].direction, NORTH);
    EXPECT_EQ(camera.pulses[0].duration, 200);

    camera.pulseFails = true;
    EXPECT_EQ(scope.Move(EAST, 100, true, &outcome), Mount::MOVE_FAILED);
    camera.pulseFails = false;
    // The camera goes away without the scope being told, so the scope has to check the connection
    // again at each move.
    camera.Disconnect();
    EXPECT_EQ(scope.Move(EAST, 100, true, &outcome), Mount::MOVE_FAILED);
    EXPECT_NE(DebugLogText().find("Attempt to Guide On Camera mount when camera is not connected"), std::string::npos);
    // Connecting again first lets go of the old host, then checks the new one.
    camera.Connect();
    FakeCamera noPort;
    noPort.Connect();
    pCamera = &noPort;
    EXPECT_TRUE(scope.Connect());
    // The failed attempt must not leave the scope attached to the earlier camera, although that
    // one is still connected.
    EXPECT_FALSE(scope.IsConnected());
    pCamera = &camera;
    EXPECT_FALSE(scope.Connect());
    EXPECT_FALSE(scope.Disconnect());
    // The second call fails because the scope is already disconnected.
    EXPECT_TRUE(scope.Disconnect());
}

TEST_F(ScopeTest, OnAoConnectFailsWithoutAnAdaptiveOpticsUnit) {
    ScopeOnStepGuider scope;
    EXPECT_EQ(scope.DeviceName(), "On StepGuider");
    EXPECT_TRUE(scope.Connect());
    EXPECT_NE(DebugLogText().find("called with pSecondaryMount == NULL"), std::string::npos);
    RecordingScope notAo;
    // A primary mount is now present, but it is not an adaptive-optics unit, so having one is not
    // enough to connect.
    pMount = &notAo;
    pSecondaryMount = &scope;
    EXPECT_TRUE(scope.Connect());
    EXPECT_FALSE(scope.IsConnected());
}

TEST(OnboardST4, TheBaseHasNoPort) {
    OnboardST4 port;
    EXPECT_FALSE(port.ST4HasGuideOutput());
    // Created before the call so that the assertion raised there is counted. The base method both
    // asserts and returns true for failure.
    vez::test::ExpectAsserts asserts;
    EXPECT_TRUE(port.ST4PulseGuideScope(NORTH, 10));
    EXPECT_EQ(asserts.Count(), 1);
}
