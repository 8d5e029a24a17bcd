// Reading the positional parameters of JSON-RPC requests: the parameter kinds
// the methods accept, the settle object of "guide" and "dither" and the lock
// shift object of "set_lock_shift_params".
#pragma once

#include <wx/string.h>

#include "app/vez_controller.h"
#include "core/point.h"
#include "guiding/lock_shift_record.h"

struct JsonNode;

// An Int that fits 32 bits; a larger integer is not one.
bool RpcIntParam(const JsonNode* param, int* value);
// true or false only.
bool RpcBoolParam(const JsonNode* param, bool* value);
// An Int or a Float, as a double.
bool RpcNumberParam(const JsonNode* param, double* value);

// Reads "pixels", "time" and "timeout" by name; false unless all three were
// set. "time" and "timeout" are rounded down to whole seconds.
bool ParseSettleObject(const JsonNode* object, SettleParams* settle);

struct LockShiftRequest {
    GuidePoint rate;  // invalid when "rate" was not given
    LockShiftUnits units = LOCK_SHIFT_ARCSEC;
    bool isMountCoords = true;
};
// Reads the lock shift object member by member; false with the message of
// the first bad member.
bool ParseLockShiftObject(const JsonNode* object, LockShiftRequest* shift, wxString* error);
