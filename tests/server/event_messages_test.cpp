#include <string>
#include <gtest/gtest.h>
#include <wx/defs.h>

#include "server/event_messages.h"
#include "version.h"

namespace {
// The text after the four header members.
std::string Fields(JsonObjectText msg) {
    const std::string text(msg.Text().utf8_str());
    const size_t inst = text.find("\"Inst\":");
    const size_t comma = text.find_first_of(",}", inst);
    return text.substr(comma);
}
}  // namespace

TEST(EventMessages, FieldsFollowTheHeaderInOrder) {
    EXPECT_EQ(Fields(VersionMessage()),
              std::string(",\"VEZVersion\":\"") + VEZ_VERSION + "\",\"VEZSubver\":\"\",\"MsgVersion\":1}");
    EXPECT_EQ(Fields(AppStateMessage(0)), R"(,"State":"Stopped"})");
    EXPECT_EQ(Fields(LockPositionSetMessage(10.12345, -2)), R"(,"X":10.123,"Y":-2.000})");
    EXPECT_EQ(Fields(StarSelectedMessage(1, 2)), R"(,"X":1.000,"Y":2.000})");
    EXPECT_EQ(Fields(GuidingDitheredMessage(0.5, -1.25)), R"(,"dx":0.500,"dy":-1.250})");
    EXPECT_EQ(Fields(LoopingExposuresMessage(42)), R"(,"Frame":42})");
    EXPECT_EQ(Fields(SettlingMessage(1.234, 2.26, 10)), R"(,"Distance":1.23,"Time":2.3,"SettleTime":10.0})");
    EXPECT_EQ(Fields(SettleDoneMessage("")), R"(,"Status":0})");
    EXPECT_EQ(Fields(SettleDoneMessage("timed-out waiting for guider to settle")),
              R"(,"Status":1,"Error":"timed-out waiting for guider to settle"})");
    EXPECT_EQ(Fields(EventMessage("Paused")), "}");
}

TEST(EventMessages, MountEvents) {
    MountSummary scope{"Simulator", false, {}};
    MountSummary ao{"AO-Simulator", true, {45, 40}};
    EXPECT_EQ(Fields(CalibrationCompleteMessage(scope)), R"(,"Mount":"Simulator"})");
    EXPECT_EQ(Fields(CalibrationCompleteMessage(ao)), R"(,"Mount":"AO-Simulator","Limit":[45,40]})");
    EXPECT_EQ(Fields(CalibrationFailedMessage(scope, "Calibration manually stopped")),
              R"(,"Mount":"Simulator","Reason":"Calibration manually stopped"})");
    EXPECT_EQ(Fields(MountEventMessage("StartCalibration", ao)), R"(,"Mount":"AO-Simulator"})");
}

TEST(EventMessages, StateAndAlertNames) {
    const std::pair<int, const char*> states[] = {{0, "Stopped"},   {1, "Selected"}, {2, "Calibrating"},
                                                  {3, "Guiding"},   {4, "LostLock"}, {100, "Paused"},
                                                  {101, "Looping"}, {5, "Unknown"},  {-1, "Unknown"}};
    for (auto& s : states) EXPECT_EQ(ExposedStateName(s.first), s.second);
    EXPECT_EQ(Fields(AlertMessage("Low star mass", wxICON_WARNING)), R"(,"Msg":"Low star mass","Type":"warning"})");
    EXPECT_EQ(AlertTypeName(wxICON_ERROR), "error");
    EXPECT_EQ(AlertTypeName(wxICON_QUESTION), "question");
    EXPECT_EQ(AlertTypeName(wxICON_INFORMATION), "info");
    EXPECT_EQ(AlertTypeName(0), "info");
}
