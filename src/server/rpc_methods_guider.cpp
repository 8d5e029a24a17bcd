// Star, lock position, lock shift, guide and dither methods of the JSON-RPC
// interface.
#include <cmath>

#include "app/vez_controller.h"
#include "guiding/guider.h"
#include "server/json_reader.h"
#include "server/json_rpc.h"
#include "server/rpc_methods.h"
#include "server/rpc_params.h"

namespace {
// Writes the coordinates without testing them, so a caller has to check IsValid() first, as
// RpcGetLockPosition and RpcFindStar both do.
void ResultPoint(JsonObjectText& reply, const GuidePoint& point) {
    JsonArrayText xy;
    xy << point.X << point.Y;
    RpcResult(reply, xy);
}

// The settle object at index n, or an error reply (false).
bool SettleParam(JsonObjectText& reply, const JsonNode* params, int n, SettleParams* settle) {
    // When this returns false, reply already holds the error, so RpcGuide and RpcDither simply
    // return; writing a result after that would answer the request twice.
    const JsonNode* object = ParamAt(params, n);
    if (!object || object->type != JSON_OBJECT) {
        RpcBadParams(reply, "expected settle object param");
        return false;
    }
    if (!ParseSettleObject(object, settle)) {
        RpcBadParams(reply, "invalid settle params");
        return false;
    }
    return true;
}
}  // namespace

void RpcDeselectStar(JsonObjectText& reply, const JsonNode*) {
    Guider* guider = RpcGuider();
    // RpcNoMainWindow writes the error reply itself; returning its void result ends the method in
    // the same statement.
    if (!guider) return RpcNoMainWindow(reply);
    guider->ResetState(true);
    RpcResult(reply, 0);
}

void RpcGetLockPosition(JsonObjectText& reply, const JsonNode*) {
    Guider* guider = RpcGuider();
    if (!guider) return RpcNoMainWindow(reply);
    const GuidePoint& lock = guider->GetLockPosition();
    // Having no lock position is a successful answer with a null result, not an error.
    if (!lock.IsValid()) return RpcResultNull(reply);
    ResultPoint(reply, lock);
}

void RpcSetLockPosition(JsonObjectText& reply, const JsonNode* params) {
    double x, y;
    if (!RpcNumberParam(ParamAt(params, 0), &x) || !RpcNumberParam(ParamAt(params, 1), &y))
        return RpcBadParams(reply, "expected lock position x, y params");
    // Without a third parameter the position is taken as exact and goes to SetLockPosition; only
    // an explicit false leads to SelectStarAndLock. A third parameter that is present but not
    // boolean is refused rather than defaulted.
    bool exact = true;
    const JsonNode* exactParam = ParamAt(params, 2);
    if (exactParam && !RpcBoolParam(exactParam, &exact))
        return RpcBadParams(reply, "expected boolean param at index 2");
    Guider* guider = RpcGuider();
    if (!guider) return RpcNoMainWindow(reply);
    GuidePoint where(x, y);
    // Both guider calls return true on failure, hence the name of the variable.
    bool failed = exact ? guider->SetLockPosition(where) : guider->SelectStarAndLock(where);
    if (failed) return RpcError(reply, RPC_INVALID_REQUEST, "could not set lock position");
    RpcResult(reply, 0);
}

void RpcGuide(JsonObjectText& reply, const JsonNode* params) {
    SettleParams settle;
    if (!SettleParam(reply, params, 0, &settle)) return;
    const JsonNode* recal = ParamAt(params, 1);
    // The recalibrate flag is optional and lenient: missing or of another type, it counts as false
    // without an error. A boolean or integer counts as true when non-zero, so 0 gives false and 1
    // gives true. An integer too large to store also counts as true, whatever int_value then
    // holds.
    bool recalibrate = recal && (recal->type == JSON_BOOL || recal->type == JSON_INT) &&
                       (recal->int_value != 0 || (recal->type == JSON_INT && recal->int_overflow));
    wxString error;
    // Guide and Dither return true on success, the reverse of the guider's own calls, and fill
    // error with the text for the client.
    if (!VezController::Guide(recalibrate, settle, &error)) return RpcError(reply, 1, error);
    RpcResult(reply, 0);
}

void RpcDither(JsonObjectText& reply, const JsonNode* params) {
    double amount;
    // An amount that is not finite would move the lock position nowhere useful.
    if (!RpcNumberParam(ParamAt(params, 0), &amount) || !std::isfinite(amount))
        return RpcBadParams(reply, "expected dither amount param");
    // Has no default: raOnly is required here, and RpcBoolParam refuses a missing parameter, so
    // the variable is set before it is used.
    bool raOnly;
    if (!RpcBoolParam(ParamAt(params, 1), &raOnly)) return RpcBadParams(reply, "expected dither raOnly param");
    SettleParams settle;
    if (!SettleParam(reply, params, 2, &settle)) return;
    wxString error;
    // Only the size of the amount counts: -3.5 asks for the same dither as 3.5.
    if (!VezController::Dither(std::fabs(amount), raOnly, settle, &error)) return RpcError(reply, 1, error);
    RpcResult(reply, 0);
}

void RpcFindStar(JsonObjectText& reply, const JsonNode*) {
    Guider* guider = RpcGuider();
    if (!guider) return RpcNoMainWindow(reply);
    // AutoSelect returns true on failure. Even when it succeeds the lock position is checked,
    // because ResultPoint would send an invalid point as if it were real.
    if (guider->AutoSelect() || !guider->GetLockPosition().IsValid()) return RpcError(reply, 1, "could not find star");
    ResultPoint(reply, guider->GetLockPosition());
}

void RpcGetLockShiftEnabled(JsonObjectText& reply, const JsonNode*) {
    Guider* guider = RpcGuider();
    if (!guider) return RpcNoMainWindow(reply);
    RpcResult(reply, guider->LockShiftEnabled());
}

void RpcSetLockShiftEnabled(JsonObjectText& reply, const JsonNode* params) {
    bool enable;
    if (!RpcBoolParam(ParamAt(params, 0), &enable)) return RpcBadParams(reply, "expected enabled boolean param");
    Guider* guider = RpcGuider();
    if (!guider) return RpcNoMainWindow(reply);
    guider->EnableLockPosShift(enable);
    RpcResult(reply, 0);
}

void RpcGetLockShiftParams(JsonObjectText& reply, const JsonNode*) {
    Guider* guider = RpcGuider();
    if (!guider) return RpcNoMainWindow(reply);
    const LockShiftRecord& shift = guider->LockShiftParams();
    JsonObjectText result;
    result << JsonMember("enabled", shift.enabled);
    // With no valid rate the reply holds "enabled" alone, so a client must not count on the other
    // members. The unit and axis names are spelled as ParseLockShiftObject accepts them.
    if (shift.rate.IsValid()) {
        JsonArrayText rate;
        rate << shift.rate.X << shift.rate.Y;
        result << JsonMember("rate", rate)
               << JsonMember("units", shift.units == LOCK_SHIFT_ARCSEC ? "arcsec/hr" : "pixels/hr")
               << JsonMember("axes", shift.isMountCoords ? "RA/Dec" : "X/Y");
    }
    RpcResult(reply, result);
}

void RpcSetLockShiftParams(JsonObjectText& reply, const JsonNode* params) {
    const JsonNode* object = ParamAt(params, 0);
    if (!object || object->type != JSON_OBJECT) return RpcBadParams(reply, "expected lock shift object param");
    // Starts from the struct's defaults, not from the guider's current settings: a request that
    // leaves out "units" or "axes" selects arcsec and mount coordinates, and one without "rate"
    // passes an invalid point on.
    LockShiftRequest shift;
    wxString error;
    if (!ParseLockShiftObject(object, &shift, &error)) return RpcError(reply, RPC_INVALID_PARAMS, error);
    Guider* guider = RpcGuider();
    if (!guider) return RpcNoMainWindow(reply);
    guider->SetLockPosShiftRate(shift.rate, shift.units, shift.isMountCoords);
    RpcResult(reply, 0);
}
