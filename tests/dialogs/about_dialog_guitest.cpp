// The About box: its title and heading, an HTML window the size of its page,
// the page kept in memory exactly while a dialog exists, and links.
#include "dialogs/about_dialog.h"

#include <gtest/gtest.h>

#include <memory>
#include <regex>
#include <string>
#include <vector>
#include <wx/filesys.h>
#include <wx/html/htmlwin.h>

#include "support/gui_fixture.h"
#include "version.h"

namespace {

// OpenFile gives null when the memory file does not exist. Otherwise the caller owns the new file,
// hence the unique_ptr.
bool PageStored() {
    wxFileSystem fs;
    std::unique_ptr<wxFSFile> file(fs.OpenFile("memory:about.html"));
    return file != nullptr;
}

std::string StoredPage() {
    wxFileSystem fs;
    std::unique_ptr<wxFSFile> file(fs.OpenFile("memory:about.html"));
    if (!file) return std::string();
    // The stream belongs to file, which must therefore stay alive until the reading is done.
    wxInputStream* in = file->GetStream();
    std::string text;
    // LastRead() gives the bytes the latest Read delivered, so a short last piece adds no
    // leftovers of the buffer.
    char buf[4096];
    while (in->Read(buf, sizeof buf).LastRead() > 0) text.append(buf, in->LastRead());
    return text;
}

// The cells of each row of the page's one table.
std::vector<std::vector<std::string>> TableRows(const std::string& page) {
    // Stays empty if the page has no table, which the row count in the credits test then reports.
    std::vector<std::vector<std::string>> rows;
    std::smatch table;
    // [\s\S] also matches line breaks, which a dot does not, and *? stops at the first closing
    // tag.
    if (!std::regex_search(page, table, std::regex("<table[^>]*>([\\s\\S]*?)</table>", std::regex::icase))) return rows;
    const std::string body = table[1];
    const std::regex rowRe("<tr[^>]*>([\\s\\S]*?)</tr>", std::regex::icase);
    const std::regex cellRe("<td[^>]*>([\\s\\S]*?)</td>", std::regex::icase);
    for (std::sregex_iterator r(body.begin(), body.end(), rowRe), end; r != end; ++r) {
        // Copied into a named string because the cell iterator keeps pointing into the text it
        // searches.
        const std::string row = (*r)[1];
        rows.emplace_back();
        for (std::sregex_iterator c(row.begin(), row.end(), cellRe); c != end; ++c) rows.back().push_back((*c)[1]);
    }
    return rows;
}

using AboutTest = vez::test::GuiTest;

}  // namespace

TEST_F(AboutTest, ShowsNameVersionAndFitsThePage) {
    wxString first;
    for (int opening = 0; opening < 2; opening++) {
        // Checked again on the second round, so a page left over from the first dialog would show.
        EXPECT_FALSE(PageStored()) << opening;
        {
            // The inner scope destroys the dialog before the check that the page is gone.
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
            // The page's own container gives the size after layout, so the window neither cuts the
            // page off nor leaves a margin.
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
    // Takes the place of the real launcher, so no browser starts. It refers to the local list and
    // must be replaced before the test ends.
    AboutDialog::BrowserLauncher previous = AboutDialog::SetBrowserLauncher([&](const wxString& url) {
        opened.push_back(url);
        return true;
    });
    // Made with new because Destroy() below deletes it, which a dialog on the stack would not
    // survive.
    AboutDialog* dlg = new AboutDialog;
    dlg->Show();
    wxHtmlLinkInfo link("https://vez2guiding.example.org/source/");
    // The event is built by hand with the window's id and sent to its handler, as a real click
    // would be.
    wxHtmlLinkEvent click(dlg->HtmlWindow()->GetId(), link);
    click.SetEventObject(dlg->HtmlWindow());
    dlg->HtmlWindow()->GetEventHandler()->ProcessEvent(click);
    // Lets pending events run, so a close that was only queued would be seen by IsShown.
    vez::test::PumpFor(50);
    EXPECT_EQ(opened, std::vector<wxString>{"https://vez2guiding.example.org/source/"});
    EXPECT_TRUE(dlg->IsShown());
    dlg->Destroy();
    AboutDialog::SetBrowserLauncher(previous);
}

TEST_F(AboutTest, TheCreditsTableHasThirteenRowsOfTwoAndTheLastCellEmpty) {
    // Must exist before StoredPage is called, since the page is in memory only while a dialog
    // lives.
    AboutDialog dlg;
    const std::string page = StoredPage();
    ASSERT_FALSE(page.empty());
    const std::vector<std::vector<std::string>> rows = TableRows(page);
    // Fatal on a mismatch, because rows[0] and rows.back() below need rows to exist. Thirteen rows
    // of two with one empty cell make 25 names.
    ASSERT_EQ(rows.size(), 13u) << page;
    for (size_t r = 0; r < rows.size(); r++) {
        ASSERT_EQ(rows[r].size(), 2u) << r;
        EXPECT_FALSE(rows[r][0].empty()) << r;
        // The last row is left out here, as its second cell must be empty.
        if (r + 1 < rows.size()) {
            EXPECT_FALSE(rows[r][1].empty()) << r;
        }
    }
    EXPECT_EQ(rows.back()[1], "");
    // the rendered page carries the names
    EXPECT_NE(dlg.HtmlWindow()->ToText().Find(wxString::FromUTF8(rows[0][0])), wxNOT_FOUND);
    EXPECT_NE(dlg.HtmlWindow()->ToText().Find(wxString::FromUTF8(rows.back()[0])), wxNOT_FOUND);
}
