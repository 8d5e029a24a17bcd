// The layout check itself: it flags a number box too narrow for its value and
// buttons, a cut label, controls on top of each other and one outside its
// window, and finds nothing in a window laid out by its sizers.
#include "support/layout_check.h"

#include <gtest/gtest.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/combobox.h>
#include <wx/display.h>
#include <wx/frame.h>
#include <wx/textctrl.h>
#include <wx/dcclient.h>
#include <wx/dialog.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/spinctrl.h>
#include <wx/stattext.h>

#include "core/control_size.h"
#include "core/escape_key.h"
#include "support/gui_fixture.h"
#include "support/test_catalog.h"

namespace {

using LayoutCheckTest = vez::test::GuiTest;
using vez::test::LayoutFinding;

int Count(const std::vector<LayoutFinding>& findings, LayoutFinding::Kind kind, const wxString& part) {
    int n = 0;
    for (const LayoutFinding& f : findings)
        if (f.kind == kind && f.control.StartsWith(part)) n++;
    return n;
}

TEST_F(LayoutCheckTest, FlagsNarrowSpinCutLabelOverlapAndOutside) {
    wxDialog dlg(nullptr, wxID_ANY, "cut");
    wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);
    wxBoxSizer* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(&dlg, wxID_ANY, "Calibration step (ms)", wxDefaultPosition, wxSize(40, -1)));
    row->Add(
        new wxSpinCtrl(&dlg, wxID_ANY, "", wxDefaultPosition, wxSize(50, -1), wxSP_ARROW_KEYS, 0, 10000, 750, "step"));
    sizer->Add(row);
    // Placed by hand: two check boxes on top of each other, one past the edge.
    wxPanel* placed = new wxPanel(&dlg, wxID_ANY, wxDefaultPosition, wxSize(400, 60));
    placed->SetMinSize(wxSize(400, 60));
    new wxCheckBox(placed, wxID_ANY, "Enable Guide Output", wxPoint(0, 0));
    new wxCheckBox(placed, wxID_ANY, "Clear calibration", wxPoint(20, 0));
    new wxCheckBox(placed, wxID_ANY, "Beyond", wxPoint(390, 30));
    sizer->Add(placed);
    dlg.SetSizerAndFit(sizer);
    dlg.Show();
    vez::test::PumpFor(100);

    const std::vector<LayoutFinding> found = vez::test::CheckLayout(&dlg);
    const std::string text = vez::test::FormatFindings(dlg.GetTitle(), found);
    EXPECT_EQ(Count(found, LayoutFinding::kTooSmall, "wxSpinCtrl name 'step'"), 1) << text;
    EXPECT_EQ(Count(found, LayoutFinding::kTooSmall, "wxStaticText \"Calibration step (ms)\""), 1) << text;
    EXPECT_EQ(Count(found, LayoutFinding::kOverlap, "wxCheckBox \"Enable Guide Output\""), 1) << text;
    EXPECT_EQ(Count(found, LayoutFinding::kOutside, "wxCheckBox \"Beyond\""), 1) << text;
    // The row's label stands at the top of the taller number box.
    EXPECT_EQ(Count(found, LayoutFinding::kNotLevel, "wxStaticText \"Calibration step (ms)\""), 1) << text;
    EXPECT_EQ(found.size(), 5u) << text;
    // Readable: class, label, rectangle and the size it needs.
    EXPECT_NE(text.find("cut: too small: wxSpinCtrl name 'step' after \"Calibration step (ms)\" at ("),
              std::string::npos)
        << text;
}

TEST_F(LayoutCheckTest, SoundWindowAndMendedSizesPass) {
    wxDialog dlg(nullptr, wxID_ANY, "sound");
    wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);
    wxBoxSizer* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticText(&dlg, wxID_ANY, "Calibration step (ms)"), wxSizerFlags().Centre());
    // A Windows width, made a minimum.
    wxSpinCtrl* step =
        new wxSpinCtrl(&dlg, wxID_ANY, "", wxDefaultPosition, wxSize(50, -1), wxSP_ARROW_KEYS, 0, 10000, 750);
    const wxSize got = vez::AtLeastBestSize(step);
    EXPECT_GE(got.x, step->GetBestSize().x);
    row->Add(step, wxSizerFlags().Centre());
    wxSpinCtrlDouble* scale = new wxSpinCtrlDouble(&dlg, wxID_ANY, "", wxDefaultPosition, wxSize(40, -1),
                                                   wxSP_ARROW_KEYS, -100.0, 100.0, 1.0, 0.1);
    scale->SetDigits(2);
    vez::AtLeastBestSize(scale);
    row->Add(scale, wxSizerFlags().Centre());
    // A larger size given is kept.
    wxCheckBox* wide = new wxCheckBox(&dlg, wxID_ANY, "Wide", wxDefaultPosition, wxSize(300, -1));
    EXPECT_EQ(vez::AtLeastBestSize(wide).x, 300);
    sizer->Add(row);
    sizer->Add(wide);
    dlg.SetSizerAndFit(sizer);
    dlg.Show();
    vez::test::PumpFor(100);

    const std::vector<LayoutFinding> found = vez::test::CheckLayout(&dlg);
    EXPECT_TRUE(found.empty()) << vez::test::FormatFindings(dlg.GetTitle(), found);
}

// Tab that jumps back up is flagged; the same buttons in reading order are not.
TEST_F(LayoutCheckTest, FlagsTabOrderGoingBackUp) {
    wxDialog dlg(nullptr, wxID_ANY, "tab");
    wxButton* lower = new wxButton(&dlg, wxID_ANY, "Lower");
    wxButton* upper = new wxButton(&dlg, wxID_ANY, "Upper");
    wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(upper);
    sizer->Add(lower);
    dlg.SetSizerAndFit(sizer);
    dlg.Show();
    vez::test::PumpFor(100);
    std::vector<LayoutFinding> found = vez::test::CheckLayout(&dlg);
    EXPECT_EQ(Count(found, LayoutFinding::kTabBack, "wxButton \"Upper\""), 1)
        << vez::test::FormatFindings(dlg.GetTitle(), found);
    EXPECT_EQ(found.size(), 1u) << vez::test::FormatFindings(dlg.GetTitle(), found);
    upper->MoveBeforeInTabOrder(lower);
    found = vez::test::CheckLayout(&dlg);
    EXPECT_TRUE(found.empty()) << vez::test::FormatFindings(dlg.GetTitle(), found);
}

// Text and combo boxes measure larger on the screen than before their window
// was first shown: a window that fits itself when shown shows them whole, one
// fitted only before is flagged. A window taller than the display is cut to it.
TEST_F(LayoutCheckTest, WindowFittedWhenShownHasItsControlsMeasuredOnScreen) {
    for (bool refit : {false, true}) {
        wxDialog dlg(m_pFrame, wxID_ANY, refit ? "refit" : "fitted before");
        wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);
        wxTextCtrl* text = new wxTextCtrl(&dlg, wxID_ANY, "", wxDefaultPosition, wxSize(60, -1));
        vez::AtLeastBestSize(text, "10000");
        sizer->Add(text);
        const wxString items[] = {"1.0 s", "10.0 s", "Auto"};
        wxComboBox* combo =
            new wxComboBox(&dlg, wxID_ANY, "", wxDefaultPosition, wxDefaultSize, 3, items, wxCB_READONLY);
        vez::AtLeastBestSize(combo);
        sizer->Add(combo);
        dlg.SetSizerAndFit(sizer);
        if (refit) vez::FitWhenShown(&dlg);
        dlg.Show();
        combo->SetSelection(1);
        vez::test::PumpFor(100);
        const std::vector<LayoutFinding> found = vez::test::CheckLayout(&dlg);
        EXPECT_EQ(found.empty(), refit) << vez::test::FormatFindings(dlg.GetTitle(), found);
    }
    wxDialog tall(m_pFrame, wxID_ANY, "tall");
    wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(new wxPanel(&tall, wxID_ANY, wxDefaultPosition, wxSize(200, 3000)));
    tall.SetSizer(sizer);
    vez::FitWhenShown(&tall);
    tall.Show();
    vez::test::PumpFor(100);
    EXPECT_TRUE(wxDisplay(&tall).GetClientArea().Contains(tall.GetScreenRect()))
        << tall.GetScreenRect().height << " " << wxDisplay(&tall).GetClientArea().height;
}

// A panel that asks for more room once it is first drawn, as the toolkit's
// text and combo boxes do once they are on the screen.
class GrowsWhenDrawn : public wxPanel {
public:
    explicit GrowsWhenDrawn(wxWindow* parent) : wxPanel(parent, wxID_ANY) {
        Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
            wxPaintDC dc(this);
            if (best == wxSize(40, 20)) best = wxSize(80, 60);
        });
    }
    wxSize best{40, 20};

protected:
    wxSize DoGetBestSize() const override { return best; }
};

// A window shown follows its controls' sizes until two looks after it was
// drawn agree, then stops looking; shown again, it looks again.
TEST_F(LayoutCheckTest, AWindowShownFollowsItsControlsUntilTheySettle) {
    wxDialog dlg(m_pFrame, wxID_ANY, "settling");
    GrowsWhenDrawn* panel = new GrowsWhenDrawn(&dlg);
    vez::AtLeastBestSize(panel);
    wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(panel);
    dlg.SetSizer(sizer);
    dlg.Fit();
    vez::FitWhenShown(&dlg);
    dlg.Show();
    ASSERT_TRUE(vez::test::PumpUntil([&] { return dlg.GetClientSize().y >= 60; }, 3000))
        << "not fitted again once drawn: " << dlg.GetClientSize().y;

    // Well within the second in which the window used to keep looking.
    vez::test::PumpFor(450);
    const wxSize settled = dlg.GetSize();
    panel->best = wxSize(80, 200);
    vez::test::PumpFor(700);
    EXPECT_EQ(dlg.GetSize().y, settled.y) << "still looking";

    dlg.Hide();
    dlg.Show();
    EXPECT_TRUE(vez::test::PumpUntil([&] { return dlg.GetClientSize().y >= 200; }, 3000)) << dlg.GetClientSize().y;
}

// Escape ends a dialog as its Cancel or Close button would, whatever the
// button's id, and closes a frame with no such button.
TEST_F(LayoutCheckTest, EscapeClosesAsCancelOrCloseWould) {
    const int kOwnCancel = wxID_HIGHEST + 7;
    for (int id : {kOwnCancel, static_cast<int>(wxID_CLOSE)}) {
        wxDialog dlg(m_pFrame, wxID_ANY, "escape");
        wxBoxSizer* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(new wxSpinCtrl(&dlg, wxID_ANY, "3"));
        wxButton* button = new wxButton(&dlg, id, "Stop");
        int clicks = 0;
        button->Bind(wxEVT_BUTTON, [&](wxCommandEvent&) {
            clicks++;
            dlg.EndModal(wxID_CANCEL);
        });
        sizer->Add(button);
        dlg.SetSizerAndFit(sizer);
        vez::CloseOnEscape(&dlg, id == kOwnCancel ? kOwnCancel : wxID_ANY);
        EXPECT_EQ(vez::test::EscapeFromModal(dlg), wxID_CANCEL) << id;
        EXPECT_EQ(clicks, 1) << id;
    }
    wxFrame* tool = new wxFrame(m_pFrame, wxID_ANY, "tool");
    new wxTextCtrl(tool, wxID_ANY, "x");
    bool closed = false;
    tool->Bind(wxEVT_CLOSE_WINDOW, [&](wxCloseEvent& e) {
        closed = true;
        e.Skip();
    });
    vez::CloseOnEscape(tool);
    tool->Show();
    tool->Raise();
    vez::test::PumpFor(200);
    vez::test::PressEscape();
    EXPECT_TRUE(vez::test::PumpUntil([&] { return closed; }, 1000));
}

// A window test can build its windows in German, from the program's catalog.
TEST(ProgramLanguageTest, LoadsTheGermanCatalog) {
    {
        vez::test::ScopedProgramLanguage german("de");
        ASSERT_TRUE(german.Loaded());
        EXPECT_EQ(wxString(_("Camera")), wxString::FromUTF8("Kamera"));
    }
    EXPECT_EQ(wxString(_("Camera")), "Camera");
}

}  // namespace
