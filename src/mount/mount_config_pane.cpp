// The settings pane part that every mount family shares.
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/intl.h>
#include <wx/window.h>

#include "core/control_size.h"
#include "core/debuglog.h"
#include "mount/mount.h"
#include "mount/mount_services.h"

namespace {
// The position in the choice is also the algorithm kind handed to DisplayName and SetXAlgorithm,
// so the entries must keep the order of the kinds.
const int kAlgorithmCount = 5;
const int kBorder = 3;
}  // namespace

// Builds the controls without their values, which LoadSettings fills in. Each axis gets its choice
// row and, right below it, the pane of its current algorithm, an order SyncAlgorithmPane relies on
// when it has to place a pane.
Mount::MountConfigDialogPane::MountConfigDialogPane(wxWindow* pParent, const wxString& heading, Mount* pMount)
    : ConfigDialogPane(heading, pParent), m_pMount(pMount) {
    wxBoxSizer* checks = new wxBoxSizer(wxHORIZONTAL);
    m_pEnableGuide = new wxCheckBox(pParent, wxID_ANY, _("Enable Guide Output"), wxDefaultPosition, wxSize(150, -1));
    m_pEnableGuide->SetToolTip(
        _("Keep this checked for guiding. Un-check to disable all mount guide commands and allow the mount to run "
          "un-guided"));
    m_pClearCalibration = new wxCheckBox(pParent, wxID_ANY, _("Clear calibration"));
    m_pClearCalibration->SetToolTip(
        _("Clear the current calibration data - calibration will be re-done when guiding is started"));
    vez::AtLeastBestSize(m_pEnableGuide);
    vez::AtLeastBestSize(m_pClearCalibration);
    checks->Add(m_pEnableGuide);
    checks->Add(m_pClearCalibration);
    AddSizer(checks);

    m_pXGuideAlgorithmChoice = MakeAlgorithmChoice();
    AddLabeledRow(_("RA Algorithm"), m_pXGuideAlgorithmChoice, _("Which Guide Algorithm to use for Right Ascension"));
    // An axis without an algorithm gets no pane; SyncAlgorithmPane adds one when an algorithm
    // appears.
    if (GuideAlgorithm* alg = m_pMount->GetXGuideAlgorithm()) {
        m_pXGuideAlgorithmConfigDialogPane = MakeAlgorithmPane(alg, pParent);
        // Records which algorithm object the pane was built for, so that SyncAlgorithmPane can
        // tell when it has been replaced.
        m_xPaneGeneration = m_pMount->AlgorithmGeneration(GUIDE_X);
        AddSizer(m_pXGuideAlgorithmConfigDialogPane);
    }

    m_pYGuideAlgorithmChoice = MakeAlgorithmChoice();
    AddLabeledRow(_("Declination Algorithm"), m_pYGuideAlgorithmChoice,
                  _("Which Guide Algorithm to use for Declination"));
    if (GuideAlgorithm* alg = m_pMount->GetYGuideAlgorithm()) {
        m_pYGuideAlgorithmConfigDialogPane = MakeAlgorithmPane(alg, pParent);
        m_yPaneGeneration = m_pMount->AlgorithmGeneration(GUIDE_Y);
        AddSizer(m_pYGuideAlgorithmConfigDialogPane);
    }

    // SetSelection sends no choice event, so these handlers run for the user's picks but not when
    // LoadSettings or UpdateLayout sets the choices.
    m_pXGuideAlgorithmChoice->Bind(wxEVT_CHOICE, &MountConfigDialogPane::OnXAlgorithmSelected, this);
    m_pYGuideAlgorithmChoice->Bind(wxEVT_CHOICE, &MountConfigDialogPane::OnYAlgorithmSelected, this);
}

Mount::MountConfigDialogPane::~MountConfigDialogPane() = default;

wxChoice* Mount::MountConfigDialogPane::MakeAlgorithmChoice() {
    wxString names[kAlgorithmCount];
    for (int i = 0; i < kAlgorithmCount; i++) names[i] = GuideAlgorithm::DisplayName(i);
    int width = MaxTextWidth(names, kAlgorithmCount) + 35;
    return new wxChoice(m_pParent, wxID_ANY, wxDefaultPosition, wxSize(width, -1), kAlgorithmCount, names);
}

// The new pane holds no values yet: the caller must see that LoadSettings is called on it. The
// minimum applies to the height; -1 leaves the width free.
ConfigDialogPane* Mount::MountConfigDialogPane::MakeAlgorithmPane(GuideAlgorithm* pAlgorithm, wxWindow* pParent) {
    ConfigDialogPane* pane = pAlgorithm->CreateConfigPane(pParent);
    pane->SetMinSize(-1, 110);
    return pane;
}

// Brings one axis's pane in line with the algorithm the mount now uses. pane and paneGeneration
// are references to the members of that axis, so assigning to them updates the dialog's own state.
void Mount::MountConfigDialogPane::SyncAlgorithmPane(GuideAxis axis, bool load) {
    ConfigDialogPane*& pane = axis == GUIDE_X ? m_pXGuideAlgorithmConfigDialogPane : m_pYGuideAlgorithmConfigDialogPane;
    unsigned& paneGeneration = axis == GUIDE_X ? m_xPaneGeneration : m_yPaneGeneration;
    GuideAlgorithm* inForce = axis == GUIDE_X ? m_pMount->GetXGuideAlgorithm() : m_pMount->GetYGuideAlgorithm();
    unsigned generation = m_pMount->AlgorithmGeneration(axis);
    // Nothing to do while the pane belongs to the current algorithm object. Presence is compared
    // as well, so a missing or superfluous pane is corrected even at an equal generation.
    if (paneGeneration == generation && (pane != nullptr) == (inForce != nullptr)) return;

    // The place of the pane: where the old one was, else right after the choice's row.
    wxChoice* choice = axis == GUIDE_X ? m_pXGuideAlgorithmChoice : m_pYGuideAlgorithmChoice;
    // Must be found before the old pane is removed. With no pane and the choice's row at item 2,
    // the new pane goes in at 3.
    int index = wxNOT_FOUND;
    for (size_t i = 0; i < GetItemCount(); i++) {
        wxSizer* item = GetItem(i)->GetSizer();
        if (pane && item == pane) index = static_cast<int>(i);
        if (!pane && item && item->GetItem(choice)) index = static_cast<int>(i) + 1;
    }
    if (pane) {
        // The controls go first, because removing a sizer from its parent does not destroy the
        // windows it manages.
        pane->Clear(true);
        if (index != wxNOT_FOUND) Remove(index);  // deletes the pane and its box
        pane = nullptr;
    }
    // Set before the return below, so that an axis left without an algorithm also counts as up to
    // date.
    paneGeneration = generation;
    if (!inForce) return;
    pane = MakeAlgorithmPane(inForce, m_pParent);
    if (index == wxNOT_FOUND) index = static_cast<int>(GetItemCount());
    Insert(index, pane, wxSizerFlags(0).Expand().Border(wxALL, kBorder));
    // LoadSettings passes false because it loads both panes itself afterwards; the other callers
    // need the new pane filled here.
    if (load) pane->LoadSettings();
}

void Mount::MountConfigDialogPane::Relayout() {
    m_pParent->Layout();
    m_pParent->Update();
    m_pParent->Refresh(true);
}

// Panes are synchronised first, since the mount's algorithms may have been replaced since the
// panes were built, and the loads at the end must reach the current ones.
void Mount::MountConfigDialogPane::LoadSettings() {
    SyncAlgorithmPane(GUIDE_X, false);
    SyncAlgorithmPane(GUIDE_Y, false);

    m_pClearCalibration->Enable(m_pMount->IsCalibrated());
    // Unticked on each load, so that a clear already stored is not repeated by the next
    // StoreSettings.
    m_pClearCalibration->SetValue(false);

    bool capturing = TheMountServices().CaptureActive();
    // Remembered for UpdateLayout, which returns to this selection after the user has tried
    // others. The choice is locked while capturing, so the algorithm cannot be switched from here
    // during a run.
    m_initialXGuideAlgorithmSelection = m_pMount->XAlgorithmKind();
    m_pXGuideAlgorithmChoice->SetSelection(m_initialXGuideAlgorithmSelection);
    m_pXGuideAlgorithmChoice->Enable(!capturing);
    m_initialYGuideAlgorithmSelection = m_pMount->YAlgorithmKind();
    m_pYGuideAlgorithmChoice->SetSelection(m_initialYGuideAlgorithmSelection);
    m_pYGuideAlgorithmChoice->Enable(!capturing);

    m_pEnableGuide->SetValue(m_pMount->GuideOutputEnabled());

    if (m_pXGuideAlgorithmConfigDialogPane) m_pXGuideAlgorithmConfigDialogPane->LoadSettings();
    if (m_pYGuideAlgorithmConfigDialogPane) m_pYGuideAlgorithmConfigDialogPane->LoadSettings();
}

// Each pane stores its values before the choices are applied, while it still matches the algorithm
// it was built for. The synchronisation at the end replaces a pane only if its algorithm changed.
void Mount::MountConfigDialogPane::StoreSettings() {
    if (m_pClearCalibration->IsChecked()) {
        m_pMount->ClearCalibration();
        gDebugLog.LogLine("User cleared %s calibration", m_pMount->IsAoDevice() ? "AO" : "Mount");
    }
    m_pMount->EnableGuideOutput(m_pEnableGuide->GetValue());

    if (m_pXGuideAlgorithmConfigDialogPane) m_pXGuideAlgorithmConfigDialogPane->StoreSettings();
    if (m_pYGuideAlgorithmConfigDialogPane) m_pYGuideAlgorithmConfigDialogPane->StoreSettings();

    m_pMount->SetXAlgorithm(m_pXGuideAlgorithmChoice->GetSelection(), GUIDE_ALGORITHM_NONE);
    m_pMount->SetYAlgorithm(m_pYGuideAlgorithmChoice->GetSelection(), GUIDE_ALGORITHM_NONE);
    SyncAlgorithmPane(GUIDE_X, true);
    SyncAlgorithmPane(GUIDE_Y, true);
}

// Takes back algorithm picks by selecting the kinds that LoadSettings recorded, so LoadSettings
// must have run before.
void Mount::MountConfigDialogPane::UpdateLayout() {
    if (m_pXGuideAlgorithmConfigDialogPane) m_pXGuideAlgorithmConfigDialogPane->UpdateLayout();
    if (m_pYGuideAlgorithmConfigDialogPane) m_pYGuideAlgorithmConfigDialogPane->UpdateLayout();

    m_pMount->SetXAlgorithm(m_initialXGuideAlgorithmSelection, GUIDE_ALGORITHM_NONE);
    m_pMount->SetYAlgorithm(m_initialYGuideAlgorithmSelection, GUIDE_ALGORITHM_NONE);
    m_pXGuideAlgorithmChoice->SetSelection(m_initialXGuideAlgorithmSelection);
    m_pYGuideAlgorithmChoice->SetSelection(m_initialYGuideAlgorithmSelection);

    // The restored algorithms are new objects: their panes are built again.
    SyncAlgorithmPane(GUIDE_X, true);
    SyncAlgorithmPane(GUIDE_Y, true);
    Relayout();
}

// A pick reaches the mount at once, without waiting for StoreSettings, because the pane shown must
// come from the new algorithm object. UpdateLayout can return to the earlier kind.
void Mount::MountConfigDialogPane::OnXAlgorithmSelected(wxCommandEvent&) {
    m_pMount->SetXAlgorithm(m_pXGuideAlgorithmChoice->GetSelection(), GUIDE_ALGORITHM_NONE);
    SyncAlgorithmPane(GUIDE_X, true);
    Relayout();
}

void Mount::MountConfigDialogPane::OnYAlgorithmSelected(wxCommandEvent&) {
    m_pMount->SetYAlgorithm(m_pYGuideAlgorithmChoice->GetSelection(), GUIDE_ALGORITHM_NONE);
    SyncAlgorithmPane(GUIDE_Y, true);
    Relayout();
}
