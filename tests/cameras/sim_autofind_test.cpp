// The automatic star search on simulated skies: the choice and every logged
// candidate stay as they were recorded for these seeds.
#include <cstdint>
#include <string>
#include <gtest/gtest.h>

#include "cameras/sim_render.h"
#include "cameras/sim_sky.h"
#include "core/usimage.h"
#include "core/vez_clock.h"
#include "core/vez_random.h"
#include "guiding/star.h"
#include "sim_profile_fixture.h"
#include "support/test_env.h"

namespace {

// FNV-1a of the search's own log lines (candidates, merges, rejections, choice).
uint64_t SearchLogHash(const std::string& log) {
    uint64_t h = 1469598103934665603ull;
    for (const std::string& line : vez::test::SplitLines(log)) {
        // "uto" is common to the three spellings tested below. Hashing from one character before
        // its first occurrence starts at the capital A, so whatever precedes it on the line does
        // not affect the result.
        const size_t at = line.find("uto");
        if (at == std::string::npos ||
            (line.find("AutoFind") == std::string::npos && line.find("Autofind") == std::string::npos &&
             line.find("AutoSelect") == std::string::npos))
            continue;
        for (char c : line.substr(at - 1)) h = (h ^ static_cast<unsigned char>(c)) * 1099511628211ull;
        // The line end is hashed too, so moving text from one line to the next changes the result.
        h = (h ^ '\n') * 1099511628211ull;
    }
    return h;
}

class SimAutoFind : public SimProfileTest {
protected:
    // Declared before m_useClock, which takes its address: members are built in this order and
    // destroyed in reverse.
    ManualClock m_clock;
    ScopedClock m_useClock{&m_clock};
};

}  // namespace

TEST_F(SimAutoFind, SameChoiceAndCandidatesOnSeededSkies) {
    const struct {
        unsigned seed;
        int exposureMs;
        double x, y;
        uint64_t log;
    } cases[] = {
        {1, 1000, 430, 185, 0xc1d7eab896582a70ull},
        {2, 500, 92, 464, 0x805cb596638661ddull},
        {3, 2000, 492, 116, 0x3843e0ec507e093bull},
        {4, 100, 407, 493, 0xc1d408fec32b8211ull},
    };
    for (const auto& c : cases) {
        SimCamState state;
        state.Initialize();
        usImage img;
        img.Init(SimCamState::kWidth, state.Height());
        SimFrame frame{img.Pixels, img.Size.GetWidth(), img.Size.GetHeight()};
        const wxRect all(0, 0, img.Size.GetWidth(), img.Size.GetHeight());
        // Seeded after Initialize and just before the noise, so that the draws start from the same
        // point for each case. Reordering the steps that draw can change the sky and with it the
        // recorded values.
        VezSrand(c.seed);
        FillNoise(frame, all, c.exposureMs, SimCamParameters::Get().noise_multiplier);
        state.RenderFrame(frame, all, c.exposureMs, false);
        // Started only after rendering, so that the log read below is that of the search.
        vez::test::StartDebugLog();
        Star star;
        star.AutoFind(img, 0, 15);
        const uint64_t log = SearchLogHash(vez::test::DebugLogText());
        EXPECT_EQ(star.X, c.x) << c.seed;
        EXPECT_EQ(star.Y, c.y) << c.seed;
        EXPECT_EQ(log, c.log) << c.seed;
    }
}
