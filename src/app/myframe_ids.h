// Command ids of the main window's menus, toolbar, alert bar and sockets, the
// ids of its thread events and timer, and the custom event types it handles.
// The numbers are fixed: menus, toolbar, keyboard shortcuts and the event
// table share them.
#pragma once

#include <wx/defs.h>
#include <wx/event.h>

enum {
    SOCK_SERVER_ID = 100,
    SOCK_SERVER_CLIENT_ID = 101,

    BUTTON_GEAR = 120,
    BUTTON_LOOP = 122,
    BUTTON_GUIDE = 123,
    BUTTON_STOP = 124,
    BUTTON_DURATION = 125,
    BUTTON_ADVANCED = 126,
    BUTTON_CAM_PROPERTIES = 127,
    BUTTON_ALERT_ACTION = 128,
    BUTTON_ALERT_CLOSE = 129,

    CTRL_GAMMA = 163,

    MENU_MANGUIDE = 173,
    MENU_OVERLAY_NONE = 174,
    MENU_OVERLAY_BULLSEYE = 175,
    MENU_OVERLAY_FINE_GRID = 176,
    MENU_OVERLAY_COARSE_GRID = 177,
    MENU_OVERLAY_RADEC = 178,
    MENU_OVERLAY_EXTRA = 179,
    MENU_TAKEDARKS = 180,
    MENU_GUIDE_LOG = 181,
    MENU_STAR_IMAGE_LOG = 182,
    MENU_DEBUG_LOG = 183,
    MENU_SERVER = 184,
    MENU_TOOLBAR = 185,
    MENU_GRAPH = 186,
    MENU_STATS = 187,
    MENU_AO_GRAPH = 188,
    MENU_STARPROFILE = 189,
    MENU_RESTORE_WINDOWS = 190,
    MENU_TARGET = 191,
    MENU_AUTOSTAR = 192,
    MENU_DRIFTTOOL = 193,
    MENU_COMETTOOL = 194,
    MENU_USE_DARKS = 197,
    MENU_USE_DEFECT_MAP = 198,
    MENU_DEFECT_MAP = 199,

    MENU_CAL_RESTORE = 245,
    MENU_CAL_MANUAL = 246,
    MENU_CAL_CLEAR = 247,
    MENU_CAL_REVIEW = 248,
    MENU_ADJUST_LOCK = 249,
    MENU_STICKY_LOCK = 251,
    MENU_CAL_FLIP = 252,

    MENU_BOOKMARKS_SHOW = 254,
    MENU_BOOKMARKS_AT_LOCK = 255,
    MENU_BOOKMARKS_AT_STAR = 256,
    MENU_BOOKMARKS_CLEAR_ALL = 257,

    // Thread events posted by the worker threads (completed exposure and move).
    EXPOSE_COMPLETE_EVENT_ID = 6000,
    MOVE_COMPLETE_EVENT_ID = 6001,

    // Thread events carrying status text and alerts to the GUI thread, and the
    // timer that clears the transient status field.
    StatusTextThreadEventId = 6100,
    AlertThreadEventId = 6101,
    StatusTextTimerId = 6102,
};

// A worker asks the GUI thread to capture with a camera that cannot capture off it.
wxDECLARE_EVENT(GuiExposeRequestEvent, wxCommandEvent);
// A worker asks the GUI thread to move a mount whose driver must stay on it.
wxDECLARE_EVENT(GuiMoveRequestEvent, wxCommandEvent);
// A message box requested from another thread.
wxDECLARE_EVENT(MessageBoxProxyEvent, wxCommandEvent);
// Posted to an open tool window when capturing, guiding, calibration or the
// lock position changes.
wxDECLARE_EVENT(REFRESH_STATE_EVENT, wxCommandEvent);
