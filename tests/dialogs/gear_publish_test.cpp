// Which device each global pointer names after the equipment dialog publishes.
#include "dialogs/gear_publish.h"

#include <gtest/gtest.h>

#include "cameras/camera.h"
#include "mount/mount.h"
#include "mount/rotator.h"
#include "support/test_mount.h"

namespace {

// A test mount whose pointing answer is set per table row, since that answer decides which mount
// is published for pointing.
class PointingMount : public vez::test::TestMount {
public:
    explicit PointingMount(bool reports) : m_reports(reports) {}
    bool ReportsPointing() override { return m_reports; }

private:
    bool m_reports;
};

// One row of the table: the devices present and the global each should end in. The three result
// codes are indexes into byCode in the test below.
struct PublishCase {
    const char* name;
    bool scope, scopeReports, aux, ao;
    // 0 none, 1 scope, 2 aux, 3 ao
    int mount, secondary, pointing;
};

// In the last row the AO takes the mount role (3), the scope behind it becomes secondary (1), and
// the aux mount gives the pointing (2) because the scope does not report it. In "mount alone" the
// scope is still named for pointing, as there is no other candidate.
const PublishCase kCases[] = {
    {"only aux", false, false, true, false, 0, 0, 2},
    {"mount without pointing plus aux", true, false, true, false, 1, 0, 2},
    {"both report", true, true, true, false, 1, 0, 1},
    {"mount alone", true, false, false, false, 1, 0, 1},
    {"nothing", false, false, false, false, 0, 0, 0},
    {"AO without mount", false, false, false, true, 3, 0, 0},
    {"AO with mount and aux", true, false, true, true, 3, 1, 2},
};

TEST(GearPublish, TableOfDeviceChoices) {
    for (const PublishCase& c : kCases) {
        SCOPED_TRACE(c.name);
        // The aux mount reports pointing in each row and the AO does not, so only the scope's
        // answer varies.
        PointingMount scope(c.scopeReports), aux(true), ao(false);
        ao.m_isAo = true;
        GearDevices d;
        d.scope = c.scope ? &scope : nullptr;
        d.auxScope = c.aux ? &aux : nullptr;
        d.stepGuider = c.ao ? &ao : nullptr;
        // The order must match the codes in PublishCase; code 0 gives the null pointer.
        Mount* byCode[] = {nullptr, &scope, &aux, &ao};
        PublishedDevices p = SelectPublishedDevices(d);
        EXPECT_EQ(p.mount, byCode[c.mount]);
        EXPECT_EQ(p.secondaryMount, byCode[c.secondary]);
        EXPECT_EQ(p.pointingMount, byCode[c.pointing]);
    }
}

class NamedRotator : public Rotator {
public:
    wxString DeviceName() const override { return "rot"; }
    double ReadAngle() override { return 0.0; }
};

TEST(GearPublish, WritesTheGlobalsAndClearsThem) {
    PointingMount scope(false), aux(true);
    NamedRotator rotator;
    GearDevices d;
    d.scope = &scope;
    d.auxScope = &aux;
    d.rotator = &rotator;
    PublishGearDevices(d);
    EXPECT_EQ(pMount, &scope);
    EXPECT_EQ(pSecondaryMount, nullptr);
    EXPECT_EQ(pPointingMount, &aux);
    EXPECT_EQ(pRotatorDevice, &rotator);
    EXPECT_EQ(pCamera, nullptr);
    // An empty set must clear what the first call wrote. It also keeps the globals from pointing
    // at this test's local devices after they are gone.
    PublishGearDevices(GearDevices());
    EXPECT_EQ(pMount, nullptr);
    EXPECT_EQ(pPointingMount, nullptr);
    EXPECT_EQ(pRotatorDevice, nullptr);
}

}  // namespace
