// A scriptable telescope driver built from the COM kit: the members a
// telescope mount driver uses, backed by a small state that tests change.
// Times are on the injected clock: a pulse runs from the "PulseGuide" call
// for its duration plus lagMs; a blocking driver returns from the call when
// the pulse ends, an asynchronous one at once.
#pragma once

#include <atomic>
#include <string>

#include "core/vez_clock.h"
#include "support/com_fakes.h"

namespace vez::test {

class FakeTelescope : public FakeComObject {
public:
    explicit FakeTelescope(const std::wstring& name = L"Fake Scope") : name(name) {
        Flag("Connected", &connected, true);
        Property("IsPulseGuiding", [this](const std::vector<ComArg>&, VARIANT* r) {
            SetBool(r, stuck || TheClock().MonotonicMs() < pulseEnd.load());
            return S_OK;
        });
        Flag("Slewing", &slewing);
        Method("PulseGuide", [this](const std::vector<ComArg>& a, VARIANT*) {
            if (a.size() != 2) return DISP_E_BADPARAMCOUNT;
            int64_t start = TheClock().MonotonicMs();
            pulseEnd = start + a[1].i + lagMs;
            if (blocking) TheClock().SleepMs(static_cast<int>(a[1].i + lagMs));
            return S_OK;
        });
        Property("Name", [this](const std::vector<ComArg>&, VARIANT* r) {
            SetString(r, this->name);
            return S_OK;
        });
        Flag("CanPulseGuide", &canPulseGuide);
        Property("Declination", [this](const std::vector<ComArg>&, VARIANT* r) {
            SetDouble(r, declination);
            return S_OK;
        });
        Property("SideOfPier", [this](const std::vector<ComArg>&, VARIANT* r) {
            SetLong(r, sideOfPier);
            return S_OK;
        });
        Value("RightAscension", 5.25);
        Value("SiderealTime", 7.5);
        Value("SiteLatitude", 51.5);
        Value("SiteLongitude", -0.25);
        Value("GuideRateRightAscension", 0.0042);
        Value("GuideRateDeclination", 0.0021);
        Value("CanSlew", true);
        NoOp("SlewToCoordinates");
        NoOp("AbortSlew");
        NoOp("SetupDialog");
    }

    std::wstring name;
    std::atomic<bool> connected{false};
    std::atomic<bool> blocking{true};
    std::atomic<bool> stuck{false};  // "IsPulseGuiding" stays true
    std::atomic<bool> slewing{false};
    std::atomic<bool> canPulseGuide{true};
    std::atomic<int> lagMs{0};
    std::atomic<int64_t> pulseEnd{0};
    std::atomic<double> declination{45.0};
    std::atomic<long> sideOfPier{0};
};

}  // namespace vez::test
