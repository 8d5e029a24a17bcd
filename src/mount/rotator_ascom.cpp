/*
 * Drives an ASCOM rotator through one COM object that several threads can reach. Create makes and
 * registers that object on first use, and later calls fetch a pointer for their own thread from
 * the shared table entry. Connect needs this registration before it hands the entry to the
 * background task, while Disconnect and ReadAngle rely on it having been made. The ProgID map is
 * filled by the enumeration and consulted when a driver is chosen.
 */
#include "mount/rotator_ascom.h"

#include <map>
#include <memory>
#include <wx/intl.h>

#include "core/app_services.h"
#include "core/comdispatch.h"
#include "core/debuglog.h"
#include "core/vez_error.h"
#include "mount/ascom_devices.h"
#include "mount/mount_services.h"

namespace {

// Display name -> ProgID of the rotators enumerated in this run.
std::map<wxString, wxString>& ProgIds() {
    // One map serves all rotator objects, since the enumeration is static and runs without an
    // instance.
    static std::map<wxString, wxString> map;
    return map;
}

bool ChooseDriver(wxString* progId, const wxString& choice) {
    AscomChooserTexts texts{"Rotator",
                            _("Failed to set the Chooser's type to Rotator. Something is wrong with ASCOM"),
                            _("Failed to run the Rotator Chooser. Something is wrong with ASCOM"),
                            false,
                            false,
                            "/rotator/ascom/progid"};
    return ChooseAscomDriver(ProgIds(), choice, texts, progId);
}

class ConnectRotatorInBg : public AscomConnectInBg {
public:
    // The entry is passed as a shared pointer, so the task holds its own share of it while it
    // connects.
    explicit ConnectRotatorInBg(std::shared_ptr<InterfaceTableEntry> entry)
        : AscomConnectInBg(TheMountServices().ConnectParent(), _("Connecting to Rotator..."), std::move(entry), -1) {}
};

}  // namespace

class RotatorAscomImpl {
public:
    explicit RotatorAscomImpl(const wxString& choice)
        : m_gitEntry(std::make_shared<InterfaceTableEntry>()), m_choice(choice), m_name(choice) {}
    ~RotatorAscomImpl() { m_gitEntry->Unregister(); }

    // The driver for the calling thread, created and registered on first
    // use; true on success. A failed registration is raised.
    bool Create(ComDispatch& driver, DispidCache* pCache) {
        // An earlier call already registered the driver, so the same object is reused and no
        // chooser or creation step runs again.
        if (IDispatch* idisp = m_gitEntry->GetDispatch()) {
            driver.Adopt(idisp, pCache);
            return true;
        }
        wxString progId;
        if (!ChooseDriver(&progId, m_choice)) return false;
        if (!driver.CreateFromProgId(progId)) {
            gDebugLog.LogLine("ASCOM Rotator: Could not get CLSID for rotator " + m_choice);
            return false;
        }
        // Registering comes last, so a failed lookup or creation leaves no entry behind and the
        // next call starts afresh.
        m_gitEntry->Register(driver);
        return true;
    }

    std::shared_ptr<InterfaceTableEntry> m_gitEntry;
    // Stays as the user chose it, because the ProgID lookup needs it; m_name starts equal and is
    // replaced by the driver's own name on connecting.
    wxString m_choice;
    wxString m_name;
};

RotatorAscom::RotatorAscom(const wxString& choice) : m_pImpl(new RotatorAscomImpl(choice)) {}

RotatorAscom::~RotatorAscom() {
    delete m_pImpl;
}

wxArrayString RotatorAscom::EnumAscomRotators() {
    AscomEnumTexts texts{"Rotator", "ASCOM Rotator Chooser",
                         "ASCOM Rotator: could not instantiate ASCOM profile class ASCOM.Utilities.Profile. Is ASCOM "
                         "installed?",
                         "ASCOM Rotator: could not query registered rotator devices: ",
                         "ASCOM Rotator: could not query registered rotators: "};
    return EnumAscomDevices(texts, &ProgIds());
}

bool RotatorAscom::Connect() {
    DispidCache cache;
    ComDispatch driver(&cache);
    if (!m_pImpl->Create(driver, &cache)) {
        Services().ShowAlert(_("Could not create ASCOM rotator object"), wxICON_WARNING);
        return true;
    }

    ConnectRotatorInBg connect(m_pImpl->m_gitEntry);
    // Run returns true on failure. The base Connect has not been called yet, so a rotator that was
    // not connected stays so.
    if (connect.Run()) {
        Services().ShowAlert(wxString(_("ASCOM driver problem: Connect")) + ":\n" + connect.Failure(), wxICON_WARNING);
        return true;
    }

    ComVariant name;
    // A driver that does not give its name is still usable: the failure is ignored and the
    // previous name stays.
    if (driver.ReadProperty(name.Out(), "Name")) {
        m_pImpl->m_name = name.Text();
        gDebugLog.LogLine("rotator name = %s", m_pImpl->m_name);
    }
    Rotator::Connect();
    return false;
}

bool RotatorAscom::Disconnect() {
    if (!IsConnected()) {
        gDebugLog.LogLine("ASCOM rotator: attempt to disconnect when not connected");
        return false;
    }
    ComDispatch driver(*m_pImpl->m_gitEntry);
    // A refusal by the driver is only logged, so that the flag is cleared below in any case.
    if (!driver.WriteProperty("Connected", false)) gDebugLog.LogLine(ComErrorText("ASCOM disconnect", driver.Excep()));
    Rotator::Disconnect();
    return false;
}

void RotatorAscom::ShowSetupDialog() {
    ComDispatch driver;
    try {
        // Needs no connection: if this is the first use, the driver is created and registered
        // here, and a later Connect adopts the same object. A false result ends quietly, without
        // an alert.
        if (!m_pImpl->Create(driver, nullptr)) return;
    } catch (const VezError& e) {
        // The driver could not be registered for use from other threads.
        Services().ShowAlert(e.Reason(), wxICON_WARNING);
        return;
    }
    ComVariant res;
    if (!driver.CallMethod(res.Out(), "SetupDialog"))
        Services().ShowAlert(ComErrorText(driver.Excep()), wxICON_WARNING);
}

wxString RotatorAscom::DeviceName() const {
    return m_pImpl->m_name;
}

double RotatorAscom::ReadAngle() {
    ComDispatch driver(*m_pImpl->m_gitEntry);
    ComVariant res;
    if (!driver.ReadProperty(res.Out(), "Position")) {
        Services().ShowAlert(ComErrorText(_("ASCOM driver problem -- cannot get rotator position"), driver.Excep()),
                             wxICON_WARNING);
        return POSITION_UNKNOWN;
    }
    // Takes the variant's float member directly, without a type conversion, and widens it to
    // double.
    return res->fltVal;
}
