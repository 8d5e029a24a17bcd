// The enabled states of the main window's commands, the calibration field of
// the status bar and restoring the saved calibrations.
#include <wx/aui/auibar.h>
#include <wx/intl.h>
#include <wx/menu.h>

#include "app/calibration_loading.h"
#include "app/control_states.h"
#include "app/guider_control.h"
#include "app/myframe.h"
#include "app/stats_window.h"
#include "cameras/camera.h"
#include "mount/mount.h"
#include "tools/comet_tool.h"

namespace {

// The main window's toolbar tools and menu items behind each control.
class FrameControls : public ControlTargets {
public:
    explicit FrameControls(MyFrame* frame) : m_frame(frame) {}

    // Asks the menu item when the control has one and the toolbar tool otherwise; SetEnabled makes
    // the same choice, so both look at the same widget for a given control.
    bool IsEnabled(Control c) override {
        if (wxMenuItem* item = MenuItem(c)) return item->IsEnabled();
        return m_frame->MainToolbar->GetToolEnabled(ToolId(c));
    }
    void SetEnabled(Control c, bool enabled) override {
        if (wxMenuItem* item = MenuItem(c))
            item->Enable(enabled);
        else
            m_frame->MainToolbar->EnableTool(ToolId(c), enabled);
    }
    void Repaint() override {
        m_frame->MainToolbar->Refresh();
        m_frame->Update();
        m_frame->Refresh(true);
    }

private:
    // A null result means the control lives on the toolbar. A menu member that is still null would
    // look the same, and ToolId would then turn DarkLibrary or ModifyCalibration into the Guide
    // button; the early return in RefreshControlStates prevents this.
    wxMenuItem* MenuItem(Control c) {
        if (c == Control::DarkLibrary) return m_frame->m_takeDarksMenuItem;
        if (c == Control::ModifyCalibration) return m_frame->m_calibrationMenuItem;
        return nullptr;
    }
    // Every control without a case of its own ends up on the Guide button, so a new toolbar
    // control needs a case here.
    static int ToolId(Control c) {
        switch (c) {
            case Control::Loop:
                return BUTTON_LOOP;
            case Control::Equipment:
                return BUTTON_GEAR;
            default:
                return BUTTON_GUIDE;
        }
    }
    MyFrame* m_frame;
};

}  // namespace

void MyFrame::RefreshControlStates() {
    // The capture loop may ask before the toolbar and menus are built.
    if (!MainToolbar || !m_takeDarksMenuItem || !m_calibrationMenuItem) return;
    ControlInputs in;
    in.captureActive = CaptureActive;
    in.haveGuider = m_pGuiderControl != nullptr;
    // Without a guider the state is passed as 0, and haveGuider tells that apart from a real state
    // 0.
    in.guiderState = m_pGuiderControl ? m_pGuiderControl->CurrentState() : 0;
    in.cameraConnected = pCamera && pCamera->DeviceConnected;
    in.mountConnected = pMount && pMount->IsConnected();
    FrameControls controls(this);
    ApplyControlStates(ComputeControlStates(in), controls);
    PostDriftToolStateChanged();
    CometToolWin::PostStateChanged();
}

// Writes the last of the six status fields, index 5. SetupStatusBar calls this once the bar
// exists; an earlier call returns without touching the statistics window either.
void MyFrame::RefreshCalibrationStatus() {
    if (!GetStatusBar()) return;
    SetStatusText(wxGetTranslation(CalibrationStatusKey(pMount, pSecondaryMount)), 5);
    if (pStatsWin) pStatsWin->RefreshPointing();
}

void MyFrame::RestoreSavedCalibration() {
    if (pMount) LoadCalibration(pMount);
    if (pSecondaryMount) LoadCalibration(pSecondaryMount);
}
