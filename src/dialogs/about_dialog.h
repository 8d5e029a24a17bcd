// The About box: the program's name and version, links to its web pages and
// the credits, as a small HTML page beside the program's logo. Links open in
// the default web browser.
#pragma once

#include <functional>
#include <wx/dialog.h>

class wxHtmlLinkEvent;
class wxHtmlWindow;

class AboutDialog : public wxDialog {
public:
    // Parent: the main window (pFrame), when there is one.
    AboutDialog();
    ~AboutDialog() override;

    wxHtmlWindow* HtmlWindow() const { return m_pHtml; }

    // Shows the dialog modally, or hands it to the modal hook (tests).
    int Run();
    using ModalHook = std::function<int(AboutDialog&)>;
    static ModalHook SetModalHook(ModalHook hook);

    // Opens a link; tests replace it. Returns false when it could not.
    using BrowserLauncher = std::function<bool(const wxString& url)>;
    static BrowserLauncher SetBrowserLauncher(BrowserLauncher launcher);

    // The credits as table rows of two cells; an odd count leaves the last
    // cell empty.
    static wxString CreditsRows(const char* const names[], int count);

private:
    void OnLinkClicked(wxHtmlLinkEvent& event);

    wxHtmlWindow* m_pHtml = nullptr;

    wxDECLARE_EVENT_TABLE();
};
