// The bad-pixel map refinement window: statistics of the master darks, the
// hot and cold aggressiveness sliders with their pixel counts, a preview over
// the main image, Generate to apply a new map and a pixel added by hand. The
// logic is DefectMapRefiner's.
#pragma once

#include <memory>
#include <wx/dialog.h>

#include "tools/defect_map_refiner.h"

class wxButton;
class wxCheckBox;
class wxGrid;
class wxScrollEvent;
class wxSlider;
class wxStaticBoxSizer;
class wxStatusBar;

class RefineDefMap : public wxDialog {
public:
    explicit RefineDefMap(wxWindow* parent);
    ~RefineDefMap() override;

    bool Prepare();

    void OnShowDefectPixels(wxCommandEvent& event);
    void OnShowDetails(wxCommandEvent& event);
    void OnHotSlider(wxScrollEvent& event);
    void OnColdSlider(wxScrollEvent& event);
    void OnReset(wxCommandEvent& event);
    void OnGenerate(wxCommandEvent& event);
    void OnAddDefect(wxCommandEvent& event);
    void OnClose(wxCloseEvent& event);

    // The parts, for the tests.
    DefectMapRefiner& Refiner() { return *m_refiner; }
    wxCheckBox* RebuildCtrl() const { return m_pRebuildDarks; }
    wxCheckBox* DetailsCtrl() const { return m_pShowDetails; }
    wxCheckBox* ShowPixelsCtrl() const { return m_pShowPixels; }
    wxSlider* HotSlider() const { return m_pHotSlider; }
    wxSlider* ColdSlider() const { return m_pColdSlider; }
    wxGrid* InfoGrid() const { return m_pInfoGrid; }
    wxGrid* ResultsGrid() const { return m_pResultsGrid; }
    wxButton* ResetButton() const { return m_pResetBtn; }
    wxButton* GenerateButton() const { return m_pApplyBtn; }
    wxButton* AddDefectButton() const { return m_pAddDefectBtn; }
    wxStatusBar* StatusBar() const { return m_pStatusBar; }
    wxStaticBoxSizer* InfoGroup() const { return m_pInfoGroup; }

private:
    class Host;

    void ShowValues();
    void ShowManualCount();
    void SliderMoved(bool hot);

    std::unique_ptr<Host> m_host;
    std::unique_ptr<DefectMapRefiner> m_refiner;
    wxCheckBox* m_pRebuildDarks = nullptr;
    wxCheckBox* m_pShowDetails = nullptr;
    wxCheckBox* m_pShowPixels = nullptr;
    wxStaticBoxSizer* m_pInfoGroup = nullptr;
    wxGrid* m_pInfoGrid = nullptr;
    wxGrid* m_pResultsGrid = nullptr;
    wxSlider* m_pHotSlider = nullptr;
    wxSlider* m_pColdSlider = nullptr;
    wxButton* m_pResetBtn = nullptr;
    wxButton* m_pApplyBtn = nullptr;
    wxButton* m_pAddDefectBtn = nullptr;
    wxStatusBar* m_pStatusBar = nullptr;
};
