#include "server/server_control.h"

#include <wx/intl.h>

#include "core/app_services.h"
#include "server/event_server.h"

bool SetEventServerEnabled(bool enable, int instanceNumber) {
    if (!enable) {
        gEventServer.Stop();
        Services().SetStatusText(_("Server stopped"), 0);
        return false;
    }
    if (gEventServer.Start(instanceNumber)) {
        Services().SetStatusText(_("Server start failed"), 0);
        return true;
    }
    Services().SetStatusText(_("Server started"), 0);
    return false;
}
