// Switching the event server on and off from the main window, with the
// outcome in the status bar (through the application services).
#pragma once

#include <wx/socket.h>

// The address both servers listen on at port: 127.0.0.1, or every interface
// when the global setting "/ServerAllowRemote" is on (then *allowRemote is
// set true, when given).
wxIPV4address ServerListenAddress(unsigned short port, bool* allowRemote = nullptr);

// enable: starts the event server on 4399 + instanceNumber; on failure the
// status reads "Server start failed" and the result is true. disable: stops
// it ("Server stopped"). Returns true on failure. GUI thread.
bool SetEventServerEnabled(bool enable, int instanceNumber);
