/*
 * Turns guiding events into the JSON objects that clients receive. A builder starts from
 * EventMessage with the event's name and appends members in the order clients see them; similar
 * events share PositionMessage or MountEventMessage for the common part. The guide step exists in
 * two forms, wide text and finished UTF-8 line, and one template lists its members for both so
 * that they cannot drift apart. Nothing here keeps state between calls or sends anything.
 */
#include "server/event_messages.h"

#include <wx/defs.h>

#include "guiding/star_lost_info.h"
#include "mount/guide_step_info.h"
#include "mount/mount.h"
#include "version.h"

#ifndef VEZ_SUBVER
#define VEZ_SUBVER ""
#endif

// Copies what the messages need, so the summary stays usable without the mount. For null the
// defaults stand, and aoLimit stays (0, 0) unless the mount is an adaptive-optics unit.
MountSummary SummaryOf(const Mount* mount) {
    MountSummary s;
    if (!mount) return s;
    s.name = mount->DeviceName();
    s.isAo = mount->IsAoDevice();
    if (s.isAo) s.aoLimit = mount->AoMaxPosition();
    return s;
}

// The codes have a gap, 0 to 4 and then 100 and 101, so 5 gives "Unknown".
// EventServer::SendCatchUpEvents switches on the same numbers 2, 3 and 100; a renumbering has to
// reach both places.
wxString ExposedStateName(int code) {
    switch (code) {
        case 0:
            return "Stopped";
        case 1:
            return "Selected";
        case 2:
            return "Calibrating";
        case 3:
            return "Guiding";
        case 4:
            return "LostLock";
        case 100:
            return "Paused";
        case 101:
            return "Looping";
        default:
            return "Unknown";
    }
}

// Compares the whole value, not single bits, so callers pass the bare icon flag: wxICON_ERROR
// gives "error", but wxICON_ERROR combined with wxOK would fall through to "info".
wxString AlertTypeName(int iconFlag) {
    switch (iconFlag) {
        case wxICON_WARNING:
            return "warning";
        case wxICON_ERROR:
            return "error";
        case wxICON_QUESTION:
            return "question";
        default:
            return "info";
    }
}

JsonObjectText VersionMessage() {
    JsonObjectText msg = EventMessage("Version");
    msg << JsonMember("VEZVersion", VEZ_VERSION) << JsonMember("VEZSubver", VEZ_SUBVER) << JsonMember("MsgVersion", 1);
    return msg;
}

JsonObjectText AppStateMessage(int exposedStateCode) {
    JsonObjectText msg = EventMessage("AppState");
    msg << JsonMember("State", ExposedStateName(exposedStateCode));
    return msg;
}

namespace {
// The member names are parameters because a dither reports "dx" and "dy" where the two positions
// report "X" and "Y"; the number format is shared.
JsonObjectText PositionMessage(const wxString& eventName, const wxString& xName, const wxString& yName, double x,
                               double y) {
    JsonObjectText msg = EventMessage(eventName);
    msg << JsonMember(xName, x, 3) << JsonMember(yName, y, 3);
    return msg;
}
}  // namespace

JsonObjectText LockPositionSetMessage(double x, double y) {
    return PositionMessage("LockPositionSet", "X", "Y", x, y);
}

JsonObjectText StarSelectedMessage(double x, double y) {
    return PositionMessage("StarSelected", "X", "Y", x, y);
}

JsonObjectText GuidingDitheredMessage(double dx, double dy) {
    return PositionMessage("GuidingDithered", "dx", "dy", dx, dy);
}

JsonObjectText MountEventMessage(const wxString& eventName, const MountSummary& mount) {
    JsonObjectText msg = EventMessage(eventName);
    msg << JsonMember("Mount", mount.name);
    return msg;
}

JsonObjectText CalibrationCompleteMessage(const MountSummary& mount) {
    JsonObjectText msg = MountEventMessage("CalibrationComplete", mount);
    // Left out for an ordinary mount, so the default (0, 0) is not taken for a real limit.
    if (mount.isAo) msg << JsonMember("Limit", mount.aoLimit);
    return msg;
}

JsonObjectText CalibrationFailedMessage(const MountSummary& mount, const wxString& reason) {
    JsonObjectText msg = MountEventMessage("CalibrationFailed", mount);
    msg << JsonMember("Reason", reason);
    return msg;
}

JsonObjectText LoopingExposuresMessage(int frame) {
    JsonObjectText msg = EventMessage("LoopingExposures");
    msg << JsonMember("Frame", frame);
    return msg;
}

JsonObjectText SettlingMessage(double distance, double time, double settleTime) {
    JsonObjectText msg = EventMessage("Settling");
    msg << JsonMember("Distance", distance, 2) << JsonMember("Time", time, 1)
        << JsonMember("SettleTime", settleTime, 1);
    return msg;
}

JsonObjectText SettleDoneMessage(const wxString& error) {
    JsonObjectText msg = EventMessage("SettleDone");
    // The text alone decides the outcome: an empty one gives Status 0 and no "Error", while "timed
    // out" gives Status 1 with that text as "Error".
    msg << JsonMember("Status", error.empty() ? 0 : 1);
    if (!error.empty()) msg << JsonMember("Error", error);
    return msg;
}

JsonObjectText AlertMessage(const wxString& text, int iconFlag) {
    JsonObjectText msg = EventMessage("Alert");
    msg << JsonMember("Msg", text) << JsonMember("Type", AlertTypeName(iconFlag));
    return msg;
}

JsonObjectText StarLostMessage(const StarLostInfo& info) {
    JsonObjectText msg = EventMessage("StarLost");
    msg << JsonMember("Frame", info.frame) << JsonMember("Time", info.time, 3)
        << JsonMember("StarMass", info.starMass, 0) << JsonMember("SNR", info.snr, 2)
        << JsonMember("AvgDist", info.avgDist, 2);
    // A zero code or an empty status leaves its member out altogether, so clients must cope with
    // either one missing.
    if (info.errorCode != 0) msg << JsonMember("ErrorCode", info.errorCode);
    if (!info.status.empty()) msg << JsonMember("Status", info.status);
    return msg;
}

namespace {

// Writes members into a JsonObjectText through the calls of JsonUtf8Object,
// so that one list of a message's members serves both forms.
class WideMembers {
public:
    explicit WideMembers(JsonObjectText& msg) : m_msg(msg) {}
    template <class... Args>
    WideMembers& Member(const char* name, const Args&... args) {
        m_msg << JsonMember(name, args...);
        return *this;
    }

private:
    JsonObjectText& m_msg;
};

// The members of a guide step after the event header, in their order.
template <class Members>
void GuideStepMembers(Members& msg, const GuideStepInfo& step) {
    // May be null: the name and the directions then become empty strings and "Pos" is left out.
    const Mount* mount = step.mount;
    msg.Member("Frame", step.frameNumber)
        .Member("Time", step.time, 3)
        .Member("Mount", mount ? mount->DeviceName() : wxString())
        .Member("dx", step.cameraOffset.X, 3)
        .Member("dy", step.cameraOffset.Y, 3)
        .Member("RADistanceRaw", step.mountOffset.X, 3)
        .Member("DECDistanceRaw", step.mountOffset.Y, 3)
        .Member("RADistanceGuide", step.guideDistanceRA, 3)
        .Member("DECDistanceGuide", step.guideDistanceDec, 3);
    // Duration and direction appear or vanish together, since without a pulse there is no
    // direction to report. With durationRA 250 and durationDec 0 the message has "RADuration" 250
    // and "RADirection" but neither DEC member.
    if (step.durationRA > 0) {
        msg.Member("RADuration", step.durationRA)
            .Member("RADirection", mount ? mount->DirectionWord(step.directionRA) : wxString());
    }
    if (step.durationDec > 0) {
        msg.Member("DECDuration", step.durationDec)
            .Member("DECDirection", mount ? mount->DirectionWord(step.directionDec) : wxString());
    }
    if (mount && mount->IsAoDevice()) msg.Member("Pos", step.aoPos);
    msg.Member("StarMass", step.starMass, 0).Member("SNR", step.starSNR, 2).Member("AvgDist", step.avgDist, 2);
    if (step.starError != 0) msg.Member("ErrorCode", step.starError);
    if (step.raLimited) msg.Member("RALimited", true);
    if (step.decLimited) msg.Member("DecLimited", true);
}

}  // namespace

JsonObjectText GuideStepMessage(const GuideStepInfo& step) {
    JsonObjectText msg = EventMessage("GuideStep");
    WideMembers members(msg);
    GuideStepMembers(members, step);
    return msg;
}

std::string GuideStepLine(const GuideStepInfo& step) {
    JsonUtf8Object msg = EventMessageUtf8("GuideStep");
    GuideStepMembers(msg, step);
    // Checked once after the last member, because a mount name or a direction word may be the text
    // that failed. The partial result is then dropped and the whole step built again.
    if (!msg.Valid()) {
        // A text that UTF-8 cannot carry: the toolkit's conversion decides.
        JsonObjectText wide = GuideStepMessage(step);
        const wxScopedCharBuffer utf8 = wide.Text().utf8_str();
        return std::string(utf8.data(), utf8.length()) + "\r\n";
    }
    std::string line = std::move(msg.Text());
    line += "\r\n";
    return line;
}
