/*
 * Leads the user through one dialog whose rows are shown, hidden and refilled for each page.
 * Handlers copy the device and optics values into m_sel as they change; the profile name and the
 * dark library box are read later. Back and Next both go through GoToPage, which checks the page
 * being left, asks WizardTargetPage for the new one and sets up its rows. Entering PAGE_DONE hands
 * m_sel to CreateProfile, which ends the dialog with wxOK or leaves it open with the error in the
 * status bar.
 */
#include "dialogs/profile_wizard.h"

#include <algorithm>
#include <memory>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/statbmp.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "cameras/camera.h"
#include "core/app_services.h"
#include "core/configuration.h"
#include "core/control_size.h"
#include "core/debuglog.h"
#include "core/escape_key.h"
#include "dialogs/gear_factories.h"
#include "dialogs/program_logo.h"

namespace {

// Less than kTextWidth, so that wrapped help text stays inside its box.
const int kHelpWrap = 400;
const int kTextWidth = 425;
const int kInstructionHeight = 40;

// The instruction beside the picture, wrapped at width: the box is at least
// its given size and as tall as the wrapped text needs.
void ShowInstructions(wxStaticText* text, const wxString& label, int width = kTextWidth) {
    text->SetLabel(label);
    // Wrap() puts line breaks into the label itself, so the plain text has to be set again before
    // each wrapping.
    text->Wrap(width);
    // The minimum and the cached best size of the former text are dropped before measuring, or the
    // new height could be taken from the old page.
    text->SetMinSize(wxDefaultSize);
    text->InvalidateBestSize();
    // A text that needs 26 pixels gets the minimum of 40, one that needs 60 gets 60. The width
    // stays at kTextWidth even when the text is wrapped at a smaller width.
    text->SetMinSize(wxSize(kTextWidth, std::max(kInstructionHeight, text->GetBestSize().y)));
}

// An empty hook, the initial state, means that Run() shows the real modal dialog.
ProfileWizard::ModalHook& TheModalHook() {
    static ProfileWizard::ModalHook hook;
    return hook;
}

// A function and not a constant, so that the translation is looked up when a page is shown and not
// at program start.
wxString TitlePrefix() {
    return _("New Profile Wizard - ");
}

wxString Label(const wxString& text) {
    return text + _(": ");
}

}  // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(ProfileWizard, wxDialog)
    EVT_BUTTON(ID_NEXT, ProfileWizard::OnNextPage)
    EVT_BUTTON(ID_PREV, ProfileWizard::OnPreviousPage)
    EVT_CHOICE(ID_COMBO, ProfileWizard::OnGearChoice)
    EVT_BUTTON(ID_DETECT, ProfileWizard::OnDetectPixelSize)
    EVT_SPINCTRLDOUBLE(ID_PIXELSIZE, ProfileWizard::OnPixelSizeChange)
    EVT_SPINCTRLDOUBLE(ID_FOCALLENGTH, ProfileWizard::OnFocalLengthChange)
wxEND_EVENT_TABLE();
// clang-format on

ProfileWizard::ProfileWizard(wxWindow* parent, bool showIntro)
    : wxDialog(parent, wxID_ANY, _("New Profile Wizard"), wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX),
      m_sel(InitialWizardSelections()),
      m_currentPage(showIntro ? PAGE_INTRODUCTION : PAGE_CAMERA) {
    // The order matters: kPictureOf in GoToPage refers to these four pictures by index.
    m_bitmaps[0] = ProgramLogo();
    m_bitmaps[1] = MakePicture(wxColour(30, 130, 80), "C");
    m_bitmaps[2] = MakePicture(wxColour(150, 90, 30), "M");
    m_bitmaps[3] = MakePicture(wxColour(120, 40, 130), "AO");

    m_pTopSizer = new wxBoxSizer(wxVERTICAL);

    // Picture and instruction.
    wxBoxSizer* instrSizer = new wxBoxSizer(wxHORIZONTAL);
    m_pPicture = new wxStaticBitmap(this, wxID_ANY, m_bitmaps[0], wxDefaultPosition, wxSize(55, 55));
    instrSizer->Add(m_pPicture, wxSizerFlags().Align(wxALIGN_CENTER_VERTICAL));
    // Without automatic resizing a new label leaves the control's size alone; ShowInstructions
    // sets the minimum size from the wrapped text.
    m_pInstructions = new wxStaticText(this, wxID_ANY, wxEmptyString, wxDefaultPosition,
                                       wxSize(kTextWidth, kInstructionHeight), wxALIGN_LEFT | wxST_NO_AUTORESIZE);
    wxFont bold = m_pInstructions->GetFont();
    bold.SetWeight(wxFONTWEIGHT_BOLD);
    m_pInstructions->SetFont(bold);
    instrSizer->Add(m_pInstructions, wxSizerFlags().Border(wxALL, 10));
    m_pTopSizer->Add(instrSizer);

    // Help.
    wxStaticBoxSizer* helpBox = new wxStaticBoxSizer(wxVERTICAL, this, _("More Info"));
    // The text is a child of the static box itself, as wxWidgets asks for controls laid out inside
    // a wxStaticBoxSizer.
    m_pHelpText =
        new wxStaticText(helpBox->GetStaticBox(), wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(kTextWidth, -1));
    helpBox->Add(m_pHelpText, wxSizerFlags().Border(wxALL, 5));
    m_pTopSizer->Add(helpBox, wxSizerFlags().Border(wxALL, 5));

    // Device row.
    m_pGearGrid = new wxFlexGridSizer(1, 2, 5, 15);
    // One label and one choice serve the camera, mount, aux mount and AO pages. OnGearChoice
    // therefore has to look at m_currentPage to know which selection a new choice belongs to.
    m_pGearLabel = new wxStaticText(this, wxID_ANY, wxEmptyString);
    m_pGearChoice = new wxChoice(this, ID_COMBO);
    m_pGearGrid->Add(m_pGearLabel, wxSizerFlags().Align(wxALIGN_CENTER_VERTICAL));
    m_pGearGrid->Add(m_pGearChoice);
    m_pTopSizer->Add(m_pGearGrid, wxSizerFlags().Border(wxALL, 5));

    // Optics rows.
    m_pOpticsGrid = new wxFlexGridSizer(2, 2, 5, 15);
    // The pixel size runs from 1.0 to 20.0 microns in steps of 0.1 and starts at 5.0; two digits
    // are shown, so a typed 3.75 keeps its last digit.
    m_pPixelSize = new wxSpinCtrlDouble(this, ID_PIXELSIZE, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                        wxSP_ARROW_KEYS, 1.0, 20.0, 5.0, 0.1);
    m_pPixelSize->SetDigits(2);
    m_pPixelSize->SetToolTip(
        _("Click Detect to read the pixel size from the camera. Otherwise, you can get this value from your camera "
          "documentation or from an online source.  You can use the up/down control or type in a value directly."));
    m_pDetectBtn = new wxButton(this, ID_DETECT, _("Detect"));
    m_pDetectBtn->SetToolTip(_("Connect to camera and detect pixel size"));
    // OnGearChoice enables the button when a camera other than "None" is picked.
    m_pDetectBtn->Enable(false);
    wxBoxSizer* pixelRow = new wxBoxSizer(wxHORIZONTAL);
    pixelRow->Add(m_pPixelSize, wxSizerFlags().Align(wxALIGN_CENTER_VERTICAL));
    pixelRow->Add(m_pDetectBtn, wxSizerFlags().Border(wxLEFT, 5).Align(wxALIGN_CENTER_VERTICAL));
    m_pOpticsGrid->Add(new wxStaticText(this, wxID_ANY, Label(_("Guide camera pixel size (microns)"))),
                       wxSizerFlags().Align(wxALIGN_CENTER_VERTICAL));
    m_pOpticsGrid->Add(pixelRow);
    // The focal length runs from 50 to 3000 mm in steps of 50 and starts at 300.
    m_pFocalLength = new wxSpinCtrlDouble(this, ID_FOCALLENGTH, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                          wxSP_ARROW_KEYS, 50, 3000, 300, 50);
    m_pFocalLength->SetDigits(0);
    m_pFocalLength->SetToolTip(
        _("This is the focal length of the guide scope - or the imaging scope if you are using an off-axis-guider or "
          "an adaptive optics device.  You can use the up/down control or type in a value directly."));
    m_pOpticsGrid->Add(new wxStaticText(this, wxID_ANY, Label(_("Guide scope focal length (mm)"))),
                       wxSizerFlags().Align(wxALIGN_CENTER_VERTICAL));
    m_pOpticsGrid->Add(m_pFocalLength);
    m_pTopSizer->Add(m_pOpticsGrid, wxSizerFlags().Border(wxALL, 5));
    // The change handlers run only when the user alters a value. Someone who accepts the 5.0 and
    // 300 on display would otherwise go on with whatever m_sel held before, so both are copied
    // once here.
    m_sel.pixelSize = m_pPixelSize->GetValue();
    m_sel.focalLength = static_cast<int>(m_pFocalLength->GetValue());

    // Finish rows.
    m_pFinishGrid = new wxFlexGridSizer(2, 2, 5, 15);
    m_pProfileName = new wxTextCtrl(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(250, -1));
    m_pFinishGrid->Add(new wxStaticText(this, wxID_ANY, Label(_("Profile Name"))),
                       wxSizerFlags().Align(wxALIGN_CENTER_VERTICAL));
    m_pFinishGrid->Add(m_pProfileName);
    m_pLaunchDarks = new wxCheckBox(this, wxID_ANY, _("Build dark library"));
    m_pLaunchDarks->SetValue(m_buildDarkLibrary);
    m_pLaunchDarks->SetToolTip(
        _("Check this to automatically start the process of building a dark library for this "
          "profile."));
    m_pFinishGrid->Add(m_pLaunchDarks);
    m_pTopSizer->Add(m_pFinishGrid, wxSizerFlags().Border(wxALL, 5));

    // Buttons.
    wxBoxSizer* buttons = new wxBoxSizer(wxHORIZONTAL);
    buttons->AddStretchSpacer();
    m_pPrevBtn = new wxButton(this, ID_PREV, _("< Back"));
    m_pPrevBtn->SetToolTip(_("Back up to the previous screen"));
    m_pNextBtn = new wxButton(this, ID_NEXT, _("Next >"));
    m_pNextBtn->SetToolTip(_("Move forward to next screen"));
    buttons->Add(m_pPrevBtn, wxSizerFlags().Border(wxALL, 5));
    buttons->Add(m_pNextBtn, wxSizerFlags().Border(wxALL, 5));
    m_pTopSizer->Add(buttons, wxSizerFlags().Expand().Border(wxALL, 10));

    // Style 0 leaves out the size grip of the default style, since the dialog has a fixed frame.
    m_pStatusBar = new wxStatusBar(this, wxID_ANY, 0);
    m_pStatusBar->SetFieldsCount(1);
    m_pTopSizer->Add(m_pStatusBar, wxSizerFlags().Expand());

    // Fitted, with no minimum: the toolkit would keep the first page's size
    // as the least of every later page (the dialog cannot be resized).
    SetSizer(m_pTopSizer);
    Fit();
    // Step 0 enters the starting page by the same path the buttons use. GoToPage touches the rows,
    // the buttons and the status bar, so they must all have been created by now.
    GoToPage(0);
    vez::FitWhenShown(this);
    // No Cancel button: Escape closes the wizard as its close box does.
    vez::CloseOnEscape(this);
}

ProfileWizard::~ProfileWizard() = default;

ProfileWizard::ModalHook ProfileWizard::SetModalHook(ModalHook hook) {
    // The old hook is moved out and the slot is filled again at once, so no moved-from function
    // stays behind. A caller can pass the returned hook back in to restore the former state.
    ModalHook previous = std::move(TheModalHook());
    TheModalHook() = std::move(hook);
    return previous;
}

int ProfileWizard::Run() {
    const ModalHook& hook = TheModalHook();
    // The hook replaces the modal loop and its result is returned as if it were the dialog's end
    // code; a caller that checks for wxOK treats both alike.
    if (hook) return hook(*this);
    // A window manager may stack a dialog that opens at start-up below the
    // main window; bring it up once it is shown.
    CallAfter([this] { Raise(); });
    return ShowModal();
}

wxString ProfileWizard::StatusText() const {
    return m_pStatusBar->GetStatusText(0);
}

bool ProfileWizard::DeviceRowShown() const {
    // The row's sizer counts as shown while at least one of its controls is visible, which is how
    // the page set-up turns rows on and off.
    return m_pTopSizer->IsShown(m_pGearGrid);
}

bool ProfileWizard::OpticsRowsShown() const {
    return m_pTopSizer->IsShown(m_pOpticsGrid);
}

bool ProfileWizard::FinishRowsShown() const {
    return m_pTopSizer->IsShown(m_pFinishGrid);
}

void ProfileWizard::SetStatusMessage(const wxString& text, bool append) {
    wxString msg = text;
    // With "Connecting" on display, appending "done" gives "Connecting done"; without append the
    // old text is replaced.
    if (append) msg = m_pStatusBar->GetStatusText(0) + " " + text;
    m_pStatusBar->SetStatusText(msg, 0);
}

void ProfileWizard::FillChoices(const wxArrayString& choices, const wxString& selected) {
    m_pGearChoice->Clear();
    m_pGearChoice->Append(choices);
    // Selecting by code sends no choice event, so OnGearChoice does not run and m_sel keeps its
    // value. An empty name leaves the list with nothing selected, and so does a name that the new
    // list lacks.
    if (!selected.empty()) m_pGearChoice->SetStringSelection(selected);
}

void ProfileWizard::ShowDeviceRow(bool show) {
    // This changes visibility only. The freed or needed space is dealt out by the Layout() calls
    // in GoToPage and ShowPageHelp.
    m_pTopSizer->Show(m_pGearGrid, show, true);
}

void ProfileWizard::ShowFinishRows(bool show) {
    m_pTopSizer->Show(m_pFinishGrid, show, true);
}

void ProfileWizard::SetNextLabel(bool finish) {
    m_pNextBtn->SetLabel(finish ? _("Finish") : _("Next >"));
    m_pNextBtn->SetToolTip(finish ? _("Finish creating the equipment profile") : _("Move forward to next screen"));
}

// Returns true when WizardPageProblem has nothing to report for this page and step. Otherwise the
// problem goes to the status bar and GoToPage leaves the current page as it is. pAppConfig is
// dereferenced, so it must be set before a wizard is built.
bool ProfileWizard::ValidatePage(WizardPage page, int step) {
    // A retry of a failed creation checks the name again, as leaving the
    // finish page does: it may have been edited meanwhile.
    if (page == PAGE_FINISH || page == PAGE_DONE) m_sel.profileName = m_pProfileName->GetValue();
    // PAGE_DONE has no rows of its own, so the rules of the finish page are applied to it.
    WizardPage checked = page == PAGE_DONE ? PAGE_FINISH : page;
    wxString problem = WizardPageProblem(checked, step, m_sel, *pAppConfig);
    if (problem.empty()) return true;
    SetStatusMessage(problem);
    return false;
}

void ProfileWizard::GoToPage(int step) {
    // The old message is cleared before anything else, because both ValidatePage and CreateProfile
    // may put a new one there that has to remain visible.
    SetStatusMessage(wxEmptyString);
    if (ValidatePage(m_currentPage, step)) {
        WizardPage page = WizardTargetPage(m_currentPage, step, m_mountReportsPointing);
        // The page being left is kept, because the AO page below has to know whether the user came
        // back from the end of the wizard.
        WizardPage from = m_currentPage;
        // The page is set before its case runs. If creation fails, the wizard therefore stands at
        // PAGE_DONE, and the next press of a button starts from there.
        m_currentPage = page;
        static const int kPictureOf[] = {0, 1, 2, 2, 3, 0};
        // The table is indexed by page number and has six entries, so PAGE_DONE must not reach it;
        // the picture then stays as it was. Pages 2 and 3, for example, both show picture 2.
        if (page < PAGE_DONE) m_pPicture->SetBitmap(m_bitmaps[kPictureOf[page]]);

        switch (page) {
            case PAGE_INTRODUCTION:
                SetTitle(TitlePrefix() + _("Introduction"));
                m_pPrevBtn->Enable(false);
                ShowDeviceRow(false);
                m_pTopSizer->Show(m_pOpticsGrid, false, true);
                ShowFinishRows(false);
                ShowInstructions(m_pInstructions, _("Welcome to the VEZ2 'first light' wizard"));
                // The least height of the help text, used by ShowPageHelp at the end of this call.
                // The camera page lowers it to 85, and later pages keep that value because they
                // set none.
                m_helpMinHeight = 150;
                Fit();
                break;
            case PAGE_CAMERA:
                SetTitle(TitlePrefix() + _("Choose a Guide Camera"));
                m_pPrevBtn->Enable(true);
                m_pGearLabel->SetLabel(Label(_("Guide Camera")));
                // The list is fetched anew on each visit, and the earlier choice is selected again
                // from m_sel, so going back does not lose it.
                FillChoices(TheGearFactories().cameraChoices(), m_sel.camera);
                ShowDeviceRow(true);
                m_pTopSizer->Show(m_pOpticsGrid, true, true);
                ShowFinishRows(false);
                m_helpMinHeight = 85;
                ShowInstructions(
                    m_pInstructions,
                    _("Select your guide camera and specify the optical properties of your guiding set-up"), kHelpWrap);
                Fit();
                break;
            case PAGE_MOUNT:
                SetTitle(TitlePrefix() + _("Choose a Mount Connection"));
                m_pPrevBtn->Enable(true);
                m_pGearLabel->SetLabel(Label(_("Mount")));
                FillChoices(TheGearFactories().mountChoices(), m_sel.mount);
                // The optics rows belong to the camera page alone. The device row is not touched,
                // since it is still visible from the page before.
                m_pTopSizer->Show(m_pOpticsGrid, false, true);
                ShowInstructions(
                    m_pInstructions,
                    _("Select your mount connection - this will determine how guide signals are transmitted"));
                break;
            case PAGE_AUX_MOUNT:
                SetTitle(TitlePrefix() + _("Choose an Auxillary Mount Connection (optional)"));
                m_pGearLabel->SetLabel(Label(_("Aux Mount")));
                FillChoices(TheGearFactories().auxMountChoices(), m_sel.auxMount);
                ShowInstructions(m_pInstructions,
                                 _("Since your primary mount connection does not report pointing position, "
                                   "you may want to choose an 'Aux Mount' connection"));
                break;
            case PAGE_AO:
                SetTitle(TitlePrefix() + _("Choose an Adaptive Optics Device (optional)"));
                m_pGearLabel->SetLabel(Label(_("AO")));
                FillChoices(TheGearFactories().aoChoices(), m_sel.ao);
                ShowInstructions(m_pInstructions, _("Specify your adaptive optics device if desired"));
                // Coming back from the end, this undoes what the finish page changed: the hidden
                // device row, the "Finish" label and the visible name row. On the way forward none
                // of that has happened yet. The test takes in PAGE_DONE too, where a failed
                // creation leaves the wizard.
                if (step == -1 && from >= PAGE_FINISH) {
                    ShowDeviceRow(true);
                    SetNextLabel(false);
                    ShowFinishRows(false);
                }
                break;
            case PAGE_FINISH:
                SetTitle(TitlePrefix() + _("Finish Creating Your New Profile"));
                ShowDeviceRow(false);
                ShowFinishRows(true);
                // Only the label and the tooltip change; the button still calls OnNextPage, and
                // the step forward from here is what creates the profile.
                SetNextLabel(true);
                ShowInstructions(m_pInstructions,
                                 _("Enter a name for your profile and optionally launch the process to "
                                   "build a dark library"));
                Fit();
                break;
            case PAGE_DONE:
                CreateProfile();
                break;
        }
        Layout();
    }
    // Runs after a refused step too, and then sets the help of the unchanged page again. It does
    // not touch the status bar, so an error message stays readable.
    ShowPageHelp(m_currentPage);
}

void ProfileWizard::ShowPageHelp(WizardPage page) {
    wxString help;
    switch (page) {
        case PAGE_INTRODUCTION:
            help =
                _("This short sequence of steps will help you identify the equipment you want to use for guiding "
                  "and will associate it with a profile name of your choice. This profile will then be available "
                  "any time you run VEZ2. At a minimum, you will need to choose both the guide camera and the "
                  "mount interface that VEZ2 will use for guiding. You will also enter some information about the "
                  "optical characteristics of your setup. VEZ2 will use this to create a good 'starter set' of "
                  "guiding and calibration parameters. If you are a new user, please review the 'Impatient "
                  "Instructions' under the 'Help' menu after the wizard dialog has finished.");
            break;
        case PAGE_CAMERA:
            help =
                _("Select your guide camera from the list. All cameras supported by VEZ2 and all installed ASCOM "
                  "cameras are shown. If your camera is not shown, it is either not supported by VEZ2 or its "
                  "driver is not installed. VEZ2 needs the guide camera's pixel size and the guide scope's focal "
                  "length to compute the image scale.");
            break;
        case PAGE_MOUNT:
            help =
                _("Select your mount interface from the list. This determines how VEZ2 will send guide commands "
                  "to the telescope and how it gets pointing information. ASCOM is a good choice for most modern "
                  "mounts; the other interfaces serve where ASCOM is not available or is poorly supported by the "
                  "mount's firmware.");
            break;
        case PAGE_AUX_MOUNT:
            help =
                _("The mount interface you chose in the previous step doesn't provide pointing information, so "
                  "VEZ2 will not be able to automatically adjust guiding for side-of-pier and declination. You "
                  "can enable these features by choosing an 'Aux Mount' connection that does provide pointing "
                  "information. The Aux Mount interface will be used only for that purpose and not for sending "
                  "guide commands.");
            break;
        case PAGE_AO:
            help =
                _("If you have an adaptive optics (AO) device, you can select it here. The AO device will be used "
                  "for high speed, small guiding corrections, while the mount interface you chose earlier will be "
                  "used for larger ('bump') corrections. Calibration of both interfaces will be handled "
                  "automatically.");
            break;
        case PAGE_FINISH:
            help = _(
                "Your profile is complete and ready to save. Give it a name and, optionally, build a dark-frame "
                "library for it. This is strongly recommended for best results during calibration and guiding. "
                "If you want to change any of the settings later, select the profile in the Connect Equipment dialog.");
            break;
        // No help belongs to this page, so the text is emptied.
        case PAGE_DONE:
            break;
    }
    m_pHelpText->SetLabel(help);
    // The label has to be set before wrapping, and the height can be measured only after it,
    // because the line breaks decide how tall the text is.
    m_pHelpText->Wrap(kHelpWrap);
    // At least the page's height, and never less than the wrapped text needs.
    m_pHelpText->SetMinSize(wxDefaultSize);
    int needed = m_pHelpText->GetBestSize().y;
    // With a page minimum of 85, a text that needs 120 pixels gets 120 and one that needs 60 gets
    // 85.
    m_pHelpText->SetMinSize(wxSize(kTextWidth, std::max(needed, m_helpMinHeight)));
    // The dialog takes the size its visible rows now need, then the rows are placed in it. This
    // lets the window grow and shrink from page to page.
    Fit();
    Layout();
}

void ProfileWizard::OnNextPage(wxCommandEvent&) {
    GoToPage(1);
}

void ProfileWizard::OnPreviousPage(wxCommandEvent&) {
    GoToPage(-1);
}

void ProfileWizard::OnGearChoice(wxCommandEvent&) {
    wxString choice = m_pGearChoice->GetStringSelection();
    switch (m_currentPage) {
        case PAGE_CAMERA:
            m_sel.camera = choice;
            // Detection needs a camera to connect to, so an empty choice and the translated "None"
            // both turn the button off.
            m_pDetectBtn->Enable(!choice.empty() && choice != _("None"));
            break;
        case PAGE_MOUNT: {
            m_sel.mount = choice;
            // The answer is kept in a member because WizardTargetPage needs it when the user
            // leaves this page, to decide where the next step leads.
            m_mountReportsPointing = MountChoiceReportsPointing(choice);
            // An aux mount picked earlier to go with another mount would otherwise stay in m_sel
            // and end up in the new profile.
            if (m_mountReportsPointing) m_sel.auxMount = _("None");
            break;
        }
        case PAGE_AUX_MOUNT:
            m_sel.auxMount = choice;
            break;
        case PAGE_AO:
            m_sel.ao = choice;
            break;
        default:
            break;
    }
}

void ProfileWizard::OnDetectPixelSize(wxCommandEvent&) {
    // The camera object lives only for this call and is deleted on return. No camera chosen and a
    // factory that returns null both end in the same "Could not initialize camera" message.
    std::unique_ptr<GuideCamera> camera(m_sel.camera.empty() ? nullptr : TheGearFactories().makeCamera(m_sel.camera));
    wxString failure;
    {
        // The inner block limits the busy cursor to the connection attempt, so the pointer is
        // normal again when the message box opens.
        wxBusyCursor busy;
        if (!camera) {
            failure = _("Could not initialize camera");
        } else {
            SetStatusMessage(_("Connecting to camera..."));
            // Connect() returns true on failure, as Disconnect() does below.
            bool err = camera->Connect();
            SetStatusMessage(wxEmptyString);
            if (err) {
                failure = _("Could not connect to camera");
            } else {
                m_pPixelSize->SetValue(camera->GetSensorPixelSize());
                // The value is read back from the control and not taken from the camera, so m_sel
                // holds what the page displays.
                m_sel.pixelSize = m_pPixelSize->GetValue();
            }
        }
    }
    if (!failure.empty()) Services().ShowMessageBox(failure, _("Detect Pixel Size"), wxOK, this, -1, -1);
    // The tests run from left to right: Disconnect() is called only on an existing camera that
    // reports itself connected. A failure here is only logged, since the pixel size has already
    // been read.
    if (camera && camera->DeviceConnected && camera->Disconnect()) gDebugLog.LogLine("Camera disconnect failed!");
}

void ProfileWizard::OnPixelSizeChange(wxSpinDoubleEvent&) {
    m_sel.pixelSize = m_pPixelSize->GetValue();
}

void ProfileWizard::OnFocalLengthChange(wxSpinDoubleEvent&) {
    // The cast cuts off a fraction, so 250.7 becomes 250. Writing the whole number back keeps the
    // display equal to the stored value.
    m_sel.focalLength = static_cast<int>(m_pFocalLength->GetValue());
    m_pFocalLength->SetValue(m_sel.focalLength);
}

void ProfileWizard::CreateProfile() {
    // The answer is stored twice: the member is what the caller reads after Run() has returned,
    // and the copy in m_sel goes to CreateWizardProfile.
    m_buildDarkLibrary = m_pLaunchDarks->GetValue();
    m_sel.buildDarkLibrary = m_buildDarkLibrary;
    wxString error;
    // A true result means failure. The dialog then stays open with the error in the status bar,
    // and the user can edit the name and try again.
    if (CreateWizardProfile(*pAppConfig, m_sel, &error)) {
        SetStatusMessage(error);
        return;
    }
    // EndModal() may be called only while the dialog runs modally. When a hook drives the wizard
    // without ShowModal(), the return code is set and the window hidden instead, so the result can
    // still be read from the dialog.
    if (IsModal()) {
        EndModal(wxOK);
    } else {
        SetReturnCode(wxOK);
        Hide();
    }
}
