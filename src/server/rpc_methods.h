// Handlers of the JSON-RPC methods, grouped by subject: capture and exposure
// (rpc_methods_capture.cpp), equipment, profiles and calibration
// (rpc_methods_gear.cpp), the guider's star, lock position and guiding
// (rpc_methods_guider.cpp). A method whose work needs the main window, the
// guider or the equipment dialog answers error 1 "internal error" while there
// is none. Parameters are checked before anything else.
#pragma once

struct JsonNode;
class JsonObjectText;
class Guider;

// The main window's guider, or null.
Guider* RpcGuider();
// Error 1 "internal error".
void RpcNoMainWindow(JsonObjectText& reply);
// Error -32602 with the method's message.
void RpcBadParams(JsonObjectText& reply, const char* message);

void RpcClearCalibration(JsonObjectText& reply, const JsonNode* params);
void RpcDeselectStar(JsonObjectText& reply, const JsonNode* params);
void RpcGetExposure(JsonObjectText& reply, const JsonNode* params);
void RpcSetExposure(JsonObjectText& reply, const JsonNode* params);
void RpcGetExposureDurations(JsonObjectText& reply, const JsonNode* params);
void RpcGetProfiles(JsonObjectText& reply, const JsonNode* params);
void RpcGetProfile(JsonObjectText& reply, const JsonNode* params);
void RpcSetProfile(JsonObjectText& reply, const JsonNode* params);
void RpcGetConnected(JsonObjectText& reply, const JsonNode* params);
void RpcSetConnected(JsonObjectText& reply, const JsonNode* params);
void RpcGetCalibrated(JsonObjectText& reply, const JsonNode* params);
void RpcGetPaused(JsonObjectText& reply, const JsonNode* params);
void RpcSetPaused(JsonObjectText& reply, const JsonNode* params);
void RpcGetLockPosition(JsonObjectText& reply, const JsonNode* params);
void RpcSetLockPosition(JsonObjectText& reply, const JsonNode* params);
void RpcLoop(JsonObjectText& reply, const JsonNode* params);
void RpcStopCapture(JsonObjectText& reply, const JsonNode* params);
void RpcGuide(JsonObjectText& reply, const JsonNode* params);
void RpcDither(JsonObjectText& reply, const JsonNode* params);
void RpcFindStar(JsonObjectText& reply, const JsonNode* params);
void RpcGetPixelScale(JsonObjectText& reply, const JsonNode* params);
void RpcGetAppState(JsonObjectText& reply, const JsonNode* params);
void RpcFlipCalibration(JsonObjectText& reply, const JsonNode* params);
void RpcGetLockShiftEnabled(JsonObjectText& reply, const JsonNode* params);
void RpcSetLockShiftEnabled(JsonObjectText& reply, const JsonNode* params);
void RpcGetLockShiftParams(JsonObjectText& reply, const JsonNode* params);
void RpcSetLockShiftParams(JsonObjectText& reply, const JsonNode* params);
void RpcSaveImage(JsonObjectText& reply, const JsonNode* params);
