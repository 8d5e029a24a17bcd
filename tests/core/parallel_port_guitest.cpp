// The "Select Parallel Port" dialog: a typed custom address becomes a choice
// of its own that the next dialog offers.
#include <gtest/gtest.h>

#include <memory>
#include <wx/app.h>
#include <wx/listbox.h>
#include <wx/textctrl.h>
#include <wx/toplevel.h>

#include "core/configuration.h"
#include "core/parallel_port.h"
#include "support/layout_check.h"
#include "support/test_env.h"

namespace {

ParallelPortDialog* OpenDialog() {
    for (wxWindow* w : wxTopLevelWindows)
        if (auto* d = dynamic_cast<ParallelPortDialog*>(w)) return d;
    return nullptr;
}

// Runs SelectPort while the dialog gets the typed text and the button.
wxString Select(ParallelPort& port, const wxString& current, const wxString& typed, int button,
                wxArrayString* shown = nullptr) {
    wxTheApp->CallAfter([=] {
        ParallelPortDialog* d = OpenDialog();
        if (!d) return;
        if (shown) *shown = d->Choices()->GetStrings();
        d->CustomAddress()->SetValue(typed);
        d->EndModal(button);
    });
    return port.SelectPort(current);
}

TEST(ParallelPortDialog, ACustomAddressIsStoredAndListedNextTime) {
    pAppConfig = new AppConfig("VEZGuidingV2", 1);
    std::unique_ptr<ParallelPort> port(CreateParallelPort());
    wxArrayString shown;
    EXPECT_EQ(Select(*port, "LPT2 - 0x378", "", wxID_OK, &shown), "LPT2 - 0x378");
    EXPECT_EQ(shown.size(), 3u);
    EXPECT_EQ(Select(*port, "LPT2 - 0x378", "2BC", wxID_OK), "Custom - 0x2bc");
    EXPECT_EQ(pAppConfig->GlobalBranch.GetString("/CustomParallelPort", ""), "Custom - 0x2bc");
    EXPECT_EQ(Select(*port, "Custom - 0x2bc", "", wxID_OK, &shown), "Custom - 0x2bc");
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(shown[3], "Custom - 0x2bc");
    for (const char* bad : {"0", "zz"}) EXPECT_EQ(Select(*port, "LPT1 - 0x3BC", bad, wxID_OK), "") << bad;
    EXPECT_EQ(Select(*port, "LPT1 - 0x3BC", "", wxID_CANCEL), "");
    EXPECT_EQ(Select(*port, "nothing", "", wxID_OK), "");
}

// Every control shows whole, in English and in German, once the dialog is on
// the screen.
TEST(ParallelPortDialog, ShowsEveryControlWhole) {
    EXPECT_EQ(vez::test::LayoutInEachLanguage("ParallelPortDialog",
                                              [&] {
                                                  wxArrayString choices;
                                                  choices.Add("LPT1 - 0x378");
                                                  choices.Add("LPT2 - 0x278");
                                                  return std::unique_ptr<wxTopLevelWindow>(
                                                      new ParallelPortDialog(choices, "LPT2 - 0x278"));
                                              }),
              "");
}

}  // namespace
