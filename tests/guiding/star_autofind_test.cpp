#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "core/usimage.h"
#include "core/vez_random.h"
#include "guiding/star.h"
#include "guiding/star_psf.h"
#include "guiding/star_window_sum.h"
#include "support/each_build.h"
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

namespace {

const vez::test::KernelBuildChoice kWindowSumBuilds{WindowSumBuilds, UseWindowSumBuild, WindowSumBuildName};
const vez::test::KernelBuildChoice kPsfBuilds{PsfConvolveBuilds, UsePsfConvolveBuild, PsfConvolveBuildName};

uint32_t Bits(float v) {
    uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

float FromBits(uint32_t b) {
    float v;
    std::memcpy(&v, &b, sizeof v);
    return v;
}

uint64_t Bits(double v) {
    uint64_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
}

// The 15 x 15 window at p (pitch w) summed in row order, as the search's
// statistics add it.
double RowOrderSum(const float* p, int w) {
    double sum = 0.0;
    for (int y = 0; y < 15; y++)
        for (int x = 0; x < 15; x++) sum += p[y * w + x];
    return sum;
}

// Whether the window is one whose sum any order gives exactly: every value
// finite, and the exponent fields of its largest and smallest magnitude at
// most 21 apart (zeros and denormals have the field 0).
bool AnyOrderIsExact(const float* p, int w) {
    int hi = 0, lo = 255;
    for (int y = 0; y < 15; y++)
        for (int x = 0; x < 15; x++) {
            const int field = static_cast<int>((Bits(p[y * w + x]) >> 23) & 0xff);
            if (field == 255) return false;
            hi = std::max(hi, field);
            lo = std::min(lo, field);
        }
    return hi - lo <= 21;
}

// What a window of the exactness check holds besides values of its span.
enum class Extra { kNone, kZero, kDenormal, kPlusInf, kMinusInf, kBothInf, kNan };

}  // namespace

// Windows whose magnitudes span a given number of binades, from a given
// exponent field up (each holds both ends of its span), with random
// mantissas and signs, some with zeros, denormals, infinities or a NaN; each
// sits in a frame whose pixels outside the window are large, infinite or NaN,
// so that anything read outside the window shows. The sum must be offered
// exactly for the windows the exactness argument covers, with the bits of
// the row-order sum, and refused (leaving the result alone) for the others.
TEST(WindowSumAnyOrder, GivesTheRowOrderBitsWhereverItAccepts) {
    const int spans[] = {0, 1, 7, 20, 21, 22, 23, 30, 45, 100, 254};
    const Extra extras[] = {Extra::kNone,    Extra::kNone,     Extra::kZero,    Extra::kDenormal,
                            Extra::kPlusInf, Extra::kMinusInf, Extra::kBothInf, Extra::kNan};
    const float outside[] = {
        3e38f,  -3e38f,  std::numeric_limits<float>::infinity(), std::numeric_limits<float>::quiet_NaN(),
        1e-45f, 12345.0f};
    vez::test::ForEachBuild(kWindowSumBuilds, [&] {
        std::mt19937 rng(20261227);
        const auto below = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
        int accepted[256] = {}, refused[256] = {};
        for (int span : spans)
            for (Extra extra : extras)
                for (int rep = 0; rep < 60; rep++) {
                    // Frame pitch 15 (the window is the whole allocation) or
                    // wider with a border all round.
                    const bool bare = rep % 4 == 0;
                    const int pitch = bare ? 15 : 15 + 2 + static_cast<int>(below(5));
                    const int rows = bare ? 15 : 17;
                    std::vector<float> frame(static_cast<size_t>(pitch) * rows);
                    for (float& v : frame) v = outside[below(6)];
                    float* win = bare ? frame.data() : frame.data() + pitch + 1;
                    // Low fields from denormals up to the largest finite one.
                    const int lowest = rep % 5 == 1 ? 0 : static_cast<int>(below(255 - span));
                    for (int y = 0; y < 15; y++)
                        for (int x = 0; x < 15; x++) {
                            const uint32_t field = lowest + below(span + 1);
                            win[y * pitch + x] = FromBits(below(2) << 31 | field << 23 | below(1u << 23));
                        }
                    const auto at = [&](uint32_t k) -> float& { return win[(k / 15) * pitch + k % 15]; };
                    const uint32_t a = below(225), b = (a + 1 + below(224)) % 225, c = (b + 1 + below(112)) % 225;
                    at(a) = FromBits((Bits(at(a)) & 0x807fffffu) | static_cast<uint32_t>(lowest) << 23);
                    at(b) = FromBits((Bits(at(b)) & 0x807fffffu) | static_cast<uint32_t>(lowest + span) << 23);
                    const float inf = std::numeric_limits<float>::infinity();
                    switch (extra) {
                        case Extra::kNone:
                            break;
                        case Extra::kZero:
                            at(c) = below(2) ? 0.0f : -0.0f;
                            break;
                        case Extra::kDenormal:
                            at(c) = FromBits(below(2) << 31 | (1 + below((1u << 23) - 1)));
                            break;
                        case Extra::kPlusInf:
                            at(c) = inf;
                            break;
                        case Extra::kMinusInf:
                            at(c) = -inf;
                            break;
                        case Extra::kBothInf:
                            at(a) = inf;
                            at(c) = -inf;
                            break;
                        case Extra::kNan:
                            at(c) = std::numeric_limits<float>::quiet_NaN();
                            break;
                    }
                    const bool exact = AnyOrderIsExact(win, pitch);
                    double sum = -7.0;
                    const bool offered = WindowSumAnyOrder(win, pitch, &sum);
                    ASSERT_EQ(offered, exact)
                        << "span " << span << " extra " << static_cast<int>(extra) << " rep " << rep;
                    if (offered)
                        ASSERT_EQ(Bits(sum), Bits(RowOrderSum(win, pitch))) << "span " << span << " rep " << rep;
                    else
                        ASSERT_EQ(sum, -7.0);
                    (offered ? accepted : refused)[span]++;
                }
        // Both answers were reached on each side of the bound: all finite
        // windows of a span up to 21 without a zero or denormal are taken.
        for (int span : {0, 1, 7, 20, 21}) {
            EXPECT_GE(accepted[span], 2 * 60) << span;
            EXPECT_GT(refused[span], 0) << span;
        }
        for (int span : {22, 23, 30, 45, 100, 254}) EXPECT_EQ(accepted[span], 0) << span;
    });
}

// A few windows by hand: only zeros, denormals only, the largest finite
// values, exactly 21 and 22 binades from the smallest normal exponent.
TEST(WindowSumAnyOrder, EdgesOfTheRange) {
    struct Case {
        const char* what;
        float small, large;
        bool offered;
    } cases[] = {
        {"zeros", 0.0f, -0.0f, true},
        {"denormals", 1e-45f, -1e-39f, true},
        {"largest finite", std::numeric_limits<float>::max(), -3e38f, true},
        {"21 binades above a denormal", 1e-45f, FromBits(21u << 23 | 0x7fffff), true},
        {"22 binades above a denormal", 1e-45f, FromBits(22u << 23), false},
        {"21 binades", FromBits(100u << 23), -FromBits(121u << 23 | 0x7fffff), true},
        {"22 binades", FromBits(100u << 23 | 0x7fffff), -FromBits(122u << 23), false},
        {"zero beside 1", 0.0f, 1.0f, false},
    };
    vez::test::ForEachBuild(kWindowSumBuilds, [&] {
        for (const Case& c : cases) {
            float win[225];
            for (int k = 0; k < 225; k++) win[k] = k % 3 == 0 ? c.large : c.small;
            double sum = 0.0;
            EXPECT_EQ(WindowSumAnyOrder(win, 15, &sum), c.offered) << c.what;
            if (c.offered) {
                EXPECT_EQ(Bits(sum), Bits(RowOrderSum(win, 15))) << c.what;
            }
        }
    });
}

namespace {

// The order in which a grid's amplitudes come in raster order: shuffled, or
// the levels counted down or up again and again.
enum class LevelOrder { kShuffled, kBestFirst, kWorstFirst };

// A noiseless frame of background 1000 with identical Gaussian stars at
// whole pixels, each of one of several amplitudes (levels): stars of one
// amplitude score the same.
struct StarGrid {
    struct Placed {
        int x, y, level;
    };
    usImage img;
    std::vector<Placed> stars;  // in raster order

    StarGrid(int cols, int rows, int levels, LevelOrder order) {
        constexpr int kSpacing = 22, kMargin = 50;
        const int w = 2 * kMargin + (cols - 1) * kSpacing, h = 2 * kMargin + (rows - 1) * kSpacing;
        std::vector<int> level(static_cast<size_t>(cols) * rows);
        for (size_t i = 0; i < level.size(); i++)
            level[i] = static_cast<int>(order == LevelOrder::kBestFirst ? levels - 1 - i % levels : i % levels);
        std::mt19937 rng(4);
        if (order == LevelOrder::kShuffled)
            for (size_t i = level.size() - 1; i > 0; i--) std::swap(level[i], level[rng() % (i + 1)]);
        img.Init(w, h);
        for (int i = 0; i < img.NPixels; i++) img.Pixels[i] = 1000;
        for (int r = 0; r < rows; r++)
            for (int c = 0; c < cols; c++) {
                const Placed s{kMargin + c * kSpacing, kMargin + r * kSpacing, level[r * cols + c]};
                stars.push_back(s);
                const double amplitude = 600.0 + 20.0 * s.level;
                for (int dy = -9; dy <= 9; dy++)
                    for (int dx = -9; dx <= 9; dx++) {
                        const double r2 = dx * dx + dy * dy;
                        img.PixelAt(s.x + dx, s.y + dy) =
                            static_cast<unsigned short>(1000 + amplitude * std::exp(-r2 / (2 * 1.5 * 1.5)));
                    }
            }
    }
};

// The "local max" positions of a search's log, best first.
std::vector<std::pair<int, int>> LocalMaxima(const std::string& log) {
    std::vector<std::pair<int, int>> found;
    const std::string key = "AutoFind: local max [";
    for (size_t p = log.find(key); p != std::string::npos; p = log.find(key, p + 1)) {
        int x = 0, y = 0;
        if (std::sscanf(log.c_str() + p + key.size(), "%d, %d]", &x, &y) == 2) found.emplace_back(x, y);
    }
    return found;
}

}  // namespace

// 910 stars of 130 amplitudes, seven of each: every star passes the
// threshold, the hundred kept are the hundred best scores, and each score is
// kept with the first star that had it (a candidate scoring the same as one
// kept is refused), which is what inserting every candidate into the list of
// the hundred best gives. The later stars of each kept amplitude, among them
// those of the hundredth, tie with a kept score. The amplitudes come
// shuffled, best first (each new one below all kept, also while the list
// fills) or worst first.
TEST(AutoFind, TiedScoresKeepTheFirstStarOfEachOfTheHundredBest) {
    constexpr int kLevels = 130;
    vez::test::StartDebugLog();
    for (LevelOrder order : {LevelOrder::kShuffled, LevelOrder::kBestFirst, LevelOrder::kWorstFirst}) {
        SCOPED_TRACE(static_cast<int>(order));
        const StarGrid grid(35, 26, kLevels, order);
        std::vector<std::pair<int, int>> expected;
        for (int level = kLevels - 1; level >= kLevels - 100; level--)
            for (const StarGrid::Placed& s : grid.stars)
                if (s.level == level) {
                    expected.emplace_back(s.x, s.y);
                    break;
                }
        vez::test::ForEachBuild(kPsfBuilds, [&] {
            vez::test::ForEachBuild(kWindowSumBuilds, [&] {
                const size_t from = vez::test::DebugLogText().size();
                Star star;
                ASSERT_TRUE(star.AutoFind(grid.img, 0, 15));
                const std::string log = vez::test::DebugLogText().substr(from);
                EXPECT_EQ(LocalMaxima(log), expected);
                EXPECT_EQ(star.X, expected[0].first);
                EXPECT_EQ(star.Y, expected[0].second);
            });
        });
    }
}
