// Switching the event server on and off from the main window, with the
// outcome in the status bar (through the application services).
#pragma once

// enable: starts the event server on 4399 + instanceNumber; on failure the
// status reads "Server start failed" and the result is true. disable: stops
// it ("Server stopped"). Returns true on failure. GUI thread.
bool SetEventServerEnabled(bool enable, int instanceNumber);
