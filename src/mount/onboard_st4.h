// The ST-4 guide port of a device (a camera or the adaptive-optics unit):
// four outputs that a telescope mount's autoguider input understands. The
// mounts that pulse through such a port talk to their host only through this
// interface, so they do not know what kind of device carries the port.
//
// Only ST4HasGuideOutput may be asked of a device without a port; a device
// that reports a port overrides all four operations.
#pragma once

class OnboardST4 {
public:
    virtual ~OnboardST4() = default;

    // The device has an ST-4 port. The base says no.
    virtual bool ST4HasGuideOutput();
    // The device carrying the port is connected. The base asserts and says true.
    virtual bool ST4HostAvailable();
    // A pulse may be sent from a worker thread. The base asserts and says true.
    virtual bool ST4NonGuiMoveAvailable();
    // Sends one pulse (direction 0 north, 1 south, 2 east, 3 west, as
    // GUIDE_DIRECTION) of durationMs and returns when it is done; true on
    // failure. The base asserts and fails.
    virtual bool ST4PulseGuideScope(int direction, int durationMs);
};
