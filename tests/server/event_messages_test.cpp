/*
 * Checks the JSON text of the events sent to clients. The builders turn plain values, mount
 * summaries and guide steps into messages that open with a common header, and the two helpers
 * below take the event name and the remaining fields out of the text so that these can be compared
 * exactly. Small test mounts supply the names, direction words and limits the builders ask for.
 * The last test holds GuideStepLine, a second way to write a guide step, to the same bytes as
 * GuideStepMessage, so a change to one has to be made in the other.
 */
#include <cmath>
#include <limits>
#include <string>
#include <gtest/gtest.h>
#include <wx/defs.h>

#include "core/point.h"
#include "core/vez_clock.h"
#include "guiding/star_lost_info.h"
#include "mount/guide_step_info.h"
#include "server/event_messages.h"
#include "support/test_catalog.h"
#include "support/test_mount.h"
#include "version.h"

namespace {
// The text after the four header members.
std::string Fields(JsonObjectText msg) {
    const std::string text(msg.Text().utf8_str());
    // Inst is taken as the last header member, so a member added to the header after it would show
    // up in every expected text.
    const size_t inst = text.find("\"Inst\":");
    // The search stops at the comma or brace that ends the value of Inst, and the result keeps
    // that character. A message without fields of its own therefore gives "}".
    const size_t comma = text.find_first_of(",}", inst);
    return text.substr(comma);
}

// The event name a client dispatches on: the message's first member.
std::string EventName(JsonObjectText msg) {
    const std::string text(msg.Text().utf8_str());
    const std::string head = "{\"Event\":\"";
    // A message that does not open with the event name is returned whole, so the failed comparison
    // prints it.
    if (text.compare(0, head.size(), head) != 0) return text;
    return text.substr(head.size(), text.find('"', head.size()) - head.size());
}
}  // namespace

TEST(EventMessages, FieldsFollowTheHeaderInOrder) {
    EXPECT_EQ(Fields(VersionMessage()),
              std::string(",\"VEZVersion\":\"") + VEZ_VERSION + "\",\"VEZSubver\":\"\",\"MsgVersion\":1}");
    EXPECT_EQ(Fields(AppStateMessage(0)), R"(,"State":"Stopped"})");
    // Coordinates are written with three decimals, so 10.12345 becomes 10.123 and -2 becomes
    // -2.000.
    EXPECT_EQ(Fields(LockPositionSetMessage(10.12345, -2)), R"(,"X":10.123,"Y":-2.000})");
    EXPECT_EQ(Fields(StarSelectedMessage(1, 2)), R"(,"X":1.000,"Y":2.000})");
    EXPECT_EQ(Fields(GuidingDitheredMessage(0.5, -1.25)), R"(,"dx":0.500,"dy":-1.250})");
    EXPECT_EQ(Fields(LoopingExposuresMessage(42)), R"(,"Frame":42})");
    // The distance gets two decimals and the times one: 2.26 is written as 2.3.
    EXPECT_EQ(Fields(SettlingMessage(1.234, 2.26, 10)), R"(,"Distance":1.23,"Time":2.3,"SettleTime":10.0})");
    // An empty error text means success: Status is 0 and there is no Error member. With a text,
    // Status is 1 and the text follows.
    EXPECT_EQ(Fields(SettleDoneMessage("")), R"(,"Status":0})");
    EXPECT_EQ(Fields(SettleDoneMessage("timed-out waiting for guider to settle")),
              R"(,"Status":1,"Error":"timed-out waiting for guider to settle"})");
    EXPECT_EQ(Fields(EventMessage("Paused")), "}");
}

TEST(EventMessages, EachBuilderNamesItsEvent) {
    MountSummary scope{"Simulator", false, {}};
    StarLostInfo lost;
    vez::test::TestMount mount;
    const GuidePoint offset(1, 2);
    // Filled by position: mount, frame, time, camera offset, mount offset, the two guide
    // distances, the two durations, the two limit flags, the two directions, AO position, star
    // mass, SNR, average distance and error code. A member inserted in the middle of the struct
    // would shift the values after it.
    GuideStepInfo step{&mount, 1, 0, offset, offset, 0, 0, 0, 0, false, false, EAST, NORTH, wxPoint(0, 0), 1, 2, 3, 0};
    // SettleDone is listed twice because success and failure share one event name and differ only
    // in their fields.
    const std::pair<JsonObjectText, const char*> cases[] = {
        {VersionMessage(), "Version"},
        {AppStateMessage(3), "AppState"},
        {LockPositionSetMessage(1, 2), "LockPositionSet"},
        {StarSelectedMessage(1, 2), "StarSelected"},
        {GuidingDitheredMessage(1, 2), "GuidingDithered"},
        {LoopingExposuresMessage(4), "LoopingExposures"},
        {SettlingMessage(1, 2, 3), "Settling"},
        {SettleDoneMessage(""), "SettleDone"},
        {SettleDoneMessage("timed-out waiting for guider to settle"), "SettleDone"},
        {CalibrationCompleteMessage(scope), "CalibrationComplete"},
        {CalibrationFailedMessage(scope, "Calibration manually stopped"), "CalibrationFailed"},
        {AlertMessage("Low star mass", wxICON_WARNING), "Alert"},
        {StarLostMessage(lost), "StarLost"},
        {GuideStepMessage(step), "GuideStep"},
    };
    for (const auto& c : cases) EXPECT_EQ(EventName(c.first), c.second);
}

TEST(EventMessages, MountEvents) {
    MountSummary scope{"Simulator", false, {}};
    MountSummary ao{"AO-Simulator", true, {45, 40}};
    EXPECT_EQ(Fields(CalibrationCompleteMessage(scope)), R"(,"Mount":"Simulator"})");
    // Limit is written for an AO mount only, as a pair of x and y.
    EXPECT_EQ(Fields(CalibrationCompleteMessage(ao)), R"(,"Mount":"AO-Simulator","Limit":[45,40]})");
    EXPECT_EQ(Fields(CalibrationFailedMessage(scope, "Calibration manually stopped")),
              R"(,"Mount":"Simulator","Reason":"Calibration manually stopped"})");
    // The general mount event leaves the limit out even for an AO.
    EXPECT_EQ(Fields(MountEventMessage("StartCalibration", ao)), R"(,"Mount":"AO-Simulator"})");
}

TEST(EventMessages, StateAndAlertNames) {
    // The states 0 to 4 are followed by the separate values 100 and 101. Numbers outside these,
    // such as 5 and -1, give "Unknown" and not an error.
    const std::pair<int, const char*> states[] = {{0, "Stopped"},   {1, "Selected"}, {2, "Calibrating"},
                                                  {3, "Guiding"},   {4, "LostLock"}, {100, "Paused"},
                                                  {101, "Looping"}, {5, "Unknown"},  {-1, "Unknown"}};
    for (auto& s : states) EXPECT_EQ(ExposedStateName(s.first), s.second);
    EXPECT_EQ(Fields(AlertMessage("Low star mass", wxICON_WARNING)), R"(,"Msg":"Low star mass","Type":"warning"})");
    EXPECT_EQ(AlertTypeName(wxICON_ERROR), "error");
    EXPECT_EQ(AlertTypeName(wxICON_QUESTION), "question");
    EXPECT_EQ(AlertTypeName(wxICON_INFORMATION), "info");
    // Flags without a known icon fall back to "info".
    EXPECT_EQ(AlertTypeName(0), "info");
}

namespace {
// An adaptive-optics unit for the tests: steps named by direction, a limit.
class TestAo : public vez::test::TestMount {
public:
    TestAo() : TestMount("stepguider") {
        m_isAo = true;
        m_Name = "AO Sim";
    }
    // This is the source of the Limit pair when a summary is made from the mount.
    wxPoint AoMaxPosition() const override { return wxPoint(45, 40); }
    // North is "Up" and the other directions are "Left", words no ordinary mount uses, so the test
    // can tell that the message asked the mount for them.
    wxString DirectionWord(int direction) const override { return direction == NORTH ? "Up" : "Left"; }
};
class TestScope : public vez::test::TestMount {
public:
    TestScope() { m_Name = "Scope Sim"; }
};
}  // namespace

TEST(EventMessages, GuideStepFieldsDependOnTheMove) {
    TestScope scope;
    const GuidePoint cam(0.12345, -1.5);
    // The mount offset supplies the raw RA and Dec distances, while dx and dy come from the camera
    // offset.
    const GuidePoint mnt(0.2, 0.3);
    GuideStepInfo step{&scope, 17,    12.3456, cam,   mnt,           0.25,   -0.125, 0,      0,
                       false,  false, EAST,    NORTH, wxPoint(0, 0), 1234.6, 12.345, 0.4567, 0};
    // Both durations, the error code and the limit flags are zero or false here, so their members
    // are missing. The star mass is rounded to a whole number, 1234.6 to 1235, and SNR and average
    // distance to two decimals.
    EXPECT_EQ(Fields(GuideStepMessage(step)),
              R"(,"Frame":17,"Time":12.346,"Mount":"Scope Sim","dx":0.123,"dy":-1.500,"RADistanceRaw":0.200,)"
              R"("DECDistanceRaw":0.300,"RADistanceGuide":0.250,"DECDistanceGuide":-0.125,"StarMass":1235,"SNR":12.35,)"
              R"("AvgDist":0.46})");
    // From here on each value set adds its own members: a duration brings its direction with it,
    // and the error code and limits go to the end.
    step.durationRA = 150;
    step.durationDec = 220;
    step.starError = 3;
    step.raLimited = true;
    step.decLimited = true;
    const std::string full = Fields(GuideStepMessage(step));
    EXPECT_NE(full.find(R"("DECDistanceGuide":-0.125,"RADuration":150,"RADirection":"East","DECDuration":220,)"
                        R"("DECDirection":"North","StarMass":1235)"),
              std::string::npos)
        << full;
    EXPECT_NE(full.find(R"("AvgDist":0.46,"ErrorCode":3,"RALimited":true,"DecLimited":true})"), std::string::npos);
    // The shortest pulses are moves too.
    step.durationRA = 1;
    // The smallest whole duration, next to the 0 that left the members out above.
    step.durationDec = 1;
    const std::string shortest = Fields(GuideStepMessage(step));
    EXPECT_NE(shortest.find(R"("RADuration":1,"RADirection":"East","DECDuration":1,"DECDirection":"North")"),
              std::string::npos)
        << shortest;

    TestAo ao;
    // Only the Dec duration is set, so the RA members are missing although a direction is given.
    // The AO position is written as Pos between the Dec direction and the star mass.
    GuideStepInfo aoStep{&ao, 1, 0, cam, mnt, 0, 0, 0, 4, false, false, WEST, NORTH, wxPoint(-3, 7), 1, 2, 3, 0};
    const std::string aoText = Fields(GuideStepMessage(aoStep));
    EXPECT_NE(aoText.find(R"("Mount":"AO Sim")"), std::string::npos);
    EXPECT_NE(aoText.find(R"("DECDuration":4,"DECDirection":"Up","Pos":[-3,7],"StarMass":1,)"), std::string::npos)
        << aoText;
    EXPECT_EQ(aoText.find("RADuration"), std::string::npos);
}

TEST(EventMessages, GuideStepDirectionsStayUntranslated) {
    // While this catalog is in force, translated lookups of the four words give German. Clients
    // read the message, so its words must not change with the user's language.
    vez::test::ScopedTestCatalog german(
        {{"North", "Norden"}, {"South", "S\u00fcden"}, {"East", "Osten"}, {"West", "Westen"}});
    TestScope scope;
    const GuidePoint offset(1, 1);
    const struct {
        GUIDE_DIRECTION ra, dec;
        const char* fields;
    } cases[] = {{EAST, NORTH, R"("RADirection":"East","DECDuration":20,"DECDirection":"North")"},
                 {WEST, SOUTH, R"("RADirection":"West","DECDuration":20,"DECDirection":"South")"}};
    for (const auto& c : cases) {
        // Both durations are above zero, as a direction is written only along with a pulse.
        GuideStepInfo step{&scope, 1,     0,    offset, offset,        0, 0, 10, 20,
                           false,  false, c.ra, c.dec,  wxPoint(0, 0), 1, 2, 3,  0};
        const std::string text = Fields(GuideStepMessage(step));
        EXPECT_NE(text.find(c.fields), std::string::npos) << text;
    }
    // The window's words follow the catalog.
    EXPECT_EQ(scope.DirectionName(EAST), "Osten");
    // Shows that the catalog was really active, without which the English words found above would
    // prove nothing.
    EXPECT_EQ(scope.DirectionName(SOUTH), wxString::FromUTF8("S\u00fcden"));
}

TEST(EventMessages, StarLostAndMountSummaries) {
    StarLostInfo info;
    info.frame = 5;
    info.time = 1.5;
    info.starMass = 99.6;
    info.snr = 3.456;
    info.avgDist = 0.5;
    // The error code and status are still at their defaults, so neither is written. The mass 99.6
    // is rounded to 100.
    EXPECT_EQ(Fields(StarLostMessage(info)), R"(,"Frame":5,"Time":1.500,"StarMass":100,"SNR":3.46,"AvgDist":0.50})");
    info.errorCode = 2;
    info.status = "Star lost - low mass";
    // Both new members go after the average distance, with the code ahead of the text.
    EXPECT_EQ(Fields(StarLostMessage(info)),
              R"(,"Frame":5,"Time":1.500,"StarMass":100,"SNR":3.46,"AvgDist":0.50,"ErrorCode":2,)"
              R"("Status":"Star lost - low mass"})");

    TestAo ao;
    // SummaryOf takes the name and, for an AO, the limit from the mount itself, so this runs the
    // whole way from mount to message.
    EXPECT_EQ(Fields(CalibrationCompleteMessage(SummaryOf(&ao))), R"(,"Mount":"AO Sim","Limit":[45,40]})");
    vez::test::TestMount scope;
    EXPECT_EQ(Fields(CalibrationCompleteMessage(SummaryOf(&scope))), R"(,"Mount":"Test Mount"})");
    // A null mount is accepted and gives an empty name.
    EXPECT_EQ(SummaryOf(nullptr).name, "");
}

namespace {
class NamedScope : public vez::test::TestMount {
public:
    explicit NamedScope(const wxString& name) { m_Name = name; }
};
}  // namespace

TEST(EventMessages, GuideStepLineIsTheMessagesUtf8Line) {
    // The message and the line are built one after the other, so the clock is held still to keep
    // time from making them differ.
    ManualClock clock(wxDateTime(1, wxDateTime::Jan, 2026, 12, 0, 0, 0));
    ScopedClock useClock(&clock);
    clock.Advance(123);
    const double inf = std::numeric_limits<double>::infinity(), nan = std::nan("");
    // A name of 5000 characters makes the line far longer than an ordinary one.
    const wxString longName = wxString('M', 5000);
    // Mixes characters of two, three and four UTF-8 bytes with a quote, a backslash, a tab and
    // control characters, which JSON text has to escape or may carry as they are.
    const wxString odd = wxString::FromUTF8("Sch\u00e4rf \"AO\"\\ \t\x01\x1f\x7f \u20ac \U0001F52D");
    // The last name is half of a surrogate pair, which stands for no character on its own.
    NamedScope plain("Scope Sim"), nonAscii(odd), huge(longName), lone(wxString(wchar_t(0xD800)));
    TestAo ao;
    const struct {
        const Mount* mount;
        int frame, raMs, decMs, error;
        double time, dx, dy, mass, snr;
        bool limited;
    } cases[] = {
        {&plain, 17, 150, 220, 0, 12.3456, -0.12345, -1.5, 1234.6, 12.345, false},
        {&plain, 0, 0, 0, 0, 0.0, -0.0, 0.0, 0.0, 0.0, false},
        {&plain, -5, -1, 1, -2, -1e300, inf, -inf, nan, 1e-300, true},
        {&nonAscii, 1, 10, 0, 3, 1.0, 1e15, -1e-4, 5.5, 2.25, true},
        {&huge, 2, 0, 20, 0, 2.0, 0.5, 0.5, 1.0, 1.0, false},
        {&ao, 3, 4, 5, 0, 3.0, 0.25, -0.25, 7.0, 8.0, false},
        {nullptr, 4, 10, 20, 0, 4.0, 1, 2, 3, 4, false},
        {&lone, 5, 0, 0, 0, 5.0, 1, 2, 3, 4, false},  // no UTF-8 form
    };
    for (const auto& c : cases) {
        // The offsets swap their coordinates, so taking the camera's values for the mount's in one
        // of the two writers changes the text.
        const GuidePoint cam(c.dx, c.dy), mnt(c.dy, c.dx);
        // The step holds a pointer to a non-const mount, while the table keeps const ones. One row
        // passes null, so both writers must cope without a mount.
        GuideStepInfo step{const_cast<Mount*>(c.mount),
                           c.frame,
                           c.time,
                           cam,
                           mnt,
                           c.dx,
                           c.dy,
                           c.raMs,
                           c.decMs,
                           c.limited,
                           c.limited,
                           WEST,
                           SOUTH,
                           wxPoint(-3, 7),
                           c.mass,
                           c.snr,
                           0.4567,
                           c.error};
        JsonObjectText msg = GuideStepMessage(step);
        const wxScopedCharBuffer utf8 = msg.Text().utf8_str();
        // The expected text is built with the buffer's own length, and the CR LF belongs to the
        // line only, not to the message. The frame number differs in each row and so names the one
        // that failed.
        EXPECT_EQ(GuideStepLine(step), std::string(utf8.data(), utf8.length()) + "\r\n") << c.frame;
    }
}
