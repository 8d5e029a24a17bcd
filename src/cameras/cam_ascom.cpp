/*
 * Drives a camera through late-bound COM calls. Connect creates or fetches the driver object,
 * reads its properties and looks up the member ids in s_ids; captures and pulses then invoke those
 * ids directly, so they need a completed Connect first. A capture sends the area if it changed,
 * starts the exposure, sleeps through most of it, polls until the image is ready and copies the
 * driver's array into the frame. Nearly all helpers that set or start something return true for
 * failure, as Connect and CaptureFrame do, while the ComDispatch calls return true for success.
 */
#include "cameras/cam_ascom.h"

#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && defined(__GNUC__)
#include <immintrin.h>
#endif
#include <map>
#include <wx/intl.h>

#include "cameras/camera_host.h"
#include "cameras/camera_watchdog.h"
#include "core/app_services.h"
#include "core/comdispatch.h"
#include "core/debuglog.h"
#include "core/usimage.h"
#include "core/vez_clock.h"
#include "core/vez_error.h"
#include "core/image_math.h"
#include "mount/ascom_devices.h"
#include "mount/mount.h"

namespace {

// Display name -> driver id of the cameras enumerated in this run.
std::map<wxString, wxString>& AscomDisplayNameTable() {
    // Built on first use, so no other static's construction order matters. EnumAscomCameras hands
    // the table over to be filled and CreateDriver uses it to resolve m_choice.
    static std::map<wxString, wxString> table;
    return table;
}

// The member ids the capture and the pulses use, written at connect only.
struct CameraDispids {
    DISPID binx, biny, startx, starty, numx, numy;
    DISPID imageready, imagearray, startexposure, abortexposure, stopexposure;
    DISPID pulseguide, ispulseguiding;
};
// One set for the whole process, not one per camera object.
CameraDispids s_ids;

const int kPulseTimeoutMs = 5000;

void Alert(const wxString& text) {
    Services().ShowAlert(text, wxICON_WARNING);
}

// An exception record that frees its texts.
class ExcepRecord {
public:
    // Zeroed so that the first Clear passes only null strings to SysFreeString, which accepts
    // them.
    ExcepRecord() { std::memset(&m_e, 0, sizeof m_e); }
    ~ExcepRecord() { Clear(); }
    // A copy would hold the same strings, and both destructors would free them.
    ExcepRecord(const ExcepRecord&) = delete;
    ExcepRecord& operator=(const ExcepRecord&) = delete;
    // Drops the previous call's texts first, so one record can serve a row of calls. Get then
    // speaks of the latest call only, and any text needed from it must be used before the next
    // one.
    EXCEPINFO* Fresh() {
        Clear();
        return &m_e;
    }
    const EXCEPINFO& Get() const { return m_e; }

private:
    void Clear() {
        SysFreeString(m_e.bstrSource);
        SysFreeString(m_e.bstrDescription);
        SysFreeString(m_e.bstrHelpFile);
        // Zeroing after the frees keeps the next Clear, or the destructor, from freeing the same
        // strings again.
        std::memset(&m_e, 0, sizeof m_e);
    }
    EXCEPINFO m_e;
};

void LogInvokeError(HRESULT hr, const char* what, const ExcepRecord& excep) {
    gDebugLog.LogLine("%s: [%x] %s", what, static_cast<unsigned>(hr), HResultMessage(hr));
    // Invoke fills the exception record only for this result, so for other failures the code and
    // its message are all there is to log.
    if (hr == DISP_E_EXCEPTION) gDebugLog.LogLine(ComErrorText(what, excep.Get()));
}

// One call on the driver: args last parameter first; a put passes its value
// as the property-put argument.
HRESULT Call(IDispatch* d, DISPID id, WORD flags, VARIANT* args, UINT count, VARIANT* result, ExcepRecord& excep) {
    // A missing driver pointer becomes an ordinary failed HRESULT, so callers need no separate
    // null check.
    if (!d) return E_POINTER;
    DISPID putId = DISPID_PROPERTYPUT;
    // Automation wants the new value of a property put passed as a named argument with the id
    // DISPID_PROPERTYPUT. Gets and method calls use positional arguments only. The parameters
    // point at putId, which must therefore live until Invoke returns.
    DISPPARAMS params{args, flags == DISPATCH_PROPERTYPUT ? &putId : nullptr, count,
                      flags == DISPATCH_PROPERTYPUT ? 1u : 0u};
    return d->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, flags, &params, result, excep.Fresh(), nullptr);
}

// The value is narrowed to 16 bits. The callers here pass a binning of 1 and a pulse direction.
VARIANT Short(int value) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I2;
    v.iVal = static_cast<SHORT>(value);
    return v;
}

VARIANT Long(long value) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_I4;
    v.lVal = static_cast<LONG>(value);
    return v;
}

// True means the put failed, and the failure is already logged. The value comes in by copy because
// Call needs a writable VARIANT; the numbers passed here own no memory, so nothing has to be
// cleared.
bool Put(IDispatch* d, DISPID id, VARIANT value, const char* what, ExcepRecord& excep) {
    HRESULT hr = Call(d, id, DISPATCH_PROPERTYPUT, &value, 1, nullptr, excep);
    if (FAILED(hr)) LogInvokeError(hr, what, excep);
    return FAILED(hr);
}

bool ASCOM_SetBin(IDispatch* d, int binning, ExcepRecord& excep) {
    // The first failure ends the sequence, so the Y binning is not tried after a failed X.
    if (Put(d, s_ids.binx, Short(binning), "invoke setxbin", excep)) return true;
    return Put(d, s_ids.biny, Short(binning), "invoke setybin", excep);
}

// Four separate puts, the origin first and then the size. A failure returns true at once, with the
// earlier puts already made.
bool ASCOM_SetROI(IDispatch* d, const wxRect& roi, ExcepRecord& excep) {
    if (Put(d, s_ids.startx, Long(roi.x), "set startx", excep)) return true;
    if (Put(d, s_ids.starty, Long(roi.y), "set starty", excep)) return true;
    if (Put(d, s_ids.numx, Long(roi.width), "set numx", excep)) return true;
    return Put(d, s_ids.numy, Long(roi.height), "set numy", excep);
}

bool ASCOM_StartExposure(IDispatch* d, double seconds, bool light, ExcepRecord& excep) {
    // Invoke takes arguments in reverse order: the driver's method is StartExposure(Duration,
    // Light), so the light flag sits in args[0] and the seconds in args[1].
    VARIANT args[2];
    VariantInit(&args[0]);
    args[0].vt = VT_BOOL;
    // An automation true is -1, not 1, so a plain bool must not be stored here.
    args[0].boolVal = light ? VARIANT_TRUE : VARIANT_FALSE;
    VariantInit(&args[1]);
    args[1].vt = VT_R8;
    args[1].dblVal = seconds;
    ComVariant res;
    HRESULT hr = Call(d, s_ids.startexposure, DISPATCH_METHOD, args, 2, res.Out(), excep);
    if (FAILED(hr)) LogInvokeError(hr, "invoke startexposure", excep);
    return FAILED(hr);
}

// The return value tells of failure and the answer comes through the pointer, which is left
// untouched when the call fails.
bool ASCOM_ImageReady(IDispatch* d, bool* ready, ExcepRecord& excep) {
    ComVariant res;
    HRESULT hr = Call(d, s_ids.imageready, DISPATCH_PROPERTYGET, nullptr, 0, res.Out(), excep);
    if (FAILED(hr)) {
        LogInvokeError(hr, "invoke imageready", excep);
        return true;
    }
    *ready = res->boolVal != VARIANT_FALSE;
    return false;
}

bool ASCOM_NoArgs(IDispatch* d, DISPID id, const char* what, ExcepRecord& excep) {
    ComVariant res;
    HRESULT hr = Call(d, id, DISPATCH_METHOD, nullptr, 0, res.Out(), excep);
    if (FAILED(hr)) LogInvokeError(hr, what, excep);
    return FAILED(hr);
}

// Copies the driver's image into the frame. The array must be a
// two-dimensional array of 32-bit integers holding at least the area asked
// for, else nothing is read.
bool ASCOM_Image(IDispatch* d, usImage& img, bool useSubframe, const wxRect& subframe, ExcepRecord& excep) {
    ComVariant res;
    HRESULT hr = Call(d, s_ids.imagearray, DISPATCH_PROPERTYGET, nullptr, 0, res.Out(), excep);
    if (FAILED(hr)) {
        LogInvokeError(hr, "invoke imagearray", excep);
        return true;
    }
    // The type must match exactly. Any other kind of array, such as one of variants or of 16-bit
    // numbers, gives null here and is refused by the next check.
    SAFEARRAY* psa = res->vt == (VT_ARRAY | VT_I4) ? res->parray : nullptr;
    // The element size is checked too, because the copy walks the raw data as int32_t.
    if (!psa || SafeArrayGetDim(psa) != 2 || psa->cbElements != sizeof(int32_t)) {
        gDebugLog.LogLine("ASCOM camera: ImageArray is not a two-dimensional array of 32-bit integers");
        return true;
    }
    const int width = useSubframe ? subframe.width : img.Size.GetWidth();
    const int height = useSubframe ? subframe.height : img.Size.GetHeight();
    const unsigned long columns = psa->rgsabound[0].cElements, rows = psa->rgsabound[1].cElements;
    if (columns < static_cast<unsigned long>(width) || rows < static_cast<unsigned long>(height)) {
        gDebugLog.LogLine("ASCOM camera: ImageArray of %lu x %lu is smaller than %d x %d", columns, rows, width,
                          height);
        return true;
    }
    void* data = nullptr;
    // A successful access locks the array and has to be paired with SafeArrayUnaccessData, so
    // nothing between the two may return early.
    if (FAILED(SafeArrayAccessData(psa, &data))) {
        gDebugLog.LogLine("ASCOM camera: cannot access the ImageArray data");
        return true;
    }
    CopyAscomImage(static_cast<const int32_t*>(data), img, useSubframe, subframe);
    SafeArrayUnaccessData(psa);
    return false;
}

// True means a pulse is running, not that the call failed. A failure is alerted here and answers
// false, which ends the wait in ST4PulseGuideScope.
bool ASCOM_IsPulseGuiding(IDispatch* d, ExcepRecord& excep) {
    ComVariant res;
    HRESULT hr = Call(d, s_ids.ispulseguiding, DISPATCH_PROPERTYGET, nullptr, 0, res.Out(), excep);
    if (FAILED(hr)) {
        LogInvokeError(hr, "invoke ispulseguiding", excep);
        Alert(ComErrorText(_("ASCOM driver failed checking IsPulseGuiding"), excep.Get()));
        return false;
    }
    return res->vt == VT_BOOL && res->boolVal == VARIANT_TRUE;
}

// True means found, the opposite sense to Put. Connect gives up at the first false, when the user
// has already been told which member is missing.
bool GetRequiredDispid(ComDispatch& driver, DISPID* id, const char* name) {
    if (driver.FindDispid(id, name)) return true;
    Alert(_("ASCOM Camera Driver missing required property ") + name);
    return false;
}

// Numbers as a driver may report them.
long LongOf(const VARIANT& v) {
    // Fractions are cut toward zero, so a reported 1391.9 becomes 1391. A type not listed, an
    // empty variant included, counts as 0.
    switch (v.vt) {
        case VT_I2:
            return v.iVal;
        case VT_I4:
            return v.lVal;
        case VT_INT:
            return v.intVal;
        case VT_BOOL:
            // Turns the automation true of -1 into 1.
            return v.boolVal != VARIANT_FALSE;
        case VT_R4:
            return static_cast<long>(v.fltVal);
        case VT_R8:
            return static_cast<long>(v.dblVal);
        default:
            return 0;
    }
}

// Keeps the fraction that pixel sizes need. Drivers that answer with an integer are served through
// LongOf, and an unlisted type gives 0 here as well.
double DoubleOf(const VARIANT& v) {
    if (v.vt == VT_R8) return v.dblVal;
    if (v.vt == VT_R4) return v.fltVal;
    return static_cast<double>(LongOf(v));
}

}  // namespace

namespace {

#if defined(__x86_64__) && defined(__GNUC__)
// Sixteen at a time where the processor has AVX2 (the pack works per 128-bit
// lane, so the two middle quarters are swapped back).
__attribute__((target("avx2"))) size_t LowHalvesAvx2(const int32_t* in, unsigned short* out, size_t count) {
    // Handles whole blocks of sixteen and returns how many elements are done, leaving the rest to
    // the caller: for a count of 37 it converts 32 and returns 32.
    size_t k = 0;
    for (; k + 16 <= count; k += 16) {
        // Unaligned loads and stores, as a subframe row may begin at any pixel.
        __m256i a = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + k));
        __m256i b = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(in + k + 8));
        // Moves the low half up and back down with its sign. 50000 becomes -15536, which fits a
        // signed 16-bit value, and its bits read back as 50000 once stored unsigned. Without this
        // step the pack would limit 50000 to 32767.
        a = _mm256_srai_epi32(_mm256_slli_epi32(a, 16), 16);
        b = _mm256_srai_epi32(_mm256_slli_epi32(b, 16), 16);
        // The pack leaves the quarters as a0-3, b0-3, a4-7, b4-7. 0xD8 picks quarters 0, 2, 1, 3,
        // which restores a0-7 followed by b0-7.
        __m256i packed = _mm256_permute4x64_epi64(_mm256_packs_epi32(a, b), 0xD8);
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + k), packed);
    }
    return k;
}

// Guards LowHalvesAvx2, whose instructions are illegal on a processor without AVX2. The static
// keeps the answer, so the processor is asked once.
bool HasAvx2() {
    static const bool has = __builtin_cpu_supports("avx2");
    return has;
}
#endif

// The low 16 bits of count elements. With SSE2, eight at a time: each
// element's low half is sign-extended, so the saturating pack keeps it exactly.
void LowHalves(const int32_t* __restrict in, unsigned short* __restrict out, size_t count) {
    // k counts the elements done and is handed from one stage to the next. With AVX2 and a count
    // of 45, the first stage does 32, the SSE2 loop 8 more up to 40, and the plain loop the last
    // 5.
    size_t k = 0;
#if defined(__x86_64__) && defined(__GNUC__)
    if (HasAvx2()) k = LowHalvesAvx2(in, out, count);
#endif
#ifdef __SSE2__
    for (; k + 8 <= count; k += 8) {
        __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + k));
        __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + k + 4));
        a = _mm_srai_epi32(_mm_slli_epi32(a, 16), 16);
        b = _mm_srai_epi32(_mm_slli_epi32(b, 16), 16);
        // A 128-bit pack has a single lane, so a and b already come out in order and need no swap.
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_packs_epi32(a, b));
    }
#endif
    // Finishes the tail, or does everything where no vector code is built in. The cast keeps the
    // value modulo 65536, the same result as the vector stages: 65537 gives 1 and -1 gives 65535.
    for (; k < count; k++) out[k] = static_cast<unsigned short>(in[k]);
}

}  // namespace

void CopyAscomImage(const int32_t* elements, usImage& img, bool useSubframe, const wxRect& subframe) {
    if (!useSubframe) {
        LowHalves(elements, img.Pixels, static_cast<size_t>(img.NPixels));
        return;
    }
    img.Subframe = subframe;
    // Clears the whole frame first, since the loop below writes nothing outside the subframe.
    img.ZeroPixels();
    const int frameWidth = img.Size.GetWidth();
    for (int y = 0; y < subframe.height; y++) {
        // The target steps by the frame's width and the source by the subframe's. In a frame 1000
        // wide with a 50-wide subframe at (20, 10), row 2 goes from element 100 to pixel 12 * 1000
        // + 20 = 12020.
        unsigned short* row = img.Pixels + (subframe.y + y) * frameWidth + subframe.x;
        LowHalves(elements + static_cast<size_t>(y) * subframe.width, row, static_cast<size_t>(subframe.width));
    }
}

Camera_ASCOMLateClass::Camera_ASCOMLateClass(const wxString& choice)
    : m_gitEntry(std::make_shared<InterfaceTableEntry>()), m_choice(choice) {
    CameraName = choice;
    // Stands in until Connect reads CameraXSize and CameraYSize.
    FullSize = wxSize(100, 100);
    GuideOutputPresent = false;
    HasGainControl = false;
    HasSubFrames = true;
    PropertyDialogMode = IsChooser(choice) ? 0 : 2;
}

Camera_ASCOMLateClass::~Camera_ASCOMLateClass() {
    m_gitEntry->Unregister();
}

wxString Camera_ASCOMLateClass::DisplayName(const wxString& description) {
    return AscomDisplayName(description);
}

bool Camera_ASCOMLateClass::IsChooser(const wxString& choice) {
    return AscomIsChooser(choice);
}

wxArrayString Camera_ASCOMLateClass::EnumAscomCameras() {
    AscomEnumTexts texts{"Camera", "ASCOM Camera Chooser", "ASCOM Camera: could not instantiate ASCOM profile class",
                         "ASCOM Camera: could not query registered camera devices: ",
                         "ASCOM Camera: could not query registered cameras: "};
    return EnumAscomDevices(texts, &AscomDisplayNameTable());
}

// Only the first use runs the choice and creates an object. Once that is registered, later calls
// find it through GetDispatch, so Connect and OpenSettingsDialog work on the same driver whichever
// comes first.
bool Camera_ASCOMLateClass::CreateDriver(ComDispatch& driver, DispidCache* cache) {
    try {
        if (IDispatch* idisp = m_gitEntry->GetDispatch()) {
            driver.Adopt(idisp, cache);
            return true;
        }
        AscomChooserTexts texts{"Camera",
                                _("Failed to set the Chooser's type to Camera. Something is wrong with ASCOM"),
                                _("Failed to run the Camera Chooser. Something is wrong with ASCOM"),
                                false,
                                false,
                                "/camera/ASCOMlate/camera_id"};
        wxString progId;
        // An empty id counts as no driver even when the choice itself reports success.
        if (!ChooseAscomDriver(AscomDisplayNameTable(), m_choice, texts, &progId) || progId.empty()) return false;
        if (!driver.CreateFromProgId(progId)) {
            gDebugLog.LogLine("ASCOM Camera: Could not get CLSID for camera " + m_choice);
            return false;
        }
        m_gitEntry->Register(driver);
        return true;
    } catch (const VezError&) {
        // Exceptions end as the same false as any other failure, so callers have one path to
        // handle.
        return false;
    }
}

bool Camera_ASCOMLateClass::Connect() {
    // Declared before the driver, which holds its address, so that it is destroyed after it.
    DispidCache cache;
    ComDispatch driver(&cache);
    if (!CreateDriver(driver, &cache)) {
        Alert(_("Could not create ASCOM camera object"));
        return true;
    }

    // The task is given the table entry rather than this thread's wrapper, because a COM pointer
    // may not simply be carried to another thread. A true from Run is a failure.
    AscomConnectInBg task(TheCameraHost().ConnectParent(), _("Connecting to Camera..."), m_gitEntry, -1);
    if (task.Run()) {
        Alert(_("ASCOM driver problem: Connect") + ":\n" + task.Failure());
        return true;
    }

    ComVariant v;
    // The name is optional; without it CameraName stays the user's choice.
    if (driver.ReadProperty(v.Out(), "Name")) {
        CameraName = v.Text();
        gDebugLog.LogLine("setting camera Name = %s", CameraName);
    }

    // All calls share v, so each value must be taken out before the next property is read. False
    // means the user has been alerted and Connect should give up.
    auto required = [&driver, &v](const char* name, const wxString& missing) {
        if (driver.ReadProperty(v.Out(), name)) return true;
        gDebugLog.LogLine(ComErrorText(name, driver.Excep()));
        Alert(missing);
        return false;
    };

    if (!required("CanPulseGuide", _("ASCOM driver missing the CanPulseGuide property"))) return true;
    GuideOutputPresent = LongOf(v.Get()) != 0;
    if (!required("CanAbortExposure", _("ASCOM driver missing the CanAbortExposure property"))) return true;
    m_canAbortExposure = LongOf(v.Get()) != 0;
    if (!required("CanStopExposure", _("ASCOM driver missing the CanStopExposure property"))) return true;
    m_canStopExposure = LongOf(v.Get()) != 0;
    // Optional: when the driver does not answer, HasShutter keeps the value it had.
    if (driver.ReadProperty(v.Out(), "HasShutter")) HasShutter = LongOf(v.Get()) != 0;
    if (!required("CameraXSize", _("ASCOM driver missing the CameraXSize property"))) return true;
    const int width = static_cast<int>(LongOf(v.Get()));
    if (!required("CameraYSize", _("ASCOM driver missing the CameraYSize property"))) return true;
    FullSize = wxSize(width, static_cast<int>(LongOf(v.Get())));

    // A driver that reports no InterfaceVersion is treated as version 1 and is not asked for
    // SensorType.
    m_driverVersion = 1;
    if (driver.ReadProperty(v.Out(), "InterfaceVersion")) m_driverVersion = static_cast<int>(LongOf(v.Get()));
    // The sensor may have changed since the last connect.
    m_colorSensor = false;
    // In the ASCOM standard 0 is monochrome and 1 is colour without a filter mosaic. Higher values
    // mean a mosaic, whose pixel-to-pixel differences CaptureFrame evens out with the 2 x 2 mean.
    if (m_driverVersion > 1 && driver.ReadProperty(v.Out(), "SensorType") && LongOf(v.Get()) > 1) m_colorSensor = true;

    if (!required("PixelSizeX", _("ASCOM driver missing the PixelSizeX property"))) return true;
    PixelSize = DoubleOf(v.Get());
    if (!required("PixelSizeY", _("ASCOM driver missing the PixelSizeY property"))) return true;
    // The larger side is kept when pixels are not square: 3.75 by 3.8 gives 3.8.
    if (DoubleOf(v.Get()) > PixelSize) PixelSize = DoubleOf(v.Get());

    const struct {
        DISPID* id;
        const char* name;
    } members[] = {{&s_ids.binx, "BinX"},
                   {&s_ids.biny, "BinY"},
                   {&s_ids.startx, "StartX"},
                   {&s_ids.starty, "StartY"},
                   {&s_ids.numx, "NumX"},
                   {&s_ids.numy, "NumY"},
                   {&s_ids.imageready, "ImageReady"},
                   {&s_ids.imagearray, "ImageArray"},
                   {&s_ids.startexposure, "StartExposure"},
                   {&s_ids.abortexposure, "AbortExposure"},
                   {&s_ids.stopexposure, "StopExposure"},
                   {&s_ids.pulseguide, "PulseGuide"},
                   {&s_ids.ispulseguiding, "IsPulseGuiding"}};
    // Every member must exist, even AbortExposure and StopExposure when the driver says it can do
    // neither. With the ids in place, later calls need no lookup by name.
    for (const auto& m : members)
        if (!GetRequiredDispid(driver, m.id, m.name)) return true;

    ExcepRecord excep;
    // A failure here is only logged and the connect goes on.
    if (ASCOM_SetBin(driver.IDisp(), 1, excep)) gDebugLog.LogLine("ASCOM_SetBin failed");
    // Remembers the area last sent, so CaptureFrame can skip sending the same one again.
    m_roi = wxRect(0, 0, FullSize.GetWidth(), FullSize.GetHeight());
    if (ASCOM_SetROI(driver.IDisp(), m_roi, excep)) gDebugLog.LogLine("ASCOM_SetROI failed");

    DeviceConnected = true;
    return false;
}

bool Camera_ASCOMLateClass::Disconnect() {
    if (!DeviceConnected) {
        gDebugLog.LogLine("ASCOM camera: attempt to disconnect when not connected");
        return false;
    }
    ComDispatch driver(*m_gitEntry);
    // The flag falls only when the driver accepts the write; otherwise the camera still counts as
    // connected. The registration is kept, so the next Connect reuses this object.
    if (driver.WriteProperty("Connected", false)) {
        DeviceConnected = false;
        return false;
    }
    gDebugLog.LogLine(ComErrorText("ASCOM disconnect", driver.Excep()));
    Alert(ComErrorText(_("ASCOM driver problem -- cannot disconnect"), driver.Excep()));
    return true;
}

void Camera_ASCOMLateClass::OpenSettingsDialog() {
    ComDispatch driver;
    // Ends without a message, unlike Connect, so leaving without a driver is not shown as an
    // error.
    if (!CreateDriver(driver, nullptr)) return;
    ComVariant res;
    if (!driver.CallMethod(res.Out(), "SetupDialog")) Alert(ComErrorText(driver.Excep()));
}

bool Camera_ASCOMLateClass::AbortExposure(ComDispatch& driver) {
    // With neither ability the answer is false, which makes CaptureFrame wait for the exposure to
    // end by itself.
    if (!m_canAbortExposure && !m_canStopExposure) return false;
    ExcepRecord excep;
    bool err;
    // Abort is preferred because it discards the exposure, while a stop ends it early and keeps
    // the image for reading.
    if (m_canAbortExposure) {
        err = ASCOM_NoArgs(driver.IDisp(), s_ids.abortexposure, "invoke abortexposure", excep);
        gDebugLog.LogLine("ASCOM_AbortExposure returns err = %d", err ? 1 : 0);
    } else {
        err = ASCOM_NoArgs(driver.IDisp(), s_ids.stopexposure, "invoke stopexposure", excep);
        gDebugLog.LogLine("ASCOM_StopExposure returns err = %d", err ? 1 : 0);
    }
    return !err;
}

bool Camera_ASCOMLateClass::CaptureFrame(int durationMs, usImage& img, const wxRect& subframe, bool recon) {
    // An empty rectangle asks for the full frame.
    const bool useSubframe = UseSubframes && subframe.width >= 1 && subframe.height >= 1;
    // Cut to the sensor as every capture does; one that misses it is the full frame.
    wxRect roi;
    const bool cut = useSubframe && CaptureArea(subframe, &roi);
    if (!cut) roi = wxRect(0, 0, FullSize.GetWidth(), FullSize.GetHeight());

    // Done before the exposure starts, so a lack of memory costs no exposure time.
    if (img.Init(FullSize)) {
        Alert(_("Cannot allocate memory to download image from camera"));
        return true;
    }

    ComDispatch driver(*m_gitEntry);
    IDispatch* d = driver.IDisp();
    ExcepRecord excep;
    // Saves four driver calls per frame while the area stays the same.
    if (roi != m_roi) {
        ASCOM_SetROI(d, roi, excep);
        m_roi = roi;
    }

    // The closed-shutter request counts only with a real shutter; without one the frame is taken
    // as a light frame.
    const bool takeDark = HasShutter && ShutterClosed;
    if (ASCOM_StartExposure(d, durationMs / 1000.0, !takeDark, excep)) {
        gDebugLog.LogLine(ComErrorText("ASCOM_StartExposure failed", excep.Get()));
        Alert(ComErrorText(_("ASCOM error -- Cannot start exposure with given parameters"), excep.Get()));
        return true;
    }

    CameraWatchdog watchdog(durationMs, GetTimeoutMs());
    CameraHost& host = TheCameraHost();
    const unsigned mask = CameraHost::StopInterrupt | CameraHost::TerminateInterrupt;
    // Sleeps through all but the last 100 ms, then polls: a 2000 ms exposure sleeps 1900 ms first.
    // One of 100 ms or less goes straight to polling.
    if (durationMs > 100) {
        // A nonzero result means the sleep was interrupted. A terminate request leaves at once
        // without calling the driver. A stop request leaves only if the abort worked, else the
        // polling below waits for the image.
        if (host.InterruptibleSleep(durationMs - 100, mask) != 0 &&
            (host.IsTerminatePending() || AbortExposure(driver)))
            return true;
    }

    while (true) {
        TheClock().SleepMs(20);
        bool ready = false;
        if (ASCOM_ImageReady(d, &ready, excep)) {
            gDebugLog.LogLine(ComErrorText("ASCOM_ImageReady failed", excep.Get()));
            Alert(ComErrorText(_("Exception thrown polling camera"), excep.Get()));
            return true;
        }
        // Tested before the interrupts, so an image that is already finished is still downloaded
        // when a stop request arrives.
        if (ready) break;
        if (host.PendingInterrupts() && (host.IsTerminatePending() || AbortExposure(driver))) return true;
        if (watchdog.Expired()) {
            HandleCaptureFailure(1);
            return true;
        }
    }

    // Passes cut rather than useSubframe: a subframe that misses the sensor was exposed as a full
    // frame and must be copied as one.
    if (ASCOM_Image(d, img, cut, roi, excep)) {
        gDebugLog.LogLine(ComErrorText("ASCOM_Image failed", excep.Get()));
        Alert(ComErrorText(_("Error reading image"), excep.Get()));
        return true;
    }
    // The correction comes first, while each pixel still holds its own value; the mean mixes
    // neighbours.
    if (recon) CorrectFrame(img);
    if (m_colorSensor) Mean2x2Filter(img);
    return false;
}

bool Camera_ASCOMLateClass::ST4PulseGuideScope(int direction, int durationMs) {
    if (!GuideOutputPresent) return true;
    if (!pMount || !pMount->IsConnected()) return false;

    ComDispatch driver(*m_gitEntry);
    IDispatch* d = driver.IDisp();
    // Started before the call, so that its time includes however long the driver spends inside
    // PulseGuide.
    CameraWatchdog watchdog(durationMs, kPulseTimeoutMs);
    ExcepRecord excep;
    // Reversed for Invoke: the method is PulseGuide(Direction, Duration).
    VARIANT args[2] = {Long(durationMs), Short(direction)};
    ComVariant res;
    HRESULT hr = Call(d, s_ids.pulseguide, DISPATCH_METHOD, args, 2, res.Out(), excep);
    if (FAILED(hr)) {
        LogInvokeError(hr, "invoke pulseguide", excep);
        return true;
    }
    // Some drivers return at once and others only when the pulse is over. If a 500 ms pulse
    // returns after 510 ms there is nothing left to wait for; if it returns after 5 ms, the driver
    // is polled every 50 ms until it reports the end.
    if (watchdog.Time() < durationMs) {
        while (ASCOM_IsPulseGuiding(d, excep)) {
            TheClock().SleepMs(50);
            if (TheCameraHost().IsTerminatePending()) return true;
            if (watchdog.Expired()) {
                gDebugLog.LogLine("Mount watchdog timed-out waiting for ASCOM_IsMoving to clear");
                return true;
            }
        }
    }
    return false;
}
