// The main window's menus, toolbar, keyboard shortcuts, status bar and help book.
#include <wx/accel.h>
#include <wx/aui/auibar.h>
#include <wx/button.h>
#include <wx/combobox.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/filename.h>
#include <wx/filesys.h>
#include <wx/fs_arc.h>
#include <wx/html/helpctrl.h>
#include <wx/intl.h>
#include <wx/menu.h>
#include <wx/slider.h>
#include <wx/statusbr.h>

#include "app/app_startup.h"
#include "app/exposure_durations.h"
#include "app/myframe.h"
#include "core/debuglog.h"
#include "version.h"

namespace {

enum class ToolShape { Equipment, Loop, Guide, Stop, Advanced };

// The five tool images, drawn by the program.
wxBitmap ToolBitmap(ToolShape shape) {
    // All coordinates below are pixels on this 24 x 24 square and do not scale; another size needs
    // new drawing numbers.
    const int n = 24;
    wxBitmap bmp(n, n);
    wxMemoryDC dc(bmp);
    dc.SetBackground(wxBrush(wxColour(240, 240, 240)));
    dc.Clear();
    switch (shape) {
        case ToolShape::Equipment:
            dc.SetPen(wxPen(wxColour(60, 60, 60), 2));
            dc.SetBrush(wxBrush(wxColour(150, 150, 150)));
            dc.DrawRectangle(5, 8, 14, 10);
            dc.DrawLine(9, 3, 9, 8);
            dc.DrawLine(15, 3, 15, 8);
            dc.DrawLine(12, 18, 12, 22);
            break;
        case ToolShape::Loop:
            dc.SetPen(wxPen(wxColour(0, 110, 200), 3));
            dc.SetBrush(*wxTRANSPARENT_BRUSH);
            // The arc runs between (19, 12) and (12, 5) around the centre (12, 12); both points
            // lie 7 pixels from it. The short line then starts at the arc's first point.
            dc.DrawArc(19, 12, 12, 5, 12, 12);
            dc.DrawLine(19, 12, 22, 8);
            break;
        case ToolShape::Guide:
            dc.SetPen(wxPen(wxColour(0, 150, 0), 2));
            dc.SetBrush(*wxTRANSPARENT_BRUSH);
            dc.DrawCircle(12, 12, 9);
            dc.DrawCircle(12, 12, 4);
            dc.DrawLine(12, 1, 12, 23);
            dc.DrawLine(1, 12, 23, 12);
            break;
        case ToolShape::Stop:
            dc.SetPen(wxPen(wxColour(150, 0, 0), 1));
            dc.SetBrush(wxBrush(wxColour(220, 30, 30)));
            dc.DrawRectangle(5, 5, 14, 14);
            break;
        case ToolShape::Advanced:
            dc.SetPen(wxPen(wxColour(80, 60, 140), 3));
            // The three lines lie at the heights of the three circles drawn next, so the two sets
            // of y values must change together.
            for (int y : {6, 12, 18}) dc.DrawLine(4, y, 20, y);
            dc.SetBrush(wxBrush(wxColour(80, 60, 140)));
            dc.DrawCircle(8, 6, 2);
            dc.DrawCircle(16, 12, 2);
            dc.DrawCircle(10, 18, 2);
            break;
    }
    // The bitmap must be released from the memory DC before it is used elsewhere; some platforms
    // finish the drawing only then.
    dc.SelectObject(wxNullBitmap);
    return bmp;
}

// Measures in the window's own font, so the window must exist before its texts can be measured.
int TextWidth(wxWindow* win, const wxString& text) {
    int w = 0, h = 0;
    win->GetTextExtent(text, &w, &h);
    return w;
}

}  // namespace

// Builds the menus and keeps pointers to those that other methods change later.
// RefreshControlStates does nothing until the dark library and calibration items are set here, and
// RefreshDarksMenu uses darks_menu without a null check, so this must run before it.
void MyFrame::SetupMenuBar() {
    wxMenu* file_menu = new wxMenu;
    file_menu->AppendSeparator();
    file_menu->Append(wxID_SAVE, _("Save Image..."), _("Save current image"));
    file_menu->Append(wxID_EXIT, _("E&xit\tAlt-X"), _("Quit this program"));

    wxMenu* calib_menu = new wxMenu;
    calib_menu->Append(MENU_CAL_RESTORE, _("Restore Calibration Data..."),
                       _("Restore calibration data from last successful calibration"));
    calib_menu->Append(MENU_CAL_MANUAL, _("Enter Calibration Data..."), _("Manually calibrate"));
    calib_menu->Append(MENU_CAL_FLIP, _("Flip Calibration Data"), _("Flip RA calibration vector"));
    calib_menu->Append(MENU_CAL_CLEAR, _("Clear Calibration Data..."), _("Clear calibration data currently in use"));

    tools_menu = new wxMenu;
    tools_menu->Append(MENU_MANGUIDE, _("&Manual Guide"), _("Manual / test guide dialog"));
    tools_menu->Append(MENU_AUTOSTAR, _("Auto-select &Star\tAlt-S"), _("Automatically select star"));
    tools_menu->Append(MENU_CAL_REVIEW, _("Review &Calibration Data\tAlt-C"),
                       _("Review calibration data from last successful calibration"));
    // The item of the whole submenu is kept, so that disabling it shuts off all four calibration
    // commands at once.
    m_calibrationMenuItem = tools_menu->AppendSubMenu(calib_menu, _("Modify Calibration"));
    tools_menu->Append(MENU_ADJUST_LOCK, _("Adjust Lock Position"), _("Adjust the lock position"));
    tools_menu->Append(MENU_COMETTOOL, _("Comet Tracking"), _("Run the Comet Tracking tool"));
    tools_menu->Append(MENU_DRIFTTOOL, _("Drift Align"), _("Run the Drift Alignment tool"));
    tools_menu->AppendSeparator();
    tools_menu->AppendCheckItem(MENU_GUIDE_LOG, _("Enable Guide &Log\tAlt-L"), _("Enable guide log file"));
    tools_menu->AppendCheckItem(MENU_DEBUG_LOG, _("Enable Debug Log"), _("Enable debug log file"));
    tools_menu->AppendCheckItem(MENU_STAR_IMAGE_LOG, _("Enable Star Image Logging"),
                                _("Enable logging of star images"));
    tools_menu->AppendCheckItem(MENU_SERVER, _("Enable Server"), _("Enable / disable link to Tarnwell"));
    tools_menu->AppendCheckItem(MENU_STICKY_LOCK, _("Sticky Lock Position"),
                                _("Keep the same lock position when guiding starts"));

    view_menu = new wxMenu;
    view_menu->AppendCheckItem(MENU_TOOLBAR, _("Display Toolbar"), _("Enable / disable tool bar"));
    view_menu->AppendCheckItem(MENU_GRAPH, _("Display Graph"), _("Enable / disable graph"));
    view_menu->AppendCheckItem(MENU_STATS, _("Display Stats"), _("Enable / disable guide stats"));
    view_menu->AppendCheckItem(MENU_AO_GRAPH, _("Display AO Graph"), _("Enable / disable AO graph"));
    view_menu->AppendCheckItem(MENU_TARGET, _("Display Target"), _("Enable / disable target"));
    view_menu->AppendCheckItem(MENU_STARPROFILE, _("Display Star Profile"), _("Enable / disable star profile view"));
    view_menu->AppendSeparator();
    // Adjacent radio items form one group, in which one item is checked at a time, at first the
    // topmost. A separator or another kind of item between them would split the group.
    view_menu->AppendRadioItem(MENU_OVERLAY_NONE, _("No Overlay"), _("No additional crosshairs"));
    view_menu->AppendRadioItem(MENU_OVERLAY_BULLSEYE, _("Bullseye"), _("Centered bullseye overlay"));
    view_menu->AppendRadioItem(MENU_OVERLAY_FINE_GRID, _("Fine Grid"), _("Grid overlay"));
    view_menu->AppendRadioItem(MENU_OVERLAY_COARSE_GRID, _("Coarse Grid"), _("Grid overlay"));
    view_menu->AppendRadioItem(MENU_OVERLAY_RADEC, _("RA/Dec"), _("RA and Dec overlay"));
    view_menu->AppendSeparator();
    view_menu->Append(MENU_RESTORE_WINDOWS, _("Restore window positions"),
                      _("Restore all windows to their default/docked positions"));

    darks_menu = new wxMenu;
    m_takeDarksMenuItem =
        darks_menu->Append(MENU_TAKEDARKS, _("&Dark Library..."), _("Build a dark library for this profile"));
    darks_menu->Append(MENU_DEFECT_MAP, _("Bad-pixel Map..."),
                       _("Adjust parameters to create or modify the bad-pixel map"));
    darks_menu->AppendSeparator();
    darks_menu->AppendCheckItem(MENU_USE_DARKS, _("&Use Dark Library"), _("Use the the dark library for this profile"));
    darks_menu->AppendCheckItem(MENU_USE_DEFECT_MAP, _("Use Bad-pixel &Map"),
                                _("Use the bad-pixel map for this profile"));

    bookmarks_menu = new wxMenu;
    m_showBookmarksMenuItem =
        bookmarks_menu->AppendCheckItem(MENU_BOOKMARKS_SHOW, _("Show Bookmarks\tb"), _("Hide or show bookmarks"));
    // GetAccel returns a new object that the caller owns, built from the part of the label after
    // the tab, here a plain b without a modifier. A translated label has to keep that part, or
    // there is no shortcut to fetch.
    m_showBookmarksAccel = m_showBookmarksMenuItem->GetAccel();
    // Checking an item from code sends no menu event, so this sets the mark without running a
    // handler.
    bookmarks_menu->Check(MENU_BOOKMARKS_SHOW, true);
    m_bookmarkLockPosMenuItem = bookmarks_menu->Append(MENU_BOOKMARKS_AT_LOCK, _("Bookmark Lock Pos\tShift-B"),
                                                       _("Set a bookmark at the current lock position"));
    m_bookmarkLockPosAccel = m_bookmarkLockPosMenuItem->GetAccel();
    bookmarks_menu->Append(MENU_BOOKMARKS_AT_STAR, _("Bookmark Star Pos"),
                           _("Set a bookmark at the position of the currently selected star"));
    bookmarks_menu->Append(MENU_BOOKMARKS_CLEAR_ALL, _("Delete all\tCtrl-B"), _("Remove all bookmarks"));

    wxMenu* help_menu = new wxMenu;
    help_menu->Append(wxID_ABOUT, _("&About...\tF1"), wxString::Format(_("About %s"), VEZ_APPNAME));
    help_menu->Append(wxID_HELP_CONTENTS, _("Contents"), _("Full help"));
    help_menu->Append(wxID_HELP_PROCEDURES, _("&Impatient Instructions"), _("Quick instructions for the impatient"));

    // The bar takes ownership of each appended menu, and the frame takes the bar, so the menu
    // pointers kept as members must not be deleted separately.
    Menubar = new wxMenuBar;
    Menubar->Append(file_menu, _("&File"));
    Menubar->Append(tools_menu, _("&Tools"));
    Menubar->Append(view_menu, _("&View"));
    Menubar->Append(darks_menu, _("&Darks"));
    Menubar->Append(bookmarks_menu, _("&Bookmarks"));
    Menubar->Append(help_menu, _("&Help"));
    SetMenuBar(Menubar);
}

void MyFrame::SetupToolBar() {
    MainToolbar = new wxAuiToolBar(this, wxID_ANY);

    MainToolbar->AddTool(BUTTON_GEAR, _("Equipment"), ToolBitmap(ToolShape::Equipment),
                         _("Connect to equipment. Shift-click to reconnect the same equipment last connected"));
    MainToolbar->AddTool(BUTTON_LOOP, _("Loop Exposure"), ToolBitmap(ToolShape::Loop),
                         _("Begin looping exposures for frame and focus"));
    MainToolbar->AddTool(BUTTON_GUIDE, _("Guide"), ToolBitmap(ToolShape::Guide),
                         _("Begin guiding (VEZ). Shift-click to force calibration."));
    MainToolbar->AddTool(BUTTON_STOP, _("Stop"), ToolBitmap(ToolShape::Stop), _("Abort the current action"));
    MainToolbar->AddSeparator();

    // The translated word is set before the labels are fetched, because the combo box takes its
    // choices from them when it is created.
    ExposureDurations::SetAutoLabel(_("Auto"));
    wxArrayString durations;
    ExposureDurationLabels(&durations);
    Dur_Choice = new wxComboBox(MainToolbar, BUTTON_DURATION, wxEmptyString, wxDefaultPosition, wxDefaultSize,
                                durations, wxCB_READONLY, wxDefaultValidator, "comboBox");
    int widest = 0;
    for (const wxString& d : durations) widest = std::max(widest, TextWidth(Dur_Choice, d));
    // The minimum width is the widest label plus 40 pixels, or the control's own best width if
    // that is larger. With a widest label of 60 and a best width of 90 it becomes 100; with a best
    // width of 120 it stays 120. The height of -1 leaves the default.
    Dur_Choice->SetMinSize(wxSize(std::max(widest + 40, Dur_Choice->GetBestSize().GetWidth()), -1));
    Dur_Choice->SetToolTip(_("Camera exposure duration"));
    MainToolbar->AddControl(Dur_Choice, _("Exposure duration"));
    MainToolbar->SetToolShortHelp(BUTTON_DURATION, _("Camera exposure duration"));

    // The slider starts at 100 and runs from 10 to 300.
    Gamma_Slider = new wxSlider(MainToolbar, CTRL_GAMMA, 100, 10, 300, wxDefaultPosition, wxSize(160, -1),
                                wxSL_HORIZONTAL, wxDefaultValidator, "slider");
    Gamma_Slider->SetToolTip(_("Screen gamma (brightness)"));
    MainToolbar->AddControl(Gamma_Slider, _("Gamma"));
    MainToolbar->SetToolShortHelp(CTRL_GAMMA, _("Screen gamma (brightness)"));
    MainToolbar->AddSeparator();

    MainToolbar->AddTool(BUTTON_ADVANCED, _("Advanced parameters"), ToolBitmap(ToolShape::Advanced),
                         _("Advanced parameters"));

    Cam_Button = new wxButton(MainToolbar, BUTTON_CAM_PROPERTIES, _("Cam Dialog"), wxDefaultPosition, wxDefaultSize,
                              wxBU_EXACTFIT, wxDefaultValidator, "button");
    Cam_Button->SetFont(wxFont(10, wxFONTFAMILY_DEFAULT, wxFONTSTYLE_NORMAL, wxFONTWEIGHT_NORMAL));
    // The button stays disabled until the equipment dialog enables it through
    // FrameGearHost::EnableCameraSettingsButton.
    Cam_Button->Enable(false);
    MainToolbar->AddControl(Cam_Button);

    // Realize lays out what has been added so far, so it must come after the last tool and
    // control; later additions need another call.
    MainToolbar->Realize();
    // Nothing is connected yet, so looping and guiding start out disabled. RefreshControlStates
    // decides about them from then on.
    MainToolbar->EnableTool(BUTTON_LOOP, false);
    MainToolbar->EnableTool(BUTTON_GUIDE, false);
}

void MyFrame::SetupStatusBar() {
    wxStatusBar* sb = CreateStatusBar(6, wxSTB_DEFAULT_STYLE, 0, "status_line");
    // Negative widths are shares of the space the fixed fields leave: with 800 pixels left, the
    // first field gets 300 and the second 500. The fixed fields are measured from translated
    // texts, so they fit the language in use.
    int widths[6] = {-3,
                     -5,
                     TextWidth(sb, _("Camera")),
                     TextWidth(sb, _("Mount")),
                     TextWidth(sb, _("AO")),
                     std::max(TextWidth(sb, _("Cal +")), TextWidth(sb, _("No cal")))};
    // A fixed field shows its text inside its border on each side and a small
    // text inset; the last field also gives up the size grip, which is as wide
    // as the bar is high less 2. A 20 % margin is the least.
    const int textInset = 2;
    const int padding = 2 * sb->GetBorderX() + 2 * textInset;
    // The client height can be under 2, and a negative grip would narrow the last field; hence the
    // floor of 0.
    const int grip = std::max(0, sb->GetClientSize().y - 2);
    for (int field = 0; field < 6; field++) {
        int& w = widths[field];
        // The two proportional fields keep their negative shares; scaling them as pixels would
        // spoil the layout.
        if (w <= 0) continue;
        // The larger of the 20 % margin and the computed padding wins. With a padding of 8, a text
        // of 50 pixels gets max(60, 58) = 60, while a text of 20 gets max(24, 28) = 28. In the
        // last field a grip of 20 is added as well, so 50 becomes max(60, 78) = 78.
        w = std::max(w * 120 / 100, w + padding + (field == 5 ? grip : 0));
    }
    SetStatusWidths(6, widths);
    // The qualified call goes straight to the base class, past any SetStatusText of MyFrame
    // itself.
    for (int field = 2; field <= 4; field++) wxFrame::SetStatusText(wxEmptyString, field);
    // Fills field 5, which the loop above leaves out. It has to follow CreateStatusBar, since it
    // returns at once while the frame has no bar.
    RefreshCalibrationStatus();
}

// Each shortcut sends the same command id as the matching button or menu item, so it reaches the
// same handler. Ctrl-C is listed with and without Shift because an entry matches its exact
// modifiers; OnSelectGear then reads the Shift key itself to tell the two apart.
void MyFrame::SetupKeyboardShortcuts() {
    wxAcceleratorEntry entries[] = {
        wxAcceleratorEntry(wxACCEL_CTRL, '0', MENU_CAL_CLEAR),
        wxAcceleratorEntry(wxACCEL_CTRL, 'A', BUTTON_ADVANCED),
        wxAcceleratorEntry(wxACCEL_CTRL, 'C', BUTTON_GEAR),
        wxAcceleratorEntry(wxACCEL_CTRL | wxACCEL_SHIFT, 'C', BUTTON_GEAR),
        wxAcceleratorEntry(wxACCEL_CTRL, 'G', BUTTON_GUIDE),
        wxAcceleratorEntry(wxACCEL_CTRL, 'L', BUTTON_LOOP),
        wxAcceleratorEntry(wxACCEL_CTRL | wxACCEL_SHIFT, 'M', MENU_CAL_MANUAL),
        wxAcceleratorEntry(wxACCEL_CTRL, 'S', BUTTON_STOP),
    };
    wxAcceleratorTable accel(WXSIZEOF(entries), entries);
    SetAcceleratorTable(accel);
}

void MyFrame::SetupHelpFile() {
    // File system handlers are registered for the whole program, not per window. The static flag
    // keeps a second call from adding another one. The file system owns the handler, so it is not
    // deleted here.
    static bool s_archiveHandler = false;
    if (!s_archiveHandler) {
        wxFileSystem::AddHandler(new wxArchiveFSHandler);
        s_archiveHandler = true;
    }
    int lang = StoredLanguage();
    // A stored language of default or unknown has no canonical name to look up, so FindHelpBook
    // gets an empty name in these cases.
    wxString languageName =
        lang > wxLANGUAGE_DEFAULT && lang != wxLANGUAGE_UNKNOWN ? wxLocale::GetLanguageCanonicalName(lang) : wxString();
    wxString localeDir = AppStartup::FindLocaleDir();
    m_helpFile = AppStartup::FindHelpBook(localeDir, languageName);

    help = new wxHtmlHelpController(wxHF_DEFAULT_STYLE);
    // AddBook runs only if the file exists; the false turns off its wait message.
    bool ok = wxFileName::FileExists(m_helpFile) && help->AddBook(wxFileName(m_helpFile), false);
    gDebugLog.LogLine("Help file %s loaded=%d", m_helpFile, ok ? 1 : 0);
    // A missing or unreadable book is not fatal: the user gets a warning, and the help controller
    // stays in place without a book.
    if (!ok) ShowAlert(_("Could not find help file: ") + m_helpFile, wxICON_WARNING);
}
