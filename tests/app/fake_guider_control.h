// A guider for the dither and controller tests: its state, star and lock
// answers are set by the test, and the calls it gets are counted.
#pragma once

#include <vector>

#include "app/guider_control.h"
#include "core/event_server_interface.h"
#include "core/point.h"

namespace vez::test {

class FakeGuiderControl : public GuiderControl {
public:
    int CurrentState() override { return state; }
    bool HasLockedStar() override { return locked; }
    double AvgDistance() override { return distance; }
    bool AutoSelect() override {
        autoSelects++;
        if (autoSelectFails) return true;
        if (selectSetsState) state = STATE_SELECTED;
        return false;
    }
    void ResetState(bool full) override {
        resets.push_back(full);
        state = STATE_NONE;
    }
    void RequestFullFrames() override { fullFrameRequests++; }
    bool GetStickyLock() override { return sticky; }
    void SetStickyLock(bool s) override { sticky = s; }
    int OffsetLockPosition(const GuidePoint& delta) override {
        offsets.push_back(delta);
        if (offsetResults.empty()) return 0;
        int result = offsetResults.front();
        if (offsetResults.size() > 1) offsetResults.erase(offsetResults.begin());
        return result;
    }

    int state = STATE_NONE;
    bool locked = true;
    double distance = 0.0;
    bool autoSelectFails = false;
    bool selectSetsState = true;
    bool sticky = false;
    int autoSelects = 0;
    int fullFrameRequests = 0;
    std::vector<bool> resets;
    std::vector<GuidePoint> offsets;
    // Answers of OffsetLockPosition in turn; the last one repeats. Empty: 0.
    std::vector<int> offsetResults;
};

// Records the settle and dither events sent to clients.
class EventRecorder : public EventServerInterface {
public:
    EventRecorder() : m_prev(RegisterEventServer(this)) {}
    ~EventRecorder() override { RegisterEventServer(m_prev); }
    EventRecorder(const EventRecorder&) = delete;
    EventRecorder& operator=(const EventRecorder&) = delete;

    struct Settling {
        double distance, time, settleTime;
    };
    void EmitGuidingDithered(double dx, double dy) override { dithers.emplace_back(dx, dy); }
    void EmitSettling(double distance, double time, double settleTime) override {
        settling.push_back({distance, time, settleTime});
    }
    void EmitSettleDone(const wxString& error) override { settleDone.push_back(error); }

    std::vector<GuidePoint> dithers;
    std::vector<Settling> settling;
    std::vector<wxString> settleDone;

private:
    EventServerInterface* m_prev;
};

}  // namespace vez::test
