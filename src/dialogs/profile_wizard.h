// "New Profile Wizard": a modal dialog that walks a new user through the
// guide camera, the mount, an optional aux mount (only for a mount that
// cannot report its pointing), an optional AO unit, the optics and a profile
// name, then creates the profile with starter guiding parameters. It writes
// nothing before the last page; any end other than finishing leaves the
// profiles as they were. The computations live in profile_wizard_logic.h.
#pragma once

#include <functional>
#include <wx/bitmap.h>
#include <wx/dialog.h>

#include "dialogs/profile_wizard_logic.h"

class wxBoxSizer;
class wxButton;
class wxCheckBox;
class wxChoice;
class wxFlexGridSizer;
class wxSpinCtrlDouble;
class wxSpinDoubleEvent;
class wxStaticBitmap;
class wxStaticText;
class wxStatusBar;
class wxTextCtrl;

class ProfileWizard : public wxDialog {
public:
    // Starts on the introduction page when showIntro, else on the camera page.
    ProfileWizard(wxWindow* parent, bool showIntro);
    ~ProfileWizard() override;

    // Shows the wizard modally (or hands it to the test hook) and returns its
    // end code: wxOK (the style flag, 4) when a profile was created.
    int Run();

    // Tests drive the wizard in place of the modal loop: the hook gets the
    // built wizard and returns the end code. Null (the default) shows the
    // dialog modally. Returns the previous hook.
    using ModalHook = std::function<int(ProfileWizard&)>;
    static ModalHook SetModalHook(ModalHook hook);

    // Read by the caller after an OK end.
    bool m_buildDarkLibrary = true;

    // Handlers, also called directly by the tests.
    void OnNextPage(wxCommandEvent& event);
    void OnPreviousPage(wxCommandEvent& event);
    void OnGearChoice(wxCommandEvent& event);
    void OnDetectPixelSize(wxCommandEvent& event);
    void OnPixelSizeChange(wxSpinDoubleEvent& event);
    void OnFocalLengthChange(wxSpinDoubleEvent& event);

    // State and controls, for the tests.
    WizardPage CurrentPage() const { return m_currentPage; }
    const WizardSelections& Selections() const { return m_sel; }
    wxChoice* DeviceChoice() const { return m_pGearChoice; }
    wxButton* BackButton() const { return m_pPrevBtn; }
    wxButton* NextButton() const { return m_pNextBtn; }
    wxButton* DetectButton() const { return m_pDetectBtn; }
    wxSpinCtrlDouble* PixelSizeSpin() const { return m_pPixelSize; }
    wxSpinCtrlDouble* FocalLengthSpin() const { return m_pFocalLength; }
    wxTextCtrl* ProfileNameField() const { return m_pProfileName; }
    wxCheckBox* DarkLibraryBox() const { return m_pLaunchDarks; }
    wxStaticText* InstructionText() const { return m_pInstructions; }
    wxStaticText* HelpText() const { return m_pHelpText; }
    wxString StatusText() const;
    bool DeviceRowShown() const;
    bool OpticsRowsShown() const;
    bool FinishRowsShown() const;

    enum {
        ID_COMBO = 10001,
        ID_PREV,
        ID_NEXT,
        ID_PIXELSIZE,
        ID_FOCALLENGTH,
        ID_DETECT,
    };

private:
    void GoToPage(int step);
    bool ValidatePage(WizardPage page, int step);
    void ShowPageHelp(WizardPage page);
    void SetStatusMessage(const wxString& text, bool append = false);
    void CreateProfile();
    void FillChoices(const wxArrayString& choices, const wxString& selected);
    void ShowDeviceRow(bool show);
    void ShowFinishRows(bool show);
    void SetNextLabel(bool finish);

    wxBoxSizer* m_pTopSizer = nullptr;
    wxStaticBitmap* m_pPicture = nullptr;
    wxStaticText* m_pInstructions = nullptr;
    wxStaticText* m_pGearLabel = nullptr;
    wxChoice* m_pGearChoice = nullptr;
    wxSpinCtrlDouble* m_pPixelSize = nullptr;
    wxButton* m_pDetectBtn = nullptr;
    wxSpinCtrlDouble* m_pFocalLength = nullptr;
    wxButton* m_pPrevBtn = nullptr;
    wxButton* m_pNextBtn = nullptr;
    wxStaticText* m_pHelpText = nullptr;
    wxFlexGridSizer* m_pGearGrid = nullptr;
    wxFlexGridSizer* m_pOpticsGrid = nullptr;
    wxFlexGridSizer* m_pFinishGrid = nullptr;
    wxTextCtrl* m_pProfileName = nullptr;
    wxCheckBox* m_pLaunchDarks = nullptr;
    wxStatusBar* m_pStatusBar = nullptr;

    WizardSelections m_sel;
    bool m_mountReportsPointing = false;
    int m_helpMinHeight = 85;  // pixels
    // Introduction/finish, camera, mount (also aux mount), AO.
    wxBitmap m_bitmaps[4];
    WizardPage m_currentPage;

    wxDECLARE_EVENT_TABLE();
};
