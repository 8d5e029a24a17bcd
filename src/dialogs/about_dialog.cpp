/*
 * Builds a small HTML page from fixed text, publishes it in the toolkit's in-memory file system
 * and shows it in an HTML window beside the logo. The constructor registers the page before
 * loading it and the destructor removes it. The page name is the same for every instance, so one
 * dialog must be gone before the next is made. The link launcher and the modal hook are shared by
 * the whole program, and their setters hand back the previous function so that a caller can
 * restore it.
 */
#include "dialogs/about_dialog.h"

#include <algorithm>
#include <wx/app.h>
#include <wx/display.h>
#include <wx/fs_mem.h>
#include <wx/html/htmlwin.h>
#include <wx/intl.h>
#include <wx/sizer.h>
#include <wx/settings.h>
#include <wx/statbmp.h>
#include <wx/utils.h>

#include "core/debuglog.h"
#include "dialogs/program_logo.h"
#include "version.h"

namespace {

const char kPageName[] = "about.html";

AboutDialog::BrowserLauncher& Launcher() {
    static AboutDialog::BrowserLauncher launcher;
    return launcher;
}

AboutDialog::ModalHook& TheModalHook() {
    static AboutDialog::ModalHook hook;
    return hook;
}

// The memory file system handler, added once for the whole run.
void UseMemoryFileSystem() {
    // AddHandler() takes ownership of the handler and would add another one on each call, so the
    // flag lives as long as the program.
    static bool added = false;
    if (added) return;
    wxFileSystem::AddHandler(new wxMemoryFSHandler);
    added = true;
}

// Who worked on what, two per row; the last cell stays empty.
const char* const kCredits[] = {
    "Guide algorithms", "Star detection",     "Calibration",   "Camera drivers", "Mount drivers",   "Simulator",
    "Event server",     "Command server",     "Dark library",  "Defect maps",    "Drift alignment", "Comet tracking",
    "Profiles",         "New-profile wizard", "History graph", "Target view",    "Statistics",      "Star profile",
    "Help book",        "Translations",       "Testing",       "Packaging",      "Documentation",   "Design",
    "User support",
};

const char* const kNotices[] = {
    "Copyright (C) the VEZ2 Guiding developers.",
    "VEZ2 Guiding comes with no warranty of any kind.",
    "The windows are built with the wxWidgets toolkit.",
    "FITS images are read and written with the CFITSIO library.",
    "Webcams are read through OpenCV where it is available.",
    "Settings are kept in a plain text file in your configuration folder.",
    "Logs go to the documents folder unless you chose another one.",
    "Please report problems on the project page above.",
};

wxString PageText() {
    // The count comes from the array, so a new name needs no other change; 25 names give 13 rows.
    const wxString credits = AboutDialog::CreditsRows(kCredits, static_cast<int>(sizeof kCredits / sizeof kCredits[0]));
    wxString notices;
    for (const char* line : kNotices) notices += wxString(line) + "<br>";
    // Credits and notices go in as arguments, so a % sign in them is harmless. They are not
    // escaped, so their text must be valid HTML.
    return wxString::Format(
        "<html><body>"
        "<h3>%s %s</h3>"
        "<a href=\"https://vez2guiding.example.org/\">VEZ2 Guiding home page</a><br>"
        "<a href=\"https://vez2guiding.example.org/source/\">VEZ2 open source project page</a><br><br>"
        "<font size=\"2\">Credits:<br><table>%s</table><br>%s</font>"
        "</body></html>",
        VEZ_APPNAME, VEZ_VERSION, credits, notices);
}

}  // namespace

wxString AboutDialog::CreditsRows(const char* const names[], int count) {
    wxString rows;
    // With three names i takes the values 0 and 2, and the second row gets an empty right cell. A
    // count of 0 gives an empty string.
    for (int i = 0; i < count; i += 2)
        rows += wxString::Format("<tr><td>%s</td><td>%s</td></tr>", names[i], i + 1 < count ? names[i + 1] : "");
    return rows;
}

// clang-format off
wxBEGIN_EVENT_TABLE(AboutDialog, wxDialog)
    EVT_HTML_LINK_CLICKED(wxID_ANY, AboutDialog::OnLinkClicked)
wxEND_EVENT_TABLE()
    // clang-format on

    AboutDialog::BrowserLauncher AboutDialog::SetBrowserLauncher(BrowserLauncher launcher) {
    // A moved-from function has an unspecified state; the assignment that follows gives it a
    // defined one. An empty launcher brings back the default browser.
    BrowserLauncher previous = std::move(Launcher());
    Launcher() = std::move(launcher);
    return previous;
}

AboutDialog::ModalHook AboutDialog::SetModalHook(ModalHook hook) {
    ModalHook previous = std::move(TheModalHook());
    TheModalHook() = std::move(hook);
    return previous;
}

int AboutDialog::Run() {
    return TheModalHook() ? TheModalHook()(*this) : ShowModal();
}

AboutDialog::AboutDialog()
    : wxDialog(wxTheApp ? wxTheApp->GetTopWindow() : nullptr, wxID_ANY, wxString::Format(_("About %s"), VEZ_APPNAME),
               wxDefaultPosition, wxDefaultSize, wxCAPTION | wxSYSTEM_MENU | wxCLOSE_BOX) {
    SetBackgroundColour(*wxWHITE);

    wxBoxSizer* row = new wxBoxSizer(wxHORIZONTAL);
    row->Add(new wxStaticBitmap(this, wxID_ANY, ProgramLogo()), wxSizerFlags().Border(wxALL, 10));

    UseMemoryFileSystem();
    wxMemoryFSHandler::AddFile(kPageName, PageText());

    // The page is laid out to this width. The height is only a start value, replaced below by that
    // of the rendered page.
    m_pHtml = new wxHtmlWindow(this, wxID_ANY, wxDefaultPosition, wxSize(380, 540), wxHW_SCROLLBAR_NEVER);
    m_pHtml->SetBorders(0);
    m_pHtml->LoadPage(wxString("memory:") + kPageName);
    // The window takes the size of the rendered page.
    const wxHtmlContainerCell* page = m_pHtml->GetInternalRepresentation();
    // Without a rendered page the window keeps its initial size.
    if (page) m_pHtml->SetSize(page->GetWidth(), page->GetHeight());
    // The sizer goes by the minimum size, so the measured size has to be set as the minimum too.
    m_pHtml->SetMinSize(m_pHtml->GetSize());
    row->Add(m_pHtml, wxSizerFlags().Border(wxALL, 10));

    wxBoxSizer* top = new wxBoxSizer(wxVERTICAL);
    top->Add(row, wxSizerFlags().Expand());
    top->Add(CreateButtonSizer(wxOK), wxSizerFlags().Expand().Border(wxALL, 10));
    SetSizerAndFit(top);

    // On a display too short for the whole page the page scrolls, so that OK
    // stays on the screen.
    const int lacking = ClientToWindowSize(top->GetMinSize()).y - wxDisplay(this).GetClientArea().height;
    // If the dialog needs 700 pixels and the display offers 600, lacking is 100 and a page 540
    // high is shown 440 high.
    if (page && lacking > 0) {
        m_pHtml->SetWindowStyleFlag(m_pHtml->GetWindowStyleFlag() & ~wxHW_SCROLLBAR_NEVER);
        // The scrollbar takes its width from the window, so that width is added to keep the text
        // as wide as before.
        const wxSize shown(page->GetWidth() + wxSystemSettings::GetMetric(wxSYS_VSCROLL_X, m_pHtml),
                           std::max(100, page->GetHeight() - lacking));
        m_pHtml->SetMinSize(shown);
        m_pHtml->SetSize(shown);
        // Loaded again so that the page is laid out for the new style and size.
        m_pHtml->LoadPage(wxString("memory:") + kPageName);
        Fit();
    }
}

AboutDialog::~AboutDialog() {
    // Frees the name for the page of the next dialog.
    wxMemoryFSHandler::RemoveFile(kPageName);
}

// The event propagates here from the HTML window. It is not skipped, so that window does not try
// to load the address itself.
void AboutDialog::OnLinkClicked(wxHtmlLinkEvent& event) {
    const wxString url = event.GetLinkInfo().GetHref();
    gDebugLog.LogLine("About box: opening %s", url);
    wxBusyCursor busy;
    if (Launcher())
        Launcher()(url);
    else
        wxLaunchDefaultBrowser(url);
}
