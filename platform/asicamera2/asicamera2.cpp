/*
 * Simulates a camera library whose entries are bound on each call. Every entry point passes
 * through Enter, which first applies the load failures set on the installed SimAsiLibrary and then
 * makes the DeviceCall through which the simulator is reached. The simulator's methods keep the
 * state: the open camera, the region of interest, the control values and the stream's start and
 * next frame. A caller has to open a camera before using its controls, region or stream, and start
 * the stream before a fetch can yield a frame. With no simulator installed, nothing throws: the
 * camera count is 0 and the other entries return ErrInvalidIndex.
 */
#include "asicamera2/asicamera2.h"

#include <algorithm>
#include <cstring>

#include "core/vez_clock.h"

namespace asi {

const char* const kLibraryFile = "ASICamera2.dll";

namespace {

// The library's entries in the order of its export table (ordinal = place + 1).
const char* const kEntries[] = {
    "ASIGetNumOfConnectedCameras",
    "ASIGetCameraProperty",
    "ASIOpenCamera",
    "ASICloseCamera",
    "ASIGetNumOfControls",
    "ASIGetControlCaps",
    "ASIGetControlValue",
    "ASISetControlValue",
    "ASISetStartPos",
    "ASISetROIFormat",
    "ASIStartVideoCapture",
    "ASIStopVideoCapture",
    "ASIGetVideoData",
    "ASIPulseGuideOn",
    "ASIPulseGuideOff",
};

standin::Slot<SimAsiLibrary> s_sim("ASICamera2 library");

// Binds an entry as the loader does at its first call: the module, then the
// entry by its name or ordinal.
void Bind(const char* entry) {
    // With no simulator there is nothing to bind, so no LoadFailure is raised. Otherwise a missing
    // module wins over a missing entry, and a missing name over a missing ordinal.
    SimAsiLibrary* sim = s_sim.Get();
    if (!sim) return;
    if (sim->moduleMissing) throw LoadFailure(LoadFailure::ModuleMissing, entry, 0);
    if (sim->missingEntry == entry) throw LoadFailure(LoadFailure::EntryMissing, entry, 0);
    const int ordinal = OrdinalOf(entry);
    // A missingOrdinal of 0 means none is left out, so the zero test keeps it from matching the 0
    // that OrdinalOf gives for an unknown name. With missingOrdinal 3, only ASIOpenCamera throws
    // here.
    if (sim->missingOrdinal != 0 && sim->missingOrdinal == ordinal)
        throw LoadFailure(LoadFailure::OrdinalMissing, entry, ordinal);
}

// Bind runs first, so an entry that fails to bind throws before a DeviceCall exists for it. The
// result tests false when no simulator is installed, which each entry checks before using it.
template <class... A>
standin::DeviceCall<SimAsiLibrary> Enter(const char* entry, const A&... args) {
    Bind(entry);
    return standin::DeviceCall<SimAsiLibrary>(s_sim, entry, args...);
}

// A free function of its arguments, because LoadFailure needs the text for its base class before
// its own members are set. The ordinal case leaves the switch so that the last return covers every
// path.
std::string FailureText(LoadFailure::Kind kind, const std::string& entry, int ordinal) {
    switch (kind) {
        case LoadFailure::ModuleMissing:
            return std::string(kLibraryFile) + " not found";
        case LoadFailure::EntryMissing:
            return entry + " not found in " + kLibraryFile;
        case LoadFailure::OrdinalMissing:
            break;
    }
    return "ordinal " + std::to_string(ordinal) + " not found in " + kLibraryFile;
}

}  // namespace

LoadFailure::LoadFailure(Kind k, const std::string& e, int o)
    : std::runtime_error(FailureText(k, e, o)), kind(k), entry(e), ordinal(o) {}

// Searches the table by text and turns the place into a number counted from 1:
// ASIGetNumOfConnectedCameras gives 1 and ASIPulseGuideOff gives 15. Reordering kEntries therefore
// changes which entry a missingOrdinal leaves out.
int OrdinalOf(const std::string& entry) {
    for (size_t i = 0; i < sizeof(kEntries) / sizeof(kEntries[0]); i++)
        if (entry == kEntries[i]) return static_cast<int>(i) + 1;
    return 0;
}

int ASIGetNumOfConnectedCameras() {
    auto sim = Enter("ASIGetNumOfConnectedCameras");
    return sim ? static_cast<int>(sim->cameras.size()) : 0;
}
int ASIGetCameraProperty(CameraProperty* property, int index) {
    auto sim = Enter("ASIGetCameraProperty", index);
    if (!sim) return ErrInvalidIndex;
    return sim->Property(property, index);
}
int ASIOpenCamera(int index) {
    auto sim = Enter("ASIOpenCamera", index);
    if (!sim) return ErrInvalidIndex;
    return sim->Open(index);
}
int ASICloseCamera(int index) {
    auto sim = Enter("ASICloseCamera", index);
    if (!sim) return ErrInvalidIndex;
    return sim->Close(index);
}
int ASIGetNumOfControls(int index, int* count) {
    auto sim = Enter("ASIGetNumOfControls", index);
    if (!sim) return ErrInvalidIndex;
    return sim->ControlCount(index, count);
}
int ASIGetControlCaps(int index, int control, ControlCaps* caps) {
    auto sim = Enter("ASIGetControlCaps", index, control);
    if (!sim) return ErrInvalidIndex;
    return sim->Caps(index, control, caps);
}
int ASIGetControlValue(int index, int id, long* value, int* automatic) {
    auto sim = Enter("ASIGetControlValue", index, id);
    if (!sim) return ErrInvalidIndex;
    // Cleared before the lookup, so a caller that passes a pointer gets 0 even when GetValue then
    // fails. Null is accepted for this argument.
    if (automatic) *automatic = 0;
    return sim->GetValue(index, id, value);
}
int ASISetControlValue(int index, int id, long value, int automatic) {
    auto sim = Enter("ASISetControlValue", index, id, value, automatic);
    if (!sim) return ErrInvalidIndex;
    return sim->SetValue(index, id, value);
}
int ASISetStartPos(int index, int x, int y) {
    auto sim = Enter("ASISetStartPos", index, x, y);
    if (!sim) return ErrInvalidIndex;
    return sim->StartPos(index, x, y);
}
int ASISetROIFormat(int index, int width, int height, int binning, int imageType) {
    auto sim = Enter("ASISetROIFormat", index, width, height, binning, imageType);
    if (!sim) return ErrInvalidIndex;
    // Checked before the simulator's own tests, so an unsupported binning or image type gives
    // ErrOutOfBoundary even while the camera is closed.
    if (binning != 1 || imageType != kImageRaw8) return ErrOutOfBoundary;
    return sim->Format(index, width, height);
}
int ASIStartVideoCapture(int index) {
    auto sim = Enter("ASIStartVideoCapture", index);
    if (!sim) return ErrInvalidIndex;
    return sim->Start(index);
}
int ASIStopVideoCapture(int index) {
    auto sim = Enter("ASIStopVideoCapture", index);
    if (!sim) return ErrInvalidIndex;
    return sim->Stop(index);
}
int ASIGetVideoData(int index, unsigned char* buffer, long size, int waitMs) {
    auto sim = Enter("ASIGetVideoData", index, size, waitMs);
    if (!sim) return ErrInvalidIndex;
    return sim->Fetch(index, buffer, size, waitMs);
}
int ASIPulseGuideOn(int index, int direction) {
    auto sim = Enter("ASIPulseGuideOn", index, direction);
    if (!sim) return ErrInvalidIndex;
    // The direction changes no simulator state; the status only tells whether index equals
    // openCamera.
    return sim->openCamera == index ? Success : ErrCameraClosed;
}
int ASIPulseGuideOff(int index, int direction) {
    auto sim = Enter("ASIPulseGuideOff", index, direction);
    if (!sim) return ErrInvalidIndex;
    return sim->openCamera == index ? Success : ErrCameraClosed;
}

SimAsiLibrary::SimAsiLibrary() {
    s_sim.Install(this);
}

SimAsiLibrary::~SimAsiLibrary() {
    // Clears the slot only if it still holds this object, so destroying a library that is no
    // longer installed leaves the current one in place.
    if (s_sim.Get() == this) s_sim.Install(nullptr);
}

// openCamera is -1 while nothing is open, so the test for a negative index keeps -1 from passing
// as an open camera.
bool SimAsiLibrary::Valid(int index) const {
    return index >= 0 && index == openCamera;
}

// Needs no open camera, so a caller can list the cameras before choosing one. An unreadable camera
// gives the same status as an index out of range, and the output is left untouched in both cases.
int SimAsiLibrary::Property(CameraProperty* property, int index) const {
    if (index < 0 || index >= static_cast<int>(cameras.size())) return ErrInvalidIndex;
    const SimAsiCamera& cam = cameras[index];
    if (!cam.propertyReadable) return ErrInvalidIndex;
    // the name fills its field without a terminator when it is that long
    std::memset(property->name, 0, sizeof(property->name));
    std::memcpy(property->name, cam.name.data(), std::min(cam.name.size(), sizeof(property->name)));
    property->maxWidth = cam.maxWidth;
    property->maxHeight = cam.maxHeight;
    property->pixelSize = cam.pixelSize;
    return Success;
}

// There is one openCamera, so at most one camera is open at a time. Opening resets the region to
// the full sensor, while a failed open leaves the earlier state as it was.
int SimAsiLibrary::Open(int index) {
    if (index < 0 || index >= static_cast<int>(cameras.size())) return ErrInvalidIndex;
    if (!cameras[index].opens) return ErrCameraClosed;
    openCamera = index;
    roiX = roiY = 0;
    roiWidth = cameras[index].maxWidth;
    roiHeight = cameras[index].maxHeight;
    return Success;
}

int SimAsiLibrary::Close(int index) {
    if (!Valid(index)) return ErrCameraClosed;
    openCamera = -1;
    // Ends the stream with the camera, so after reopening a fetch times out until Start is called
    // again.
    m_streaming = false;
    return Success;
}

int SimAsiLibrary::ControlCount(int index, int* count) const {
    if (!Valid(index)) return ErrCameraClosed;
    if (controlCountFails) return ErrInvalidIndex;
    *count = static_cast<int>(controls.size());
    return Success;
}

// Here control is a position in the list, whereas GetValue and SetValue search by id. In the
// default list position 2 holds id 6, so a caller must take the id from the caps before using the
// value calls.
int SimAsiLibrary::Caps(int index, int control, ControlCaps* caps) const {
    if (!Valid(index)) return ErrCameraClosed;
    if (control < 0 || control >= static_cast<int>(controls.size())) return ErrInvalidControl;
    const SimAsiControl& c = controls[control];
    if (!c.capsReadable) return ErrInvalidControl;
    std::memset(caps, 0, sizeof(*caps));
    caps->id = c.id;
    caps->kind = c.kind;
    caps->writable = c.writable ? 1 : 0;
    caps->minValue = c.minValue;
    caps->maxValue = c.maxValue;
    return Success;
}

int SimAsiLibrary::GetValue(int index, int id, long* value) const {
    if (!Valid(index)) return ErrCameraClosed;
    for (const SimAsiControl& c : controls)
        if (c.id == id) {
            if (!c.valueReadable) return ErrInvalidControl;
            *value = c.value;
            return Success;
        }
    return ErrInvalidControl;
}

int SimAsiLibrary::SetValue(int index, int id, long value) {
    if (!Valid(index)) return ErrCameraClosed;
    for (SimAsiControl& c : controls)
        if (c.id == id) {
            c.value = value;
            return Success;
        }
    return ErrInvalidControl;
}

int SimAsiLibrary::StartPos(int index, int x, int y) {
    if (!Valid(index)) return ErrCameraClosed;
    roiX = x;
    roiY = y;
    return Success;
}

int SimAsiLibrary::Format(int index, int width, int height) {
    if (!Valid(index)) return ErrCameraClosed;
    if (width <= 0 || height <= 0) return ErrOutOfBoundary;
    roiWidth = width;
    roiHeight = height;
    return Success;
}

int SimAsiLibrary::Start(int index) {
    if (!Valid(index)) return ErrCameraClosed;
    // Starting a running stream changes nothing: its start time and frame count carry on. Only a
    // start after a stop begins again at frame 0.
    if (!m_streaming) {
        m_streaming = true;
        m_streamStart = TheClock().MonotonicMs();
        m_nextFrame = 0;
    }
    return Success;
}

int SimAsiLibrary::Stop(int index) {
    if (!Valid(index)) return ErrCameraClosed;
    m_streaming = false;
    return Success;
}

// Counts the frames completed since the start: 35 ms into a stream with a 10 ms interval gives 3,
// numbered 0 to 2. The interval test also prevents a division by zero.
int64_t SimAsiLibrary::Produced() const {
    if (!m_streaming || frameIntervalMs <= 0) return 0;
    return (TheClock().MonotonicMs() - m_streamStart) / frameIntervalMs;
}

int SimAsiLibrary::Fetch(int index, unsigned char* buffer, long size, int waitMs) {
    if (!Valid(index)) return ErrCameraClosed;
    const int64_t produced = Produced();
    // Drops all but the two latest frames. With 3 produced and none read, m_nextFrame moves from 0
    // to 1, so frame 0 is lost and frames 1 and 2 can still be read.
    m_nextFrame = std::max(m_nextFrame, produced - 2);
    if (m_nextFrame >= produced) {
        const int64_t now = TheClock().MonotonicMs();
        // Frame n is complete n + 1 intervals after the start. In a 10 ms stream at 35 ms, frame 3
        // is due at 40, so a waitMs of 5 gets it and a waitMs of 4 times out.
        const int64_t due = m_streamStart + (m_nextFrame + 1) * frameIntervalMs;
        if (!m_streaming || frameIntervalMs <= 0 || due - now > waitMs) {
            // A timeout uses up the whole wait on the clock and leaves m_nextFrame alone, so a
            // later fetch can still get that frame.
            if (waitMs > 0) TheClock().SleepMs(waitMs);
            return ErrTimeout;
        }
        if (due > now) TheClock().SleepMs(static_cast<int>(due - now));
    }
    m_nextFrame++;
    // The smaller of buffer and region limits the copy. For a region 16 wide and 10 high with a
    // size of 100, the last byte is i = 99, at column 3 of row 6, offset by roiX and roiY.
    const long count = std::min(size, static_cast<long>(roiWidth) * roiHeight);
    for (long i = 0; i < count; i++)
        buffer[i] = Pattern(roiX + static_cast<int>(i % roiWidth), roiY + static_cast<int>(i / roiWidth));
    return Success;
}

}  // namespace asi
