// The main window's equipment and settings dialogs: creating them, the
// Equipment and Advanced commands, what the equipment dialog asks of the
// window, and disconnecting the equipment when the window closes.
#include <wx/button.h>
#include <wx/utils.h>

#include "app/app_startup.h"
#include "app/graph.h"
#include "app/myframe.h"
#include "app/myframe_config_pane.h"
#include "app/target.h"
#include "core/debuglog.h"
#include "core/vez_error.h"
#include "dialogs/advanced_dialog.h"
#include "dialogs/gear_dialog.h"
#include "dialogs/gear_host.h"
#include "guiding/guider.h"
#include "tools/manual_guide_dialog.h"

namespace {

// What the equipment dialog asks of the main window. The calls whose main
// window parts are not there yet are marked; they keep the quiet defaults.
class FrameGearHost : public GearHost {
public:
    explicit FrameGearHost(MyFrame* frame) : m_frame(frame) {}

    void SetStatusText(const wxString& text, int field) override { m_frame->SetStatusText(text, field); }
    // A darks run counts as capturing, so nothing connects or disconnects under it.
    bool CaptureActive() override { return m_frame->CaptureActive || m_frame->DarksRunActive; }
    int MessageBox(const wxString& message, const wxString& caption, long style) override {
        return m_frame->MessageBox(message, caption, style);
    }
    void EnableCameraSettingsButton(bool enable) override {
        if (m_frame->Cam_Button) m_frame->Cam_Button->Enable(enable);
    }
    bool AutoLoadsCalibration() override { return m_frame->AutoLoadsCalibration(); }
    void ApplyProfileSettings() override {
        m_frame->ApplyProfileSettings();
        // The guider's Guider::ApplyProfileSettings follows once the window holds the guider.
    }
    void RefreshTitle() override { m_frame->RefreshTitle(); }
    AdvancedDialog* SettingsDialog() override { return m_frame->pAdvancedDialog; }
    void EnableDefectMap(bool enable) override { m_frame->EnableDefectMap(enable); }
    void EnableDarkLibrary(bool enable) override { m_frame->EnableDarkLibrary(enable); }
    void RefreshDarksMenu() override { m_frame->RefreshDarksMenu(); }
    void RefreshControlStates() override { m_frame->RefreshControlStates(); }
    void RestoreSavedCalibration() override { m_frame->RestoreSavedCalibration(); }
    void ShowSettingsDialog() override {
        wxCommandEvent event;
        m_frame->OnSetupDialogButton(event);
    }
    void OpenDarkLibraryDialog() override {
        wxCommandEvent event;
        m_frame->OnDarkLibraryMenu(event);
    }
    void RebuildGraphControlPanes() override {
        if (m_frame->pGraphLog) m_frame->pGraphLog->RebuildControlPanes();
    }
    void LoadTargetRefCircleSettings() override {
        if (m_frame->pTarget) m_frame->pTarget->LoadRefCircleSettings();
    }
    // The window's destructor clears the pointer; its keys are not stored.
    void CloseManualGuideWindow() override {
        if (m_frame->m_pManualGuideWindow) m_frame->m_pManualGuideWindow->Destroy();
    }

private:
    MyFrame* m_frame;
};

}  // namespace

ConfigDialogPane* MyFrame::CreateGlobalSettingsPane(wxWindow* pParent) {
    return new MyFrameConfigDialogPane(pParent, this, AppStartup::FindLocaleDir());
}

void MyFrame::CreateEquipmentDialogs() {
    // The settings dialog's global, guider and camera panes come from
    // AdvancedDialog::Makers() once the window, the guider and the camera have
    // their panes; until then those pages show their placeholders.
    AdvancedDialog::Makers().global = [this](wxWindow* pParent) { return CreateGlobalSettingsPane(pParent); };
    AdvancedDialog::Makers().guider = [this](wxWindow* pParent) {
        return pGuider ? pGuider->CreateConfigPane(pParent) : nullptr;
    };
    pAdvancedDialog = new AdvancedDialog(this);
    m_pGearHost = new FrameGearHost(this);
    RegisterGearHost(m_pGearHost);
    pGearDialog = new GearDialog(this);
    Bind(wxEVT_MENU, &MyFrame::OnSelectGear, this, BUTTON_GEAR);
    Bind(wxEVT_MENU, &MyFrame::OnSetupDialogButton, this, BUTTON_ADVANCED);
}

void MyFrame::DestroyEquipmentDialogs() {
    // The equipment dialog deletes the devices and clears the global pointers.
    delete pGearDialog;
    pGearDialog = nullptr;
    if (m_pGearHost) {
        RegisterGearHost(nullptr);
        delete m_pGearHost;
        m_pGearHost = nullptr;
    }
    delete pAdvancedDialog;
    pAdvancedDialog = nullptr;
    AdvancedDialog::Makers().global = nullptr;
    AdvancedDialog::Makers().guider = nullptr;
}

void MyFrame::ShutdownEquipment(bool forced) {
    if (pGearDialog) pGearDialog->Shutdown(forced);
}

void MyFrame::OnSelectGear(wxCommandEvent&) {
    try {
        if (CaptureActive)
            throw VezError::Make("Error thrown from ", "myframe_events", __LINE__,
                                 "OnSelectGear called while CaptureActive");
        if (pGearDialog) pGearDialog->RunDialog(wxGetKeyState(WXK_SHIFT));
    } catch (const VezError&) {
    }
}

void MyFrame::OnSetupDialogButton(wxCommandEvent&) {
    if (!pAdvancedDialog) return;
    if (RunAdvancedSetup(*pAdvancedDialog) == wxID_OK) {
        ApplyProfileSettings();
        if (pGraphLog) pGraphLog->RebuildControlPanes();
        TestGuideDialog::PostStateChanged();
    }
}
