// The single-star guider: keeps one guide star, finds it again in each frame
// inside a square search region around its last position, rejects frames
// whose star brightness jumps (the mass check), selects a star by a click,
// by position or automatically, and chooses the subframe the camera reads.
#pragma once

#include <wx/dir.h>

#include "guiding/guider.h"
#include "guiding/mass_checker.h"
#include "guiding/star.h"

class wxSpinCtrl;
class wxSpinCtrlDouble;
class wxCheckBox;
class wxMouseEvent;
class wxCommandEvent;

// The status text of a star, shown to the user and carried in StarLostInfo.
wxString StarStatusText(const Star& star);

// Collects the files below a folder whose names start with a prefix.
class AutoSelectFailFinder : public wxDirTraverser {
public:
    explicit AutoSelectFailFinder(const wxString& prefix) : m_prefix(prefix) {}
    wxDirTraverseResult OnFile(const wxString& fileName) override;
    wxDirTraverseResult OnDir(const wxString& dirName) override;
    wxArrayString m_paths;

private:
    wxString m_prefix;
};

class GuiderOneStar : public Guider {
public:
    class GuiderOneStarConfigDialogPane : public GuiderConfigDialogPane {
    public:
        GuiderOneStarConfigDialogPane(wxWindow* pParent, GuiderOneStar* pGuider);
        ~GuiderOneStarConfigDialogPane() override;
        void LoadSettings() override;
        void StoreSettings() override;

    private:
        void OnStarMassEnableChecked(wxCommandEvent& evt);

        GuiderOneStar* m_pGuiderOneStar;
        wxSpinCtrl* m_pSearchRegion;
        wxCheckBox* m_pEnableStarMassChangeThresh;
        wxSpinCtrlDouble* m_pMassChangeThreshold;
    };

    explicit GuiderOneStar(wxWindow* parent);
    ~GuiderOneStar() override;

    ConfigDialogPane* CreateConfigPane(wxWindow* pParent) override;
    void ApplyProfileSettings() override;
    bool IsLockPosAllowed(const GuidePoint& pt) override;
    void ClearCurrentPosition(bool fullReset) override;
    bool UpdateCurrentPosition(const usImage* pImage, StarLostInfo* info) override;
    bool SetCurrentPosition(const usImage* pImage, const GuidePoint& position) override;
    void PaintWindow(wxPaintEvent& evt) override;
    bool HasLockedStar() const override { return m_star.IsFound(); }
    bool AutoSelect() override;
    const GuidePoint& CurrentPosition() const override { return m_star; }
    wxRect SubframeRect() const override;
    int SearchRegionSize() const override { return m_searchRegion; }
    double CurrentStarMass() const override { return m_star.Mass; }
    double CurrentStarSNR() const override { return m_star.SNR; }
    Star::FindResult CurrentStarFindResult() const override { return m_star.LastFindResult(); }
    wxString SettingsSummary() const override;

    virtual bool MassChangeThresholdEnabled() const { return m_massChangeThresholdEnabled; }
    virtual void SetMassChangeThresholdEnabled(bool enable);
    virtual double MassChangeThreshold() const { return m_massChangeThreshold; }
    virtual bool SetMassChangeThreshold(double threshold);
    virtual int SearchRegion() const { return m_searchRegion; }
    virtual bool SetSearchRegion(int searchRegion);

    // Writes the raw 60 x 60 star picture of the star-image log into the log folder.
    void SaveStarImageFits();
    // The box of the raw star picture for a star at (x, y) on a frame of that size.
    static wxRect StarImageBox(double x, double y, const wxSize& frameSize);
    // Keeps at most 9 older failed-selection images below the folder, then
    // saves the current frame there; the saved file's path, empty on failure.
    wxString SaveAutoSelectFailImage(const wxString& folder);

    // The left button at window position (u, v); false when the click is
    // passed on unhandled.
    bool HandleLeftClick(int u, int v, bool ctrl, bool shift);

    const Star& GuideStar() const { return m_star; }
    MassChecker& GetMassChecker() { return *m_massChecker; }

private:
    void OnMouseLeftDown(wxMouseEvent& evt);

    Star m_star;
    MassChecker* m_massChecker;
    bool m_massChangeThresholdEnabled = true;
    double m_massChangeThreshold = 0.5;
    int m_searchRegion = 15;

    wxDECLARE_EVENT_TABLE();
};
