// The logic of the bad-pixel map refinement window: loading the master darks
// and their statistics, the preview map at the two aggressiveness levels,
// applying a new map, adding a pixel by hand and closing. The window supplies
// the main window's side through RefinerHost and shows what this holds.
#pragma once

#include <functional>
#include <wx/string.h>

#include "core/point.h"
#include "guiding/defect_map.h"
#include "guiding/defect_map_builder.h"
#include "guiding/defect_master_darks.h"

class GuideCamera;

class RefinerHost {
public:
    virtual ~RefinerHost() = default;
    virtual void ShowStatus(const wxString& text) = 0;
    // Sets the star-find mode and returns the one before.
    virtual int ChangeStarFindMode(int mode) = 0;
    // Runs the darks builder in defect-map mode; true when it built them.
    virtual bool RunDarksBuilder() = 0;
    virtual void EnableDefectMap() = 0;
    virtual void RefreshDarksMenu() = 0;
    // Null removes the guider's defect overlay.
    virtual void SetDefectOverlay(const DefectMap* map) = 0;
    virtual bool HasLockedStar() = 0;
    virtual GuidePoint CurrentPosition() = 0;
    // The closing window's last step: item 180 enabled unless capturing.
    virtual void EnableDarkLibraryCommand() = 0;
    // Runs the loading of the master darks and their statistics; the window
    // shows its "please wait" box for exactly that long. Never wraps the
    // darks builder, whose window the box would cover.
    virtual void ComputeStatistics(const std::function<void()>& work) { work(); }
};

class DefectMapRefiner {
public:
    // The six texts of the "General Information" grid's first rows.
    struct GeneralInfo {
        wxString timestamp;
        wxString camera;
        wxString exposure;
        wxString count;
        wxString hotFactor;
        wxString coldFactor;
    };

    DefectMapRefiner(RefinerHost& host, GuideCamera* camera);

    // Star-find mode 1, then the master darks of the current profile (loaded
    // once per profile, built when missing). False, with the star-find mode
    // restored, when none can be had.
    bool Prepare();
    // Restores the star-find mode, drops the overlay and enables item 180.
    void Close();

    // A slider moved: the manual count goes to 0 and the preview is rebuilt.
    void SetLevels(int hot, int cold);
    void Reset();
    // With rebuild set, the master darks are taken anew first; false (status
    // "Master dark frames NOT rebuilt", nothing else changed) when that fails.
    bool Generate(bool rebuild);
    void AddDefect();
    void SetShowDefects(bool show);

    int HotLevel() const { return m_hot; }
    int ColdLevel() const { return m_cold; }
    int HotCount() const { return m_builder.HotPixelCount(); }
    int ColdCount() const { return m_builder.ColdPixelCount(); }
    int ManualPixelCount() const { return m_manualPixelCount; }
    const GeneralInfo& Info() const { return m_info; }
    const DefectMapBuilder::Stats& Stats() const { return m_builder.DarkStats(); }
    const DefectMap& PreviewMap() const { return m_previewMap; }
    bool ShowDefects() const { return m_showDefects; }
    bool ShowDetails() const { return m_showDetails; }
    void SetShowDetails(bool show) { m_showDetails = show; }
    const wxString& StatusText() const { return m_status; }
    // True while a new map is built (the sliders are disabled).
    bool Applying() const { return m_applying; }

    // The defect-map file's time ("%x  %X"), or "" without a file.
    static wxString MapFileTimeText();

private:
    void Status(const wxString& text);
    bool LoadDarkStatistics(bool* rebuilt);
    // Loads the profile's master darks and, when both hold pixels of one
    // size, computes their statistics; false when they are unusable.
    bool LoadMasterDarks();
    void FillGeneralInfo();
    void UpdatePixelCounts();
    void RecalcPreview();
    void ApplyNewMap();
    bool RebuildMasterDarks();
    void CopyCameraDefectMap();
    void ShowPreviewPixels();

    RefinerHost& m_host;
    GuideCamera* m_camera;
    int m_profileId = -1;
    DefectMap m_previewMap;
    DefectMasterDarks m_masterDarks;
    DefectMapBuilder m_builder;
    int m_manualPixelCount = 0;
    long m_initHotFactor = 75;
    long m_initColdFactor = 75;
    int m_savedStarFindMode = 0;
    int m_hot = 75;
    int m_cold = 75;
    bool m_showDefects = false;
    bool m_showDetails = true;
    bool m_applying = false;
    GeneralInfo m_info;
    wxString m_status;
};
