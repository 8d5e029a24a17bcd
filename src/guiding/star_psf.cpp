#include "guiding/star_psf.h"

#include <algorithm>
#include <cstddef>
#include <atomic>
#include <cstring>
#include <vector>

#include "core/row_kernel.h"

namespace {

// Weights of the star-matching kernel by offset class, with the number of
// pixels of each class in the 9 x 9 block.
constexpr int kPsfClasses = 9;
constexpr double kPsfWeight[kPsfClasses] = {0.906, 0.584, 0.365, 0.117, 0.049, -0.05, -0.064, -0.074, -0.094};
constexpr double kPsfCountD[kPsfClasses] = {1, 4, 4, 4, 8, 4, 4, 8, 44};

// The class of an offset (dx, dy), |dx|, |dy| <= 4.
constexpr int PsfClass(int dx, int dy) {
    const int a = dx < 0 ? -dx : dx, b = dy < 0 ? -dy : dy;
    const int lo = a < b ? a : b, hi = a < b ? b : a;
    if (hi == 0) return 0;
    if (hi == 1) return lo == 0 ? 1 : 2;
    if (hi == 2) return lo == 0 ? 3 : lo == 1 ? 4 : 5;
    if (hi == 3) return lo == 0 ? 6 : lo == 1 ? 7 : 8;
    return 8;
}

// The 81 offsets of the block grouped by class, each class's in row order
// (dy, then dx): the order in which a class sum takes its pixels.
struct OffsetTable {
    int dy[81] = {};
    int dx[81] = {};
    int start[kPsfClasses + 1] = {};
};

constexpr OffsetTable MakeOffsetTable() {
    OffsetTable t;
    int n = 0;
    for (int c = 0; c < kPsfClasses; c++) {
        t.start[c] = n;
        for (int dy = -4; dy <= 4; dy++)
            for (int dx = -4; dx <= 4; dx++)
                if (PsfClass(dx, dy) == c) {
                    t.dy[n] = dy;
                    t.dx[n] = dx;
                    n++;
                }
    }
    t.start[kPsfClasses] = n;
    return t;
}

constexpr OffsetTable kOffsets = MakeOffsetTable();
static_assert(kOffsets.start[kPsfClasses] == 81, "every offset has a class");

using v16f = float __attribute__((vector_size(64)));  // sixteen pixels
using v8f = float __attribute__((vector_size(32)));   // eight pixels
using v8d = double __attribute__((vector_size(64)));

// Pixels in one run of the class sums; they and their sums stay in the
// first-level cache.
constexpr int kChunk = 256;
// Vectors of sixteen pixels summed side by side, so the long sums of the
// outer classes keep the adders busy.
constexpr int kLanes = 4;
constexpr int kBlockPx = 16 * kLanes;

struct ClassSums {
    alignas(64) float v[kPsfClasses][kChunk];
};

// Sums of class c for the kBlockPx pixels from p (centre of the first), in
// single precision and in the class's own order, into out.
VEZ_KERNEL_INLINE void ClassBlock(const float* p, const std::ptrdiff_t* off, int c, float* out) {
    static_assert(kLanes == 4, "four accumulators");
    v16f a0{}, a1{}, a2{}, a3{};
    for (int i = kOffsets.start[c]; i < kOffsets.start[c + 1]; i++) {
        const float* q = p + off[i];
        v16f v0, v1, v2, v3;
        std::memcpy(&v0, q, sizeof v0);
        std::memcpy(&v1, q + 16, sizeof v1);
        std::memcpy(&v2, q + 32, sizeof v2);
        std::memcpy(&v3, q + 48, sizeof v3);
        a0 += v0;
        a1 += v1;
        a2 += v2;
        a3 += v3;
    }
    std::memcpy(out, &a0, sizeof a0);
    std::memcpy(out + 16, &a1, sizeof a1);
    std::memcpy(out + 32, &a2, sizeof a2);
    std::memcpy(out + 48, &a3, sizeof a3);
}

// The weighted combination of eight pixels' class sums: the total in single
// precision, the block mean and the sum in double.
VEZ_KERNEL_INLINE void Combine8(const ClassSums& s, int k, float* out) {
    v8f cls[kPsfClasses];
#pragma GCC unroll 9
    for (int c = 0; c < kPsfClasses; c++) std::memcpy(&cls[c], &s.v[c][k], sizeof cls[c]);
    const v8f total = cls[0] + cls[1] + cls[2] + cls[3] + cls[4] + cls[5] + cls[6] + cls[7] + cls[8];
    const v8d mean = __builtin_convertvector(total, v8d) / 81.0;
    v8d v = v8d{};
#pragma GCC unroll 9
    for (int c = 0; c < kPsfClasses; c++)
        v += kPsfWeight[c] * (__builtin_convertvector(cls[c], v8d) - kPsfCountD[c] * mean);
    const v8f r = __builtin_convertvector(v, v8f);
    std::memcpy(out, &r, sizeof r);
}

// The same for one pixel.
VEZ_KERNEL_INLINE void Combine1(const ClassSums& s, int k, float* out) {
    const float total =
        s.v[0][k] + s.v[1][k] + s.v[2][k] + s.v[3][k] + s.v[4][k] + s.v[5][k] + s.v[6][k] + s.v[7][k] + s.v[8][k];
    const double mean = total / 81.0;
    double v = 0.0;
    for (int c = 0; c < kPsfClasses; c++) v += kPsfWeight[c] * (s.v[c][k] - kPsfCountD[c] * mean);
    *out = static_cast<float>(v);
}

// n (<= kChunk) output pixels from p (centre of the first) into out. Runs too
// short for a block are summed pixel by pixel; the last block or group of a
// longer run ends at the run's end, recomputing a few values the same way.
VEZ_KERNEL_INLINE void PsfRun(const float* p, const std::ptrdiff_t* off, int n, float* out) {
    ClassSums s;
    if (n >= kBlockPx) {
        for (int c = 0; c < kPsfClasses; c++) {
            int k = 0;
            for (; k + kBlockPx <= n; k += kBlockPx) ClassBlock(p + k, off, c, &s.v[c][k]);
            if (k < n) ClassBlock(p + n - kBlockPx, off, c, &s.v[c][n - kBlockPx]);
        }
    } else {
        for (int k = 0; k < n; k++)
            for (int c = 0; c < kPsfClasses; c++) {
                float sum = 0.0f;
                for (int i = kOffsets.start[c]; i < kOffsets.start[c + 1]; i++) sum += p[k + off[i]];
                s.v[c][k] = sum;
            }
    }
    if (n >= 8) {
        int k = 0;
        for (; k + 8 <= n; k += 8) Combine8(s, k, out + k);
        if (k < n) Combine8(s, n - 8, out + n - 8);
    } else {
        for (int k = 0; k < n; k++) Combine1(s, k, out + k);
    }
}

// The rows of the filter, built for AVX-512, AVX2 and the baseline; without
// contraction (see the build) each gives the same bits.
using RowsFn = void (*)(float*, const float*, const std::ptrdiff_t*, int, int);

VEZ_KERNEL_INLINE void Rows(float* dst, const float* src, const std::ptrdiff_t* off, int w, int rows) {
    const int inner = w - 8;
    for (int y = 0; y < rows; y++) {
        const std::size_t row = static_cast<std::size_t>(y) * w;
        std::fill(dst + row, dst + row + 4, 0.0f);
        std::fill(dst + row + w - 4, dst + row + w, 0.0f);
        for (int x = 4; x < w - 4; x += kChunk) {
            // The last run of a long row ends at the row's end.
            const int xs = inner >= kChunk ? std::min(x, w - 4 - kChunk) : x;
            const int n = std::min(kChunk, w - 4 - xs);
            PsfRun(src + row + xs, off, n, dst + row + xs);
        }
    }
}

void RowsBaseline(float* dst, const float* src, const std::ptrdiff_t* off, int w, int rows) {
    Rows(dst, src, off, w, rows);
}

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
__attribute__((target("avx2"))) void RowsAvx2(float* dst, const float* src, const std::ptrdiff_t* off, int w,
                                              int rows) {
    Rows(dst, src, off, w, rows);
}

__attribute__((target("avx512f"))) void RowsAvx512(float* dst, const float* src, const std::ptrdiff_t* off, int w,
                                                   int rows) {
    Rows(dst, src, off, w, rows);
}

// The builds this processor runs, the best first.
std::vector<RowsFn> Builds() {
    std::vector<RowsFn> builds;
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx512f")) builds.push_back(RowsAvx512);
    if (__builtin_cpu_supports("avx2")) builds.push_back(RowsAvx2);
    builds.push_back(RowsBaseline);
    return builds;
}
#else
std::vector<RowsFn> Builds() {
    return {RowsBaseline};
}
#endif

const std::vector<RowsFn>& AllBuilds() {
    static const std::vector<RowsFn> builds = Builds();
    return builds;
}

std::atomic<int> g_build{0};

}  // namespace

void PsfConvolveRows(float* dst, const float* src, int w, int rows) {
    std::ptrdiff_t off[81];
    for (int i = 0; i < 81; i++) off[i] = static_cast<std::ptrdiff_t>(kOffsets.dy[i]) * w + kOffsets.dx[i];
    AllBuilds()[g_build.load()](dst, src, off, w, rows);
}

int PsfConvolveBuilds() {
    return static_cast<int>(AllBuilds().size());
}

void UsePsfConvolveBuild(int index) {
    g_build = index >= 0 && index < PsfConvolveBuilds() ? index : 0;
}

void PsfConvolve(float* dst, const float* src, int w, int h) {
    if (w < 9 || h < 9) {
        std::fill(dst, dst + static_cast<std::size_t>(w) * h, 0.0f);
        return;
    }
    std::fill(dst, dst + static_cast<std::size_t>(w) * 4, 0.0f);
    std::fill(dst + static_cast<std::size_t>(w) * (h - 4), dst + static_cast<std::size_t>(w) * h, 0.0f);
    PsfConvolveRows(dst + static_cast<std::size_t>(w) * 4, src + static_cast<std::size_t>(w) * 4, w, h - 8);
}
