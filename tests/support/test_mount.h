// A small mount for tests: a Mount with a chosen configuration prefix whose
// moves are recorded and always succeed (or fail as told).
#pragma once

#include <vector>

#include "mount/mount.h"

namespace vez::test {

// Stands in for either a telescope or an AO: m_isAo picks the role, and the prefix keeps the
// stored settings of two such mounts apart. The public fields are switches that a test sets before
// it runs the code under test.
class TestMount : public Mount {
public:
    struct MoveRecord {
        GUIDE_DIRECTION direction;
        int amount;
        bool normal;
    };

    explicit TestMount(const wxString& prefix = "scope") : m_prefix(prefix) { m_Name = "Test Mount"; }
    wxString ConfigPrefix() const override { return m_prefix; }

    MOVE_RESULT Move(GUIDE_DIRECTION direction, int amount, bool normalMove, MoveOutcome* pOutcome) override {
        // Recorded before the result is chosen, so a move told to fail through m_moveResult is
        // listed too, and its outcome still reports the full amount. pOutcome must not be null.
        m_moves.push_back({direction, amount, normalMove});
        pOutcome->amountMoved = amount;
        pOutcome->limited = false;
        return m_moveResult;
    }
    MOVE_RESULT CalibrationMove(GUIDE_DIRECTION, int) override { return MOVE_SUCCEEDED; }
    int CalibrationMoveAmount() override { return 750; }
    int CalibrationDistance() override { return 25; }
    bool BeginCalibration(const GuidePoint&) override { return false; }
    bool UpdateCalibrationstate(const GuidePoint&) override { return false; }
    bool GuidingCeases() override { return false; }
    ConfigDialogPane* CreateConfigPane(wxWindow* pParent) override {
        return new MountConfigDialogPane(pParent, "Mount Settings", this);
    }
    bool IsAoDevice() const override { return m_isAo; }
    // m_declination and m_side count only once m_reportsPointing is set; until then the base class
    // answers.
    double GetDeclination() override { return m_reportsPointing ? m_declination : Mount::GetDeclination(); }
    PierSide SideOfPier() override { return m_reportsPointing ? m_side : Mount::SideOfPier(); }
    bool CalFlipRequiresDecFlip() override { return m_decFlip; }

    // Sets the calibration in force without going through the profile.
    void Calibrate(double xAngle, double yAngle, double xRate, double yRate, double dec = 0.0,
                   PierSide side = SIDE_UNKNOWN, double rotatorAngle = -888.0) {
        // Angles and declination are in radians, rates in pixels per millisecond. The default
        // rotator angle, -888.0, is the value that the configuration texts show as N/A.
        CalibrationData cal;
        cal.xAngle = xAngle;
        cal.yAngle = yAngle;
        cal.xRate = xRate;
        cal.yRate = yRate;
        cal.declination = dec;
        cal.pierSide = side;
        cal.rotatorAngle = rotatorAngle;
        SetCalibration(cal);
    }

    std::vector<MoveRecord> m_moves;
    MOVE_RESULT m_moveResult = MOVE_SUCCEEDED;
    bool m_isAo = false;
    bool m_reportsPointing = false;
    double m_declination = 0.0;
    PierSide m_side = SIDE_UNKNOWN;
    bool m_decFlip = false;

private:
    wxString m_prefix;
};

}  // namespace vez::test
