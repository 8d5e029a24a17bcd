#include "guiding/star_psf.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <vector>

#include "core/row_kernel.h"

// The kernels pass vectors only between always-inlined functions, never
// across a call, so the calling convention of wide vectors never applies.
#pragma GCC diagnostic ignored "-Wpsabi"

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

// Vectors of L pixels, L the single-precision lanes of the build's vector
// unit: F holds the pixels, W the same pixels in double (two registers), I
// whole numbers. Every operation works on registers the unit has, so no
// vector is ever split into pieces or kept in memory.
template <int L>
struct Lanes {
    typedef float F __attribute__((vector_size(4 * L)));
    typedef double W __attribute__((vector_size(8 * L)));
    typedef int I __attribute__((vector_size(4 * L)));
};

template <class V>
VEZ_KERNEL_INLINE V Load(const float* p) {
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <class V>
VEZ_KERNEL_INLINE void Store(float* p, const V& v) {
    std::memcpy(p, &v, sizeof v);
}

// The weighted combination of L pixels' class sums and their total: the mean
// and the sum in double, rounded to single precision at the end.
template <int L>
VEZ_KERNEL_INLINE void Combine(const typename Lanes<L>::F (&cls)[kPsfClasses], typename Lanes<L>::F total, float* out) {
    using W = typename Lanes<L>::W;
    const W mean = __builtin_convertvector(total, W) / 81.0;
    W v = W{};
#pragma GCC unroll 9
    for (int c = 0; c < kPsfClasses; c++)
        v += kPsfWeight[c] * (__builtin_convertvector(cls[c], W) - kPsfCountD[c] * mean);
    Store(out, __builtin_convertvector(v, typename Lanes<L>::F));
}

// The same for one pixel.
VEZ_KERNEL_INLINE float Combine1(const float (&cls)[kPsfClasses]) {
    const float total = cls[0] + cls[1] + cls[2] + cls[3] + cls[4] + cls[5] + cls[6] + cls[7] + cls[8];
    const double mean = total / 81.0;
    double v = 0.0;
    for (int c = 0; c < kPsfClasses; c++) v += kPsfWeight[c] * (cls[c] - kPsfCountD[c] * mean);
    return static_cast<float>(v);
}

// --- Any input: each class summed pixel by pixel in its own order. ---

// Pixels in one run of the class sums; they and their sums stay in the
// first-level cache.
constexpr int kChunk = 256;
// Vectors summed side by side, so the long sums of the outer classes keep the
// adders busy.
constexpr int kAccumulators = 4;

struct ClassSums {
    alignas(64) float v[kPsfClasses][kChunk];
};

// Sums of class c for the 4 L pixels from p (centre of the first), in single
// precision and in the class's own order, into out.
template <int L>
VEZ_KERNEL_INLINE void ClassBlock(const float* p, const std::ptrdiff_t* off, int c, float* out) {
    using F = typename Lanes<L>::F;
    static_assert(kAccumulators == 4, "four accumulators");
    F a0{}, a1{}, a2{}, a3{};
    for (int i = kOffsets.start[c]; i < kOffsets.start[c + 1]; i++) {
        const float* q = p + off[i];
        a0 += Load<F>(q);
        a1 += Load<F>(q + L);
        a2 += Load<F>(q + 2 * L);
        a3 += Load<F>(q + 3 * L);
    }
    Store(out, a0);
    Store(out + L, a1);
    Store(out + 2 * L, a2);
    Store(out + 3 * L, a3);
}

// n (<= kChunk) output pixels from p (centre of the first) into out. Runs too
// short for a block are summed pixel by pixel; the last block or vector of a
// longer run ends at the run's end, recomputing a few values the same way.
template <int L>
VEZ_KERNEL_INLINE void PsfRun(const float* p, const std::ptrdiff_t* off, int n, float* out) {
    using F = typename Lanes<L>::F;
    constexpr int kBlockPx = kAccumulators * L;
    ClassSums s;
    if (n >= kBlockPx) {
        for (int c = 0; c < kPsfClasses; c++) {
            int k = 0;
            for (; k + kBlockPx <= n; k += kBlockPx) ClassBlock<L>(p + k, off, c, &s.v[c][k]);
            if (k < n) ClassBlock<L>(p + n - kBlockPx, off, c, &s.v[c][n - kBlockPx]);
        }
    } else {
        for (int k = 0; k < n; k++)
            for (int c = 0; c < kPsfClasses; c++) {
                float sum = 0.0f;
                for (int i = kOffsets.start[c]; i < kOffsets.start[c + 1]; i++) sum += p[k + off[i]];
                s.v[c][k] = sum;
            }
    }
    const auto vector = [&](int k) VEZ_LAMBDA_INLINE {
        F cls[kPsfClasses];
        for (int c = 0; c < kPsfClasses; c++) cls[c] = Load<F>(&s.v[c][k]);
        const F total = cls[0] + cls[1] + cls[2] + cls[3] + cls[4] + cls[5] + cls[6] + cls[7] + cls[8];
        Combine<L>(cls, total, out + k);
    };
    if (n >= L) {
        int k = 0;
        for (; k + L <= n; k += L) vector(k);
        if (k < n) vector(n - L);
    } else {
        for (int k = 0; k < n; k++) {
            float cls[kPsfClasses];
            for (int c = 0; c < kPsfClasses; c++) cls[c] = s.v[c][k];
            out[k] = Combine1(cls);
        }
    }
}

template <int L>
VEZ_KERNEL_INLINE void AnyRows(float* dst, const float* src, int w, int rows) {
    std::ptrdiff_t off[81];
    for (int i = 0; i < 81; i++) off[i] = static_cast<std::ptrdiff_t>(kOffsets.dy[i]) * w + kOffsets.dx[i];
    const int inner = w - 8;
    for (int y = 0; y < rows; y++) {
        const std::size_t row = static_cast<std::size_t>(y) * w;
        for (int x = 4; x < w - 4; x += kChunk) {
            // The last run of a long row ends at the row's end.
            const int xs = inner >= kChunk ? std::min(x, w - 4 - kChunk) : x;
            const int n = std::min(kChunk, w - 4 - xs);
            PsfRun<L>(src + row + xs, off, n, dst + row + xs);
        }
    }
}

// --- Whole numbers 0 .. 65535 (a camera frame): running sums. ---
//
// A class sum of such pixels, however it is grouped, is a whole number below
// 2^24 at every step (81 x 65535 < 2^24), so single precision holds every
// partial sum exactly and any order of the additions gives the bits of the
// class's own order. The sums are then built from pixel pairs shared between
// neighbouring pixels and rows, and the block total from a running column sum
// of row sums; the combination is the same as above.

constexpr float kLargestWhole = 65535.0f;

// True when every value of [p, p + n) is a whole number 0 .. 65535 (not -0).
template <int L>
VEZ_KERNEL_INLINE bool AllWhole(const float* p, std::size_t n) {
    using F = typename Lanes<L>::F;
    using I = typename Lanes<L>::I;
    I bad = I{};
    std::size_t i = 0;
    for (; i + L <= n; i += L) {
        const F v = Load<F>(p + i);
        I bits;
        std::memcpy(&bits, &v, sizeof bits);
        F c = v > kLargestWhole ? F{} + kLargestWhole : v;
        c = c > 0.0f ? c : F{};
        const F whole = __builtin_convertvector(__builtin_convertvector(c, I), F);
        bad |= (bits < 0) | (whole != v);
    }
    for (int k = 0; k < L; k++)
        if (bad[k]) return false;
    for (; i < n; i++) {
        const float v = p[i];
        if (std::signbit(v) || !(v <= kLargestWhole) || static_cast<float>(static_cast<int>(v)) != v) return false;
    }
    return true;
}

// Columns of one run of the running sums; its rows of pair sums stay in the
// first-level cache.
constexpr int kStrip = 256;

// The rows of one strip: for each input row the sums of the pixel pairs 1, 2
// and 3 columns either side of each pixel, kept twice in a ring of eight so
// that the seven rows around an output row lie side by side from one pointer;
// the row's 9-pixel sums in a ring of sixteen; and the running 9 x 9 totals.
struct StripSums {
    alignas(64) float pairs[16][3][kStrip];
    alignas(64) float row9[16][kStrip];
    alignas(64) float total[kStrip];
};

// The pair and row sums of input row r of the strip from p.
template <int L>
VEZ_KERNEL_INLINE void MakeRowSums(const float* p, std::ptrdiff_t ahead, int n, StripSums& t, int r) {
    using F = typename Lanes<L>::F;
    float(&pa)[3][kStrip] = t.pairs[r & 7];
    float(&pb)[3][kStrip] = t.pairs[(r & 7) + 8];
    float* row9 = t.row9[r & 15];
    const auto at = [&](int k) VEZ_LAMBDA_INLINE {
        const float* q = p + k;
        // A strip's rows lie a frame's width apart: fetch the row needed
        // next but one early.
        __builtin_prefetch(q + ahead);
        const F a0 = Load<F>(q), a1 = Load<F>(q - 1) + Load<F>(q + 1), a2 = Load<F>(q - 2) + Load<F>(q + 2),
                a3 = Load<F>(q - 3) + Load<F>(q + 3), a4 = Load<F>(q - 4) + Load<F>(q + 4);
        Store(&pa[0][k], a1);
        Store(&pa[1][k], a2);
        Store(&pa[2][k], a3);
        Store(&pb[0][k], a1);
        Store(&pb[1][k], a2);
        Store(&pb[2][k], a3);
        Store(row9 + k, (a0 + a1) + (a2 + a3) + a4);
    };
    int k = 0;
    for (; k + L <= n; k += L) at(k);
    if (k < n) at(n - L);
}

// total += add - sub (sub may be null) over the strip.
template <int L>
VEZ_KERNEL_INLINE void AddRow(float* total, const float* add, const float* sub, int n) {
    using F = typename Lanes<L>::F;
    int k = 0;
    for (; k + L <= n; k += L) {
        F t = Load<F>(total + k) + Load<F>(add + k);
        if (sub) t -= Load<F>(sub + k);
        Store(total + k, t);
    }
    // No overlapping last vector here: that would add twice.
    for (; k < n; k++) total[k] = total[k] + add[k] - (sub ? sub[k] : 0.0f);
}

// n (L <= n <= kStrip) output columns from x0 of rows [0, rows).
template <int L>
VEZ_KERNEL_INLINE void WholeStrip(float* dst, const float* src, int w, int rows, int x0, int n, StripSums& t) {
    using F = typename Lanes<L>::F;
    const auto input = [&](int r) VEZ_LAMBDA_INLINE { return src + static_cast<std::ptrdiff_t>(r) * w + x0; };
    std::fill(t.total, t.total + n, 0.0f);
    // Ring slots count from row -8 so that they never go negative.
    for (int r = -4; r < 4; r++) {
        MakeRowSums<L>(input(r), 2 * w, n, t, r + 8);
        AddRow<L>(t.total, t.row9[(r + 8) & 15], nullptr, n);
    }
    for (int y = 0; y < rows; y++) {
        MakeRowSums<L>(input(y + 4), y + 6 < rows + 4 ? 2 * w : 0, n, t, y + 12);
        AddRow<L>(t.total, t.row9[(y + 12) & 15], y > 0 ? t.row9[(y + 3) & 15] : nullptr, n);
        // Rows y - 3 .. y + 3: a[d + 3] and s + d w.
        const float(*a)[3][kStrip] = &t.pairs[(y + 5) & 7];
        const float* s = input(y);
        const std::ptrdiff_t w1 = w, w2 = 2 * static_cast<std::ptrdiff_t>(w), w3 = 3 * static_cast<std::ptrdiff_t>(w);
        float* out = dst + static_cast<std::ptrdiff_t>(y) * w + x0;
        const auto sums = [&](int k) VEZ_LAMBDA_INLINE {
            const auto v = [k](const float* row) VEZ_LAMBDA_INLINE { return Load<F>(row + k); };
            F c[kPsfClasses];
            c[0] = v(s);
            c[1] = v(a[3][0]) + (v(s - w1) + v(s + w1));
            c[2] = v(a[2][0]) + v(a[4][0]);
            c[3] = v(a[3][1]) + (v(s - w2) + v(s + w2));
            c[4] = (v(a[2][1]) + v(a[4][1])) + (v(a[1][0]) + v(a[5][0]));
            c[5] = v(a[1][1]) + v(a[5][1]);
            c[6] = v(a[3][2]) + (v(s - w3) + v(s + w3));
            c[7] = (v(a[2][2]) + v(a[4][2])) + (v(a[0][0]) + v(a[6][0]));
            const F total = v(t.total);
            c[8] = total - (((c[0] + c[1]) + (c[2] + c[3])) + ((c[4] + c[5]) + (c[6] + c[7])));
            Combine<L>(c, total, out + k);
        };
        int k = 0;
        for (; k + L <= n; k += L) sums(k);
        if (k < n) sums(n - L);
    }
}

template <int L>
VEZ_KERNEL_INLINE void WholeRows(float* dst, const float* src, int w, int rows) {
    const std::unique_ptr<StripSums> sums(new StripSums);
    const int inner = w - 8;
    for (int x = 4; x < w - 4; x += kStrip) {
        // The last strip of a long row ends at the row's end.
        const int x0 = inner >= kStrip ? std::min(x, w - 4 - kStrip) : x;
        WholeStrip<L>(dst, src, w, rows, x0, std::min(kStrip, w - 4 - x0), *sums);
    }
}

// The rows of the filter in L lanes: running sums for a frame of whole
// numbers wide enough for a vector, pixel by pixel otherwise.
template <int L>
VEZ_KERNEL_INLINE void Rows(float* dst, const float* src, int w, int rows) {
    for (int y = 0; y < rows; y++) {
        float* row = dst + static_cast<std::size_t>(y) * w;
        std::fill(row, row + 4, 0.0f);
        std::fill(row + w - 4, row + w, 0.0f);
    }
    if (w - 8 >= L && AllWhole<L>(src - 4 * static_cast<std::ptrdiff_t>(w), static_cast<std::size_t>(rows + 8) * w))
        WholeRows<L>(dst, src, w, rows);
    else
        AnyRows<L>(dst, src, w, rows);
}

// The builds for AVX-512, AVX2 and the baseline (SSE2 on x86-64, NEON on ARM:
// four lanes); without contraction (see the build) each gives the same bits.
using RowsFn = void (*)(float*, const float*, int, int);

void RowsBaseline(float* dst, const float* src, int w, int rows) {
    Rows<4>(dst, src, w, rows);
}

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
__attribute__((target("avx2"))) void RowsAvx2(float* dst, const float* src, int w, int rows) {
    Rows<8>(dst, src, w, rows);
}

__attribute__((target("avx512f"))) void RowsAvx512(float* dst, const float* src, int w, int rows) {
    Rows<16>(dst, src, w, rows);
}

#endif

KernelBuilds<RowsFn>& AllBuilds() {
    static KernelBuilds<RowsFn> builds({
#if VEZ_X86_BUILDS
        {RowsAvx512, "avx512", VectorUnit::kAvx512},
        {RowsAvx2, "avx2", VectorUnit::kAvx2},
#endif
        {RowsBaseline, "baseline", VectorUnit::kBaseline}});
    return builds;
}

}  // namespace

void PsfConvolveRows(float* dst, const float* src, int w, int rows) {
    AllBuilds().Current()(dst, src, w, rows);
}

int PsfConvolveBuilds() {
    return AllBuilds().Count();
}

void UsePsfConvolveBuild(int index) {
    AllBuilds().Use(index);
}

const char* PsfConvolveBuildName(int index) {
    return AllBuilds().Name(index);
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
