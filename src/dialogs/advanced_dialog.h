// The "Advanced setup" dialog: a notebook with one page per settings pane
// (the main window's global settings, the guider, and the camera, telescope
// mount, AO unit and rotator in use). It holds no setting itself: it has the
// panes load, store or undo, keeps the device pages in step with the devices
// the equipment dialog publishes, and opens on the page shown when it last
// closed (within one run).
#pragma once

#include <functional>
#include <wx/dialog.h>

#include "cameras/camera_config_pane.h"

class ConfigDialogPane;
class wxNotebook;
class wxWindow;

// What the dialog reads and writes in the global pane beyond its settings:
// the focal length typed in it (mm, not yet stored).
class FocalLengthField {
public:
    virtual ~FocalLengthField() = default;
    virtual int FocalLengthFromControl() const = 0;
    virtual void ShowFocalLength(int mm) = 0;
};

// A pane that can end the dialog's store: once it says so (a confirmed reset
// of every setting, the program about to exit), no later pane stores.
class StoreStopper {
public:
    virtual ~StoreStopper() = default;
    virtual bool StopsStoring() const = 0;
};

class AdvancedDialog : public wxDialog {
public:
    // Where the global, guider and camera panes come from (the mount, AO and
    // rotator panes come from the devices themselves); the main window sets
    // them when it builds the dialog. Each builds a new pane
    // in the page window, or returns null when there is none; the dialog
    // then shows a placeholder.
    struct PaneMakers {
        std::function<ConfigDialogPane*(wxWindow*)> global;
        std::function<ConfigDialogPane*(wxWindow*)> guider;
        // for pCamera, which is set; null: the camera's own pane
        std::function<ConfigDialogPane*(wxWindow*)> camera;
    };
    static PaneMakers& Makers();
    // Forgets the page shown last (tests).
    static void ForgetLastPage();

    explicit AdvancedDialog(wxWindow* pFrame);
    ~AdvancedDialog() override;

    void EndModal(int retCode) override;

    void UpdateCameraPage();
    void UpdateMountPage();
    void UpdateAoPage();
    void UpdateRotatorPage();

    void LoadAllSettings();
    void StoreAllSettings();
    void UpdateAllLayouts();

    // The focal length typed in the global pane (0 without one); set, it is
    // stored only when the dialog ends with OK.
    int GetFocalLength() const;
    void SetFocalLength(int mm);
    // The pixel size in the camera pane; 0 and nothing done without one.
    double GetPixelSize() const;
    void SetPixelSize(double um);

    wxNotebook* Notebook() const { return m_pNotebook; }

private:
    void AddCameraPage();
    void AddMountPage();
    void AddAoPage();
    void AddRotatorPage();
    // A page at index holding the pane maker's pane, or a placeholder box
    // with heading and text when it makes none.
    wxWindow* InsertPage(size_t index, const wxString& tab, ConfigDialogPane** ppPane,
                         const std::function<ConfigDialogPane*(wxWindow*)>& make, const wxString& heading,
                         const wxString& placeholder);
    ConfigDialogPane* const* Panes(int i) const;
    void RefitAfterPageChange(int layoutIndex);
    // The size of the contents, never larger than the display, and wide
    // enough for every tab.
    void Refit();
    // Deletes the AO or Rotator page when there is one and adds it again for
    // the devices now published.
    void RebuildOptionalPage(wxWindow** ppPage, void (AdvancedDialog::*add)());

    wxNotebook* m_pNotebook = nullptr;
    wxWindow* m_aoPage = nullptr;
    wxWindow* m_rotatorPage = nullptr;
    ConfigDialogPane* m_pGlobalPane = nullptr;
    ConfigDialogPane* m_pGuiderPane = nullptr;
    ConfigDialogPane* m_pCameraPane = nullptr;
    ConfigDialogPane* m_pMountPane = nullptr;
    ConfigDialogPane* m_pAoPane = nullptr;
    ConfigDialogPane* m_pRotatorPane = nullptr;
};

// The main window's settings command: loads every pane, runs the dialog
// (through runModal, the toolkit's modal run when null) and on OK stores
// every pane, else has every pane undo its changes. Returns the end code.
int RunAdvancedSetup(AdvancedDialog& dialog, const std::function<int(wxDialog&)>& runModal = nullptr);
