// The per-axis guide algorithm: a filter between the measured offset of the
// star along one mount axis and the correction the mount makes. Each mount
// owns one for its X (RA) axis and one for its Y (Dec) axis. Settings live in
// the equipment profile under GetConfigPath(), per mount class, axis and
// algorithm class.
//
// Result runs on the thread that makes the move; the settings panes, graph
// control panes, setters and ResetHistory run on the GUI thread. Every public
// operation that reads or changes an algorithm's state holds the owning
// mount's algorithm lock, so they never overlap.
#pragma once

#include <mutex>
#include <wx/string.h>

#include "core/configdialog.h"

class GraphControlPane;
class Mount;
class wxWindow;

enum GuideAxis {
    GUIDE_X = 0,  // the mount's X axis: right ascension
    GUIDE_Y = 1,  // Y axis: declination
};

enum GuideAlgorithmKind {
    GUIDE_ALGORITHM_NONE = -1,  // a mount without an algorithm object
    GUIDE_ALGORITHM_IDENTITY = 0,
    GUIDE_ALGORITHM_HYSTERESIS = 1,
    GUIDE_ALGORITHM_LOWPASS = 2,
    GUIDE_ALGORITHM_LOWPASS2 = 3,
    GUIDE_ALGORITHM_RESIST_SWITCH = 4,
};

class GuideAlgorithm {
public:
    GuideAlgorithm(Mount* pMount, GuideAxis axis) : m_pMount(pMount), m_guideAxis(axis) {}
    virtual ~GuideAlgorithm() = default;
    GuideAlgorithm(const GuideAlgorithm&) = delete;
    GuideAlgorithm& operator=(const GuideAlgorithm&) = delete;

    virtual GuideAlgorithmKind Kind() const = 0;
    // Forgets what earlier calls of Result left behind.
    virtual void ResetHistory() = 0;
    // input: the signed distance in pixels to correct along this axis; returns
    // the signed distance in pixels to correct now (0: no move).
    virtual double Result(double input) = 0;
    virtual ConfigDialogPane* CreateConfigPane(wxWindow* pParent) = 0;
    // The small control strip under the history graph, or null.
    virtual GraphControlPane* CreateGraphControlPane(wxWindow* pParent, const wxString& label);
    // A short line ending in "\n" for the mount's settings summary.
    virtual wxString SettingsSummary() const;
    virtual wxString ClassName() const = 0;

    // "/<mount prefix>/GuideAlgorithm/<X|Y>/<class name>"
    wxString GetConfigPath() const;
    // "RA" or "DEC", naming the axis in guide-log lines.
    wxString AxisName() const;

    // The lock that serialises this algorithm's users: the owning mount's.
    std::recursive_mutex& Lock() const;

    // The display names, indexed by GuideAlgorithmKind ("None" ... "Resist Switch").
    static wxString DisplayName(int kind);

protected:
    // Profile access below GetConfigPath(); reads echo to the debug log.
    double ReadDouble(const wxString& key, double defaultVal) const;
    bool ReadBool(const wxString& key, bool defaultVal) const;
    void StoreDouble(const wxString& key, double value) const;
    void StoreBool(const wxString& key, bool value) const;

    Mount* m_pMount;
    GuideAxis m_guideAxis;

private:
    mutable std::recursive_mutex m_ownLock;  // used only without a mount
};

// A floating-point spin control with arrow keys, as the algorithm panes use.
class wxSpinCtrlDouble;
wxSpinCtrlDouble* NewGuideAlgorithmSpin(wxWindow* pParent, int width, double minVal, double maxVal, double initial,
                                        double increment, int digits, const wxString& name, long extraStyle = 0);

// The least-squares slope of the values against their positions 1..n.
double GuideAlgorithmRegressionSlope(const double* values, size_t count);

// The settings pane of an algorithm without settings: "Nothing to Configure".
class GuideAlgorithmEmptyConfigDialogPane : public ConfigDialogPane {
public:
    GuideAlgorithmEmptyConfigDialogPane(wxWindow* pParent, const wxString& heading);
    void LoadSettings() override {}
    void StoreSettings() override {}
};
