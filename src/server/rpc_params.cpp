/*
 * Turns JSON nodes into typed values for the RPC methods. The scalar readers treat a null node
 * like one of the wrong type and write their output only on success, so a caller's default
 * survives a failed read. The two object parsers walk the member list once and write into the
 * caller's struct as they go, so after a false result it may be partly filled. They differ in
 * strictness: the settle parser skips members it cannot use, while the lock shift parser stops at
 * the first one.
 */
#include "server/rpc_params.h"

#include <climits>
#include <cmath>
#include <cstring>

#include "server/json_reader.h"

bool RpcIntParam(const JsonNode* param, int* value) {
    if (!param || !param->IsInt32()) return false;
    *value = param->Int32Value();
    return true;
}

bool RpcBoolParam(const JsonNode* param, bool* value) {
    if (!param || !param->IsBool()) return false;
    *value = param->BoolValue();
    return true;
}

bool RpcNumberParam(const JsonNode* param, double* value) {
    if (!param || !param->IsNumber()) return false;
    *value = param->NumberValue();
    return true;
}

namespace {
// Whole seconds, rounded down and held within an int.
int FloorSeconds(double value) {
    double f = std::floor(value);
    // The comparisons are negated so that NaN, which fails every comparison, ends here as INT_MIN
    // instead of reaching the cast, which is undefined for values outside int. So 2.9 gives 2,
    // -0.5 gives -1 and 1e12 gives INT_MAX.
    if (!(f > INT_MIN)) return INT_MIN;
    if (!(f < INT_MAX)) return INT_MAX;
    return static_cast<int>(f);
}
}  // namespace

bool ParseSettleObject(const JsonNode* object, SettleParams* settle) {
    if (!object || object->type != JSON_OBJECT) return false;
    bool havePixels = false, haveTime = false, haveTimeout = false;
    for (const JsonNode* m = object->first_child; m; m = m->next) {
        // A member of the wrong type is skipped, so "time" given as a string counts as missing and
        // the whole object fails. Of two members with the same name the later wins.
        if (!m->name || !m->IsNumber()) continue;
        double value = m->NumberValue();
        if (strcmp(m->name, "pixels") == 0) {
            settle->tolerance = value;
            havePixels = true;
        } else if (strcmp(m->name, "time") == 0) {
            settle->settleTime = FloorSeconds(value);
            haveTime = true;
        } else if (strcmp(m->name, "timeout") == 0) {
            settle->timeout = FloorSeconds(value);
            haveTimeout = true;
        }
    }
    return havePixels && haveTime && haveTimeout;
}

namespace {
wxString StringOf(const JsonNode* node) {
    if (node->type != JSON_STRING) return wxEmptyString;
    return wxString::FromUTF8(node->string_value);
}
}  // namespace

bool ParseLockShiftObject(const JsonNode* object, LockShiftRequest* shift, wxString* error) {
    // The object must not be null; RpcSetLockShiftParams checks that first. An empty object
    // succeeds and leaves the defaults.
    for (const JsonNode* m = object->first_child; m; m = m->next) {
        const char* name = m->name ? m->name : "";
        if (strcmp(name, "rate") == 0) {
            const JsonNode* x = m->type == JSON_ARRAY ? m->first_child : nullptr;
            const JsonNode* y = x ? x->next : nullptr;
            // Exactly two numbers pass: [1.5, 2] does, [1.5] and [1, 2, 3] do not. A node that is
            // no array leaves x null and fails here too.
            if (!x || !y || y->next || !x->IsNumber() || !y->IsNumber()) {
                *error = "expected rate value array";
                return false;
            }
            shift->rate = GuidePoint(x->NumberValue(), y->NumberValue());
        } else if (strcmp(name, "units") == 0) {
            wxString units = StringOf(m);
            // The false argument makes the comparison ignore case.
            if (units.IsSameAs("arcsec/hr", false) || units.IsSameAs("arc-sec/hr", false)) {
                shift->units = LOCK_SHIFT_ARCSEC;
            } else if (units.IsSameAs("pixels/hr", false)) {
                shift->units = LOCK_SHIFT_PIXELS;
            } else {
                *error = "expected units 'arcsec/hr' or 'pixels/hr'";
                return false;
            }
        } else if (strcmp(name, "axes") == 0) {
            wxString axes = StringOf(m);
            if (axes.IsSameAs("RA/Dec", false)) {
                shift->isMountCoords = true;
            } else if (axes.IsSameAs("X/Y", false)) {
                shift->isMountCoords = false;
            } else {
                *error = "expected axes 'RA/Dec' or 'X/Y'";
                return false;
            }
        } else {
            *error = "unknown lock shift attribute name";
            return false;
        }
    }
    return true;
}
