// What the calibration step calculator reads of the pointing mount.
#include "tools/calstep_pointing.h"

#include <gtest/gtest.h>

#include "support/pointing_test_mount.h"
#include "support/test_env.h"

using vez::test::PointingTestMount;

namespace {

// Places a test mount behind the global pointer and checks which readings come back, and that
// their flags tell whether the values may be used. The pointer refers to mounts local to a test,
// so it is cleared when the test ends.
class CalstepPointingTest : public ::testing::Test {
protected:
    void TearDown() override { pPointingMount = nullptr; }
};

}  // namespace

TEST_F(CalstepPointingTest, NothingWithoutAConnectedPointingMount) {
    pPointingMount = nullptr;
    PointingReadings none = ReadPointingMount();
    EXPECT_FALSE(none.haveGuideRates);
    EXPECT_FALSE(none.haveDeclination);

    PointingTestMount mount;
    // Both readings are on offer, so the missing connection is the only reason for getting none.
    mount.m_hasRates = mount.m_hasCoordinates = true;
    pPointingMount = &mount;
    PointingReadings offline = ReadPointingMount();
    EXPECT_FALSE(offline.haveGuideRates);
    EXPECT_FALSE(offline.haveDeclination);
    // An unconnected mount must not even be queried.
    EXPECT_EQ(mount.m_coordinateQueries, 0);
}

TEST_F(CalstepPointingTest, EachReadingIsTakenWhenTheMountHasIt) {
    struct Case {
        bool rates;
        bool coordinates;
    };
    const Case cases[] = {{true, true}, {true, false}, {false, true}, {false, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.rates << c.coordinates);
        // A new mount for each case starts its own query count, so exactly one query is expected
        // every time.
        PointingTestMount mount;
        mount.Connect();
        mount.m_hasRates = c.rates;
        mount.m_raRate = 0.0021;
        mount.m_decRate = 0.0042;
        mount.m_hasCoordinates = c.coordinates;
        mount.m_declinationDeg = -35.0;
        pPointingMount = &mount;
        PointingReadings r = ReadPointingMount();
        EXPECT_EQ(r.haveGuideRates, c.rates);
        EXPECT_EQ(r.haveDeclination, c.coordinates);
        // The coordinates are asked whether or not the rates came.
        EXPECT_EQ(mount.m_coordinateQueries, 1);
        // The values are compared only when their flag is set.
        if (c.rates) {
            EXPECT_DOUBLE_EQ(r.raGuideRate, 0.0021);
            EXPECT_DOUBLE_EQ(r.decGuideRate, 0.0042);
        }
        if (c.coordinates) {
            EXPECT_DOUBLE_EQ(r.declination, -35.0);
        }
        // Cleared before the mount goes out of scope at the end of this pass.
        pPointingMount = nullptr;
    }
}
