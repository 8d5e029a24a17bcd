#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>
#include <gtest/gtest.h>

#include "guiding/star_psf.h"
#include "support/each_build.h"

namespace {

// The straightforward filter, kept as the reference: per pixel, the class sums
// in single precision in row order, their total, the mean and the weighted
// combination in double.
constexpr int kClasses = 9;
constexpr double kWeight[kClasses] = {0.906, 0.584, 0.365, 0.117, 0.049, -0.05, -0.064, -0.074, -0.094};
constexpr double kCount[kClasses] = {1, 4, 4, 4, 8, 4, 4, 8, 44};

int ClassOf(int dx, int dy) {
    const int a = std::abs(dx), b = std::abs(dy);
    const int lo = std::min(a, b), hi = std::max(a, b);
    if (hi == 0) return 0;
    if (hi == 1) return lo == 0 ? 1 : 2;
    if (hi == 2) return lo == 0 ? 3 : lo == 1 ? 4 : 5;
    if (hi == 3) return lo == 0 ? 6 : lo == 1 ? 7 : 8;
    return 8;
}

std::vector<float> Reference(const std::vector<float>& src, int w, int h) {
    std::vector<float> dst(src.size(), 0.0f);
    if (w < 9 || h < 9) return dst;
    for (int y = 4; y < h - 4; y++)
        for (int x = 4; x < w - 4; x++) {
            float cls[kClasses] = {};
            for (int dy = -4; dy <= 4; dy++)
                for (int dx = -4; dx <= 4; dx++) cls[ClassOf(dx, dy)] += src[static_cast<size_t>(y + dy) * w + x + dx];
            const float total = cls[0] + cls[1] + cls[2] + cls[3] + cls[4] + cls[5] + cls[6] + cls[7] + cls[8];
            const double mean = total / 81.0;
            double v = 0.0;
            for (int c = 0; c < kClasses; c++) v += kWeight[c] * (cls[c] - kCount[c] * mean);
            dst[static_cast<size_t>(y) * w + x] = static_cast<float>(v);
        }
    return dst;
}

std::vector<float> RandomFrame(int w, int h, unsigned seed) {
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> px(0, 65535);
    std::vector<float> f(static_cast<size_t>(w) * h);
    for (float& v : f) v = static_cast<float>(px(rng));
    return f;
}

// Each build of the filter this processor runs.
const vez::test::KernelBuildChoice kBuilds{PsfConvolveBuilds, UsePsfConvolveBuild, PsfConvolveBuildName};

// Bit for bit, so -0 and +0 differ too.
size_t FirstDifference(const std::vector<float>& a, const std::vector<float>& b) {
    for (size_t i = 0; i < a.size(); i++)
        if (std::memcmp(&a[i], &b[i], sizeof(float)) != 0) return i;
    return a.size();
}

// Each build's output for src, w x h, against the reference's, with the first
// pixel that differs.
void ExpectTheReferenceInEveryBuild(const std::vector<float>& src, int w, int h, const std::string& what) {
    const std::vector<float> want = Reference(src, w, h);
    vez::test::ForEachBuild(kBuilds, [&] {
        std::vector<float> got(src.size(), 1.0f);
        PsfConvolve(got.data(), src.data(), w, h);
        const size_t at = FirstDifference(got, want);
        EXPECT_EQ(at, got.size()) << what << ", " << w << " x " << h << " at (" << at % w << ", " << at / w
                                  << "): " << got[at] << " vs " << want[at];
    });
}

}  // namespace

TEST(PsfConvolve, EveryBuildEqualsTheReferenceBitForBit) {
    // Odd and even sizes around the run and block widths, and a large frame.
    const struct {
        int w, h;
    } sizes[] = {{17, 17},  {18, 17},  {9, 9},    {40, 21},  {41, 40},   {263, 12},   {264, 13},
                 {265, 30}, {300, 31}, {520, 20}, {521, 19}, {1280, 64}, {3001, 2001}};
    unsigned seed = 11;
    for (const auto& s : sizes) {
        const std::vector<float> src = RandomFrame(s.w, s.h, seed++);
        const std::vector<float> want = Reference(src, s.w, s.h);
        vez::test::ForEachBuild(kBuilds, [&] {
            std::vector<float> got(src.size(), 1.0f);
            PsfConvolve(got.data(), src.data(), s.w, s.h);
            const size_t at = FirstDifference(got, want);
            EXPECT_EQ(at, got.size()) << s.w << " x " << s.h << " at (" << at % s.w << ", " << at / s.w
                                      << "): " << got[at] << " vs " << want[at];
        });
    }
}

TEST(PsfConvolve, FramesOfAnyValuesEqualTheReferenceBitForBit) {
    // Camera frames hold whole numbers 0 .. 65535; anything else (a fraction,
    // a negative value, -0, a value above 65535, a sum that single precision
    // rounds) takes the general sums, in the whole frame or in one band.
    // Scaled by 7, the frame holds whole numbers whose sums single precision
    // rounds.
    const int w = 300, h = 40;
    const float odd[] = {0.5f, -3.0f, -0.0f, 65536.0f, 1.0e7f, 3.0e-5f, 12345.678f, 7.0f};
    unsigned seed = 101;
    for (float v : odd) {
        std::vector<float> src = RandomFrame(w, h, seed++);
        src[static_cast<size_t>(20) * w + 150] = v;
        std::vector<float> scaled(src);
        for (float& p : scaled) p = p * v;
        for (const std::vector<float>* f : {&src, &scaled}) {
            const std::vector<float> want = Reference(*f, w, h);
            vez::test::ForEachBuild(kBuilds, [&] {
                std::vector<float> got(f->size(), 1.0f);
                PsfConvolve(got.data(), f->data(), w, h);
                EXPECT_EQ(FirstDifference(got, want), got.size()) << "value " << v;
            });
        }
    }
}

TEST(PsfConvolve, AValueNotWholeAnywhereTakesTheGeneralSums) {
    // The frame is checked while it is summed, so one odd pixel in a corner,
    // in the rows or columns only the block reaches, at the seam of two
    // column strips or in the last row read must still give the reference.
    // The 522 output columns make three strips of 176 in every build, the
    // last one ending at the row's end (output columns 180, 350 and 356 start
    // or follow a strip; its input reaches four columns further).
    const int w = 530, h = 23;
    const struct {
        int x, y;
    } at[] = {{0, 0},    {w - 1, 0}, {0, h - 1}, {w - 1, h - 1}, {3, 11},   {w - 4, 11}, {259, 3},  {260, 19},
              {264, 12}, {268, 12},  {517, 4},   {518, 22},      {266, 0},  {175, 8},    {176, 14}, {183, 5},
              {184, 17}, {345, 9},   {346, 21},  {355, 6},       {359, 13}, {360, 2}};
    unsigned seed = 301;
    for (const auto& p : at)
        for (float v : {0.25f, -0.0f, 65536.0f}) {
            std::vector<float> src = RandomFrame(w, h, seed++);
            src[static_cast<size_t>(p.y) * w + p.x] = v;
            const std::vector<float> want = Reference(src, w, h);
            vez::test::ForEachBuild(kBuilds, [&] {
                std::vector<float> got(src.size(), 1.0f);
                PsfConvolve(got.data(), src.data(), w, h);
                EXPECT_EQ(FirstDifference(got, want), got.size()) << v << " at (" << p.x << ", " << p.y << ")";
            });
        }
}

TEST(PsfConvolve, BandsOfRowsMeetWithoutASeam) {
    // A frame of several column strips is summed in bands of rows, each strip
    // starting its sums afresh at each band. 257 output rows make bands of
    // 129 and 128; 513 make three of 171. One odd pixel in the last input row
    // only the band above a seam reads, in the rows both read, or in the
    // first only the band below reads must still give the reference.
    const struct {
        int w, h;
        std::vector<int> rows;  // of the odd pixel, in frame rows
    } frames[] = {{300, 265, {128, 129, 132, 136, 137, 264}}, {530, 521, {170, 171, 178, 179, 341, 342, 349, 350}}};
    unsigned seed = 501;
    for (const auto& f : frames) {
        const std::vector<float> src = RandomFrame(f.w, f.h, seed++);
        ExpectTheReferenceInEveryBuild(src, f.w, f.h, "whole numbers");
        for (int y : f.rows) {
            std::vector<float> odd(src);
            odd[static_cast<size_t>(y) * f.w + (y * 37) % f.w] = 0.5f;
            ExpectTheReferenceInEveryBuild(odd, f.w, f.h, "0.5 in row " + std::to_string(y));
        }
    }
}

TEST(PsfConvolve, FlatAndTinyFrames) {
    // A flat frame matches nothing; a frame below 9 pixels either way stays 0.
    for (const auto& s : {std::pair<int, int>{30, 30}, {8, 40}, {40, 8}}) {
        for (float v : {1234.0f, 0.0f, -0.0f, 65535.0f}) {
            std::vector<float> src(static_cast<size_t>(s.first) * s.second, v);
            vez::test::ForEachBuild(kBuilds, [&] {
                std::vector<float> got(src.size(), 5.0f);
                PsfConvolve(got.data(), src.data(), s.first, s.second);
                EXPECT_EQ(FirstDifference(got, Reference(src, s.first, s.second)), got.size()) << v;
            });
        }
    }
}
