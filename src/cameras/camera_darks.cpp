/*
 * Keeps a camera's correction data and applies it to captured frames: dark frames keyed by
 * exposure time, and one defect map that takes precedence over them. StoreDarkFrame and
 * InstallDefectMap take ownership of what they are given, while CurrentDark merely points at an
 * entry of DarkFrames. The functions share DarkFrameLock, so data cannot be deleted while
 * CorrectFrame is using it.
 */
#include <wx/string.h>

#include "cameras/camera.h"
#include "core/debuglog.h"
#include "core/usimage.h"
#include "guiding/defect_map.h"
#include "core/image_math.h"

GuideCamera::~GuideCamera() {
    // Must come before the guard: DropAllDarks takes the same non-recursive mutex and would
    // deadlock under it.
    DropAllDarks();
    std::lock_guard<std::mutex> guard(DarkFrameLock);
    delete CurrentDefects;
    CurrentDefects = nullptr;
}

void GuideCamera::StoreDarkFrame(usImage* dark) {
    if (!dark) return;
    std::lock_guard<std::mutex> guard(DarkFrameLock);
    const int exposure = dark->ExposureMs;
    auto it = DarkFrames.find(exposure);
    if (it != DarkFrames.end()) {
        // Storing the same frame again must not reach the delete below, which would free the frame
        // being kept.
        if (it->second == dark) return;
        // Moves the selection to the replacement, or it would point at freed memory.
        if (CurrentDark == it->second) CurrentDark = dark;
        delete it->second;
        it->second = dark;
    } else {
        DarkFrames[exposure] = dark;
    }
}

void GuideCamera::PickDarkFrame(int exposureMs) {
    std::lock_guard<std::mutex> guard(DarkFrameLock);
    CurrentDark = nullptr;
    // Relies on ascending exposure order. With darks of 1000, 2000 and 5000 ms, an exposure of
    // 1500 picks 2000 and one of 8000 falls back to 5000; without darks the selection stays null.
    for (const auto& entry : DarkFrames) {
        CurrentDark = entry.second;
        if (entry.first >= exposureMs) break;
    }
}

void GuideCamera::DropAllDarks() {
    std::lock_guard<std::mutex> guard(DarkFrameLock);
    for (auto& entry : DarkFrames) delete entry.second;
    DarkFrames.clear();
    CurrentDark = nullptr;
}

void GuideCamera::CorrectFrame(usImage& img) {
    std::lock_guard<std::mutex> guard(DarkFrameLock);
    if (CurrentDefects)
        RepairDefectPixels(img, *CurrentDefects);
    else if (CurrentDark)
        SubtractDarkFrame(img, *CurrentDark);
}

void GuideCamera::InstallDefectMap(DefectMap* defectMap) {
    std::lock_guard<std::mutex> guard(DarkFrameLock);
    if (defectMap == CurrentDefects) return;
    delete CurrentDefects;
    CurrentDefects = defectMap;
}

void GuideCamera::DropDefectMap() {
    std::lock_guard<std::mutex> guard(DarkFrameLock);
    if (!CurrentDefects) return;
    gDebugLog.LogLine("Clearing defect map...");
    delete CurrentDefects;
    CurrentDefects = nullptr;
}

wxString GuideCamera::SettingsSummary() {
    int darkDur = 0;
    bool haveDark = false;
    bool haveDefects = false;
    {
        // Only the facts needed are copied under the lock; the text is formatted after its
        // release.
        std::lock_guard<std::mutex> guard(DarkFrameLock);
        if (CurrentDark) {
            haveDark = true;
            darkDur = CurrentDark->ExposureMs;
        }
        haveDefects = CurrentDefects != nullptr;
    }
    const wxString pixelSize = PixelSize == 0.0 ? wxString("unspecified") : wxString::Format("%0.1f um", PixelSize);
    const wxString defects = haveDefects ? "defect map in use" : "no defect map";
    const wxString dark = haveDark ? wxString::Format("have dark, dark dur = %d", darkDur) : wxString("no dark");
    const wxString delay = HasReadDelay ? wxString::Format(", delay = %d", ReadDelay) : wxString();
    return wxString::Format(
        "Camera = %s, gain = %d%s, full size = %d x %d, %s, "
        "%s, pixel size = %s\n",
        CameraName, GuideCameraGain, delay, FullSize.GetWidth(), FullSize.GetHeight(), dark, defects, pixelSize);
}
