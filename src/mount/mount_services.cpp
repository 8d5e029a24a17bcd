/*
 * Holds the process-wide registrations through which mounts reach the main window and the step
 * calculator, with fallbacks for when nothing is registered. Callers get the current services from
 * TheMountServices, which is never null. Both pointers are atomic, so they can be replaced while
 * other threads read them.
 */
#include "mount/mount_services.h"

#include <atomic>

#include "core/debuglog.h"
#include "core/vez_clock.h"

bool MountServices::InterruptibleSleep(int ms, bool) {
    if (ms > 0) TheClock().SleepMs(ms);
    return false;
}

namespace {
MountServices s_default;
std::atomic<MountServices*> s_services{&s_default};
std::atomic<CalibrationStepCalculator> s_calculator{nullptr};
}  // namespace

void RegisterCalibrationStepCalculator(CalibrationStepCalculator calculator) {
    s_calculator = calculator;
}

bool MountServices::CalculateCalibrationStep(wxWindow* parent, int* focalLength, double* pixelSize, int* stepLength) {
    // Read once, so the null check and the call use the same pointer.
    CalibrationStepCalculator calculator = s_calculator;
    if (!calculator) {
        gDebugLog.LogLine("CalculateCalibrationStep: no calculator window");
        return false;
    }
    return calculator(parent, focalLength, pixelSize, stepLength);
}

MountServices& TheMountServices() {
    return *s_services.load();
}

MountServices* RegisterMountServices(MountServices* services) {
    MountServices* prev = s_services.exchange(services ? services : &s_default);
    // The built-in default is reported as null, so passing the result back in restores the earlier
    // state.
    return prev == &s_default ? nullptr : prev;
}

void MountServices::ScheduleSecondaryMove(Mount*, const GuidePoint& vector, bool normalMove) {
    gDebugLog.LogLine("ScheduleSecondaryMove(%.2f, %.2f, normal=%d) dropped: no main window", vector.X, vector.Y,
                      normalMove ? 1 : 0);
}
