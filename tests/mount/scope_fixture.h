// Shared pieces of the scope tests: a scope whose pulses are recorded, a
// camera with a frame size and an ST-4 port, and recorders for alerts,
// status text and client events.
#pragma once

#include <functional>
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "cameras/camera.h"
#include "core/app_services.h"
#include "core/configuration.h"
#include "core/event_server_interface.h"
#include "mount/mount_services.h"
#include "mount/scope.h"
#include "support/test_env.h"

namespace scopetest {

// One recorded move, used alike for scope pulses, camera pulses and queued calibration moves;
// duration is in milliseconds.
struct Pulse {
    GUIDE_DIRECTION direction;
    int duration;
};

class RecordingScope : public Scope {
public:
    RecordingScope() { m_Name = "Recording Scope"; }
    // The pulse is recorded before onPulse runs, so it appears in pulses even when the hook
    // ignores it or result is a failure. The hook is what makes a simulated star move.
    MOVE_RESULT SendGuidePulse(GUIDE_DIRECTION direction, int durationMs) override {
        pulses.push_back({direction, durationMs});
        if (onPulse) onPulse(direction, durationMs);
        return result;
    }
    std::vector<Pulse> pulses;
    MOVE_RESULT result = MOVE_SUCCEEDED;
    std::function<void(GUIDE_DIRECTION, int)> onPulse;
};

class FakeCamera : public GuideCamera {
public:
    FakeCamera() {
        CameraName = "Fake";
        FullSize = wxSize(752, 580);
    }
    // True means failure here, as Connect returns false on success, so this camera never delivers
    // a frame; tests pass star positions in directly.
    bool CaptureFrame(int, usImage&, const wxRect&, bool) override { return true; }
    bool Connect() override {
        DeviceConnected = true;
        return false;
    }
    bool Disconnect() override {
        DeviceConnected = false;
        return false;
    }
    bool ST4NonGuiMoveAvailable() override { return true; }
    // A pulse is recorded even when pulseFails makes it report an error, so a test can tell a
    // refused pulse from one that was never sent.
    bool ST4PulseGuideScope(int direction, int durationMs) override {
        pulses.push_back({static_cast<GUIDE_DIRECTION>(direction), durationMs});
        return pulseFails;
    }
    std::vector<Pulse> pulses;
    bool pulseFails = false;
};

struct Alert {
    std::string message;
    std::string button;
    // Kept with its arg but not run; a test that wants the button pressed must call it.
    std::function<void(long)> callback;
    long arg;
    int icon;
};

class RecordingServices : public AppServices {
public:
    void ShowAlertWithButton(const wxString& message, const wxString& button, const std::function<void(long)>& fn,
                             long arg, int icon) override {
        alerts.push_back({message.utf8_string(), button.utf8_string(), fn, arg, icon});
    }
    // Field 0 goes to status[0] and every other field to status[1], each in the order shown.
    void SetStatusText(const wxString& text, int field) override {
        status[field == 0 ? 0 : 1].push_back(text.utf8_string());
    }
    std::vector<Alert> alerts;
    std::vector<std::string> status[2];
};

class RecordingEvents : public EventServerInterface {
public:
    // Adds to both lists in one call, so failed[i] and failedMounts[i] belong to the same event.
    void EmitCalibrationFailed(const Mount* mount, const wxString& text) override {
        failed.push_back(text.utf8_string());
        failedMounts.push_back(mount);
    }
    void EmitCalibrationComplete(const Mount*) override { completed++; }
    std::vector<std::string> failed;
    std::vector<const Mount*> failedMounts;
    int completed = 0;
};

// Moves are performed at once, as the worker would, so the star answers
// before the next update.
class ImmediateMoves : public MountServices {
public:
    // Runs the move inside the queue call, so when it returns the pulse is already in the scope's
    // list and onPulse has run. No thread or wait is involved.
    void QueueCalibrationMove(Mount* mount, GUIDE_DIRECTION direction, int amount) override {
        queued.push_back({direction, amount});
        mount->CalibrationMove(direction, amount);
    }
    bool FastRecenterEnabled() override { return fastRecenter; }
    // This focal length and the image scale below are the values the calibration test expects back
    // in the stored details.
    int FocalLengthMm() override { return 400; }
    double CameraArcsecPerPixel() override { return 2.0; }
    // Notes the request instead of opening a window, which would stop an unattended test.
    void ShowCalibrationSanityDialog(Mount* mount, const CalibrationData&, const CalibrationDetailRecord&,
                                     int issue) override {
        sanityOpened.push_back({mount, issue});
    }
    std::vector<Pulse> queued;
    bool fastRecenter = true;
    std::vector<std::pair<Mount*, int>> sanityOpened;
};

class ScopeTestBase : public ::testing::Test {
protected:
    // A derived fixture calls this first and then adds or replaces services. The registered
    // pointers refer to members of this fixture. The alert time belongs to the Scope class, not to
    // one scope, so it is reset to keep an earlier test from affecting this one.
    void SetUp() override {
        pAppConfig = new AppConfig("VEZGuidingV2", 1);
        pAppConfig->SetupCurrentProfile();
        vez::test::StartDebugLog();
        RegisterServices(&services);
        RegisterEventServer(&events);
        RegisterMountServices(&moves);
        Scope::ResetLimitAlertTime();
    }
    // Runs before the fixture's members are destroyed, so no global is left pointing at a
    // recorder, or at a camera that a derived fixture owns.
    void TearDown() override {
        RegisterMountServices(nullptr);
        RegisterEventServer(nullptr);
        RegisterServices(nullptr);
        pCamera = nullptr;
        pMount = nullptr;
        pSecondaryMount = nullptr;
        pPointingMount = nullptr;
    }
    ConfigBranch& Profile() { return pAppConfig->ProfileBranch; }
    ConfigBranch& Global() { return pAppConfig->GlobalBranch; }

    RecordingServices services;
    RecordingEvents events;
    ImmediateMoves moves;
};

}  // namespace scopetest
