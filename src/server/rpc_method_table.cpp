/*
 * Resolves a JSON-RPC method name to the function that answers it. The table pairs names with
 * handlers, and the lookup walks its rows until a name matches; it neither runs the handler nor
 * builds a reply.
 */
#include "server/rpc_method_table.h"

#include <cstring>

#include "server/rpc_methods.h"

// The row count must equal kRpcMethodCount: an extra row does not compile, while a missing one
// leaves a zeroed entry whose null name FindRpcMethod would pass to strcmp.
const RpcMethod RpcMethodTable[kRpcMethodCount] = {
    {"clear_calibration", &RpcClearCalibration},
    {"deselect_star", &RpcDeselectStar},
    {"get_exposure", &RpcGetExposure},
    {"set_exposure", &RpcSetExposure},
    {"get_exposure_durations", &RpcGetExposureDurations},
    {"get_profiles", &RpcGetProfiles},
    {"get_profile", &RpcGetProfile},
    {"set_profile", &RpcSetProfile},
    {"get_connected", &RpcGetConnected},
    {"set_connected", &RpcSetConnected},
    {"get_calibrated", &RpcGetCalibrated},
    {"get_paused", &RpcGetPaused},
    {"set_paused", &RpcSetPaused},
    {"get_lock_position", &RpcGetLockPosition},
    {"set_lock_position", &RpcSetLockPosition},
    {"loop", &RpcLoop},
    {"stop_capture", &RpcStopCapture},
    {"guide", &RpcGuide},
    {"dither", &RpcDither},
    {"find_star", &RpcFindStar},
    {"get_pixel_scale", &RpcGetPixelScale},
    {"get_app_state", &RpcGetAppState},
    {"flip_calibration", &RpcFlipCalibration},
    {"get_lock_shift_enabled", &RpcGetLockShiftEnabled},
    {"set_lock_shift_enabled", &RpcSetLockShiftEnabled},
    {"get_lock_shift_params", &RpcGetLockShiftParams},
    {"set_lock_shift_params", &RpcSetLockShiftParams},
    {"save_image", &RpcSaveImage},
};

// name must not be null, since it goes straight to strcmp.
RpcHandler FindRpcMethod(const char* name) {
    for (const RpcMethod& m : RpcMethodTable)
        if (strcmp(m.name, name) == 0) return m.handler;
    return nullptr;
}
