/*
 * Drives a telescope mount through an ASCOM driver: it creates the driver object, looks up its
 * dispatch ids, connects it, sends guide pulses and answers pointing queries. Connect has to
 * succeed first, because it fills the ids and capability flags that the pulse and query methods
 * read. Those methods then build a ComDispatch from m_gitEntry for the duration of one call and
 * address the driver's members by id. Failures are thrown as VezError and turned into a return
 * value before they leave a public method. Connect, Disconnect, SlewToCoordinates and the methods
 * that fill output pointers return true on error, whereas Create returns true on success.
 */
#include "mount/scope_ascom.h"

#include <cmath>
#include <map>
#include <wx/intl.h>
#include <wx/msgdlg.h>

#include "core/app_services.h"
#include "core/debuglog.h"
#include "core/vez_clock.h"
#include "core/vez_error.h"
#include "mount/ascom_devices.h"
#include "mount/calibration_math.h"
#include "mount/mount_services.h"

namespace {

const long kErrorStyle = wxOK | wxICON_ERROR;

// Display name -> ProgID of the telescopes enumerated in this run.
std::map<wxString, wxString>& ProgIds() {
    // A function-local static is built on first use, so the map is ready however early the
    // enumeration runs. EnumAscomScopes hands it out to be filled and ChooseDriver passes it on
    // for the lookup.
    static std::map<wxString, wxString> map;
    return map;
}

// Turns the user's choice into a ProgID in progId. The result is true on success, and Create gives
// up without touching the driver when it is false.
bool ChooseDriver(wxString* progId, const wxString& choice) {
    AscomChooserTexts texts{"Telescope",
                            _("Failed to set the Chooser's type to Telescope. Something is wrong with ASCOM"),
                            _("Failed to run the Telescope Chooser. Something is wrong with ASCOM"),
                            true,
                            true,
                            "/scope/ascom/ScopeID"};
    return ChooseAscomDriver(ProgIds(), choice, texts, progId);
}

// Sets the driver's Connected property away from the calling thread. It takes the table entry and
// not a driver pointer, because a COM interface pointer belongs to the apartment that obtained it
// and another thread has to fetch its own.
class ConnectMountInBg : public AscomConnectInBg {
public:
    ConnectMountInBg(std::shared_ptr<InterfaceTableEntry> entry, DISPID connectedId)
        : AscomConnectInBg(TheMountServices().ConnectParent(), _("Connecting to Mount..."), std::move(entry),
                           connectedId) {}
};

}  // namespace

// No driver is created here; the table entry starts out empty and Create fills it on demand. The
// choice doubles as the mount's name until Connect replaces it with the name the driver reports.
ScopeASCOM::ScopeASCOM(const wxString& choice) : m_gitEntry(std::make_shared<InterfaceTableEntry>()), m_choice(choice) {
    m_Name = choice;
}

// Ends the registration, not the life of the entry object: a background connect holding the same
// shared_ptr can still use that object after this mount is gone.
ScopeASCOM::~ScopeASCOM() {
    m_gitEntry->Unregister();
}

// Besides returning the list, this fills the ProgIds map that ChooseDriver later uses, so a
// display name can be resolved to its driver.
wxArrayString ScopeASCOM::EnumAscomScopes() {
    AscomEnumTexts texts{"Telescope", "ASCOM Telescope Chooser",
                         "ASCOM Scope: could not instantiate ASCOM profile class ASCOM.Utilities.Profile. Is ASCOM "
                         "installed?",
                         "ASCOM Scope: could not query registered telescope devices: ",
                         "ASCOM Scope: could not query registered telescopes: "};
    return EnumAscomDevices(texts, &ProgIds());
}

// While the choice is the chooser entry, no particular driver is known yet, so there is nothing
// whose setup could be shown.
bool ScopeASCOM::OffersSetupDialog() const {
    return !AscomIsChooser(m_choice);
}

// Gets the driver from the table if it is there, otherwise resolves the choice to a ProgID,
// creates the driver and registers it. The second path may put the chooser on screen. Shared by
// ShowSetupDialog and Connect, which report a failure differently: the first stays silent, the
// second shows a message.
bool ScopeASCOM::Create(ComDispatch& driver) {
    try {
        // An object registered earlier is reused, so the setup dialog and a later Connect talk to
        // the same driver instance and the choice is not resolved twice.
        if (IDispatch* idisp = m_gitEntry->GetDispatch()) {
            driver.Adopt(idisp, nullptr);
            return true;
        }
        wxString progId;
        if (!ChooseDriver(&progId, m_choice)) throw ERROR_INFO("ASCOM Scope: Chooser returned an error");
        if (!driver.CreateFromProgId(progId)) throw ERROR_INFO("Could not establish instance of " + progId);
        gDebugLog.LogLine("pScopeDriver = 0x%p", static_cast<void*>(driver.IDisp()));
        // From here on the other methods can build their own ComDispatch from m_gitEntry; without
        // the registration they would have no driver to reach.
        m_gitEntry->Register(driver);
        return true;
    } catch (const VezError&) {
        return false;
    }
}

// Works before the mount is connected, since it needs only the driver object. The call is made by
// name because the ids are not resolved until Connect.
void ScopeASCOM::ShowSetupDialog() {
    ComDispatch driver;
    if (!Create(driver)) return;
    ComVariant res;
    if (!driver.CallMethod(res.Out(), "SetupDialog")) {
        const EXCEPINFO& excep = driver.Excep();
        // A driver may leave either string of the exception record null, and a null BSTR must not
        // go to the wxString constructor, so an empty string stands in.
        wxString source = excep.bstrSource ? wxString(excep.bstrSource) : wxString();
        wxString description = excep.bstrDescription ? wxString(excep.bstrDescription) : wxString();
        ShowMessageBox(source + ":\n" + description, _("Error"), kErrorStyle);
    }
}

// Returns true on error. The ids are looked up before the Connected property is set, so a driver
// lacking a required member is turned down before it starts talking to the hardware. Connected,
// Slewing and PulseGuide are required; the rest only narrow what the mount offers.
bool ScopeASCOM::Connect() {
    bool bError = false;
    try {
        gDebugLog.LogLine("Connecting");
        if (IsConnected()) {
            ShowMessageBox("Scope already connected", _("Error"), wxOK);
            throw ERROR_INFO("ASCOM Scope: Connected - Already Connected");
        }

        ComDispatch driver;
        if (!Create(driver)) {
            ShowMessageBox("Could not establish instance of " + m_choice, _("Error"), kErrorStyle);
            throw ERROR_INFO("ASCOM Scope: Could not establish ASCOM Scope instance");
        }

        if (!driver.FindDispid(&dispid_connected, "Connected")) {
            ShowMessageBox("ASCOM driver problem -- cannot connect", _("Error"), kErrorStyle);
            throw ERROR_INFO("ASCOM Scope: Could not get the dispatch id for the Connected property");
        }
        // Optional, unlike its neighbours: without IsPulseGuiding, IsGuiding answers false and
        // SendGuidePulse relies on waiting out the pulse duration alone.
        m_bCanCheckPulseGuiding = driver.FindDispid(&dispid_ispulseguiding, "IsPulseGuiding");
        if (!m_bCanCheckPulseGuiding) {
            dispid_ispulseguiding = -1;
            gDebugLog.LogLine("cannot get dispid_ispulseguiding");
        }
        if (!driver.FindDispid(&dispid_slewing, "Slewing")) {
            ShowMessageBox("ASCOM driver missing the Slewing property", _("Error"), kErrorStyle);
            throw ERROR_INFO("ASCOM Scope: Could not get the dispatch id for the Slewing property");
        }
        if (!driver.FindDispid(&dispid_pulseguide, "PulseGuide")) {
            ShowMessageBox("ASCOM driver missing the PulseGuide property", _("Error"), kErrorStyle);
            throw ERROR_INFO("ASCOM Scope: Could not get the dispatch id for the PulseGuide property");
        }

        // Optional members: a missing one only switches a capability off.
        struct Optional {
            DISPID* pId;
            const char* name;
            const char* missing;
        };
        // Looks up a group of ids that are only useful together and stops at the first one
        // missing. Ids later in that group are then not looked up, so code must test the group's
        // flag and not the single ids.
        auto resolveAll = [&driver](std::initializer_list<Optional> ids) {
            for (const Optional& o : ids) {
                if (!driver.FindDispid(o.pId, o.name)) {
                    *o.pId = -1;
                    gDebugLog.LogLine(o.missing);
                    return false;
                }
            }
            return true;
        };
        // One flag covers all three ids, so a driver without SiderealTime also loses
        // GetDeclination's live reading, even if it has Declination.
        m_bCanGetCoordinates =
            resolveAll({{&dispid_declination, "Declination", "cannot get dispid_declination"},
                        {&dispid_rightascension, "RightAscension", "cannot get dispid_rightascension"},
                        {&dispid_siderealtime, "SiderealTime", "cannot get dispid_siderealtime"}});
        // The site ids, like SideOfPier and AbortSlew below, have no flag of their own and each
        // sits in a group by itself; an id of -1 marks the member as absent.
        resolveAll({{&dispid_sitelatitude, "SiteLatitude", "cannot get dispid_sitelatitude"}});
        resolveAll({{&dispid_sitelongitude, "SiteLongitude", "cannot get dispid_sitelongitude"}});
        m_bCanSlew =
            resolveAll({{&dispid_slewtocoordinates, "SlewToCoordinates", "cannot get dispid_slewtocoordinates"}});
        m_bCanGetGuideRates =
            resolveAll({{&dispid_decguiderate, "GuideRateDeclination", "cannot get dispid_decguiderate"},
                        {&dispid_raguiderate, "GuideRateRightAscension", "cannot get dispid_raguiderate"}});
        resolveAll({{&dispid_sideofpier, "SideOfPier", "cannot get dispid_sideofpier"}});
        resolveAll({{&dispid_abortslew, "AbortSlew", "cannot get dispid_abortslew"}});

        // Uses the registration made by Create and the Connected id found above, so both must
        // exist by now. Run returns true on failure, with the reason in Failure().
        ConnectMountInBg connect(m_gitEntry, dispid_connected);
        if (connect.Run()) {
            ShowMessageBox("ASCOM driver problem during connection: " + connect.Failure(), _("Error"), kErrorStyle);
            throw ERROR_INFO("ASCOM Scope: Could not set Connected property to true");
        }

        ComVariant name;
        if (!driver.ReadProperty(name.Out(), "Name")) {
            ShowMessageBox("ASCOM driver problem getting Name property", _("Error"), kErrorStyle);
            throw ERROR_INFO("ASCOM Scope: Could not get the scope name: " + ComErrorText(driver.Excep()));
        }
        // The name is read after connecting and replaces the one from the constructor, so the
        // status text and later users of m_Name show what the driver calls itself.
        m_Name = name.Text();
        gDebugLog.LogLine("Scope reports its name as " + name.Text());

        // An exact comparison with the reported name. The flag lets SendGuidePulse try AbortSlew
        // once when a pulse does not end in time.
        m_bStuckPulseWorkaround = name.Text() == "Gemini Telescope .NET";
        if (m_bStuckPulseWorkaround) gDebugLog.LogLine("ASCOM scope: enabling stuck guide pulse workaround");

        ComVariant canPulse;
        // A failed read counts as no support. The connection still goes through, so the mount
        // stays usable for pointing queries, and SendGuidePulse refuses with an alert.
        m_bCanPulseGuide = driver.ReadProperty(canPulse.Out(), "CanPulseGuide") && canPulse->boolVal != 0;
        if (!m_bCanPulseGuide) gDebugLog.LogLine("Connecting to ASCOM scope that does not support PulseGuide");

        // Having the SlewToCoordinates member is not enough, since a driver can expose it and
        // still report CanSlew as false. The flag stays set only if the read works and the answer
        // is yes.
        if (m_bCanSlew) {
            ComVariant canSlew;
            if (!driver.ReadProperty(canSlew.Out(), "CanSlew")) {
                gDebugLog.LogLine("ASCOM scope got error invoking CanSlew: " + ComErrorText(driver.Excep()));
                m_bCanSlew = false;
            } else if (!canSlew->boolVal) {
                gDebugLog.LogLine("ASCOM scope reports CanSlew = false");
                m_bCanSlew = false;
            }
        }

        Services().SetStatusText(m_Name + _(" connected"), 0);
        // Comes last so that the base class learns of the connection only after the checks above
        // have passed.
        Scope::Connect();
        gDebugLog.LogLine("Connect success");
    } catch (const VezError&) {
        bError = true;
    }
    return bError;
}

// Returns true if the driver could not be told to disconnect. The driver object stays registered,
// so a later Connect finds it through Create without resolving the choice again.
bool ScopeASCOM::Disconnect() {
    bool bError = false;
    try {
        gDebugLog.LogLine("Disconnecting");
        if (!IsConnected()) throw ERROR_INFO("ASCOM Scope: attempt to disconnect when not connected");
        ComDispatch driver(*m_gitEntry);
        if (!driver.WriteProperty(dispid_connected, false)) {
            Services().ShowAlert(_("ASCOM driver problem during disconnect"), wxICON_WARNING);
            throw ERROR_INFO("ASCOM Scope: Could not set Connected property to false: " + ComErrorText(driver.Excep()));
        }
        gDebugLog.LogLine("Disconnected Successfully");
    } catch (const VezError&) {
        bError = true;
    }
    // Runs on the error path too: even if the driver refuses, the base class is taken through its
    // own disconnect.
    Scope::Disconnect();
    return bError;
}

// Tells whether a pulse is still running. A driver that cannot answer, or fails to, counts as
// idle, so the waits in SendGuidePulse end instead of hanging on an unknown state.
bool ScopeASCOM::IsGuiding(ComDispatch& scope) {
    bool bReturn = true;
    try {
        if (!m_bCanCheckPulseGuiding) throw ERROR_INFO("ASCOM Scope: IsGuiding - !m_bCanCheckPulseGuiding");
        ComVariant res;
        if (!scope.ReadProperty(res.Out(), dispid_ispulseguiding)) {
            Services().ShowAlert(_("ASCOM driver failed checking IsPulseGuiding"), wxICON_WARNING);
            throw ERROR_INFO("ASCOM Scope: IsGuiding - IsPulseGuiding failed: " + ComErrorText(scope.Excep()));
        }
        bReturn = res->boolVal == VARIANT_TRUE;
    } catch (const VezError&) {
        bReturn = false;
    }
    gDebugLog.LogLine("IsGuiding returns %d", bReturn ? 1 : 0);
    return bReturn;
}

bool ScopeASCOM::IsSlewing(ComDispatch& scope) {
    ComVariant res;
    if (!scope.ReadProperty(res.Out(), dispid_slewing)) {
        gDebugLog.LogLine("ScopeASCOM::IsSlewing failed: " + ComErrorText(scope.Excep()));
        Services().ShowAlert(_("ASCOM driver failed checking Slewing"), wxICON_WARNING);
        // A failed read is reported to the user but counts as not slewing, so one bad answer does
        // not stop guiding through CheckSlewing.
        return false;
    }
    bool slewing = res->boolVal == VARIANT_TRUE;
    gDebugLog.LogLine("IsSlewing returns %d", slewing ? 1 : 0);
    return slewing;
}

// Used by SendGuidePulse to end a pulse that does not finish. A failure raises an alert and
// nothing is thrown, so the caller goes on polling until its own timeout.
void ScopeASCOM::AbortSlew(ComDispatch& scope) {
    gDebugLog.LogLine("ScopeASCOM: AbortSlew");
    ComVariant res;
    if (!scope.CallMethod(res.Out(), dispid_abortslew))
        Services().ShowAlert(_("ASCOM driver failed calling AbortSlew"), wxICON_WARNING);
}

// The result is set before the throw so that the catch block in SendGuidePulse can tell this case
// from an ordinary failure. If guiding is not meant to stop on slews, the Slewing property is not
// read at all.
void ScopeASCOM::CheckSlewing(ComDispatch& scope, MOVE_RESULT* pResult) {
    if (StopsGuidingWhenSlewing() && IsSlewing(scope)) {
        *pResult = MOVE_FAILED_STOP_GUIDING;
        throw ERROR_INFO("attempt to guide while slewing");
    }
}

// Sends one pulse and returns when it has ended or failed, so the calling thread blocks for at
// least about the duration in milliseconds. The steps are: wait for an earlier pulse, issue this
// one, sleep through what is left of it, then poll until the driver reports it finished. Slewing
// is checked before the pulse and in both polling loops.
Mount::MOVE_RESULT ScopeASCOM::SendGuidePulse(GUIDE_DIRECTION direction, int duration) {
    MOVE_RESULT result = MOVE_SUCCEEDED;
    try {
        gDebugLog.LogLine("Guiding  Dir = %d, Dur = %d", static_cast<int>(direction), duration);
        if (!IsConnected()) throw ERROR_INFO("ASCOM Scope: attempt to guide when not connected");
        if (!m_bCanPulseGuide) {
            Services().ShowAlert(_("ASCOM driver does not support PulseGuide"), wxICON_WARNING);
            throw ERROR_INFO("ASCOM scope: guide command issued but PulseGuide not supported");
        }

        ComDispatch scope(*m_gitEntry);
        Clock& clock = TheClock();

        CheckSlewing(scope, &result);

        // A pulse still running from before: wait up to a second for it.
        if (IsGuiding(scope)) {
            gDebugLog.LogLine("Entered PulseGuideScope while moving");
            bool stopped = false;
            // 20 rounds of 50 ms give the one second limit, plus the time the driver calls take.
            // Slewing is tested in each round because a slew may begin during the wait.
            for (int i = 0; i < 20; i++) {
                clock.SleepMs(50);
                CheckSlewing(scope, &result);
                if (!IsGuiding(scope)) {
                    stopped = true;
                    break;
                }
                gDebugLog.LogLine("Still moving");
            }
            if (!stopped) {
                gDebugLog.LogLine("Still moving after 1s - aborting");
                throw ERROR_INFO("ASCOM Scope: scope is still moving after 1 second");
            }
            gDebugLog.LogLine("Movement stopped - continuing");
        }

        // The direction (first parameter) and the duration, last to first.
        VARIANTARG args[2];
        VariantInit(&args[0]);
        VariantInit(&args[1]);
        args[0].vt = VT_I4;
        args[0].lVal = duration;
        args[1].vt = VT_I2;
        // The enumerator goes to the driver as a plain number, so the values of GUIDE_DIRECTION
        // have to match ASCOM's guide directions. Renumbering the enum would send pulses the wrong
        // way.
        args[1].iVal = static_cast<SHORT>(direction);
        DISPPARAMS params = {args, nullptr, 2, 0};
        EXCEPINFO excep = {};
        ComVariant res;
        // Taken before the call, so the time a blocking driver spends inside PulseGuide counts
        // towards the pulse.
        int64_t start = clock.MonotonicMs();
        HRESULT hr = scope.IDisp() ? scope.IDisp()->Invoke(dispid_pulseguide, IID_NULL, LOCALE_USER_DEFAULT,
                                                           DISPATCH_METHOD, &params, res.Out(), &excep, nullptr)
                                   : E_POINTER;
        if (FAILED(hr)) {
            gDebugLog.LogLine("pulseguide: " + HResultText(hr));
            // Asks again whether pulses are supported, since this can differ from the answer at
            // connect. A clear no switches the capability off, and later pulses are refused before
            // they reach the driver; a failed read leaves the flag alone.
            ComVariant canPulse;
            if (scope.ReadProperty(canPulse.Out(), "CanPulseGuide") && canPulse->boolVal == 0) {
                gDebugLog.LogLine("Tried to guide mount that has no PulseGuide support");
                m_bCanPulseGuide = false;
            }
            // The caller of Invoke owns the strings in the exception record, so the text is built
            // first and the strings are freed before the throw leaves this block.
            wxString text = ComErrorText(excep);
            SysFreeString(excep.bstrSource);
            SysFreeString(excep.bstrDescription);
            SysFreeString(excep.bstrHelpFile);
            throw ERROR_INFO("ASCOM Scope: pulseguide command failed: " + text);
        }

        // A driver that pulses asynchronously returns at once: wait out the pulse.
        int64_t elapsed = clock.MonotonicMs() - start;
        // With a 500 ms pulse and a call that returned after 20 ms, the sleep is 500 - 20 + 10 =
        // 490 ms. The extra 10 ms makes it likelier that the first IsGuiding below finds the pulse
        // over. A call that blocked for the full duration skips the sleep.
        if (elapsed < duration) {
            unsigned long remaining = static_cast<unsigned long>(duration - elapsed + 10);
            gDebugLog.LogLine("PulseGuide returned control before completion, sleep %lu", remaining);
            if (TheMountServices().InterruptibleSleep(static_cast<int>(remaining), false))
                throw ERROR_INFO("ASCOM Scope: thread terminate requested");
        }

        if (IsGuiding(scope)) {
            gDebugLog.LogLine("scope still moving after pulse duration time elapsed");
            bool timedOut = false;
            bool abortTried = false;
            // Times are measured from the start of the call. For a 500 ms pulse, the workaround
            // may abort once past 1500 ms and the loop gives up once past 2500 ms. An interrupt or
            // a slew ends it sooner by throwing.
            for (;;) {
                clock.SleepMs(20);
                if (TheMountServices().PendingInterrupts()) throw ERROR_INFO("ASCOM Scope: thread interrupt requested");
                CheckSlewing(scope, &result);
                if (!IsGuiding(scope)) {
                    gDebugLog.LogLine("scope move finished after %ld + %ld ms", static_cast<long>(duration),
                                      static_cast<long>(clock.MonotonicMs() - start - duration));
                    break;
                }
                int64_t t = clock.MonotonicMs() - start;
                if (!abortTried && t > duration + 1000 && m_bStuckPulseWorkaround) {
                    gDebugLog.LogLine("scope still moving after %ld + %ld ms, try aborting slew",
                                      static_cast<long>(duration), static_cast<long>(t - duration));
                    AbortSlew(scope);
                    abortTried = true;
                    // Goes straight back to polling to give the abort time to act; abortTried
                    // keeps it from being sent again.
                    continue;
                }
                if (t > duration + 2000) {
                    timedOut = true;
                    break;
                }
            }
            // One last look before failing, since the pulse may have ended between the last poll
            // and the timeout test.
            if (timedOut && IsGuiding(scope))
                throw ERROR_INFO("timeout exceeded waiting for guiding pulse to complete");
        }
    } catch (const VezError&) {
        // Keeps the result CheckSlewing set before it threw; other errors become a plain failure.
        // The caller can then stop guiding in the first case and carry on in the second.
        if (result != MOVE_FAILED_STOP_GUIDING) result = MOVE_FAILED;
    }
    if (result == MOVE_FAILED_STOP_GUIDING)
        Services().ShowAlert(_("Guiding stopped: the scope started slewing."), wxICON_WARNING);
    return result;
}

// Returns radians, whereas ASCOM reports degrees: 45 becomes about 0.785. There is no error
// result; the declination of the calibration is returned when the driver cannot supply one.
double ScopeASCOM::GetDeclination() {
    double dReturn = CalibrationDeclination();
    try {
        if (!IsConnected()) throw ERROR_INFO("ASCOM Scope: cannot get Declination when not connected to mount");
        if (!m_bCanGetCoordinates) throw THROW_INFO("!m_bCanGetCoordinates");
        ComDispatch scope(*m_gitEntry);
        ComVariant res;
        if (!scope.ReadProperty(res.Out(), dispid_declination))
            throw ERROR_INFO("GetDeclination() fails: " + ComErrorText(scope.Excep()));
        dReturn = DegreesToRadians(res->dblVal);
    } catch (const VezError&) {
        // After a failure the driver is not asked again, and GetCoordinates fails as well because
        // it tests the same flag. The next Connect sets the flag afresh.
        m_bCanGetCoordinates = false;
    }
    gDebugLog.LogLine("ScopeASCOM::GetDeclination() returns %.1f", RadiansToDegrees(dReturn));
    return dReturn;
}

// Rates are in degrees per second, as ASCOM defines them. The Dec rate is stored before the RA
// rate is read, so a failure in between leaves one output changed; callers must ignore both when
// the result is true.
bool ScopeASCOM::GetGuideRates(double* pRaRate, double* pDecRate) {
    bool bError = false;
    try {
        if (!IsConnected()) throw ERROR_INFO("ASCOM Scope: cannot get guide rates when not connected");
        if (!m_bCanGetGuideRates) throw THROW_INFO("ASCOM Scope: not capable of getting guide rates");
        ComDispatch scope(*m_gitEntry);
        ComVariant res;
        if (!scope.ReadProperty(res.Out(), dispid_decguiderate))
            throw ERROR_INFO("ASCOM Scope: GuideRateDec() failed: " + ComErrorText(scope.Excep()));
        *pDecRate = res->dblVal;
        if (!scope.ReadProperty(res.Out(), dispid_raguiderate))
            throw ERROR_INFO("ASCOM Scope: GuideRateRA() failed: " + ComErrorText(scope.Excep()));
        *pRaRate = res->dblVal;
    } catch (const VezError&) {
        bError = true;
    }
    gDebugLog.LogLine("ScopeASCOM::GetGuideRates() returns %u %.4f %.4f", bError ? 1u : 0u, bError ? 0.0 : *pDecRate,
                      bError ? 0.0 : *pRaRate);
    return bError;
}

// Right ascension and sidereal time are in hours, declination in degrees. The outputs are written
// after all three reads have worked, so on error they keep the caller's values. The reads are
// separate calls and thus not one instant on a moving mount.
bool ScopeASCOM::GetCoordinates(double* ra, double* dec, double* siderealTime) {
    bool bError = false;
    try {
        if (!IsConnected()) throw ERROR_INFO("ASCOM Scope: cannot get coordinates when not connected");
        if (!m_bCanGetCoordinates) throw THROW_INFO("ASCOM Scope: not capable of getting coordinates");
        ComDispatch scope(*m_gitEntry);
        ComVariant vRa, vDec, vSt;
        if (!scope.ReadProperty(vRa.Out(), dispid_rightascension))
            throw ERROR_INFO("ASCOM Scope: get right ascension failed: " + ComErrorText(scope.Excep()));
        if (!scope.ReadProperty(vDec.Out(), dispid_declination))
            throw ERROR_INFO("ASCOM Scope: get declination failed: " + ComErrorText(scope.Excep()));
        if (!scope.ReadProperty(vSt.Out(), dispid_siderealtime))
            throw ERROR_INFO("ASCOM Scope: get sidereal time failed: " + ComErrorText(scope.Excep()));
        *ra = vRa->dblVal;
        *dec = vDec->dblVal;
        *siderealTime = vSt->dblVal;
    } catch (const VezError&) {
        bError = true;
    }
    return bError;
}

bool ScopeASCOM::GetSiteLocation(double* latitude, double* longitude) {
    // Both ids are needed, since one half of a location is of no use. This is the error result,
    // returned without a log entry or a driver call.
    if (dispid_sitelatitude == -1 || dispid_sitelongitude == -1) return true;
    bool bError = false;
    try {
        if (!IsConnected()) throw ERROR_INFO("ASCOM Scope: cannot get site latitude/longitude when not connected");
        ComDispatch scope(*m_gitEntry);
        ComVariant vLat, vLon;
        if (!scope.ReadProperty(vLat.Out(), dispid_sitelatitude))
            throw ERROR_INFO("ASCOM Scope: get site latitude failed: " + ComErrorText(scope.Excep()));
        if (!scope.ReadProperty(vLon.Out(), dispid_sitelongitude))
            throw ERROR_INFO("ASCOM Scope: get site longitude failed: " + ComErrorText(scope.Excep()));
        *latitude = vLat->dblVal;
        *longitude = vLon->dblVal;
    } catch (const VezError&) {
        bError = true;
    }
    return bError;
}

// Answers from the flag worked out in Connect and does not ask the driver, so it is cheap to call
// often.
bool ScopeASCOM::CanSlew() {
    bool bReturn = false;
    try {
        if (!IsConnected()) throw ERROR_INFO("ASCOM Scope: cannot get CanSlew property when not connected to mount");
        bReturn = m_bCanSlew;
    } catch (const VezError&) {
        bReturn = false;
    }
    return bReturn;
}

// Takes right ascension in hours and declination in degrees. ASCOM defines this call as
// synchronous: it returns when the slew is over, so the calling thread is held up meanwhile.
bool ScopeASCOM::SlewToCoordinates(double ra, double dec) {
    bool bError = false;
    try {
        if (!IsConnected()) throw ERROR_INFO("ASCOM Scope: cannot slew when not connected");
        if (!m_bCanSlew) throw THROW_INFO("ASCOM Scope: not capable of slewing");
        ComDispatch scope(*m_gitEntry);
        ComVariant res;
        if (!scope.CallMethod(res.Out(), dispid_slewtocoordinates, ra, dec))
            throw ERROR_INFO("ASCOM Scope: slew to coordinates failed");
    } catch (const VezError&) {
        bError = true;
    }
    return bError;
}

// False also covers a mount that is not connected or whose property could not be read, so it does
// not prove that the mount stands still.
bool ScopeASCOM::Slewing() {
    bool bReturn = false;
    try {
        if (!IsConnected()) throw ERROR_INFO("ASCOM Scope: Cannot check Slewing when not connected to mount");
        ComDispatch scope(*m_gitEntry);
        bReturn = IsSlewing(scope);
    } catch (const VezError&) {
        bReturn = false;
    }
    return bReturn;
}

PierSide ScopeASCOM::SideOfPier() {
    PierSide pierSide = SIDE_UNKNOWN;
    try {
        if (!IsConnected()) throw ERROR_INFO("ASCOM Scope: cannot get side of pier when not connected");
        if (dispid_sideofpier == -1) throw THROW_INFO("ASCOM Scope: not capable of getting side of pier");
        ComDispatch scope(*m_gitEntry);
        ComVariant res;
        if (!scope.ReadProperty(res.Out(), dispid_sideofpier))
            throw ERROR_INFO("ASCOM Scope: SideOfPier failed: " + ComErrorText(scope.Excep()));
        // ASCOM numbers east 0 and west 1, and uses -1 for unknown, which falls to the default. A
        // driver without the property and a failed read give the same unknown side, so callers
        // handle one case.
        switch (res->lVal) {
            case 0:
                pierSide = SIDE_EAST;
                break;
            case 1:
                pierSide = SIDE_WEST;
                break;
            default:
                pierSide = SIDE_UNKNOWN;
                break;
        }
    } catch (const VezError&) {
        pierSide = SIDE_UNKNOWN;
    }
    gDebugLog.LogLine("ScopeASCOM::SideOfPier() returns %d", static_cast<int>(pierSide));
    return pierSide;
}
