/*
 * Lists the registered ASCOM drivers, turns a user's choice into a ProgID and connects the chosen
 * driver away from the calling thread. The enumeration fills a map from display name to ProgID,
 * and a later choice is looked up there or, for the chooser entry, handed to the ASCOM Chooser
 * dialog. The connect task keeps its driver entry and error text in a shared block, which the
 * worker writes and the caller reads under a lock.
 */
#include "mount/ascom_devices.h"

#include <thread>
#include <wx/intl.h>
#include <wx/msgdlg.h>

#include "core/app_services.h"
#include "core/comdispatch.h"
#include "core/configuration.h"
#include "core/debuglog.h"
#include "core/vez_error.h"

wxString AscomDisplayName(const wxString& driverName) {
    return driverName.Contains("ASCOM") ? driverName : driverName + " (ASCOM)";
}

bool AscomIsChooser(const wxString& choice) {
    return choice.Contains("Chooser");
}

// Each throw ends in the catch below, so callers get a list and no exception. New names are added
// to progIds without clearing it; if two drivers share a display name, the list shows both but the
// map keeps the later ProgID.
wxArrayString EnumAscomDevices(const AscomEnumTexts& texts, std::map<wxString, wxString>* progIds) {
    wxArrayString list;
    try {
        ComDispatch profile;
        if (!profile.CreateFromProgId("ASCOM.Utilities.Profile")) throw ERROR_INFO(texts.noProfile);

        ComVariant res;
        if (!profile.CallMethod(res.Out(), "RegisteredDevices", wxString(texts.deviceType)))
            throw ERROR_INFO(texts.noDevices + ComErrorText(profile.Excep()));

        DispidCache listCache;
        ComDispatch devices(res->vt == VT_DISPATCH ? res->pdispVal : nullptr, &listCache);
        ComVariant count;
        if (!devices.ReadProperty(count.Out(), "Count"))
            throw ERROR_INFO(texts.noCount + ComErrorText(devices.Excep()));

        // Added only once the count is known, so an earlier failure returns an empty list, without
        // even the chooser entry.
        list.Add(texts.chooserChoice);

        DispidCache itemCache;  // every item is of one class
        for (long i = 0; i < count->lVal; i++) {
            ComVariant item;
            // An unreadable item is skipped, so one bad registration does not hide the drivers
            // after it.
            if (!devices.ReadProperty(item.Out(), "Item", static_cast<int>(i))) continue;
            ComDispatch entry(item->vt == VT_DISPATCH ? item->pdispVal : nullptr, &itemCache);
            ComVariant key, value;
            if (!entry.ReadProperty(key.Out(), "Key") || !entry.ReadProperty(value.Out(), "Value")) continue;
            wxString name = AscomDisplayName(value.Text());
            (*progIds)[name] = key.Text();
            list.Add(name);
        }
    } catch (const VezError&) {
        // The failure is in the debug log; the list stays as gathered so far.
    }
    return list;
}

bool ChooseAscomDriver(std::map<wxString, wxString>& progIds, const wxString& choice, const AscomChooserTexts& texts,
                       wxString* progId) {
    if (AscomIsChooser(choice)) return RunAscomChooser(texts, progId);
    *progId = progIds[choice];
    return true;
}

bool RunAscomChooser(const AscomChooserTexts& texts, wxString* progId) {
    const long style = wxOK | wxICON_ERROR;
    ComDispatch chooser;
    if (!chooser.CreateFromProgId("DriverHelper.Chooser")) {
        if (texts.logFailures) gDebugLog.LogLine("Chooser instantiate failed: " + ComErrorText(chooser.Excep()));
        Services().MessageBox(_("Failed to find the ASCOM Chooser. Make sure it is installed"), _("Error"), style);
        return false;
    }
    if (!chooser.WriteProperty("DeviceType", wxString(texts.deviceType))) {
        if (texts.logFailures) gDebugLog.LogLine("Chooser put prop failed: " + ComErrorText(chooser.Excep()));
        Services().MessageBox(texts.cannotSetType, _("Error"), style);
        return false;
    }

    // Without a configuration, branch stays null: the dialog gets an empty previous choice and the
    // new one is not stored.
    ConfigBranch* branch = nullptr;
    if (pAppConfig) branch = texts.globalSetting ? &pAppConfig->GlobalBranch : &pAppConfig->ProfileBranch;
    wxString last = branch ? branch->GetString(texts.settingKey, wxEmptyString) : wxString();

    ComVariant res;
    if (!chooser.CallMethod(res.Out(), "Choose", last)) {
        Services().MessageBox(texts.cannotRun, _("Error"), style);
        return false;
    }
    wxString chosen = res.Text();
    // Leaves both *progId and the stored setting as they were.
    if (chosen.IsEmpty()) return false;  // the user cancelled

    if (branch) branch->PutString(texts.settingKey, chosen);
    *progId = chosen;
    return true;
}

AscomConnectInBg::AscomConnectInBg(wxWindow* parent, const wxString& message,
                                   std::shared_ptr<InterfaceTableEntry> entry, DISPID connectedId)
    : RunInBg(parent, _("Connect"), message), m_shared(std::make_shared<Shared>()) {
    m_shared->entry = std::move(entry);
    m_shared->id = connectedId;
}

bool AscomConnectInBg::Work() {
    // The local copy keeps the block alive for the worker even if this object goes away after the
    // task is abandoned.
    std::shared_ptr<Shared> shared = m_shared;  // the only member touched
    ComDispatch driver(*shared->entry);
    // An id of -1 means the property's id is not known, so it is set by name.
    bool ok = shared->id != -1 ? driver.WriteProperty(shared->id, true) : driver.WriteProperty("Connected", true);
    // True means failure here, so a successful write returns false.
    if (ok) return false;
    std::lock_guard<std::mutex> lk(shared->lock);
    shared->failure = ComErrorText(driver.Excep());
    return true;
}

bool AscomConnectInBg::Run() {
    if (Services().HasMainWindow()) return Execute();
    // No toolkit windows to keep responsive (start-up, tests).
    bool failed = true;
    // Capturing failed by reference works because the join comes before this function returns.
    std::thread task([this, &failed] { failed = Work(); });
    task.join();
    return failed;
}

wxString AscomConnectInBg::Failure() const {
    wxString own = FailureText();  // set when the task was abandoned
    if (!own.IsEmpty()) return own;
    std::lock_guard<std::mutex> lk(m_shared->lock);
    return m_shared->failure;
}
