/*
 * Starts and stops the event server, reporting the outcome as status text, and builds the
 * listening address from the global configuration.
 */
#include "server/server_control.h"

#include <wx/intl.h>

#include "core/app_services.h"
#include "core/configuration.h"
#include "server/event_server.h"

wxIPV4address ServerListenAddress(unsigned short port, bool* allowRemote) {
    // Without a configuration object the address stays local.
    const bool remote = pAppConfig && pAppConfig->GlobalBranch.GetBoolean("/ServerAllowRemote", false);
    wxIPV4address addr;
    if (remote)
        addr.AnyAddress();
    else
        addr.Hostname("127.0.0.1");
    addr.Service(port);
    if (allowRemote) *allowRemote = remote;
    return addr;
}

bool SetEventServerEnabled(bool enable, int instanceNumber) {
    if (!enable) {
        gEventServer.Stop();
        Services().SetStatusText(_("Server stopped"), 0);
        return false;
    }
    // Start returns true on failure, the same sense as this function's own result.
    if (gEventServer.Start(instanceNumber)) {
        Services().SetStatusText(_("Server start failed"), 0);
        return true;
    }
    Services().SetStatusText(_("Server started"), 0);
    return false;
}
