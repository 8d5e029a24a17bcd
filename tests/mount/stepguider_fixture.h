// Shared pieces of the AO unit tests: a unit whose steps are recorded, the
// mount services with the AO graph and the secondary moves recorded, and a
// store with the current profile.
#pragma once

#include <string>
#include <vector>

#include "mount/stepguider.h"
#include "scope_fixture.h"

namespace aotest {

// Lets the AO tests run without hardware by recording what the guiding code asks for. StepGuider
// keeps its own position counters and calls Step on the fake unit, which notes the request and
// answers with a preset result. Calls meant for the graph and the secondary mount end up in the
// lists of AoServices. The test base registers those services after its own base is set up; a
// derived fixture may register others afterwards.
struct StepRecord {
    GUIDE_DIRECTION direction;
    int steps;
};

class FakeStepGuider : public StepGuider {
public:
    FakeStepGuider() { m_Name = "Fake AO"; }
    bool Step(GUIDE_DIRECTION direction, int steps) override {
        // Recorded before the result is decided, so a step that fails is listed too. Returning
        // true means failure.
        steps_.push_back({direction, steps});
        return stepFails;
    }
    int StepLimit(GUIDE_DIRECTION) const override { return limit; }
    // Puts the unit at (x, y) without stepping it.
    void Place(int x, int y) {
        ResetPositionCounters();
        bool wasConnected = m_connected;
        m_connected = true;
        MoveOutcome out;
        bool fails = stepFails;
        stepFails = false;
        if (x) StepGuider::Move(x > 0 ? RIGHT : LEFT, std::abs(x), false, &out);
        if (y) StepGuider::Move(y > 0 ? UP : DOWN, std::abs(y), false, &out);
        stepFails = fails;
        m_connected = wasConnected;
        steps_.clear();
    }
    std::vector<StepRecord> steps_;
    bool stepFails = false;
    int limit = 45;
};

struct GraphLimits {
    int xLimit, yLimit, xBump, yBump;
    bool operator==(const GraphLimits& o) const {
        return xLimit == o.xLimit && yLimit == o.yLimit && xBump == o.xBump && yBump == o.yBump;
    }
};

struct SecondaryMove {
    Mount* mount;
    GuidePoint vector;
    bool normal;
};

class AoServices : public scopetest::ImmediateMoves {
public:
    void ScheduleSecondaryMove(Mount* mount, const GuidePoint& vector, bool normalMove) override {
        secondary.push_back({mount, vector, normalMove});
    }
    void AoGraphSetLimits(int xLimit, int yLimit, int xBump, int yBump) override {
        limits.push_back({xLimit, yLimit, xBump, yBump});
    }
    void AoGraphAddPosition(int x, int y, const GuidePoint& avg) override {
        positions.push_back({x, y});
        lastAverage = avg;
    }
    void AoGraphSetBumpDisplay(const GuidePoint& bump) override { bumps.push_back(bump); }

    std::vector<SecondaryMove> secondary;
    std::vector<GraphLimits> limits;
    std::vector<std::pair<int, int>> positions;
    GuidePoint lastAverage;
    std::vector<GuidePoint> bumps;
};

class StepGuiderTestBase : public scopetest::ScopeTestBase {
protected:
    void SetUp() override {
        ScopeTestBase::SetUp();
        RegisterMountServices(&hooks);
    }
    AoServices hooks;
};

}  // namespace aotest
