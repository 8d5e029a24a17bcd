/*
 * Lets the user enter the optics, guide speed, step count and declination, and shows the resulting
 * image scale and calibration step as they type. The constructor seeds the fields from the profile
 * and the pointing mount; after that, each edit runs UpdateValues, which copies the controls into
 * members, recomputes and records whether a valid result exists. GetResults relies on that flag
 * and is called after the dialog is closed with OK. A static initialiser registers the function
 * that runs the dialog with the mount services.
 */
#include "tools/calstep_dialog.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/valnum.h>

#include "core/control_size.h"
#include "app/myframe.h"
#include "core/configuration.h"
#include "dialogs/confirm_dialog.h"
#include "mount/mount_services.h"
#include "tools/calstep_calc.h"
#include "tools/calstep_pointing.h"

namespace {

// Starting above wxID_HIGHEST keeps the id clear of the toolkit's stock ids, such as those of the
// OK and Cancel buttons.
enum { ID_FOCALLENGTH = wxID_HIGHEST + 1 };

const int kDefaultSteps = 12;

// A floating-point spinner with arrow-key support showing 2 decimal digits,
// of the given width unless the toolkit needs more room for its arrows.
wxSpinCtrlDouble* NewSpinner(wxWindow* parent, int width, double value, double min, double max, double inc) {
    wxSpinCtrlDouble* spinner = new wxSpinCtrlDouble(parent, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                                     wxSP_ARROW_KEYS, min, max, value, inc);
    // Callers that want whole numbers set the digits to 0 again on the returned spinner.
    spinner->SetDigits(2);
    spinner->SetValue(value);
    spinner->SetInitialSize(wxSize(width, -1));
    vez::AtLeastBestSize(spinner);
    return spinner;
}

// Without a main frame nothing can be capturing, so the answer is false.
bool CaptureActive() {
    return pFrame && pFrame->CaptureActive;
}

}  // namespace

// clang-format off
wxBEGIN_EVENT_TABLE(CalstepDialog, wxDialog)
    EVT_TEXT(ID_FOCALLENGTH, CalstepDialog::OnText)
    EVT_SPINCTRLDOUBLE(wxID_ANY, CalstepDialog::OnSpinCtrlDouble)
wxEND_EVENT_TABLE();
// clang-format on

CalstepDialog::CalstepDialog(wxWindow* parent, int focalLength, double pixelSize)
    : wxDialog(parent, wxID_ANY, _("Calibration Step Calculator"), wxDefaultPosition, wxDefaultSize,
               wxCAPTION | wxCLOSE_BOX | wxSYSTEM_MENU),
      m_fPixelSize(pixelSize),
      m_iFocalLength(focalLength) {
    // The focal-length field sits inside a static box: its validator is only
    // reached when validation recurses.
    SetExtraStyle(GetExtraStyle() | wxWS_EX_VALIDATE_RECURSIVELY);

    // Later sources override earlier ones: built-in defaults, then the profile, then whatever the
    // mount reports. The members must be set here because the spinners below take their starting
    // values from them.
    CalstepInputs inputs = pAppConfig ? LoadCalstepInputs(pAppConfig->ProfileBranch) : CalstepInputs();
    ApplyPointingReadings(ReadPointingMount(), &inputs);
    m_fGuideSpeed = inputs.guideSpeed;
    m_iNumSteps = inputs.numSteps;
    m_fDeclination = inputs.declination;

    // Room for five digits plus a 10 px margin; spinners get half as much again for their arrows.
    const int width = StringPixelWidth(this, "00000") + 10;
    const int spinnerWidth = static_cast<int>(width * 1.5);

    m_pVSizer = new wxBoxSizer(wxVERTICAL);
    m_pInputGroupBox = new wxStaticBoxSizer(wxVERTICAL, this, _("Input Parameters"));
    m_pOutputGroupBox = new wxStaticBoxSizer(wxVERTICAL, this, _("Computed Values"));
    m_pInputTableSizer = new wxFlexGridSizer(5, 2, 15, 15);
    m_pOutputTableSizer = new wxFlexGridSizer(2, 2, 15, 15);
    // The controls are created as children of the static boxes themselves, which is why validation
    // has to recurse to reach them.
    wxWindow* inBox = m_pInputGroupBox->GetStaticBox();
    wxWindow* outBox = m_pOutputGroupBox->GetStaticBox();

    m_status = new wxStaticText(this, wxID_ANY, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                wxALIGN_CENTRE_HORIZONTAL | wxST_NO_AUTORESIZE);
    // Empty at first, it keeps room for either of its messages.
    wxSize messageSize = m_status->GetTextExtent("M");
    // Asking for the problem text with one bad input at a time yields the two translated messages;
    // IncTo keeps the larger width and height of them.
    for (const wxString& message : {CalstepInputProblem(0, 1.0), CalstepInputProblem(50, 0.0)})
        messageSize.IncTo(m_status->GetTextExtent(message));
    m_status->SetMinSize(messageSize);

    // The validator holds a pointer to m_iFocalLength and moves the number between field and
    // member. Its range starts at 0, not 50, so that a short length such as 30 passes validation
    // and UpdateValues can show the message explaining the minimum.
    wxIntegerValidator<int> focalValidator(&m_iFocalLength);
    focalValidator.SetRange(0, INT_MAX);
    m_pFocalLength =
        new wxTextCtrl(inBox, ID_FOCALLENGTH, wxEmptyString, wxDefaultPosition, wxSize(width, -1), 0, focalValidator);
    vez::AtLeastBestSize(m_pFocalLength, "00000");
    AddTableEntryPair(m_pInputTableSizer, _("Focal length, mm"), m_pFocalLength, _("Guide scope focal length"));

    // A pixel size that is not set yet shows as such, not as the smallest
    // size the spinner allows, so no result is computed from it.
    const double minPixelSize = m_fPixelSize < 0.1 ? 0.0 : 0.1;
    m_pPixelSize = NewSpinner(inBox, spinnerWidth, m_fPixelSize, minPixelSize, 25.0, 0.1);
    AddTableEntryPair(m_pInputTableSizer, _("Pixel size, microns"), m_pPixelSize, _("Guide camera pixel size"));

    m_pGuideSpeed = NewSpinner(inBox, spinnerWidth, m_fGuideSpeed, 0.1, 2.0, 0.25);
    AddTableEntryPair(m_pInputTableSizer, _("Guide speed, n.nn x sidereal"), m_pGuideSpeed,
                      _("Guide speed, multiple of sidereal rate; if your mount's guide speed is 50% sidereal rate, "
                        "enter 0.5"));

    m_pNumSteps = NewSpinner(inBox, spinnerWidth, m_iNumSteps, 6, 60, 1);
    // Steps are whole numbers, so the two decimals set by NewSpinner are taken off again.
    m_pNumSteps->SetDigits(0);
    AddTableEntryPair(m_pInputTableSizer, _("Calibration steps"), m_pNumSteps,
                      wxString::Format(_("Targeted number of steps in each direction. The default value (%d) works "
                                         "fine for most setups."),
                                       kDefaultSteps));

    // Within 60 degrees the cosine is at least 0.5, so the declination can at most double the step
    // length and never bring the divisor near zero.
    m_pDeclination = NewSpinner(inBox, spinnerWidth, m_fDeclination, -60, 60, 5);
    m_pDeclination->SetDigits(0);
    AddTableEntryPair(m_pInputTableSizer, _("Calibration declination, degrees"), m_pDeclination,
                      _("Approximate declination where you will do calibration"));

    m_pImageScale = new wxTextCtrl(outBox, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(width, -1));
    vez::AtLeastBestSize(m_pImageScale, "000.00");
    AddTableEntryPair(m_pOutputTableSizer, _("Image scale, arc-sec/px"), m_pImageScale, wxEmptyString);
    // The image scale is for display only. The step field below stays enabled because GetResults
    // accepts a value typed over the computed one.
    m_pImageScale->Enable(false);
    m_pCalStepLength = new wxTextCtrl(outBox, wxID_ANY, wxEmptyString, wxDefaultPosition, wxSize(width, -1));
    vez::AtLeastBestSize(m_pCalStepLength, "00000");
    AddTableEntryPair(m_pOutputTableSizer, _("Calibration step, ms"), m_pCalStepLength, wxEmptyString);

    // While a capture is running the focal length and pixel size cannot be edited; the remaining
    // inputs stay open. This is decided once, when the dialog is built.
    const bool capturing = CaptureActive();
    m_pFocalLength->Enable(!capturing);
    m_pPixelSize->Enable(!capturing);

    m_pInputGroupBox->Add(m_pInputTableSizer, wxSizerFlags(0).Border(wxALL, 10));
    m_pOutputGroupBox->Add(m_pOutputTableSizer, wxSizerFlags(0).Border(wxALL, 10));
    // The message line is the only item with a growing proportion, so it takes up any spare
    // height.
    m_pVSizer->Add(m_status, wxSizerFlags(1).Expand().Border(wxALL, 5));
    m_pVSizer->Add(m_pInputGroupBox, wxSizerFlags(0).Center().Border(wxALL, 10));
    m_pVSizer->Add(m_pOutputGroupBox, wxSizerFlags(0).Center().Border(wxLEFT | wxRIGHT | wxBOTTOM, 10));
    m_pVSizer->Add(CreateButtonSizer(wxOK | wxCANCEL), wxSizerFlags(0).Expand().Border(wxALL, 10));
    SetSizerAndFit(m_pVSizer);
    // Measured again once on screen, where its controls need more room.
    vez::FitWhenShown(this);
}

CalstepDialog::~CalstepDialog() {}

void CalstepDialog::AddTableEntryPair(wxFlexGridSizer* table, const wxString& label, wxWindow* control,
                                      const wxString& tooltip) {
    // The label gets the same parent as its control, which places both inside the same static box.
    // An empty tooltip text means that none is set.
    wxStaticText* text = new wxStaticText(control->GetParent(), wxID_ANY, label + ": ");
    table->Add(text, wxSizerFlags(1).Border(wxALL, 5).CentreVertical());
    table->Add(control, wxSizerFlags(1).Border(wxALL, 5).CentreVertical());
    if (!tooltip.empty()) control->SetToolTip(tooltip);
}

void CalstepDialog::CalcStepDuration(int focalLength, double pixelSize, double guideSpeed, int desiredSteps,
                                     double declination, double* pImageScale, int* stepLength) {
    *stepLength = CalcCalibrationStep(focalLength, pixelSize, guideSpeed, desiredSteps, declination, pImageScale);
}

void CalstepDialog::OnText(wxCommandEvent& event) {
    UpdateValues();
    // Skipping the event lets the toolkit's own handling of the edit continue.
    event.Skip();
}

// Serves all the spinners through wxID_ANY, so a change in any of them recomputes everything.
void CalstepDialog::OnSpinCtrlDouble(wxSpinDoubleEvent& event) {
    UpdateValues();
    event.Skip();
}

void CalstepDialog::UpdateValues() {
    // Cleared first, so that each path that does not reach the calculation leaves the result
    // invalid, including a failed validation or an input problem.
    m_bValidResult = false;
    // A focal length that is not a whole number leaves no result; the
    // computed fields are emptied below so they never show one.
    if (Validate() && TransferDataFromWindow()) {
        m_fPixelSize = m_pPixelSize->GetValue();
        // Writing the value back makes the spinner show the number that the calculation uses.
        m_pPixelSize->SetValue(m_fPixelSize);
        m_fGuideSpeed = m_pGuideSpeed->GetValue();
        m_pGuideSpeed->SetValue(m_fGuideSpeed);
        m_iNumSteps = static_cast<int>(m_pNumSteps->GetValue());
        // Only the distance from the equator matters, since the cosine is the same on both sides;
        // -30 is used, and later stored, as 30.
        m_fDeclination = std::fabs(m_pDeclination->GetValue());

        wxString problem = CalstepInputProblem(m_iFocalLength, m_fPixelSize);
        // Also clears an earlier message, because the text is empty once the inputs are usable.
        m_status->SetLabel(problem);
        if (problem.empty()) {
            CalcStepDuration(m_iFocalLength, m_fPixelSize, m_fGuideSpeed, m_iNumSteps, m_fDeclination, &m_fImageScale,
                             &m_iStepLength);
            m_bValidResult = true;
        }
    }
    if (m_bValidResult) {
        // ChangeValue sends no text event, so filling in the results cannot set off another
        // update. A step the user typed by hand is replaced whenever an input changes.
        m_pImageScale->ChangeValue(wxString::Format("%.2f", m_fImageScale));
        m_pCalStepLength->ChangeValue(wxString::Format("%3d", m_iStepLength));
    } else {
        m_pImageScale->ChangeValue(wxEmptyString);
        m_pCalStepLength->ChangeValue(wxEmptyString);
    }
}

bool CalstepDialog::GetResults(int* focalLength, double* pixelSize, int* stepLength) {
    // Without a valid result the caller's variables and the profile are left untouched.
    if (!m_bValidResult) return false;
    // Inputs are stored only at this point, so cancelling the dialog keeps the earlier ones. Focal
    // length and pixel size are not part of them; they go back through the pointers.
    if (pAppConfig) {
        CalstepInputs inputs;
        inputs.guideSpeed = m_fGuideSpeed;
        inputs.declination = m_fDeclination;
        inputs.numSteps = m_iNumSteps;
        StoreCalstepInputs(pAppConfig->ProfileBranch, inputs);
    }
    *focalLength = m_iFocalLength;
    *pixelSize = m_fPixelSize;
    *stepLength = m_iStepLength;
    // A typed step takes precedence over the computed one. If the field holds something unusable,
    // such as "abc" or 0, the computed length set above stands.
    int typed = 0;
    if (ParseTypedStep(m_pCalStepLength->GetValue(), &typed)) *stepLength = typed;
    return true;
}

namespace {

bool RunCalstepDialog(wxWindow* parent, int* focalLength, double* pixelSize, int* stepLength) {
    // The focal length and pixel size pointers work both ways: they supply the starting values and
    // receive the results. All three outputs change only when OK was pressed and the result is
    // valid.
    CalstepDialog dlg(parent, *focalLength, *pixelSize);
    return dlg.ShowModal() == wxID_OK && dlg.GetResults(focalLength, pixelSize, stepLength);
}

// Runs the registration during static initialisation; the comma expression supplies the value for
// the constant, which serves no other purpose.
const bool s_registeredWithMounts = (CalstepDialog::RegisterWithMounts(), true);

}  // namespace

void CalstepDialog::RegisterWithMounts() {
    // Passes a plain function pointer, so the signature of RunCalstepDialog has to match what the
    // mount services expect.
    RegisterCalibrationStepCalculator(&RunCalstepDialog);
}
