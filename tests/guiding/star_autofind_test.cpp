#include <cmath>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "core/usimage.h"
#include "core/vez_random.h"
#include "guiding/star.h"
#include "support/test_env.h"

using vez::test::DebugLogText;

namespace {

struct FakeStar {
    double x, y, amplitude;
};

// A frame of background 1000 with a little seeded noise and Gaussian stars (sigma 1.5 px).
void Render(usImage& img, int w, int h, const std::vector<FakeStar>& stars, int noise = 4) {
    img.Init(w, h);
    VezSrand(5);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) {
            double v = 1000 + (noise ? VezRand() % noise : 0);
            for (const FakeStar& s : stars) {
                const double r2 = (x - s.x) * (x - s.x) + (y - s.y) * (y - s.y);
                if (r2 < 100) v += s.amplitude * std::exp(-r2 / (2 * 1.5 * 1.5));
            }
            img.PixelAt(x, y) = static_cast<unsigned short>(std::min(65535.0, v));
        }
}

int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) n++;
    return n;
}

}  // namespace

TEST(AutoFind, RefusesSubframe) {
    vez::test::StartDebugLog();
    usImage img;
    Render(img, 200, 160, {{100, 80, 3000}});
    img.Subframe = wxRect(10, 10, 100, 100);
    Star star;
    EXPECT_FALSE(star.AutoFind(img, 0, 15));
    EXPECT_FALSE(star.IsValid());
    EXPECT_NE(DebugLogText().find("Autofind called on subframe, returning error"), std::string::npos);
}

TEST(AutoFind, ChoosesLoneStarAtItsPixel) {
    vez::test::StartDebugLog();
    usImage img;
    Render(img, 200, 160, {{100, 80, 3000}});
    Star star;
    ASSERT_TRUE(star.AutoFind(img, 0, 15));
    EXPECT_TRUE(star.IsValid());
    EXPECT_EQ(star.X, 100.0);
    EXPECT_EQ(star.Y, 80.0);
    EXPECT_EQ(star.Mass, 0.0);  // measured by the caller afterwards
    EXPECT_NE(DebugLogText().find("Autofind returns star at [100, 80]"), std::string::npos);
}

TEST(AutoFind, NeverChoosesStarNearEdge) {
    // edgeAllowance 5: a peak within 45 pixels of an edge is dropped.
    struct Case {
        double x, y;
        bool chosen;
    } cases[] = {{45, 80, false},  {46, 80, true},  {154, 80, true},  {155, 80, false},
                 {100, 45, false}, {100, 46, true}, {100, 114, true}, {100, 115, false}};
    for (const Case& c : cases) {
        usImage img;
        Render(img, 200, 160, {{c.x, c.y, 3000}});
        Star star;
        EXPECT_EQ(star.AutoFind(img, 5, 15), c.chosen) << c.x << "," << c.y;
    }
}

// Two stars 10 pixels apart within search region 15: scores about 1 : 3.
TEST(AutoFind, CloseStarsOfSimilarBrightnessAreBothDropped) {
    vez::test::StartDebugLog();
    usImage img;
    Render(img, 200, 160, {{95, 80, 1000}, {105, 80, 3000}}, 0);
    Star star;
    EXPECT_FALSE(star.AutoFind(img, 0, 15));
    EXPECT_EQ(Count(DebugLogText(), "AutoFind: too close [95, 80]"), 1);
    EXPECT_NE(DebugLogText().find("Autofind: no star found"), std::string::npos);
}

// Scores about 1 : 6: the dim one does not disturb the bright one, and both stay.
TEST(AutoFind, CloseDimStarBesideBrightOneStays) {
    vez::test::StartDebugLog();
    usImage img;
    Render(img, 200, 160, {{95, 80, 1000}, {105, 80, 6000}}, 0);
    Star star;
    EXPECT_TRUE(star.AutoFind(img, 0, 15));
    const std::string log = DebugLogText();
    EXPECT_EQ(Count(log, "AutoFind: close dim-bright [95, 80]"), 1);
    EXPECT_EQ(Count(log, "AutoFind: too close"), 0);
    EXPECT_EQ(star.X, 105.0);
    // The brighter is measured first.
    const size_t first = log.find("Star::Find(");
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(log.substr(first, log.find('\n', first) - first).find(", 105, 80)"), std::string::npos);
}

TEST(AutoFind, MergesNeighboursAndFallsBackToSaturated) {
    vez::test::StartDebugLog();
    usImage img;
    Render(img, 200, 160, {{100, 80, 200000}}, 0);  // flat-topped at 65535
    Star star;
    EXPECT_TRUE(star.AutoFind(img, 0, 15));
    const std::string log = DebugLogText();
    EXPECT_NE(log.find("Autofind: star saturated [100, 80]"), std::string::npos);
    EXPECT_NE(log.find("AutoFind: could not find a non-saturated star!"), std::string::npos);
    EXPECT_NE(log.find("AutoSelect: finding best star allowSaturated = 1"), std::string::npos);
    EXPECT_EQ(star.X, 100.0);
}

TEST(AutoFind, KeepsTheHundredBestCandidates) {
    vez::test::StartDebugLog();
    std::vector<FakeStar> stars;
    for (int i = 0; i < 150; i++) stars.push_back({30.0 + (i % 15) * 22, 30.0 + (i / 15) * 22, 800.0 + 37 * i});
    usImage img;
    Render(img, 390, 270, stars, 0);
    Star star;
    star.AutoFind(img, 0, 15);
    const std::string log = DebugLogText();
    EXPECT_EQ(Count(log, "AutoFind: local max ["), 100);
    // The dimmest fifty are gone: the first star is not listed, the last one is.
    EXPECT_EQ(log.find("AutoFind: local max [30, 30]"), std::string::npos);
    EXPECT_NE(log.find("AutoFind: local max [338, 228]"), std::string::npos);
}

TEST(AutoFind, SmallFrameHasNoCandidates) {
    usImage img;
    Render(img, 16, 40, {{8, 20, 3000}});
    Star star;
    EXPECT_FALSE(star.AutoFind(img, 0, 15));
}
