// What the event server reads of the rest of the system when a client
// connects (its catch-up events). The default reads the mounts in use and
// describes the guider as absent; the main window registers the real source.
#pragma once

#include <wx/string.h>

#include "server/event_messages.h"

class ServerStateSource {
public:
    virtual ~ServerStateSource() = default;
    // The guider's exposed state code (0 with no guider or no capture).
    virtual int ExposedStateCode() { return 0; }
    virtual bool HasGuider() { return false; }
    // The lock position and the current star position; false when not valid.
    virtual bool LockPosition(double* /*x*/, double* /*y*/) { return false; }
    virtual bool StarPosition(double* /*x*/, double* /*y*/) { return false; }
    // The primary (index 0) or secondary (1) mount when present and calibrated.
    virtual bool CalibratedMount(int index, MountSummary* out);
    // The mount being calibrated: the secondary one while the guider
    // calibrates it, else the primary one; false when there is none. The
    // default knows no guider state and names the primary mount.
    virtual bool CalibratingMount(MountSummary* out);

    // The equipment dialog's connect and disconnect of all equipment and its
    // switch to another profile; true on failure, with the reason in error.
    // The default has no equipment dialog and fails (logged).
    virtual bool ConnectEverything(wxString* error);
    virtual bool DisconnectEverything(wxString* error);
    virtual bool SelectProfileById(int id, wxString* error);
};

ServerStateSource& ServerState();
// Registers a source (null restores the default); returns the previous one.
ServerStateSource* RegisterServerStateSource(ServerStateSource* source);
