// The About box: its title and heading, an HTML window the size of its page,
// the page kept in memory exactly while a dialog exists, and links.
#include "dialogs/about_dialog.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>
#include <wx/filesys.h>
#include <wx/html/htmlwin.h>

#include "support/gui_fixture.h"
#include "version.h"

namespace {

bool PageStored() {
    wxFileSystem fs;
    std::unique_ptr<wxFSFile> file(fs.OpenFile("memory:about.html"));
    return file != nullptr;
}

using AboutTest = vez::test::GuiTest;

}  // namespace

TEST_F(AboutTest, ShowsNameVersionAndFitsThePage) {
    wxString first;
    for (int opening = 0; opening < 2; opening++) {
        EXPECT_FALSE(PageStored()) << opening;
        {
            AboutDialog dlg;
            EXPECT_TRUE(PageStored());
            EXPECT_EQ(dlg.GetTitle(), "About VEZ2 Guiding");
            EXPECT_FALSE(dlg.GetWindowStyle() & wxRESIZE_BORDER);
            wxHtmlWindow* html = dlg.HtmlWindow();
            const wxString text = html->ToText();
            EXPECT_TRUE(text.Strip(wxString::leading).StartsWith("VEZ2 Guiding " VEZ_VERSION "\n")) << text;
            EXPECT_NE(text.Find("VEZ2 open source project page"), wxNOT_FOUND);
            const wxHtmlContainerCell* page = html->GetInternalRepresentation();
            ASSERT_NE(page, nullptr);
            EXPECT_EQ(html->GetSize(), wxSize(page->GetWidth(), page->GetHeight()));
            EXPECT_NE(html->GetSize(), wxSize(380, 540));
            // A second opening shows the same page.
            if (opening == 0)
                first = text;
            else
                EXPECT_EQ(text, first);
        }
        EXPECT_FALSE(PageStored()) << opening;
    }
}

TEST_F(AboutTest, LinkOpensTheBrowserAndTheDialogStays) {
    std::vector<wxString> opened;
    AboutDialog::BrowserLauncher previous = AboutDialog::SetBrowserLauncher([&](const wxString& url) {
        opened.push_back(url);
        return true;
    });
    AboutDialog* dlg = new AboutDialog;
    dlg->Show();
    wxHtmlLinkInfo link("https://vez2guiding.example.org/source/");
    wxHtmlLinkEvent click(dlg->HtmlWindow()->GetId(), link);
    click.SetEventObject(dlg->HtmlWindow());
    dlg->HtmlWindow()->GetEventHandler()->ProcessEvent(click);
    vez::test::PumpFor(50);
    EXPECT_EQ(opened, std::vector<wxString>{"https://vez2guiding.example.org/source/"});
    EXPECT_TRUE(dlg->IsShown());
    dlg->Destroy();
    AboutDialog::SetBrowserLauncher(previous);
}
