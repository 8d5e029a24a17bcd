// Capture, exposure, pause and image methods of the JSON-RPC interface.
#include <vector>
#include <wx/filename.h>

#include "app/exposure_durations.h"
#include "app/myframe.h"
#include "core/debuglog.h"
#include "core/usimage.h"
#include "core/vez_paths.h"
#include "guiding/guider.h"
#include "server/event_messages.h"
#include "server/json_reader.h"
#include "server/json_rpc.h"
#include "server/rpc_methods.h"
#include "server/rpc_params.h"

// Without a main window the result is 0 rather than an error.
void RpcGetExposure(JsonObjectText& reply, const JsonNode*) {
    RpcResult(reply, pFrame ? pFrame->CurrentExposureDuration() : 0);
}

void RpcSetExposure(JsonObjectText& reply, const JsonNode* params) {
    int duration;
    // duration has no initial value, so a failed parse must return before it is read.
    if (!RpcIntParam(ParamAt(params, 0), &duration)) return RpcBadParams(reply, "expected exposure param");
    if (!pFrame) return RpcNoMainWindow(reply);
    // SelectExposureDuration returns true on success, unlike BeginLooping and SaveImageToFile
    // below, where true means failure.
    if (!pFrame->SelectExposureDuration(duration)) return RpcError(reply, 1, "could not set exposure duration");
    RpcResult(reply, 1);
}

void RpcGetExposureDurations(JsonObjectText& reply, const JsonNode*) {
    std::vector<int> values;
    ExposureDurationValues(&values);
    RpcResult(reply, values);
}

void RpcGetPaused(JsonObjectText& reply, const JsonNode*) {
    Guider* guider = RpcGuider();
    if (!guider) return RpcNoMainWindow(reply);
    RpcResult(reply, guider->PausedFlag());
}

// A true first parameter pauses, and the optional second one picks the kind: [true] and [true,
// "other"] give PAUSE_GUIDING, [true, "full"] gives PAUSE_FULL, and [true, 5] is an error. With
// [false, 5] the second value is not looked at and the type stays PAUSE_NONE.
void RpcSetPaused(JsonObjectText& reply, const JsonNode* params) {
    bool pause;
    if (!RpcBoolParam(ParamAt(params, 0), &pause)) return RpcBadParams(reply, "expected bool param at index 0");
    int type = PAUSE_NONE;
    if (pause) {
        type = PAUSE_GUIDING;
        const JsonNode* kind = ParamAt(params, 1);
        if (kind) {
            if (kind->type != JSON_STRING) return RpcBadParams(reply, "expected string param at index 1");
            if (strcmp(kind->string_value, "full") == 0) type = PAUSE_FULL;
        }
    }
    if (!pFrame) return RpcNoMainWindow(reply);
    pFrame->SetPaused(type);
    RpcResult(reply, 0);
}

void RpcLoop(JsonObjectText& reply, const JsonNode*) {
    if (!pFrame) return RpcNoMainWindow(reply);
    if (pFrame->BeginLooping()) return RpcError(reply, 1, "could not start looping");
    RpcResult(reply, 0);
}

void RpcStopCapture(JsonObjectText& reply, const JsonNode*) {
    if (!pFrame) return RpcNoMainWindow(reply);
    pFrame->StopCapturing();
    RpcResult(reply, 0);
}

void RpcGetPixelScale(JsonObjectText& reply, const JsonNode*) {
    double scale = pFrame ? pFrame->CameraArcsecPerPixel() : 1.0;
    // 1.0 stands for an unknown scale: without a window it is set above, and the exact comparison
    // turns it into a null result.
    if (scale == 1.0) return RpcResultNull(reply);
    RpcResult(reply, scale);
}

// The state comes from a static function, so this needs no guider object and has no error path.
void RpcGetAppState(JsonObjectText& reply, const JsonNode*) {
    RpcResult(reply, ExposedStateName(Guider::ExposedStateCode()));
}

void RpcSaveImage(JsonObjectText& reply, const JsonNode*) {
    Guider* guider = RpcGuider();
    // The guider lives in the main window: without one there is neither.
    if (!guider) return RpcNoMainWindow(reply);
    const usImage* frame = guider->LatestImage();
    if (!frame || frame->NPixels == 0) return RpcError(reply, 2, "no image available");
    // CreateTempFileName creates the file as well as naming it, which reserves the name; an empty
    // return means it failed.
    wxString fileName = wxFileName::CreateTempFileName(vez::UserFilesFolder() + wxFILE_SEP_PATH + "save_image_");
    // The empty name is tested first so that no save is tried without a path. After a failed save
    // the temporary file is removed, or an empty or partial one would stay behind.
    if (fileName.IsEmpty() || guider->SaveImageToFile(fileName)) {
        if (!fileName.IsEmpty()) wxRemoveFile(fileName);
        gDebugLog.LogLine("evsrv: save_image could not write %s", fileName);
        return RpcError(reply, 3, "error saving image");
    }
    gDebugLog.LogLine("evsrv: save_image wrote %s", fileName);
    JsonObjectText result;
    result << JsonMember("filename", fileName);
    RpcResult(reply, result);
}
