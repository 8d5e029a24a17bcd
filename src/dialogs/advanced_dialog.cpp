/*
 * Fills a notebook with pages of settings panes and passes load, store and layout calls on to
 * those panes. The Global, Guiding, Camera and Mount pages hold the positions 0 to 3 whether or
 * not a device is there; AO and rotator pages follow only when their device exists, and the update
 * methods rely on these positions. A pane pointer is null where a page has no pane, so it is
 * tested before use. Page changes end in Refit(), which sizes the dialog to its tabs and the
 * display. RunAdvancedSetup() runs a whole session: load, show, then store on OK or only update
 * the layouts.
 */
#include "dialogs/advanced_dialog.h"

#include <algorithm>
#include <vector>
#include <wx/display.h>
#include <wx/notebook.h>
#include <wx/scrolwin.h>
#include <wx/settings.h>
#include <wx/sizer.h>
#include <wx/statbox.h>
#include <wx/stattext.h>

#include "cameras/camera.h"
#include "core/configdialog.h"
#include "core/control_size.h"
#include "core/debuglog.h"
#include "core/vez_assert.h"
#include "mount/mount.h"
#include "mount/rotator.h"

namespace {

// A tab's room beyond its text (padding and spacing of the toolkit's tabs).
const int kTabPadding = 44;
// The least height of a page that scrolls.
const int kMinPageHeight = 150;

// The notebook page selected when the dialog last ended; -1 for none.
int gLastPage = -1;

// The telescope mount of the Mount page: the secondary mount behind an AO,
// else the primary mount unless that is the AO.
Mount* TelescopeMount() {
    if (pSecondaryMount) return pSecondaryMount;
    if (pMount && !pMount->IsAoDevice()) return pMount;
    return nullptr;
}

}  // namespace

AdvancedDialog::PaneMakers& AdvancedDialog::Makers() {
    static PaneMakers makers;
    return makers;
}

void AdvancedDialog::ForgetLastPage() {
    gLastPage = -1;
}

AdvancedDialog::AdvancedDialog(wxWindow* pFrame)
    : wxDialog(pFrame, wxID_ANY, _("Advanced setup"), wxDefaultPosition, wxDefaultSize, wxCAPTION | wxCLOSE_BOX) {
    m_pNotebook = new wxNotebook(this, wxID_ANY);
    // The global and guider makers are read only here, so they must be installed before the dialog
    // is constructed.
    InsertPage(0, _("Global"), &m_pGlobalPane, Makers().global, _("Global Settings"), wxEmptyString);
    InsertPage(1, _("Guiding"), &m_pGuiderPane, Makers().guider, _("Guider Settings"), wxEmptyString);
    // ChangeSelection() sends no page-change events, unlike SetSelection().
    m_pNotebook->ChangeSelection(0);
    // Each call inserts at a fixed position, so the order must stay: camera 2, mount 3, then the
    // optional pages.
    AddCameraPage();
    AddMountPage();
    AddAoPage();
    AddRotatorPage();

    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
    top->Add(m_pNotebook, wxSizerFlags(1).Expand().Border(wxALL, 5));
    top->Add(CreateButtonSizer(wxOK | wxCANCEL), wxSizerFlags().Expand().Border(wxALL, 5));
    SetSizer(top);
    // Refit() reads the dialog's sizer, so it has to come after SetSizer().
    Refit();
    // Controls measure their final sizes only once on the screen.
    vez::FitWhenShown(this, [this] { Refit(); });
}

void AdvancedDialog::Refit() {
    // Wide enough for every tab: the notebook scrolls its tabs rather than
    // asking for their width.
    int tabs = 0;
    for (size_t i = 0; i < m_pNotebook->GetPageCount(); i++)
        tabs += m_pNotebook->GetTextExtent(m_pNotebook->GetPageText(i)).x + kTabPadding;
    m_pNotebook->SetMinSize(wxSize(tabs, -1));
    // Each page asks for all of its contents, less what the display lacks:
    // a page taller than the display scrolls.
    vez::Remeasure(this);
    std::vector<wxSize> contents;
    for (size_t i = 0; i < m_pNotebook->GetPageCount(); i++) {
        wxWindow* page = m_pNotebook->GetPage(i);
        contents.push_back(page->GetSizer()->GetMinSize());
        // The full size is set first, so that a reduction made by an earlier call does not distort
        // the height measured below.
        page->SetMinSize(contents.back());
    }
    const int lacking = ClientToWindowSize(GetSizer()->GetMinSize()).y - wxDisplay(this).GetClientArea().height;
    // Every page loses the same height, down to the minimum. With 100 pixels lacking, a page of
    // 700 gets 600 and a page of 200 gets 150.
    if (lacking > 0) {
        const int scrollbar = wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, this);
        for (size_t i = 0; i < m_pNotebook->GetPageCount(); i++)
            m_pNotebook->GetPage(i)->SetMinSize(
                wxSize(contents[i].x + scrollbar, std::max(kMinPageHeight, contents[i].y - lacking)));
    }
    vez::FitToContents(this);
}

AdvancedDialog::~AdvancedDialog() = default;

// Builds one page around the pane that make returns, or around a headed box with the placeholder
// when make is empty or returns null. The pane pointer is overwritten in both cases, so it no
// longer refers to the pane of a page being replaced. The notebook owns the returned page.
wxWindow* AdvancedDialog::InsertPage(size_t index, const wxString& tab, ConfigDialogPane** ppPane,
                                     const std::function<ConfigDialogPane*(wxWindow*)>& make, const wxString& heading,
                                     const wxString& placeholder) {
    // A page taller than the display scrolls.
    wxScrolledWindow* page = new wxScrolledWindow(m_pNotebook, wxID_ANY, wxDefaultPosition, wxDefaultSize,
                                                  wxTAB_TRAVERSAL | wxNO_BORDER | wxVSCROLL);
    // A horizontal rate of 0 leaves only vertical scrolling, in steps of 10 pixels.
    page->SetScrollRate(0, 10);
    wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);
    *ppPane = make ? make(page) : nullptr;
    if (*ppPane) {
        sizer->Add(*ppPane, wxSizerFlags().Expand().Border(wxALL, 2));
    } else {
        wxStaticBoxSizer* box = new wxStaticBoxSizer(wxVERTICAL, page, heading);
        if (!placeholder.empty()) box->Add(new wxStaticText(box->GetStaticBox(), wxID_ANY, placeholder));
        sizer->Add(box, wxSizerFlags().Expand().Border(wxALL, 2));
    }
    page->SetSizer(sizer);
    m_pNotebook->InsertPage(index, page, tab);
    return page;
}

void AdvancedDialog::AddCameraPage() {
    std::function<ConfigDialogPane*(wxWindow*)> make;
    // An installed maker takes precedence over the camera's own pane, but without a camera neither
    // is used and the placeholder appears.
    if (GuideCamera* camera = pCamera) {
        make = Makers().camera;
        if (!make) make = [camera](wxWindow* parent) { return camera->CreateConfigPane(parent); };
    }
    InsertPage(2, _("Camera"), &m_pCameraPane, make, _("Camera Settings"),
               pCamera ? wxString() : _("No Camera Selected"));
}

void AdvancedDialog::AddMountPage() {
    Mount* scope = TelescopeMount();
    std::function<ConfigDialogPane*(wxWindow*)> make;
    if (scope) make = [scope](wxWindow* parent) { return scope->CreateConfigPane(parent); };
    InsertPage(3, _("Mount"), &m_pMountPane, make, _("Mount Settings"), _("No Mount Selected"));
}

void AdvancedDialog::AddAoPage() {
    // A previous AO page must be deleted and its pointer cleared first, as RebuildOptionalPage()
    // does.
    VEZ_ASSERT(!m_aoPage);
    if (pMount && pMount->IsAoDevice()) {
        Mount* ao = pMount;
        m_aoPage = InsertPage(
            4, _("AO"), &m_pAoPane, [ao](wxWindow* parent) { return ao->CreateConfigPane(parent); }, _("AO Settings"),
            wxEmptyString);
    } else {
        // The old pane went with its page; a null pointer makes the loops over the panes skip it.
        m_pAoPane = nullptr;
    }
}

void AdvancedDialog::AddRotatorPage() {
    VEZ_ASSERT(!m_rotatorPage);
    if (pRotatorDevice) {
        Rotator* rotator = pRotatorDevice;
        // The rotator page comes last: at 5 behind an AO page, at 4 directly behind the mount
        // page.
        m_rotatorPage = InsertPage(
            m_aoPage ? 5 : 4, _("Rotator"), &m_pRotatorPane,
            [rotator](wxWindow* parent) { return rotator->CreateConfigPane(parent); }, _("Rotator Settings"),
            wxEmptyString);
    } else {
        m_pRotatorPane = nullptr;
    }
}

// A negative index means that no page was added, so only the sizes are worked out again.
void AdvancedDialog::RefitAfterPageChange(int layoutIndex) {
    if (layoutIndex >= 0) m_pNotebook->GetPage(layoutIndex)->Layout();
    Refit();
}

// The new page goes in at 2 and pushes the old one to 3, where it is deleted. Inserting first
// means that m_pCameraPane already refers to the new pane, or is null, when the old pane is
// destroyed.
void AdvancedDialog::UpdateCameraPage() {
    AddCameraPage();
    m_pNotebook->DeletePage(3);
    RefitAfterPageChange(2);
}

// Same order of steps as for the camera: the old mount page has moved from 3 to 4.
void AdvancedDialog::UpdateMountPage() {
    AddMountPage();
    m_pNotebook->DeletePage(4);
    RefitAfterPageChange(3);
}

// Handles a page that may be absent before, after or both. The pointer is cleared before add runs,
// because the add methods assert that it is null. ppPage must be the member that add sets, since
// it is read again to find the page to lay out.
void AdvancedDialog::RebuildOptionalPage(wxWindow** ppPage, void (AdvancedDialog::*add)()) {
    if (*ppPage) {
        // Searched by window, because an AO page inserted at 4 moves a rotator page from 4 to 5.
        int idx = m_pNotebook->FindPage(*ppPage);
        VEZ_ASSERT(idx != (-1));
        if (idx != -1) m_pNotebook->DeletePage(idx);
        *ppPage = nullptr;
    }
    (this->*add)();
    RefitAfterPageChange(*ppPage ? m_pNotebook->FindPage(*ppPage) : -1);
}

void AdvancedDialog::UpdateAoPage() {
    RebuildOptionalPage(&m_aoPage, &AdvancedDialog::AddAoPage);
}

void AdvancedDialog::UpdateRotatorPage() {
    RebuildOptionalPage(&m_rotatorPage, &AdvancedDialog::AddRotatorPage);
}

// Gives the address of the pane member, so the caller sees its current value. The index must be 0
// to 5. The order of the table is also the order in which settings are stored.
ConfigDialogPane* const* AdvancedDialog::Panes(int i) const {
    ConfigDialogPane* const* all[] = {&m_pGlobalPane, &m_pGuiderPane, &m_pCameraPane,
                                      &m_pMountPane,  &m_pAoPane,     &m_pRotatorPane};
    return all[i];
}

void AdvancedDialog::LoadAllSettings() {
    for (int i = 0; i < 6; i++)
        if (ConfigDialogPane* pane = *Panes(i)) pane->LoadSettings();
    // A pane may have grown while loading (a mount pane builds its algorithms' panes).
    for (size_t i = 0; i < m_pNotebook->GetPageCount(); i++) m_pNotebook->GetPage(i)->Layout();
    Refit();
    // The remembered page may be gone, for example after the rotator was removed; the current
    // selection then stays.
    if (gLastPage != -1 && gLastPage < static_cast<int>(m_pNotebook->GetPageCount()))
        m_pNotebook->ChangeSelection(gLastPage);
}

void AdvancedDialog::StoreAllSettings() {
    for (int i = 0; i < 6; i++) {
        ConfigDialogPane* pane = *Panes(i);
        if (!pane) continue;
        pane->StoreSettings();
        const StoreStopper* stopper = dynamic_cast<const StoreStopper*>(pane);
        // Checked after the pane has stored its own settings. Panes before it are stored by then,
        // and those after it are left out.
        if (stopper && stopper->StopsStoring()) break;
    }
}

void AdvancedDialog::UpdateAllLayouts() {
    for (int i = 0; i < 6; i++)
        if (ConfigDialogPane* pane = *Panes(i)) pane->UpdateLayout();
}

// The page is remembered for OK and Cancel alike. The toolkit's EndModal() is valid only in a
// modal loop, so a dialog run in another way just gets its return code set.
void AdvancedDialog::EndModal(int retCode) {
    gLastPage = m_pNotebook->GetSelection();
    if (IsModal())
        wxDialog::EndModal(retCode);
    else
        SetReturnCode(retCode);
}

// Gives 0 when the global pane is null or has no focal length field; the cast of a null pointer is
// null too.
int AdvancedDialog::GetFocalLength() const {
    const FocalLengthField* field = dynamic_cast<const FocalLengthField*>(m_pGlobalPane);
    return field ? field->FocalLengthFromControl() : 0;
}

void AdvancedDialog::SetFocalLength(int mm) {
    if (FocalLengthField* field = dynamic_cast<FocalLengthField*>(m_pGlobalPane)) field->ShowFocalLength(mm);
}

// Gives 0.0 when there is no camera pane or it has no pixel size field.
double AdvancedDialog::GetPixelSize() const {
    const PixelSizeField* field = dynamic_cast<const PixelSizeField*>(m_pCameraPane);
    return field ? field->GetPixelSizeValue() : 0.0;
}

void AdvancedDialog::SetPixelSize(double um) {
    if (PixelSizeField* field = dynamic_cast<PixelSizeField*>(m_pCameraPane)) field->SetPixelSizeValue(um);
}

int RunAdvancedSetup(AdvancedDialog& dialog, const std::function<int(wxDialog&)>& runModal) {
    dialog.LoadAllSettings();
    // Built once at start-up, before the main window had its place: open it
    // over the main window, not wherever the window manager puts it.
    vez::CentreOnParentWhenShown(&dialog);
    const int result = runModal ? runModal(dialog) : dialog.ShowModal();
    // Any result other than wxID_OK counts as cancel and stores nothing; the next run loads the
    // panes again.
    if (result == wxID_OK) {
        gDebugLog.LogLine("User exited setup dialog with 'ok'");
        dialog.StoreAllSettings();
    } else {
        gDebugLog.LogLine("User exited setup dialog with 'cancel'");
        dialog.UpdateAllLayouts();
    }
    return result;
}
