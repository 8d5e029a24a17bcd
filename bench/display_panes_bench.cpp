// One repaint of the shown display panes per guide step: the history graph's
// paint of 100 and 400 entries into a bitmap next to bare wxDC::DrawLines of
// the same two traces, and the target view's paint of 400 points next to 400
// bare DrawCircle calls. Needs a display (run under Xvfb).
#include <benchmark/benchmark.h>
#include <cmath>
#include <wx/app.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>

#include "app/graph.h"
#include "app/graph_drawing.h"
#include "app/target.h"
#include "core/configuration.h"
#include "mount/guide_step_info.h"
#include <cstdlib>
#include <string>
#include <wx/stdpaths.h>

namespace {

// Paints real panes and bare drawing calls into memory bitmaps of matching size, so each pair of
// timings compares a whole repaint with the plain drawing it rests on. The panes are filled with
// synthetic guide steps before the timed loop and hang under one shared frame. The order in main
// matters: the temporary home comes before the toolkit starts, and the toolkit and the global
// configuration are up before a benchmark creates a pane.
const int kWidth = 640, kHeight = 240;

class BenchApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

// Fills the caller's two points, then builds the step from them by position, so the order of
// values must follow the fields of GuideStepInfo. Everything derives from i, which makes runs
// repeatable: step 120 gets durations 120 and 50, and 1120 and 21 for the two later varying
// values.
GuideStepInfo MakeStep(int i, GuidePoint& camera, GuidePoint& mount) {
    camera = GuidePoint(std::sin(i * 0.3), std::cos(i * 0.2));
    mount = GuidePoint(std::sin(i * 0.3) * 0.8, std::cos(i * 0.2) * 1.2);
    return GuideStepInfo{nullptr, i,     0.0,   camera, mount, 0.0,        0.0,          100 + i % 50, 50 + i % 30,
                         false,   false, NORTH, EAST,   {},    1000.0 + i, 20.0 + i % 7, 0.0,          0};
}

// Created on the first call, because a window can't exist before the toolkit has started.
wxFrame* TheFrame() {
    static wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "bench", wxDefaultPosition, wxSize(900, 500));
    return frame;
}

void GraphPaint(benchmark::State& state, bool corrections) {
    const unsigned int entries = static_cast<unsigned int>(state.range(0));
    GraphLogWindow* graph = new GraphLogWindow(TheFrame());
    graph->Client()->m_showCorrections = corrections;
    graph->SetHistoryLength(entries);
    for (unsigned int i = 0; i < entries; i++) {
        GuidePoint c, m;
        graph->AddGuideStep(MakeStep(static_cast<int>(i), c, m));
    }
    graph->Client()->SetSize(kWidth, kHeight);
    wxBitmap bmp(kWidth, kHeight);
    wxMemoryDC dc(bmp);
    for (auto _ : state) graph->Client()->PaintTo(dc);
    // The benchmark library may call this function several times while settling the iteration
    // count, so each call removes its own pane from the shared frame.
    graph->Destroy();
}

// With the correction bars (the default) and without them.
void BM_GraphPaint(benchmark::State& state) {
    GraphPaint(state, true);
}
void BM_GraphPaintNoBars(benchmark::State& state) {
    GraphPaint(state, false);
}

// The yardstick: the two traces' points, drawn with bare DrawLines.
void BM_BareDrawLines(benchmark::State& state) {
    const int entries = static_cast<int>(state.range(0));
    std::vector<wxPoint> a(entries), b(entries);
    for (int i = 0; i < entries; i++) {
        // Multiplying before dividing spreads the points over the full width: with 400 entries, x
        // runs 0, 1, 3, 4, whereas kWidth / entries first would give steps of 1.
        a[i] = wxPoint(i * kWidth / entries, kHeight / 2 + static_cast<int>(30 * std::sin(i * 0.3)));
        b[i] = wxPoint(i * kWidth / entries, kHeight / 2 + static_cast<int>(30 * std::cos(i * 0.2)));
    }
    wxBitmap bmp(kWidth, kHeight);
    wxMemoryDC dc(bmp);
    wxPen pa(wxColour(100, 100, 255), 2), pb(wxColour(255, 0, 0), 2);
    // Both pen changes are inside the timed loop and count towards the yardstick.
    for (auto _ : state) {
        dc.SetPen(pa);
        dc.DrawLines(entries, a.data());
        dc.SetPen(pb);
        dc.DrawLines(entries, b.data());
    }
}

void BM_TargetPaint(benchmark::State& state) {
    TargetWindow* target = new TargetWindow(TheFrame());
    for (int i = 0; i < 400; i++) {
        GuidePoint c, m;
        target->AddGuideStep(MakeStep(i, c, m));
    }
    // Matches the 400 steps added above.
    target->Client()->m_length = 400;
    target->Client()->SetSize(406, 406);
    wxBitmap bmp(406, 406);
    wxMemoryDC dc(bmp);
    for (auto _ : state) target->Client()->PaintTo(dc);
    target->Destroy();
}

void BM_BareDrawCircles(benchmark::State& state) {
    std::vector<wxPoint> p(400);
    // Centred in the 406-pixel bitmap at 203, with offsets of at most 90; point 0 lands at (203,
    // 293).
    for (int i = 0; i < 400; i++)
        p[i] = wxPoint(203 + static_cast<int>(90 * std::sin(i * 0.3)), 203 + static_cast<int>(90 * std::cos(i * 0.2)));
    wxBitmap bmp(406, 406);
    wxMemoryDC dc(bmp);
    dc.SetPen(wxPen(wxColour(127, 127, 255), 1));
    dc.SetBrush(*wxTRANSPARENT_BRUSH);
    // One iteration draws all 400 circles, to compare with one PaintTo of the target.
    for (auto _ : state)
        for (const wxPoint& q : p) dc.DrawCircle(q, 1);
}

BENCHMARK(BM_GraphPaint)->Arg(100)->Arg(400)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GraphPaintNoBars)->Arg(100)->Arg(400)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareDrawLines)->Arg(100)->Arg(400)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TargetPaint)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_BareDrawCircles)->Unit(benchmark::kMicrosecond);

}  // namespace

wxIMPLEMENT_APP_NO_MAIN(BenchApp);

int main(int argc, char** argv) {
    // Takes the benchmark flags out of argc and argv before the toolkit parses them.
    benchmark::Initialize(&argc, argv);
    // A writable array, since mkdtemp replaces the X's in place and home then points into it.
    char tmpl[] = "/tmp/vez-bench-XXXXXX";
    const char* home = mkdtemp(tmpl);
    if (!home) return 1;
    setenv("HOME", home, 1);
    setenv("XDG_CONFIG_HOME", (std::string(home) + "/.config").c_str(), 1);
    if (!wxEntryStart(argc, argv)) return 1;
    wxStandardPaths::Get().SetFileLayout(wxStandardPaths::FileLayout_XDG);
    wxTheApp->CallOnInit();
    pAppConfig = new AppConfig("VEZGuidingV2", 1);
    benchmark::RunSpecifiedBenchmarks();
    TheFrame()->Destroy();
    delete pAppConfig;
    pAppConfig = nullptr;
    wxEntryCleanup();
    benchmark::Shutdown();
    std::string cmd = std::string("rm -rf ") + home;
    return system(cmd.c_str()) == 0 ? 0 : 1;
}
