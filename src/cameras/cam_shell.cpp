/*
 * Refuses both connect and capture by returning true, the failure result, so DeviceConnected is
 * never set here; connect also logs the refusal and alerts the user with the name given at
 * construction.
 */
#include "cameras/cam_shell.h"

#include <wx/defs.h>
#include <wx/intl.h>

#include "core/app_services.h"
#include "core/debuglog.h"

Camera_ShellClass::Camera_ShellClass(const wxString& name) {
    CameraName = name;
}

bool Camera_ShellClass::CaptureFrame(int, usImage&, const wxRect&, bool) {
    return true;
}

bool Camera_ShellClass::Connect() {
    gDebugLog.LogLine("Camera %s: no driver in this build, connect refused", CameraName);
    Services().ShowAlert(
        wxString::Format(_("The camera driver for %s is not available in this version of the program."), CameraName),
        wxICON_WARNING);
    return true;
}

bool Camera_ShellClass::Disconnect() {
    DeviceConnected = false;
    return false;
}
