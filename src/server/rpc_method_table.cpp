#include "server/rpc_method_table.h"

#include <cstring>

#include "server/rpc_methods.h"

const RpcMethod RpcMethodTable[kRpcMethodCount] = {
    {"clear_calibration", nullptr},
    {"deselect_star", nullptr},
    {"get_exposure", nullptr},
    {"set_exposure", nullptr},
    {"get_exposure_durations", nullptr},
    {"get_profiles", nullptr},
    {"get_profile", nullptr},
    {"set_profile", &RpcSetProfile},
    {"get_connected", nullptr},
    {"set_connected", &RpcSetConnected},
    {"get_calibrated", nullptr},
    {"get_paused", nullptr},
    {"set_paused", nullptr},
    {"get_lock_position", nullptr},
    {"set_lock_position", nullptr},
    {"loop", nullptr},
    {"stop_capture", nullptr},
    {"guide", nullptr},
    {"dither", nullptr},
    {"find_star", nullptr},
    {"get_pixel_scale", nullptr},
    {"get_app_state", nullptr},
    {"flip_calibration", nullptr},
    {"get_lock_shift_enabled", nullptr},
    {"set_lock_shift_enabled", &RpcSetLockShiftEnabled},
    {"get_lock_shift_params", nullptr},
    {"set_lock_shift_params", &RpcSetLockShiftParams},
    {"save_image", &RpcSaveImage},
};

RpcHandler FindRpcMethod(const char* name) {
    for (const RpcMethod& m : RpcMethodTable)
        if (strcmp(m.name, name) == 0) return m.handler;
    return nullptr;
}
