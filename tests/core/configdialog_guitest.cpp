/*
 * Builds a pane on the fixture's panel and then reads its sizer tree back to check layout, names,
 * tooltips and text widths. The subclass adds only empty overrides, so the behaviour under test
 * comes from ConfigDialogPane itself. Controls are children of the panel, while the pane only
 * arranges them as its sizer.
 */
#include "core/configdialog.h"

#include <wx/statbox.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "support/gui_fixture.h"

namespace {

class TestPane : public ConfigDialogPane {
public:
    using ConfigDialogPane::ConfigDialogPane;
    void LoadSettings() override {}
    void StoreSettings() override {}
};

class ConfigDialogPaneTest : public vez::test::GuiTest {};

}  // namespace

TEST_F(ConfigDialogPaneTest, BoxWithHeadingAndLabelledRows) {
    TestPane* pane = new TestPane("Heading", m_pPanel);
    // The panel owns its sizer from here on, so the tests have no delete for the pane.
    m_pPanel->SetSizer(pane);
    EXPECT_EQ(pane->GetStaticBox()->GetLabel(), "Heading");
    EXPECT_EQ(pane->GetStaticBox()->GetName(), "groupBox");
    EXPECT_EQ(pane->GetOrientation(), wxVERTICAL);

    wxTextCtrl* first = new wxTextCtrl(m_pPanel, wxID_ANY);
    wxTextCtrl* second = new wxTextCtrl(m_pPanel, wxID_ANY);
    pane->AddLabeledRow("Name", first, "the tip", second);

    ASSERT_EQ(pane->GetItemCount(), 1u);
    // The cast selects the index overload of GetItem; a bare 0 would also convert to the window
    // and sizer pointers and be ambiguous.
    wxSizerItem* rowItem = pane->GetItem(static_cast<size_t>(0));
    EXPECT_EQ(rowItem->GetBorder(), 3);
    EXPECT_TRUE(rowItem->GetFlag() & wxEXPAND);
    // wxALL is a mask of four border sides, so comparing with the whole mask demands all of them;
    // a plain truth test would pass with one.
    EXPECT_EQ(rowItem->GetFlag() & wxALL, wxALL);
    wxSizer* row = rowItem->GetSizer();
    ASSERT_NE(row, nullptr);
    ASSERT_EQ(row->GetItemCount(), 3u);
    wxStaticText* label = dynamic_cast<wxStaticText*>(row->GetItem(static_cast<size_t>(0))->GetWindow());
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->GetLabel(), "Name: ");
    EXPECT_EQ(label->GetName(), "staticText");
    EXPECT_EQ(row->GetItem(1)->GetWindow(), first);
    EXPECT_EQ(row->GetItem(2)->GetWindow(), second);
    for (size_t i = 0; i < 3; i++) {
        EXPECT_TRUE(row->GetItem(i)->GetFlag() & wxALIGN_CENTER_VERTICAL);
        EXPECT_EQ(row->GetItem(i)->GetBorder(), 0);
    }
    EXPECT_EQ(first->GetToolTipText(), "the tip");

    pane->AddControl(new wxTextCtrl(m_pPanel, wxID_ANY), "other tip");
    EXPECT_EQ(pane->GetItemCount(), 2u);
    EXPECT_EQ(pane->GetItem(1)->GetWindow()->GetToolTipText(), "other tip");
}

TEST_F(ConfigDialogPaneTest, MaxTextWidthIsTheWidest) {
    TestPane* pane = new TestPane("Widths", m_pPanel);
    m_pPanel->SetSizer(pane);
    const wxString texts[] = {"None", "Hysteresis", "Lowpass", "Lowpass2", "Resist Switch"};
    int widest = 0;
    for (const wxString& t : texts) widest = std::max(widest, pane->TextWidth(t));
    EXPECT_GT(pane->TextWidth("Resist Switch"), pane->TextWidth("None"));
    // The second argument is how many texts are measured: 5 covers the array, 1 measures just
    // "None", and 0 touches no text and gives 0.
    EXPECT_EQ(pane->MaxTextWidth(texts, 5), widest);
    EXPECT_EQ(pane->MaxTextWidth(texts, 1), pane->TextWidth("None"));
    EXPECT_EQ(pane->MaxTextWidth(texts, 0), 0);
}
