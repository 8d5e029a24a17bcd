/*
 * Supplies the default answers about mounts and equipment, and holds the one process-wide pointer
 * through which ServerState() reaches the current source.
 */
#include "server/server_state_source.h"

#include "core/debuglog.h"
#include "mount/mount.h"

bool ServerStateSource::CalibratedMount(int index, MountSummary* out) {
    // Any index other than 0 or 1 gives null and so false.
    const Mount* mount = index == 0 ? pMount : index == 1 ? pSecondaryMount : nullptr;
    if (!mount || !mount->IsCalibrated()) return false;
    *out = SummaryOf(mount);
    return true;
}

bool ServerStateSource::CalibratingMount(MountSummary* out) {
    if (!pMount) return false;
    *out = SummaryOf(pMount);
    return true;
}

namespace {
bool NoEquipmentDialog(const char* what, wxString* error) {
    gDebugLog.LogLine("%s: no equipment dialog", what);
    *error = "no equipment dialog";
    // True means failure, so callers can return this result directly.
    return true;
}
}  // namespace

bool ServerStateSource::ConnectEverything(wxString* error) {
    return NoEquipmentDialog("ConnectEverything", error);
}

bool ServerStateSource::DisconnectEverything(wxString* error) {
    return NoEquipmentDialog("DisconnectEverything", error);
}

bool ServerStateSource::SelectProfileById(int, wxString* error) {
    return NoEquipmentDialog("SelectProfileById", error);
}

namespace {
ServerStateSource s_default;
ServerStateSource* s_source = &s_default;
}  // namespace

ServerStateSource& ServerState() {
    return *s_source;
}

ServerStateSource* RegisterServerStateSource(ServerStateSource* source) {
    // The pointer is only stored, so a source must outlive its registration. The built-in default
    // is reported as null; handing the returned value back later therefore restores the earlier
    // state.
    ServerStateSource* prev = s_source;
    s_source = source ? source : &s_default;
    return prev == &s_default ? nullptr : prev;
}
