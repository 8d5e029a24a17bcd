// Handlers of the JSON-RPC methods. Methods whose work needs the main window,
// the guider or the equipment dialog answer "internal error" while there is
// none; the others are not in the table until they are built.
#pragma once

struct JsonNode;
class JsonObjectText;

void RpcSetProfile(JsonObjectText& reply, const JsonNode* params);
void RpcSetConnected(JsonObjectText& reply, const JsonNode* params);
void RpcSetLockShiftEnabled(JsonObjectText& reply, const JsonNode* params);
void RpcSetLockShiftParams(JsonObjectText& reply, const JsonNode* params);
void RpcSaveImage(JsonObjectText& reply, const JsonNode* params);
