// The "Global Settings" pane of the advanced settings dialog: the main
// window's own settings (image-log format, dither, noise reduction, time
// lapse, focal length, language, log folder, calibration auto-load, automatic
// exposure, remote server connections) and the two resets.
#pragma once

#include <functional>
#include <vector>
#include <wx/string.h>

#include "app/global_settings.h"
#include "core/configdialog.h"
#include "dialogs/advanced_dialog.h"

class MyFrame;
class wxButton;
class wxCheckBox;
class wxChoice;
class wxComboBox;
class wxSpinCtrl;
class wxSpinCtrlDouble;
class wxTextCtrl;

class MyFrameConfigDialogPane : public ConfigDialogPane, public FocalLengthField, public StoreStopper {
public:
    // catalogFolder: where the message catalogs of the language list lie.
    MyFrameConfigDialogPane(wxWindow* pParent, MyFrame* pFrame, const wxString& catalogFolder);

    void LoadSettings() override;
    void StoreSettings() override;

    int FocalLengthFromControl() const override;
    void ShowFocalLength(int mm) override;
    // A confirmed reset of every setting: nothing more is stored, the program exits.
    bool StopsStoring() const override { return m_resetConfirmed; }

    void OnBrowseLogFolder(wxCommandEvent& event);

    // The folder chooser ("Choose a location", starting folder); tests replace
    // it. Returns the folder picked, empty when none.
    using FolderPicker = std::function<wxString(const wxString& title, const wxString& start)>;
    static FolderPicker SetFolderPicker(FolderPicker picker);

private:
    MyFrame* m_pFrame;
    wxCheckBox* m_pResetConfiguration;
    wxCheckBox* m_pResetDontAskAgain;
    wxChoice* m_pLoggedImageFormat;
    wxCheckBox* m_pDitherRaOnly;
    wxSpinCtrlDouble* m_pDitherScaleFactor;
    wxChoice* m_pNoiseReduction;
    wxSpinCtrl* m_pTimeLapse;
    wxTextCtrl* m_pFocalLength;
    wxChoice* m_pLanguage;
    wxTextCtrl* m_pLogDir;
    wxButton* m_pSelectDir;
    wxCheckBox* m_pAutoLoadCalibration;
    wxComboBox* m_pAutoExpDurationMin;
    wxComboBox* m_pAutoExpDurationMax;
    wxSpinCtrlDouble* m_pAutoExpTargetSNR;
    wxCheckBox* m_pAllowRemote;

    std::vector<LanguageChoice> m_languages;
    int m_oldLanguageChoice = wxNOT_FOUND;
    bool m_resetConfirmed = false;
};
