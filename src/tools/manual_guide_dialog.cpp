/*
 * Builds the window and turns its clicks into guide pulses, dithers and changed frame settings.
 * The constructor lays out one or two crosses of direction buttons, puts the pulse and dither rows
 * in the telescope mount's box and binds the handlers by control id. The handlers read the
 * controls at the moment of the click and act through the global mount pointers and pFrame. Dither
 * scale and RA-only belong to the main frame: they are written there on change and read back on
 * REFRESH_STATE_EVENT. Pulse duration and dither type live in their controls until OnClose writes
 * them to the profile.
 */
#include "tools/manual_guide_dialog.h"

#include <cmath>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/statline.h>
#include <wx/stattext.h>

#include "core/escape_key.h"
#include "core/control_size.h"
#include "app/dither.h"
#include "app/myframe.h"
#include "core/configuration.h"
#include "mount/guide_direction.h"
#include "mount/mount.h"
#include "tools/manual_guide.h"
#include "tools/tool_refresh.h"

namespace {

// The direction ids must stay consecutive and the two groups adjacent: OnGuideButton subtracts a
// group's first id to get the direction, and one Bind covers 165 to 172 as a single range.
enum {
    ID_PRIMARY_NORTH = 165,    // 165-168: the primary output, by guide direction
    ID_SECONDARY_NORTH = 169,  // 169-172: the mount behind an AO unit
    // The toolkit takes ids up to 32766 only.
    ID_PULSE_DURATION = 3301,
    ID_RESET = 3302,
    ID_DITHER_TYPE = 3303,
    ID_DITHER_SCALE = 3304,
    ID_RA_ONLY = 3305,
    ID_DITHER = 3306,
};

// A null mount counts as not connected, so callers need no test of their own.
bool Connected(const Mount* mount) {
    return mount && mount->IsConnected();
}

// The calibration step of the telescope mount: the one behind an AO unit when there is one.
int CalibrationStepDuration() {
    // Here the pointer alone decides, connected or not, while the constructor's AO layout asks for
    // a connection.
    Mount* mount = pSecondaryMount ? pSecondaryMount : pMount;
    // Without a mount the window cannot move anything; any value in range will do.
    return ClampPulseDuration(mount ? mount->CalibrationMoveAmount() : 1000);
}

// Four direction buttons in a cross: north on top, west left, east right, south below.
wxSizer* DirectionCross(wxButton* const buttons[4]) {
    // The grid fills row by row, so the order of the calls is the layout: cells 1, 3, 5 and 7 are
    // north, west, east and south, and the spacers hold the corners and the centre.
    wxGridSizer* cross = new wxGridSizer(3, 3, 0, 0);
    wxSizerFlags button = wxSizerFlags().Expand().Border(wxALL, 6);
    cross->AddStretchSpacer();
    cross->Add(buttons[NORTH], button);
    cross->AddStretchSpacer();
    cross->Add(buttons[WEST], button);
    cross->AddStretchSpacer();
    cross->Add(buttons[EAST], button);
    cross->AddStretchSpacer();
    cross->Add(buttons[SOUTH], button);
    cross->AddStretchSpacer();
    // Tab goes through them as they are read: north, west, east, south.
    buttons[WEST]->MoveAfterInTabOrder(buttons[NORTH]);
    // The buttons were created north, south, east, west. The first move gives north, west, south,
    // east, and this one north, west, east, south, so south needs no move but the order of the two
    // matters.
    buttons[EAST]->MoveAfterInTabOrder(buttons[WEST]);
    return cross;
}

}  // namespace

TestGuideDialog::TestGuideDialog(wxWindow* parent)
    : wxDialog(parent, wxID_ANY, _("Manual Guide"), wxDefaultPosition, wxSize(300, 300),
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX) {
    // Decided once: a connected unit behind the primary output makes this an AO window.
    const bool useAo = Connected(pSecondaryMount);

    wxBoxSizer* outer = new wxBoxSizer(wxVERTICAL);
    wxStaticBoxSizer* first = new wxStaticBoxSizer(wxVERTICAL, this, useAo ? _("AO") : _("Mount"));
    // The loop index is the guide direction and also the id offset: east, direction 2, gets id
    // 167.
    for (int dir = 0; dir < 4; ++dir)
        m_pPrimaryButtons[dir] = new wxButton(first->GetStaticBox(), ID_PRIMARY_NORTH + dir,
                                              wxGetTranslation(ManualGuideButtonLabel(dir, useAo)));
    first->Add(DirectionCross(m_pPrimaryButtons), wxSizerFlags().Center());
    // The pulse and dither controls are created just once, in the telescope mount's box: here
    // without an AO unit, in the second box with one. Both crosses use the same pulse duration.
    if (!useAo) first->Add(CreatePulseAndDitherControls(first->GetStaticBox()), wxSizerFlags().Expand());
    outer->Add(first, wxSizerFlags().Expand().Border(wxALL, 3));

    if (useAo) {
        wxStaticBoxSizer* second = new wxStaticBoxSizer(wxVERTICAL, this, _("Mount"));
        for (int dir = 0; dir < 4; ++dir)
            m_pSecondaryButtons[dir] = new wxButton(second->GetStaticBox(), ID_SECONDARY_NORTH + dir,
                                                    wxGetTranslation(ManualGuideButtonLabel(dir, false)));
        second->Add(DirectionCross(m_pSecondaryButtons), wxSizerFlags().Center());
        second->Add(CreatePulseAndDitherControls(second->GetStaticBox()), wxSizerFlags().Expand());
        outer->Add(second, wxSizerFlags().Expand().Border(wxALL, 3));
    }
    SetSizer(outer);
    // Fits the dialog to its contents and makes that the minimum size, so the 300 by 300 passed to
    // the base class does not last.
    outer->SetSizeHints(this);
    // Measured again once on screen, where its controls need more room.
    vez::FitWhenShown(this);

    // Both ends of the range are included, so all eight direction ids reach one handler. Without
    // an AO unit no button carries the upper four.
    Bind(wxEVT_BUTTON, &TestGuideDialog::OnGuideButton, this, ID_PRIMARY_NORTH, ID_SECONDARY_NORTH + 3);
    Bind(wxEVT_BUTTON, &TestGuideDialog::OnResetDuration, this, ID_RESET);
    Bind(wxEVT_SPINCTRLDOUBLE, &TestGuideDialog::OnDitherScaleChanged, this, ID_DITHER_SCALE);
    Bind(wxEVT_CHECKBOX, &TestGuideDialog::OnRaOnlyChecked, this, ID_RA_ONLY);
    Bind(wxEVT_BUTTON, &TestGuideDialog::OnDither, this, ID_DITHER);
    Bind(REFRESH_STATE_EVENT, &TestGuideDialog::OnAppStateChanged, this);
    Bind(wxEVT_CLOSE_WINDOW, &TestGuideDialog::OnClose, this);
    vez::CloseOnEscape(this);
}

TestGuideDialog::~TestGuideDialog() {
    // Clears the frame's pointer only while it still names this window, so that a newer window
    // registered there is kept.
    if (pFrame && pFrame->m_pManualGuideWindow == this) pFrame->m_pManualGuideWindow = nullptr;
}

TestGuideDialog* TestGuideDialog::NewWindow() {
    return new TestGuideDialog(pFrame);
}

void TestGuideDialog::PostStateChanged() {
    if (pFrame) PostAppStateRefresh(pFrame->m_pManualGuideWindow);
}

wxSizer* TestGuideDialog::CreatePulseAndDitherControls(wxWindow* parent) {
    wxSizerFlags item = wxSizerFlags().Align(wxALIGN_CENTER_VERTICAL).Border(wxRIGHT, 10);

    // The calibration step is the default until a duration has been stored in the profile. The
    // result is clamped below when the control is made, so a stored 20 shows as 100.
    const int stored = pAppConfig ? pAppConfig->ProfileBranch.GetInt("/ManualGuide/duration", CalibrationStepDuration())
                                  : CalibrationStepDuration();
    m_pPulseDuration = new wxSpinCtrlDouble(parent, ID_PULSE_DURATION, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                            wxSP_ARROW_KEYS, MANUAL_PULSE_MIN_MS, MANUAL_PULSE_MAX_MS,
                                            ClampPulseDuration(stored), 100);
    m_pPulseDuration->SetDigits(0);
    m_pPulseDuration->SetInitialSize(wxSize(m_pPulseDuration->GetTextExtent("00000").GetWidth() + 30, -1));
    vez::AtLeastBestSize(m_pPulseDuration);
    m_pPulseDuration->SetToolTip(_("Manual guide pulse duration (milliseconds)"));
    m_pReset = new wxButton(parent, ID_RESET, _("Reset"));
    m_pReset->SetToolTip(
        _("Reset the manual guide pulse duration to the default value. The default value is the "
          "calibration step size."));
    wxBoxSizer* pulseRow = new wxBoxSizer(wxHORIZONTAL);
    pulseRow->Add(new wxStaticText(parent, wxID_ANY, _("Guide Pulse Duration (ms):")), item);
    pulseRow->Add(m_pPulseDuration, item);
    pulseRow->Add(m_pReset, item);

    wxArrayString types;
    // The table's order becomes the choice's order: position p stands for level p + 1, which
    // OnDither and OnClose rely on.
    for (const char* text : ManualDitherTypeItems) types.Add(wxGetTranslation(text));
    m_pDitherType = new wxChoice(parent, ID_DITHER_TYPE, wxDefaultPosition, wxDefaultSize, types);
    const int level = pAppConfig
                          ? pAppConfig->ProfileBranch.GetInt("/ManualGuide/DitherType", MANUAL_DITHER_DEFAULT_LEVEL)
                          : MANUAL_DITHER_DEFAULT_LEVEL;
    m_pDitherType->SetSelection(DitherChoiceForStoredLevel(level));
    m_pDitherType->SetToolTip(
        _("Select the dither amount type. Imaging applications have the option of sending each "
          "of these dither amounts to VEZ."));

    // Starts from the frame's current scale, as this window keeps no copy of its own; 1.0 serves
    // when there is no frame.
    m_pDitherScale = new wxSpinCtrlDouble(parent, ID_DITHER_SCALE, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                          wxSP_ARROW_KEYS, 0.1, 100.0, pFrame ? pFrame->DitherScale() : 1.0, 1.0);
    m_pDitherScale->SetDigits(1);
    m_pDitherScale->SetInitialSize(wxSize(m_pDitherScale->GetTextExtent("000.0").GetWidth() + 30, -1));
    vez::AtLeastBestSize(m_pDitherScale);
    m_pDitherScale->SetToolTip(
        _("Scale factor for dithering. The dither amount type is multiplied by this value to get the actual dither "
          "amount. Changing the value here affects both manual dithering and dithering from imaging applications "
          "connected to VEZ."));
    m_pRaOnly = new wxCheckBox(parent, ID_RA_ONLY, _("RA Only"));
    m_pRaOnly->SetValue(pFrame && pFrame->IsDitherRaOnly());
    m_pRaOnly->SetToolTip(
        _("Dither on RA axis only. Changing the value here affects both manual dithering and "
          "dithering from imaging applications connected to VEZ."));
    m_pDither = new wxButton(parent, ID_DITHER, _("Dither"));
    m_pDither->SetToolTip(
        _("Move the guider lock position a random amount on each axis, up to the maximum value "
          "determined by the dither type and the dither scale factor."));

    wxBoxSizer* ditherRow = new wxBoxSizer(wxHORIZONTAL);
    ditherRow->Add(new wxStaticText(parent, wxID_ANY, _("Dither")), item);
    ditherRow->Add(m_pDitherType, item);
    ditherRow->Add(new wxStaticText(parent, wxID_ANY, _("Scale")), item);
    ditherRow->Add(m_pDitherScale, item);
    ditherRow->Add(m_pRaOnly, item);
    ditherRow->Add(m_pDither, item);

    wxBoxSizer* panel = new wxBoxSizer(wxVERTICAL);
    panel->Add(pulseRow, wxSizerFlags().Center().Border(wxALL, 10));
    panel->Add(new wxStaticLine(parent), wxSizerFlags().Expand().Border(wxALL, 3));
    panel->Add(ditherRow, wxSizerFlags().Border(wxALL, 10));
    return panel;
}

void TestGuideDialog::OnGuideButton(wxCommandEvent& evt) {
    // The control holds a double and the mount takes whole milliseconds; a fraction is dropped, so
    // 750.6 sends 750.
    const int amount = static_cast<int>(std::floor(m_pPulseDuration->GetValue()));
    const bool secondary = evt.GetId() >= ID_SECONDARY_NORTH;
    Mount* mount = secondary ? pSecondaryMount : pMount;
    // The buttons stay enabled whatever the connection, so it is checked at each click; without
    // one the click does nothing.
    if (!Connected(mount)) return;
    // Id 170 belongs to the secondary group and gives 170 - 169 = 1, south.
    const int dir = evt.GetId() - (secondary ? ID_SECONDARY_NORTH : ID_PRIMARY_NORTH);
    // On the GUI thread, as the user waits for it; the mount logs its own failures.
    mount->CalibrationMove(static_cast<GUIDE_DIRECTION>(dir), amount);
}

void TestGuideDialog::OnResetDuration(wxCommandEvent&) {
    // Asks for the calibration step afresh, so a step changed since the window opened is used. The
    // profile sees the new duration only on close.
    m_pPulseDuration->SetValue(CalibrationStepDuration());
}

void TestGuideDialog::OnDitherScaleChanged(wxSpinDoubleEvent&) {
    if (pFrame) pFrame->SetDitherScale(m_pDitherScale->GetValue());
}

void TestGuideDialog::OnRaOnlyChecked(wxCommandEvent&) {
    if (pFrame) pFrame->SetRaOnlyDither(m_pRaOnly->GetValue());
}

void TestGuideDialog::OnDither(wxCommandEvent&) {
    if (!pFrame) return;
    // A refusal (not guiding) is the main window's to log.
    pFrame->Dither(DitherAmountForLevel(m_pDitherType->GetSelection() + 1), pFrame->IsDitherRaOnly());
}

void TestGuideDialog::OnAppStateChanged(wxCommandEvent&) {
    if (!pFrame) return;
    // Setting the controls from code raises no change events, so this does not run back into
    // OnDitherScaleChanged or OnRaOnlyChecked.
    m_pDitherScale->SetValue(pFrame->DitherScale());
    m_pRaOnly->SetValue(pFrame->IsDitherRaOnly());
}

void TestGuideDialog::OnClose(wxCloseEvent&) {
    // The controls must be read before the window goes away. The dither type is stored as a level,
    // not a position: the third item, position 2, is written as 3, which
    // DitherChoiceForStoredLevel turns back into 2.
    if (pAppConfig) {
        pAppConfig->ProfileBranch.PutInt("/ManualGuide/duration",
                                         static_cast<int>(std::floor(m_pPulseDuration->GetValue())));
        pAppConfig->ProfileBranch.PutInt("/ManualGuide/DitherType", m_pDitherType->GetSelection() + 1);
    }
    // The event is not skipped, so the dialog's default close, which would only hide the window,
    // does not run. The destructor then clears the frame's pointer.
    Destroy();
}
