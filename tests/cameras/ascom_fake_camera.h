// A scripted ASCOM camera for the driver tests: its exposures end on the
// injected clock, and its image array is built on each read from the shape
// set by the test.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "core/vez_clock.h"
#include "support/com_fakes.h"

namespace vez::test {

// The handlers read the fields below at each call, so a test can change the camera's behaviour
// between two driver calls.
class FakeAscomCamera : public FakeComObject {
public:
    FakeAscomCamera() {
        Property(
            "Connected",
            [this](const std::vector<ComArg>&, VARIANT* r) {
                vez::test::SetBool(r, connected);
                return S_OK;
            },
            [this](const ComArg& v) {
                // Only a write of false is refused, and connected keeps its value, so the driver
                // still sees a connected camera afterwards.
                if (v.i == 0 && refuseDisconnect) return DISP_E_EXCEPTION;
                connected = v.i != 0;
                return S_OK;
            });
        Value("Name", std::wstring(L"Fake Cam"));
        Flag("CanPulseGuide", &canPulse);
        Flag("CanAbortExposure", &canAbort);
        Flag("CanStopExposure", &canStop);
        Value("HasShutter", true);
        Value("CameraXSize", 8L);
        Value("CameraYSize", 6L);
        Property("InterfaceVersion", [this](const std::vector<ComArg>&, VARIANT* r) {
            vez::test::SetShort(r, static_cast<short>(interfaceVersion));
            return S_OK;
        });
        Property("SensorType", [this](const std::vector<ComArg>&, VARIANT* r) {
            vez::test::SetShort(r, static_cast<short>(sensorType));
            return S_OK;
        });
        Value("PixelSizeX", 3.8);
        Value("PixelSizeY", 5.2);
        // Writes succeed but are dropped: the image keeps the shape set by arrayX and arrayY,
        // whatever frame the driver asks for.
        for (const char* name : {"BinX", "BinY", "StartX", "StartY", "NumX", "NumY"})
            Property(name, nullptr, [](const ComArg&) { return S_OK; });
        Method("StartExposure", [this](const std::vector<ComArg>& args, VARIANT*) {
            // The argument is in seconds. Adding 0.5 rounds to the nearest millisecond, so 1.001 s
            // gives 1001 even if the product lands just below it.
            exposureEnd = TheClock().MonotonicMs() + static_cast<int64_t>(args[0].d * 1000.0 + 0.5);
            return S_OK;
        });
        Property("ImageReady", [this](const std::vector<ComArg>&, VARIANT* r) {
            vez::test::SetBool(r, !neverReady && TheClock().MonotonicMs() >= exposureEnd);
            return S_OK;
        });
        Property("ImageArray", [this](const std::vector<ComArg>&, VARIANT* r) {
            return refuseImage ? DISP_E_EXCEPTION : MakeArray(r);
        });
        // Neither an abort nor a stop moves exposureEnd, so ImageReady still turns true at the
        // time first set.
        NoOp("AbortExposure");
        NoOp("StopExposure");
        NoOp("SetupDialog");
        Method("PulseGuide", [this](const std::vector<ComArg>& args, VARIANT*) {
            // A blocking pulse spends its time inside the call and leaves pulseEnd alone.
            // Otherwise the call returns at once and IsPulseGuiding tells when it ends: 500 ms
            // started at 1000 reads true up to 1499 and false at 1500.
            if (blockingPulse)
                TheClock().SleepMs(static_cast<int>(args[1].i));
            else
                pulseEnd = TheClock().MonotonicMs() + args[1].i;
            return S_OK;
        });
        Property("IsPulseGuiding", [this](const std::vector<ComArg>&, VARIANT* r) {
            vez::test::SetBool(r, endlessPulse || TheClock().MonotonicMs() < pulseEnd);
            return S_OK;
        });
    }

    // Builds a new array on each call and hands it to r, so the caller frees it by clearing the
    // VARIANT. dims must be 2 or 3, since count covers at least arrayX * arrayY elements.
    HRESULT MakeArray(VARIANT* r) {
        SAFEARRAYBOUND bounds[3] = {{arrayX, 0}, {arrayY, 0}, {2, 0}};
        SAFEARRAY* psa = SafeArrayCreate(elementType, dims, bounds);
        if (!psa) return E_OUTOFMEMORY;
        size_t count = size_t{arrayX} * arrayY * (dims == 3 ? 2 : 1);
        for (size_t k = 0; k < count; k++) {
            // X varies fastest, so in the 8 by 6 default the pixel at x 1, y 2 is k = 17 and holds
            // 117.
            int32_t value = k == 0 ? firstElement : static_cast<int32_t>(100 + k);
            // Other types are written as 16-bit values, so the default firstElement of 70000
            // becomes 4464 there.
            if (elementType == VT_I4)
                static_cast<int32_t*>(psa->pvData)[k] = value;
            else
                static_cast<int16_t*>(psa->pvData)[k] = static_cast<int16_t>(value);
        }
        r->vt = VT_ARRAY | elementType;
        r->parray = psa;
        return S_OK;
    }

    std::atomic<bool> connected{false}, refuseDisconnect{false};
    std::atomic<bool> canPulse{true}, canAbort{false}, canStop{false};
    std::atomic<int> interfaceVersion{1}, sensorType{0};
    std::atomic<int64_t> exposureEnd{0}, pulseEnd{0};
    std::atomic<bool> neverReady{false}, blockingPulse{false}, endlessPulse{false}, refuseImage{false};
    // Unlike the flags above, the shape fields are not atomic; set them while no other thread is
    // reading the image.
    ULONG arrayX = 8, arrayY = 6;
    UINT dims = 2;
    VARTYPE elementType = VT_I4;
    int32_t firstElement = 70000;
};

}  // namespace vez::test
