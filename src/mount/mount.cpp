/*
 * Turns a star offset on the camera into one move per axis and reports the step. MoveOffset
 * rotates the vector into mount axes, passes each axis through its guide algorithm, converts
 * pixels into an amount and calls the driver's Move for RA, then Dec. The transform and the rates
 * come from m_cal, m_xRate and m_yAngleError, which FlipCalibration changes through
 * SetCalibration. SetAlgorithm replaces the algorithms under the same lock that MoveOffset holds
 * while it uses them. Operations that return a bool report failure as true, while capability
 * questions answer true for yes.
 */
#include "mount/mount.h"

#include <climits>
#include <cmath>
#include <memory>
#include <wx/intl.h>
#include <wx/thread.h>

#include "core/graph_control_pane.h"
#include "core/app_services.h"
#include "core/configuration.h"
#include "core/debuglog.h"
#include "core/event_server_interface.h"
#include "core/vez_assert.h"
#include "core/vez_error.h"
#include "guiding/guide_algorithm_hysteresis.h"
#include "guiding/guide_algorithm_identity.h"
#include "guiding/guide_algorithm_lowpass.h"
#include "guiding/guide_algorithm_lowpass2.h"
#include "guiding/guide_algorithm_resistswitch.h"
#include "mount/calibration_math.h"
#include "mount/guide_step_log.h"
#include "mount/guidelog_devices.h"
#include "mount/mount_services.h"
#include "mount/rotator.h"

// Each of these can be null and is tested before use by the guide log, which takes its summaries
// from the first two and the coordinates and pier side from the pointing mount.
Mount* pMount = nullptr;
Mount* pSecondaryMount = nullptr;
Mount* pPointingMount = nullptr;

namespace {

// A limit that AddPendingRequest only asserts; it does not refuse a request beyond it.
const int kMaxPendingRequests = 2;

// The whole milliseconds (or steps) of a distance at a rate; halves go up. A
// non-finite amount (no usable rate) moves nothing.
int MoveAmount(double distance, double rate, const char* axis) {
    // The sign is dropped because MoveOffset has already turned it into a direction. A distance of
    // -0.625 px at 0.25 px per ms gives 2.5, then 3.
    double amount = std::floor(std::fabs(distance / rate) + 0.5);
    if (!std::isfinite(amount)) {
        gDebugLog.LogLine("%s move amount not finite (distance %.2f, rate %.6f): not moving", axis, distance, rate);
        return 0;
    }
    // Converting a double beyond the range of int is undefined, so a tiny rate gives the largest
    // int instead.
    return amount >= static_cast<double>(INT_MAX) ? INT_MAX : static_cast<int>(amount);
}

// A NaN or infinity in one coordinate would spread through the length and angle to both axes.
bool IsFinitePoint(const GuidePoint& p) {
    return std::isfinite(p.X) && std::isfinite(p.Y);
}

}  // namespace

Mount::Mount() {
    RegisterGuideLogDevices();
    // Starting values that keep the transform and the divisions by a rate defined before any
    // calibration: with m_yAngleError at 0, the camera vector (3, 4) maps to (3, 4).
    m_cal.xRate = 1.0;
    m_cal.yRate = 1.0;
    m_cal.xAngle = 0.0;
    m_cal.yAngle = kPi / 2.0;
    m_cal.declination = 0.0;
    m_cal.pierSide = SIDE_UNKNOWN;
    m_cal.rotatorAngle = Rotator::POSITION_UNKNOWN;
    // During construction this virtual call runs Mount's own version, not an override in a derived
    // class.
    ClearCalibration();
}

Mount::~Mount() {
    // Waits for an algorithm call that is running under the lock before the objects are deleted.
    std::lock_guard<std::recursive_mutex> lk(m_algorithmLock);
    delete m_pXGuideAlgorithm;
    delete m_pYGuideAlgorithm;
}

// Leaves a new object in *ppAlgorithm on success and failure alike, and the caller owns it. The
// old pointer is overwritten without a delete, so the caller must free that object first.
bool Mount::MakeGuideAlgorithm(int kind, Mount* pMount, GuideAxis axis, GuideAlgorithm** ppAlgorithm) {
    bool bError = false;
    try {
        switch (kind) {
            case GUIDE_ALGORITHM_IDENTITY:
                *ppAlgorithm = new GuideAlgorithmIdentity(pMount, axis);
                break;
            case GUIDE_ALGORITHM_HYSTERESIS:
                *ppAlgorithm = new GuideAlgorithmHysteresis(pMount, axis);
                break;
            case GUIDE_ALGORITHM_LOWPASS:
                *ppAlgorithm = new GuideAlgorithmLowpass(pMount, axis);
                break;
            case GUIDE_ALGORITHM_LOWPASS2:
                *ppAlgorithm = new GuideAlgorithmLowpass2(pMount, axis);
                break;
            case GUIDE_ALGORITHM_RESIST_SWITCH:
                *ppAlgorithm = new GuideAlgorithmResistSwitch(pMount, axis);
                break;
            default:
                throw ERROR_INFO("invalid guideAlgorithm");
        }
    } catch (const VezError&) {
        *ppAlgorithm = new GuideAlgorithmIdentity(pMount, axis);
        bError = true;
    }
    return bError;
}

// A missing algorithm has a kind of its own, so callers need no null test. The caller holds the
// lock if another thread could replace the object.
int Mount::AlgorithmKindOf(const GuideAlgorithm* pAlgorithm) {
    return pAlgorithm ? pAlgorithm->Kind() : GUIDE_ALGORITHM_NONE;
}

int Mount::XAlgorithmKind() const {
    std::lock_guard<std::recursive_mutex> lk(m_algorithmLock);
    return AlgorithmKindOf(m_pXGuideAlgorithm);
}

int Mount::YAlgorithmKind() const {
    std::lock_guard<std::recursive_mutex> lk(m_algorithmLock);
    return AlgorithmKindOf(m_pYGuideAlgorithm);
}

void Mount::SetXAlgorithm(int kind, int fallbackKind) {
    SetAlgorithm(GUIDE_X, kind, fallbackKind);
}

void Mount::SetYAlgorithm(int kind, int fallbackKind) {
    SetAlgorithm(GUIDE_Y, kind, fallbackKind);
}

// Replaces the algorithm of one axis, stores the choice in the profile and has the graph controls
// rebuilt. With kind 9 and fallback -1, the first attempt yields an identity that is deleted, the
// second yields the identity that stays, and -1 is stored.
void Mount::SetAlgorithm(GuideAxis axis, int kind, int fallbackKind) {
    GuideAlgorithm*& slot = axis == GUIDE_X ? m_pXGuideAlgorithm : m_pYGuideAlgorithm;
    {
        std::lock_guard<std::recursive_mutex> lk(m_algorithmLock);
        // Choosing the kind already in force keeps the object with its history; nothing is stored
        // or rebuilt.
        if (slot && slot->Kind() == kind) return;

        delete slot;
        // The slot must not keep the deleted pointer, in case creating the new object throws.
        slot = nullptr;
        GuideAlgorithm* created = nullptr;
        if (MakeGuideAlgorithm(kind, this, axis, &created)) {
            delete created;
            created = nullptr;
            MakeGuideAlgorithm(fallbackKind, this, axis, &created);
            kind = fallbackKind;
        }
        slot = created;
        // The settings pane compares this count with its own to notice that the object it edits
        // was replaced. Kind alone would not show a replacement by another object of the same
        // kind.
        m_algorithmGeneration[axis == GUIDE_X ? 0 : 1]++;
    }
    // The lock is released by now, so a move on the worker thread does not wait for the profile
    // write or the graph rebuild. ConfigPrefix is pure virtual, so the setters must not be called
    // from Mount's constructor.
    if (pAppConfig)
        pAppConfig->ProfileBranch.PutInt(
            "/" + ConfigPrefix() + (axis == GUIDE_X ? "/XGuideAlgorithm" : "/YGuideAlgorithm"), kind);
    // The graph's strips refer to the algorithm just deleted.
    TheMountServices().RebuildGraphControls();
}

GraphControlPane* Mount::CreateGraphControlPane(wxWindow*, const wxString&) {
    return nullptr;
}

// Reads the pointer without the lock because replacements happen on the GUI thread, where this
// runs too.
GraphControlPane* Mount::CreateRaGraphPane(wxWindow* pParent) {
    return m_pXGuideAlgorithm ? m_pXGuideAlgorithm->CreateGraphControlPane(pParent, _("RA:")) : nullptr;
}

GraphControlPane* Mount::CreateDecGraphPane(wxWindow* pParent) {
    return m_pYGuideAlgorithm ? m_pYGuideAlgorithm->CreateGraphControlPane(pParent, _("DEC:")) : nullptr;
}

bool Mount::IsBusy() const {
    return m_requestCount > 0;
}

void Mount::AddPendingRequest() {
    // Takes the value from the atomic increment itself, so the assertion tests the count this call
    // produced, not one changed since by another thread.
    int count = ++m_requestCount;
    VEZ_ASSERT(count <= kMaxPendingRequests);
}

void Mount::RemovePendingRequest() {
    VEZ_ASSERT(m_requestCount > 0);
    // A surplus call must not take the count to -1: the next request would then bring it to 0 and
    // IsBusy would deny a move that is still queued.
    if (m_requestCount > 0) --m_requestCount;
}

bool Mount::HasNonGuiMove() const {
    return false;
}

bool Mount::NeedsPrimaryThread() const {
    return false;
}

bool Mount::OffersSetupDialog() const {
    return false;
}

void Mount::ShowSetupDialog() {}

wxString Mount::DeviceName() const {
    return m_Name;
}

bool Mount::IsAoDevice() const {
    return false;
}

wxPoint Mount::AoPosition() const {
    return wxPoint(0, 0);
}

wxPoint Mount::AoMaxPosition() const {
    return wxPoint(0, 0);
}

wxString Mount::DirectionWord(int direction) const {
    // Converted once: every guide step sends its words.
    static const wxString kNone = wxTRANSLATE("None"), kNorth = wxTRANSLATE("North"), kSouth = wxTRANSLATE("South"),
                          kEast = wxTRANSLATE("East"), kWest = wxTRANSLATE("West"), kOther = "?";
    // wxTRANSLATE only marks the words for the translation catalogue; they stay English here, and
    // DirectionName does the lookup.
    switch (direction) {
        case NO_DIRECTION:
            return kNone;
        case NORTH:
            return kNorth;
        case SOUTH:
            return kSouth;
        case EAST:
            return kEast;
        case WEST:
            return kWest;
        default:
            return kOther;
    }
}

wxString Mount::DirectionName(int direction) const {
    // Calls the virtual DirectionWord, so a unit that overrides the words gets matching translated
    // names without a second override.
    return wxGetTranslation(DirectionWord(direction));
}

// Does not derive from DirectionWord. UP has the value of NORTH and gives "N" here, so a unit with
// other names has to override this as well.
wxString Mount::DirectionLetter(int direction) const {
    switch (direction) {
        case NO_DIRECTION:
            return "-";
        case NORTH:
            return _("N");
        case SOUTH:
            return _("S");
        case EAST:
            return _("E");
        case WEST:
            return _("W");
        default:
            return "?";
    }
}

bool Mount::IsCalibrated() const {
    // Disconnect leaves m_calibrated alone, so in this class a calibration counts again after
    // reconnecting.
    return IsConnected() && m_calibrated;
}

bool Mount::IsConnected() const {
    return m_connected;
}

bool Mount::Connect() {
    m_connected = true;
    // Comes after the flag is set, because IsCalibrated depends on the connection and the
    // refreshed status would otherwise show the old state.
    TheMountServices().RefreshCalibrationStatus();
    return false;
}

bool Mount::Disconnect() {
    m_connected = false;
    TheMountServices().RefreshCalibrationStatus();
    return false;
}

void Mount::ResetAlgorithmHistory() {
    // MoveOffset holds this lock across both Result calls, so a move sees both histories reset or
    // neither.
    std::lock_guard<std::recursive_mutex> lk(m_algorithmLock);
    if (m_pXGuideAlgorithm) m_pXGuideAlgorithm->ResetHistory();
    if (m_pYGuideAlgorithm) m_pYGuideAlgorithm->ResetHistory();
}

double Mount::GetDeclination() {
    // A mount that cannot report its position is taken to point at the declination where it was
    // calibrated.
    return CalibrationDeclination();
}

// True means there are no rates, and the outputs are left unwritten, so callers must test the
// result before reading them. GetCoordinates and GetSiteLocation follow the same rule.
bool Mount::GetGuideRates(double*, double*) {
    return true;
}

bool Mount::GetCoordinates(double*, double*, double*) {
    return true;
}

bool Mount::GetSiteLocation(double*, double*) {
    return true;
}

bool Mount::CanSlew() {
    return false;
}

// True is failure here, in keeping with CanSlew answering false.
bool Mount::SlewToCoordinates(double, double) {
    return true;
}

bool Mount::CanDetectSlewing() {
    return false;
}

// False says nothing about motion unless CanDetectSlewing is true, so ask that first.
bool Mount::Slewing() {
    return false;
}

PierSide Mount::SideOfPier() {
    return SIDE_UNKNOWN;
}

bool Mount::ReportsPointing() {
    return false;
}

bool Mount::CanPulseGuide() {
    return false;
}

wxString Mount::SettingsSummary() const {
    wxString calibration = "not calibrated";
    // Rates are held per millisecond or step and shown per thousand: 0.005 px per ms reads as
    // 5.000. The RA rate is the declination-compensated one.
    if (IsCalibrated()) {
        calibration =
            wxString::Format("xAngle = %.1f, xRate = %.3f, yAngle = %.1f, yRate = %.3f", RadiansToDegrees(GetXAngle()),
                             m_xRate * 1000.0, RadiansToDegrees(GetYAngle()), GetYRate() * 1000.0);
    }
    // XAlgorithmKind and YAlgorithmKind take this lock again below, which works only because the
    // mutex is recursive.
    std::lock_guard<std::recursive_mutex> lk(m_algorithmLock);
    wxString xSummary = m_pXGuideAlgorithm ? m_pXGuideAlgorithm->SettingsSummary() : wxString();
    wxString ySummary = m_pYGuideAlgorithm ? m_pYGuideAlgorithm->SettingsSummary() : wxString();
    return wxString::Format("%s = %s,%s connected, guiding %s, %s\n", IsAoDevice() ? "AO" : "Mount", DeviceName(),
                            IsConnected() ? " " : " not", m_guidingEnabled ? "enabled" : "disabled", calibration) +
           wxString::Format("X guide algorithm = %s, %s", GuideAlgorithm::DisplayName(XAlgorithmKind()), xSummary) +
           wxString::Format("Y guide algorithm = %s, %s", GuideAlgorithm::DisplayName(YAlgorithmKind()), ySummary);
}

wxString Mount::CalibrationSettingsSummary() const {
    return wxEmptyString;
}

bool Mount::CalFlipRequiresDecFlip() {
    return false;
}

void Mount::PauseDecGuiding() {}

void Mount::ResumeDecGuiding() {}

bool Mount::DecGuidingOff() const {
    return false;
}

wxString Mount::PierSideText(PierSide side) {
    return PierSideStr(side, _("Unknown"));
}

double Mount::GetXAngle() const {
    return m_cal.xAngle;
}

double Mount::GetYAngle() const {
    // m_yAngleError is what the angle from RA to Dec lacks of a quarter turn. With xAngle at 30
    // degrees, an error of 0 gives 120 and an error of 180 gives -60.
    return m_cal.xAngle - m_yAngleError + kPi / 2.0;
}

double Mount::GetXRate() const {
    // RA keeps a compensated rate apart from m_cal.xRate, so the measured value survives changes
    // of declination; Dec uses its measured rate directly.
    return m_xRate;
}

double Mount::GetYRate() const {
    return m_cal.yRate;
}

double Mount::CalibrationDeclination() const {
    // Tests m_calibrated rather than IsCalibrated, so the value is also available while
    // disconnected.
    return m_calibrated ? m_cal.declination : 0.0;
}

bool Mount::DecCompensationActive() const {
    // Exact comparison: the smallest difference between the two declinations counts as active.
    return m_currentDeclination != m_cal.declination;
}

// Adapts the calibration to the other side of the pier without measuring again. The connection and
// a calibration are both required; otherwise nothing changes and the result is true.
bool Mount::FlipCalibration() {
    bool bError = false;
    try {
        if (!IsCalibrated()) throw ERROR_INFO("cannot flip if not calibrated");

        double origX = GetXAngle();
        double origY = GetYAngle();
        bool decFlip = CalFlipRequiresDecFlip();
        gDebugLog.LogLine("FlipCalibration before: x=%.1f, y=%.1f decFlipRequired=%d sideOfPier=%s rotAngle=%s",
                          RadiansToDegrees(origX), RadiansToDegrees(origY), decFlip ? 1 : 0,
                          PierSideStr(m_cal.pierSide, _("Unknown")), RotatorPosStr(m_cal.rotatorAngle));

        // RA always turns by half a circle, Dec only when the mount asks for it. From x=30, y=120
        // degrees the result is x=-150 with y=120, or with y=-60 when Dec flips too.
        double newX = origX + kPi;
        double newY = decFlip ? origY + kPi : origY;
        gDebugLog.LogLine("FlipCalibration pre-normalize: x=%.1f, y=%.1f", RadiansToDegrees(newX),
                          RadiansToDegrees(newY));
        newX = NormAngle(newX);
        newY = NormAngle(newY);
        // Kept for the status text, because SetCalibration puts the new side in force before that
        // text is built.
        PierSide oldSide = m_cal.pierSide;
        PierSide newSide = OppositeSide(oldSide);
        gDebugLog.LogLine("FlipCalibration after: x=%.1f, y=%.1f sideOfPier=%s", RadiansToDegrees(newX),
                          RadiansToDegrees(newY), PierSideStr(newSide, _("Unknown")));

        // Starts from a copy so that the measured rates, declination and rotator angle carry over,
        // and m_cal is not altered before SetCalibration receives the complete set.
        CalibrationData cal = m_cal;
        cal.xAngle = newX;
        cal.yAngle = newY;
        cal.pierSide = newSide;
        SetCalibration(cal);

        Services().SetStatusText(
            wxString::Format("CAL: %s(%.f,%.f)->%s(%.f,%.f)", PierSideStr(oldSide, ""), RadiansToDegrees(origX),
                             RadiansToDegrees(origY), PierSideStr(newSide, ""), RadiansToDegrees(newX),
                             RadiansToDegrees(newY)),
            0);
    } catch (const VezError&) {
        bError = true;
    }
    return bError;
}

bool Mount::CameraToMount(const GuidePoint& cameraVector, GuidePoint* pMountVector) const {
    bool bError = false;
    try {
        if (!cameraVector.IsValid() || !IsFinitePoint(cameraVector)) throw ERROR_INFO("invalid cameraVectorEndPoint");

        double hyp = cameraVector.DistanceFromOrigin();
        double cameraTheta = cameraVector.Angle();
        // Each axis takes its share of the vector's length from the angle to that axis. With
        // xAngle at 90 degrees and no Y error, the camera vector (0, 5) becomes (5, 0); a Y error
        // of 180 degrees reverses the sign of y.
        double xAngle = cameraTheta - m_cal.xAngle;
        double yAngle = cameraTheta - (m_cal.xAngle + m_yAngleError);
        pMountVector->Assign(hyp * std::cos(xAngle), hyp * std::sin(yAngle));

        gDebugLog.LogLine("CameraToMount -- cameraTheta (%.2f) - m_xAngle (%.2f) = xAngle (%.2f = %.2f)", cameraTheta,
                          m_cal.xAngle, xAngle, NormAngle(xAngle));
        gDebugLog.LogLine(
            "CameraToMount -- cameraTheta (%.2f) - (m_xAngle (%.2f) + m_yAngleError (%.2f)) = yAngle (%.2f = %.2f)",
            cameraTheta, m_cal.xAngle, m_yAngleError, yAngle, NormAngle(yAngle));
        gDebugLog.LogLine(
            "CameraToMount -- cameraX=%.2f cameraY=%.2f hyp=%.2f cameraTheta=%.2f mountX=%.2f mountY=%.2f, "
            "mountTheta=%.2f",
            cameraVector.X, cameraVector.Y, hyp, cameraTheta, pMountVector->X, pMountVector->Y, pMountVector->Angle());
    } catch (const VezError&) {
        bError = true;
        // A failed transform clears the output, so it cannot be mistaken for an earlier result.
        pMountVector->Clear();
    }
    return bError;
}

bool Mount::MountToCamera(const GuidePoint& mountVector, GuidePoint* pCameraVector) const {
    bool bError = false;
    try {
        if (!mountVector.IsValid() || !IsFinitePoint(mountVector)) throw ERROR_INFO("invalid mountVectorEndPoint");

        double hyp = mountVector.DistanceFromOrigin();
        double mountTheta = mountVector.Angle();
        // Treats the axes as perpendicular and undoes only a mirrored Dec axis. With xAngle 0 and
        // an error of 180 degrees, camera (3, 4) maps to mount (3, -4); negating the angle brings
        // it back to (3, 4).
        if (std::fabs(m_yAngleError) > kPi / 2.0) mountTheta = -mountTheta;
        double xAngle = mountTheta + m_cal.xAngle;
        pCameraVector->Assign(hyp * std::cos(xAngle), hyp * std::sin(xAngle));

        gDebugLog.LogLine("MountToCamera -- mountTheta (%.2f) + m_xAngle (%.2f) = xAngle (%.2f = %.2f)", mountTheta,
                          m_cal.xAngle, xAngle, NormAngle(xAngle));
        gDebugLog.LogLine(
            "MountToCamera -- mountX=%.2f mountY=%.2f hyp=%.2f mountTheta=%.2f cameraX=%.2f, cameraY=%.2f "
            "cameraTheta=%.2f",
            mountVector.X, mountVector.Y, hyp, mountTheta, pCameraVector->X, pCameraVector->Y, pCameraVector->Angle());
    } catch (const VezError&) {
        bError = true;
        pCameraVector->Clear();
    }
    return bError;
}

Mount::MOVE_RESULT Mount::MoveOffset(const GuidePoint& cameraVector, bool normalMove) {
    MOVE_RESULT result = MOVE_SUCCEEDED;
    try {
        GuidePoint mountVector;
        if (CameraToMount(cameraVector, &mountVector)) throw ERROR_INFO("Unable to transform camera coordinates");

        double xDistance = mountVector.X;
        double yDistance = mountVector.Y;
        gDebugLog.LogLine("Moving (%.2f, %.2f) raw xDistance=%.2f yDistance=%.2f", cameraVector.X, cameraVector.Y,
                          xDistance, yDistance);

        // Other moves use the raw distances and leave the algorithms' histories untouched. The
        // lock ends with this block, before Move, so the GUI thread does not wait out a pulse to
        // reset or replace an algorithm.
        if (normalMove) {
            std::lock_guard<std::recursive_mutex> lk(m_algorithmLock);
            if (m_pXGuideAlgorithm) xDistance = m_pXGuideAlgorithm->Result(xDistance);
            if (m_pYGuideAlgorithm) yDistance = m_pYGuideAlgorithm->Result(yDistance);
        }

        // A zero distance is recorded as EAST or NORTH with an amount of 0, so a direction means
        // something only together with its duration.
        GUIDE_DIRECTION xDirection = xDistance > 0.0 ? WEST : EAST;
        GUIDE_DIRECTION yDirection = yDistance > 0.0 ? SOUTH : NORTH;

        MoveOutcome xOutcome;
        result = Move(xDirection, MoveAmount(xDistance, m_xRate, "RA"), normalMove, &xOutcome);

        wxString msg;
        if (xOutcome.amountMoved > 0) {
            msg = wxString::Format("%s %5.2f px %3d ms", xDirection == EAST ? _("East") : _("West"),
                                   std::fabs(xDistance), xOutcome.amountMoved);
        }

        MoveOutcome yOutcome;
        // Only a stop result from RA skips the Dec move; yOutcome then keeps its defaults and the
        // step is still reported.
        if (result != MOVE_FAILED_STOP_GUIDING) {
            result = Move(yDirection, MoveAmount(yDistance, m_cal.yRate, "Dec"), normalMove, &yOutcome);
            if (yOutcome.amountMoved > 0) {
                size_t len = msg.length();
                // Lines up the Dec part: an RA text of 20 characters gets 10 spaces, one of 35
                // gets a single space, and a missing one gets 42.
                size_t pad = len == 0 ? 42 : (len <= 29 ? 30 - len : 1);
                msg += wxString(' ', pad) + wxString::Format("%s %.2f px %d ms",
                                                             yDirection == SOUTH ? _("South") : _("North"),
                                                             std::fabs(yDistance), yOutcome.amountMoved);
            }
        }

        // When neither axis moved, the status field keeps the text of the last move.
        if (!msg.empty()) {
            gDebugLog.LogLine(msg);
            Services().SetStatusText(msg, 1);
        }

        GuideStepValues values = TheMountServices().CurrentStepValues();
        // The initialisers are positional and several neighbours share a type, so a swap would
        // compile unnoticed. A change of field order in GuideStepInfo must be made here and in
        // GuideStepCopy.
        GuideStepInfo step{this,
                           values.frameNumber,
                           values.time,
                           cameraVector,
                           mountVector,
                           xDistance,
                           yDistance,
                           xOutcome.amountMoved,
                           yOutcome.amountMoved,
                           xOutcome.limited,
                           yOutcome.limited,
                           xDirection,
                           yDirection,
                           AoPosition(),
                           values.starMass,
                           values.starSNR,
                           values.avgDist,
                           values.starError};
        // Steps whose Move reported failure are recorded too; a failed transform throws before
        // this point and leaves no record.
        LogGuideStep(step);
        EvtServer().EmitGuideStep(step);
        // Calibration and other direct moves reach the log and the clients but not the graph or
        // the target view.
        if (normalMove) HandGuideStepToDisplays(step);
    } catch (const VezError&) {
        result = MOVE_FAILED;
    }
    return result;
}

void Mount::HandGuideStepToDisplays(const GuideStepInfo& step) {
    if (wxIsMainThread()) {
        TheMountServices().GraphAddGuideStep(step);
        TheMountServices().TargetAddGuideStep(step);
        return;
    }
    // The queued call can run after MoveOffset has returned and its vectors are gone, so the step
    // needs points of its own. It is shared by pointer because GuideStepCopy cannot be copied: its
    // info refers to its own members.
    auto copy = std::make_shared<GuideStepCopy>(step);
    Services().QueueOnGuiThread([copy] {
        TheMountServices().GraphAddGuideStep(copy->info);
        TheMountServices().TargetAddGuideStep(copy->info);
    });
}
