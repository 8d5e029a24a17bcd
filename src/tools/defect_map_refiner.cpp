/*
 * Lets the user tune a bad-pixel map and put it to use. Prepare must come first: it loads the
 * master darks or has them built, feeds them to the builder and takes the hot and cold levels from
 * the profile. Level changes then rebuild only the preview map, while Generate saves a new map and
 * has the host load it. The preview is also what the guider overlay shows, so methods that change
 * it finish by passing it on again or leave that to their caller. Close undoes the star-find mode
 * and the overlay.
 */
#include "tools/defect_map_refiner.h"

#include <mutex>
#include <wx/datetime.h>
#include <wx/filename.h>
#include <wx/intl.h>

#include "cameras/camera.h"
#include "core/configuration.h"
#include "core/debuglog.h"

namespace {

const char* const kHotKey = "/camera/dmap_hot_factor";
const char* const kColdKey = "/camera/dmap_cold_factor";
const char* const kDetailsKey = "/camera/dmap_show_details";

bool HoldPixelsOfOneSize(const DefectMasterDarks& darks) {
    return darks.masterDark.NPixels > 0 && darks.filteredDark.NPixels > 0 &&
           darks.masterDark.Size == darks.filteredDark.Size;
}

// Empties both images first, so that pixels from an earlier load cannot pass for new ones if Load
// brings nothing. Its result is judged afterwards by HoldPixelsOfOneSize.
void LoadFresh(DefectMasterDarks& darks) {
    darks.masterDark.Init(0, 0);
    darks.filteredDark.Init(0, 0);
    darks.Load();
}

}  // namespace

DefectMapRefiner::DefectMapRefiner(RefinerHost& host, GuideCamera* camera) : m_host(host), m_camera(camera) {}

void DefectMapRefiner::Status(const wxString& text) {
    m_status = text;
    m_host.ShowStatus(text);
}

wxString DefectMapRefiner::MapFileTimeText() {
    const wxFileName file(DefectMap::FileNameForProfile(CurrentProfileIdOrZero()));
    if (!file.FileExists()) return wxEmptyString;
    const wxDateTime when = file.GetModificationTime();
    return when.Format("%x") + "  " + when.Format("%X");
}

bool DefectMapRefiner::Prepare() {
    // The previous mode is kept for Close or for the failure path below. Pair each successful
    // Prepare with a Close, or the next one would save mode 1 as the mode to restore.
    m_savedStarFindMode = m_host.ChangeStarFindMode(1);
    const int id = CurrentProfileIdOrZero();
    if (id == m_profileId) {
        ShowPreviewPixels();
        return true;
    }
    m_profileId = id;
    m_manualPixelCount = 0;
    m_previewMap = DefectMap(id);
    bool rebuilt = false;
    if (!DefectMap::ExistsForProfile(id, false)) rebuilt = RebuildMasterDarks();
    // The flag goes both ways: true on entry means the darks were just built and are already
    // loaded, and it comes back true if unusable files forced a rebuild. New darks call for a new
    // map, which is applied only now because LoadDarkStatistics sets the levels it uses.
    if ((rebuilt || DefectMap::ExistsForProfile(id, false)) && LoadDarkStatistics(&rebuilt)) {
        if (rebuilt) ApplyNewMap();
        ShowPreviewPixels();
        return true;
    }
    // Forgets the profile, so that the next Prepare tries a full load instead of taking the
    // shortcut above.
    m_profileId = -1;
    m_host.ChangeStarFindMode(m_savedStarFindMode);
    return false;
}

bool DefectMapRefiner::LoadDarkStatistics(bool* rebuilt) {
    if (!*rebuilt && !LoadMasterDarks()) {
        gDebugLog.LogLine("Master dark files unusable, rebuilding them");
        if (!RebuildMasterDarks()) return false;
        *rebuilt = true;
    }
    FillGeneralInfo();
    // Reads the levels back from the texts that FillGeneralInfo has just written, so that call has
    // to come first. The initial values are what Reset returns to; applying a new map does not
    // change them.
    m_initHotFactor = wxAtol(m_info.hotFactor);
    m_initColdFactor = wxAtol(m_info.coldFactor);
    m_hot = static_cast<int>(m_initHotFactor);
    m_cold = static_cast<int>(m_initColdFactor);
    m_showDetails = pAppConfig ? pAppConfig->ProfileBranch.GetBoolean(kDetailsKey, true) : true;
    UpdatePixelCounts();
    CopyCameraDefectMap();
    return true;
}

void DefectMapRefiner::FillGeneralInfo() {
    m_info.timestamp = MapFileTimeText();
    m_info.camera = m_camera ? m_camera->CameraName : wxString();
    m_info.exposure = wxString::Format("%.1f", m_masterDarks.masterDark.ExposureMs / 1000.0);
    m_info.count = wxString::Format("%d", m_masterDarks.masterDark.StackCount);
    const int hot = pAppConfig ? pAppConfig->ProfileBranch.GetInt(kHotKey, 75) : 75;
    const int cold = pAppConfig ? pAppConfig->ProfileBranch.GetInt(kColdKey, 75) : 75;
    m_info.hotFactor = wxString::Format("%d", hot);
    m_info.coldFactor = wxString::Format("%d", cold);
}

void DefectMapRefiner::UpdatePixelCounts() {
    // The builder takes the cold level first, whereas SetLevels takes the hot one first.
    m_builder.SetAggressivenessLevels(m_cold, m_hot);
}

void DefectMapRefiner::RecalcPreview() {
    m_manualPixelCount = 0;
    UpdatePixelCounts();
    m_builder.MakeDefectMap(m_previewMap, false);
}

void DefectMapRefiner::SetLevels(int hot, int cold) {
    m_hot = hot;
    m_cold = cold;
    RecalcPreview();
    ShowPreviewPixels();
}

void DefectMapRefiner::Reset() {
    m_hot = static_cast<int>(m_initHotFactor);
    m_cold = static_cast<int>(m_initColdFactor);
    RecalcPreview();
    ShowPreviewPixels();
    Status(_("Settings restored to original values"));
}

bool DefectMapRefiner::Generate(bool rebuild) {
    if (rebuild && !RebuildMasterDarks()) {
        Status(_("Master dark frames NOT rebuilt"));
        return false;
    }
    ApplyNewMap();
    return true;
}

void DefectMapRefiner::ApplyNewMap() {
    m_builder.SetAggressivenessLevels(m_cold, m_hot);
    m_applying = true;
    Status(_("Building new bad-pixel map"));
    m_builder.MakeDefectMap(m_previewMap, true);
    Status(_("Saving new bad-pixel map file"));
    // Save returns true on failure. The profile's levels are then left alone, so they are not
    // replaced by levels whose map was never stored.
    if (m_previewMap.Save(m_builder.InfoLines())) {
        // Loading now would put the old file in use as if it were the new one.
        Status(_("New bad-pixel map NOT saved"));
        m_applying = false;
        m_host.RefreshDarksMenu();
        return;
    }
    Status(_("Loading new bad-pixel map"));
    m_host.EnableDefectMap();
    Status(_("New bad-pixel map now being used"));
    if (pAppConfig) {
        pAppConfig->ProfileBranch.PutInt(kHotKey, m_hot);
        pAppConfig->ProfileBranch.PutInt(kColdKey, m_cold);
    }
    m_info.hotFactor = wxString::Format("%d", m_hot);
    m_info.coldFactor = wxString::Format("%d", m_cold);
    m_info.timestamp = MapFileTimeText();
    m_manualPixelCount = 0;
    m_applying = false;
    m_host.RefreshDarksMenu();
}

bool DefectMapRefiner::LoadMasterDarks() {
    bool usable = false;
    // The callback writes to a local variable, so the host must run it before ComputeStatistics
    // returns. The builder is initialised only with usable darks.
    m_host.ComputeStatistics([this, &usable] {
        LoadFresh(m_masterDarks);
        usable = HoldPixelsOfOneSize(m_masterDarks);
        if (usable) m_builder.Init(m_masterDarks);
    });
    return usable;
}

bool DefectMapRefiner::RebuildMasterDarks() {
    if (!m_host.RunDarksBuilder() || !LoadMasterDarks()) return false;
    FillGeneralInfo();
    return true;
}

void DefectMapRefiner::AddDefect() {
    if (!m_host.HasLockedStar()) {
        Status(_("Pixel position not added - no star-like object recognized there"));
        return;
    }
    const GuidePoint pos = m_host.CurrentPosition();
    // Adding 0.5 before the cut rounds to the nearest pixel: 100.4 gives 100 and 100.5 gives 101.
    const wxPoint pixel(static_cast<int>(pos.X + 0.5), static_cast<int>(pos.Y + 0.5));
    gDebugLog.LogLine("Current position returned as %.1f,%.1f", pos.X, pos.Y);
    Status(wxString::Format(_("Bad pixel marked at %d,%d"), pixel.x, pixel.y));
    gDebugLog.LogLine("User adding bad pixel at %d,%d", pixel.x, pixel.y);
    bool added = false;
    if (m_camera) {
        // The lock covers both the duplicate test and the append, so the map cannot be swapped or
        // changed in between by code that takes the same lock.
        std::lock_guard<std::mutex> guard(m_camera->DarkFrameLock);
        if (!m_camera->CurrentDefects) {
            Status(_("You must first load a bad-pixel map"));
        } else if (!m_camera->CurrentDefects->HasDefectAt(pixel)) {
            m_camera->CurrentDefects->AppendDefect(pixel);
            ++m_manualPixelCount;
            added = true;
        }
    }
    // Done after the lock is released, because CopyCameraDefectMap takes the same mutex, and a
    // std::mutex must not be locked twice by one thread.
    if (added) {
        CopyCameraDefectMap();
        ShowPreviewPixels();
    }
}

void DefectMapRefiner::CopyCameraDefectMap() {
    // Cleared first, so that the preview is empty when there is no camera or it has no map loaded.
    m_previewMap.clear();
    if (!m_camera) return;
    std::lock_guard<std::mutex> guard(m_camera->DarkFrameLock);
    if (m_camera->CurrentDefects)
        m_previewMap.assign(m_camera->CurrentDefects->begin(), m_camera->CurrentDefects->end());
}

void DefectMapRefiner::SetShowDefects(bool show) {
    m_showDefects = show;
    ShowPreviewPixels();
}

void DefectMapRefiner::ShowPreviewPixels() {
    // Passes the address of the member, not a copy, which is why Close removes the overlay.
    m_host.SetDefectOverlay(m_showDefects ? &m_previewMap : nullptr);
}

void DefectMapRefiner::Close() {
    m_host.ChangeStarFindMode(m_savedStarFindMode);
    m_host.SetDefectOverlay(nullptr);
    m_host.EnableDarkLibraryCommand();
    if (pAppConfig) pAppConfig->ProfileBranch.PutBoolean(kDetailsKey, m_showDetails);
}
