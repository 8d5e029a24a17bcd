// Equipment, profile and calibration methods of the JSON-RPC interface.
#include <cstring>

#include "app/myframe.h"
#include "cameras/camera.h"
#include "core/configuration.h"
#include "mount/mount.h"
#include "server/json_reader.h"
#include "server/json_rpc.h"
#include "server/rpc_methods.h"
#include "server/rpc_params.h"
#include "server/server_state_source.h"

// Collects the requested devices first and clears them afterwards. Without params both are
// requested; an empty list requests neither and still answers 0. Words add up, so ["mount", "ao"]
// equals ["both"].
void RpcClearCalibration(JsonObjectText& reply, const JsonNode* params) {
    bool clearMount = false, clearAo = false;
    if (!params) {
        clearMount = clearAo = true;
    } else {
        // Positional like every method's parameters: a bare value has none.
        for (const JsonNode* p = params->first_child; p; p = p->next) {
            // A value that is not a string becomes "", which matches no word and so ends in the
            // error below.
            const char* word = p->type == JSON_STRING ? p->string_value : "";
            if (strcmp(word, "mount") == 0) {
                clearMount = true;
            } else if (strcmp(word, "ao") == 0) {
                clearAo = true;
            } else if (strcmp(word, "both") == 0) {
                clearMount = clearAo = true;
            } else {
                // Returning here, before any clearing, means that ["mount", "x"] leaves the
                // mount's calibration untouched.
                return RpcBadParams(reply, "expected param \"mount\", \"ao\", or \"both\"");
            }
        }
    }
    // pMount may hold the AO device, in which case the other mount is pSecondaryMount; otherwise
    // pMount is the mount itself and ao stays null. A requested device that is absent is skipped
    // without an error.
    Mount* scope = pMount;
    Mount* ao = nullptr;
    if (pMount && pMount->IsAoDevice()) {
        ao = pMount;
        scope = pSecondaryMount;
    }
    if (clearMount && scope) scope->ClearCalibration();
    if (clearAo && ao) ao->ClearCalibration();
    RpcResult(reply, 0);
}

// Without a configuration the result is an empty array, where RpcGetProfile answers an error.
void RpcGetProfiles(JsonObjectText& reply, const JsonNode*) {
    JsonArrayText profiles;
    if (pAppConfig) {
        int current = pAppConfig->CurrentProfileId();
        for (const wxString& name : pAppConfig->ListProfileNames()) {
            int id = pAppConfig->FindProfileId(name);
            if (id == 0) continue;
            JsonObjectText profile;
            profile << JsonMember("id", id) << JsonMember("name", name);
            // Written for the current profile alone; the others lack the member rather than
            // carrying false.
            if (id == current) profile << JsonMember("selected", true);
            profiles << profile;
        }
    }
    RpcResult(reply, profiles);
}

void RpcGetProfile(JsonObjectText& reply, const JsonNode*) {
    if (!pAppConfig) return RpcNoMainWindow(reply);
    JsonObjectText profile;
    profile << JsonMember("id", pAppConfig->CurrentProfileId()) << JsonMember("name", pAppConfig->CurrentProfileName());
    RpcResult(reply, profile);
}

void RpcSetProfile(JsonObjectText& reply, const JsonNode* params) {
    int id;
    if (!RpcIntParam(ParamAt(params, 0), &id)) return RpcBadParams(reply, "expected profile id param");
    if (!pFrame || !pFrame->pGearDialog) return RpcNoMainWindow(reply);
    wxString error;
    // A true return means failure, with the text for the client in error.
    if (ServerState().SelectProfileById(id, &error)) return RpcError(reply, 1, error);
    RpcResult(reply, 0);
}

void RpcGetConnected(JsonObjectText& reply, const JsonNode*) {
    // The camera must exist and be connected, but a mount that is not set does not count against
    // the result: a connected camera with both mounts null gives true.
    bool connected = pCamera && pCamera->DeviceConnected && (!pMount || pMount->IsConnected()) &&
                     (!pSecondaryMount || pSecondaryMount->IsConnected());
    RpcResult(reply, connected);
}

void RpcSetConnected(JsonObjectText& reply, const JsonNode* params) {
    bool connect;
    if (!RpcBoolParam(ParamAt(params, 0), &connect)) return RpcBadParams(reply, "expected connected boolean param");
    if (!pFrame || !pFrame->pGearDialog) return RpcNoMainWindow(reply);
    wxString error;
    // Both calls return true on failure, so one check serves either direction.
    bool failed = connect ? ServerState().ConnectEverything(&error) : ServerState().DisconnectEverything(&error);
    if (failed) return RpcError(reply, 1, error);
    RpcResult(reply, 0);
}

void RpcGetCalibrated(JsonObjectText& reply, const JsonNode*) {
    // Unlike in RpcGetConnected, a null pMount gives false here; a null pSecondaryMount is still
    // ignored.
    bool calibrated = pMount && pMount->IsCalibrated() && (!pSecondaryMount || pSecondaryMount->IsCalibrated());
    RpcResult(reply, calibrated);
}

void RpcFlipCalibration(JsonObjectText& reply, const JsonNode*) {
    if (!pFrame) return RpcNoMainWindow(reply);
    if (pFrame->FlipRACal()) return RpcError(reply, 1, "could not flip calibration");
    RpcResult(reply, 0);
}
