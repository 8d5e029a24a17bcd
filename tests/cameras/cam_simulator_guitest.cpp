/*
 * Connects the simulated camera with a main window reported as present and the fixture's frame as
 * parent, then disconnects it. The services and the host each register themselves on construction
 * and put the previous registration back on destruction, so they must end in reverse order of
 * creation, as these locals do. Connect and Disconnect return false on success.
 */
#include <gtest/gtest.h>

#include "cameras/cam_simulator.h"
#include "cameras/camera_host.h"
#include "cameras/sim_params.h"
#include "core/app_services.h"
#include "support/gui_fixture.h"

namespace {

// Services of a main window that exists, so the connect runs its progress task.
class WindowServices : public AppServices {
public:
    WindowServices() : m_prev(RegisterServices(this)) {}
    ~WindowServices() override { RegisterServices(m_prev); }
    bool HasMainWindow() override { return true; }

private:
    AppServices* m_prev;
};

class ParentHost : public CameraHost {
public:
    explicit ParentHost(wxWindow* parent) : m_parent(parent), m_prev(RegisterCameraHost(this)) {}
    ~ParentHost() override { RegisterCameraHost(m_prev); }
    wxWindow* ConnectParent() override { return m_parent; }

private:
    wxWindow* m_parent;
    CameraHost* m_prev;
};

class SimCameraWindow : public vez::test::GuiTest {};

}  // namespace

TEST_F(SimCameraWindow, ConnectRunsItsBackgroundTaskUnderTheWindow) {
    WindowServices services;
    ParentHost host(m_pFrame);
    // The parameters are reached statically, so defaults are put in place before connecting; the
    // 20 stars expected below go with them.
    SimCamParameters::Set(SimCamParameters());
    Camera_SimClass cam;
    EXPECT_FALSE(cam.Connect());
    EXPECT_TRUE(cam.DeviceConnected);
    EXPECT_EQ(cam.State().Stars().size(), 20u);
    EXPECT_FALSE(cam.Disconnect());
    EXPECT_FALSE(cam.DeviceConnected);
}
