#include "guiding/star_psf.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstddef>
#include <cstring>
#include <memory>
#include <type_traits>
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

using vez::Load;
using vez::LoadAligned;
using vez::Store;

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
// class's own order; so do integers. The sums are then built in integers from
// pixel pairs shared between neighbouring pixels and rows, and the block total
// from a running column sum of row sums; the combination is that of Combine.

constexpr int kLargestWhole = 65535;

// Columns of one run of the running sums.
constexpr int kStrip = 256;
// Rows of a band, across which the strips of a wide frame go one after the
// other.
constexpr int kBand = 256;

// One input row of a strip as whole numbers: its pixels with four columns at
// each side (px[4 + k] is pixel k of the strip), and the sums of the pixel
// pairs 1, 2 and 3 columns either side of each pixel. The sums of such pixels
// are whole numbers below 2^24, so the integer sums are those of single
// precision, and integer additions leave the floating-point adders to the
// combination.
struct RowSums {
    alignas(64) int px[kStrip + 8];
    alignas(64) int pair[3][kStrip];
};

// The sums of one strip: the last eight input rows, input row r at both slots
// r & 7 and (r & 7) + 8, so that the seven rows around an output row lie side
// by side from one slot; the 9-pixel row sums in a ring of sixteen; and the
// 9 x 9 totals of the last two output rows (each row's from the one before).
struct StripSums {
    RowSums ring[16];
    alignas(64) int row9[16][kStrip];
    alignas(64) int total[2][kStrip];
};

// Input row r of the strip from p (its pixel 0) as whole numbers into its
// slots, with the four columns at each side. False when a value of it is not
// a whole number 0 .. 65535 (or is -0): the frame then takes the general sums.
template <int L>
VEZ_KERNEL_INLINE bool WholeRow(const float* p, std::ptrdiff_t ahead, int n, StripSums& t, int r) {
    using F = typename Lanes<L>::F;
    using I = typename Lanes<L>::I;
    int* a = t.ring[r & 7].px;
    int* b = t.ring[(r & 7) + 8].px;
    I bad = I{};
    const auto at = [&](int k) VEZ_LAMBDA_INLINE {
        // A strip's rows lie a frame's width apart: fetch the row needed
        // next but one early.
        __builtin_prefetch(p + k + ahead);
        const F x = Load<F>(p - 4 + k);
        const I v = __builtin_convertvector(x, I);
        // The sign bit catches negative values and -0; a value that is not
        // whole, too large for an int or not a number does not come back.
        bad |= (Load<I>(reinterpret_cast<const int*>(p - 4 + k)) < 0) | (v > kLargestWhole) |
               (__builtin_convertvector(v, F) != x);
        Store(a + k, v);
        Store(b + k, v);
    };
    int k = 0;
    for (; k + L <= n + 8; k += L) at(k);
    if (k < n + 8) at(n + 8 - L);
    for (int i = 0; i < L; i++)
        if (bad[i]) return false;
    return true;
}

// The pair and row sums of input row r of the strip at columns k .. k + L - 1;
// returns the row sums.
template <int L>
VEZ_KERNEL_INLINE typename Lanes<L>::I PairSums(StripSums& t, int r, int k) {
    using I = typename Lanes<L>::I;
    RowSums* a = &t.ring[r & 7];
    // The second copy lies eight slots on: its stores then take the first's
    // address and need no register or stack slot of their own.
    RowSums* b = a + 8;
    const int* q = a->px + 4 + k;
    const I a0 = Load<I>(q), a1 = Load<I>(q - 1) + Load<I>(q + 1), a2 = Load<I>(q - 2) + Load<I>(q + 2),
            a3 = Load<I>(q - 3) + Load<I>(q + 3), a4 = Load<I>(q - 4) + Load<I>(q + 4);
    Store(a->pair[0] + k, a1);
    Store(a->pair[1] + k, a2);
    Store(a->pair[2] + k, a3);
    Store(b->pair[0] + k, a1);
    Store(b->pair[1] + k, a2);
    Store(b->pair[2] + k, a3);
    const I row9 = (a0 + a1) + (a2 + a3) + a4;
    Store(t.row9[r & 15] + k, row9);
    return row9;
}

// Output row y of the strip (slots count from input row -8, so that they
// never go negative): the sums of input row y + 4, the 9 x 9 totals, the class
// sums and their combination, as in Combine, at each of the n pixels.
template <int L>
VEZ_KERNEL_INLINE void WholeOutputRow(StripSums& t, int y, int n, float* out) {
    using I = typename Lanes<L>::I;
    using W = typename Lanes<L>::W;
    const int* leaving = t.row9[(y + 3) & 15];
    const int* before = t.total[(y + 1) & 1];
    int* total = t.total[y & 1];
    // Input rows y - 3 .. y + 3.
    const RowSums* r = &t.ring[(y + 5) & 7];
    // At columns k .. k + L - 1. When k is a whole number of vectors, the
    // loads of four lanes are aligned (the pixels sit four columns in), and
    // the baseline's instructions can take them as operands only then; wider
    // units' can take any.
    const auto at = [&](auto aligned, int k) VEZ_LAMBDA_INLINE {
        const auto v = [k](const int* row) VEZ_LAMBDA_INLINE {
            if constexpr (decltype(aligned)::value)
                return LoadAligned<I>(row + k);
            else
                return Load<I>(row + k);
        };
        const I row9 = PairSums<L>(t, y + 12, k);
        // The first output row's "before" holds the eight rows above its
        // last, and the row sums leaving it are 0.
        const I tot = (v(before) - v(leaving)) + row9;
        Store(total + k, tot);
        I c[kPsfClasses];
        c[0] = v(r[3].px + 4);
        c[1] = v(r[3].pair[0]) + (v(r[2].px + 4) + v(r[4].px + 4));
        c[2] = v(r[2].pair[0]) + v(r[4].pair[0]);
        c[3] = v(r[3].pair[1]) + (v(r[1].px + 4) + v(r[5].px + 4));
        c[4] = (v(r[2].pair[1]) + v(r[4].pair[1])) + (v(r[1].pair[0]) + v(r[5].pair[0]));
        c[5] = v(r[1].pair[1]) + v(r[5].pair[1]);
        c[6] = v(r[3].pair[2]) + (v(r[0].px + 4) + v(r[6].px + 4));
        c[7] = (v(r[2].pair[2]) + v(r[4].pair[2])) + (v(r[0].pair[0]) + v(r[6].pair[0]));
        c[8] = tot - (((c[0] + c[1]) + (c[2] + c[3])) + ((c[4] + c[5]) + (c[6] + c[7])));
        const auto d = [&c](int q) VEZ_LAMBDA_INLINE { return __builtin_convertvector(c[q], W); };
        const W mean = __builtin_convertvector(tot, W) / 81.0;
        // The counts 1, 4 and 8 times the mean are exact, so each is
        // computed once.
        const W m4 = kPsfCountD[1] * mean, m8 = kPsfCountD[4] * mean, m44 = kPsfCountD[8] * mean;
        // Combine starts from 0 + the first term. That term is never -0 here
        // (a whole number less a mean of whole numbers, times a positive
        // weight), so the sum is the term itself.
        W val = kPsfWeight[0] * (d(0) - mean);
        val += kPsfWeight[1] * (d(1) - m4);
        val += kPsfWeight[2] * (d(2) - m4);
        val += kPsfWeight[3] * (d(3) - m4);
        val += kPsfWeight[4] * (d(4) - m8);
        val += kPsfWeight[5] * (d(5) - m4);
        val += kPsfWeight[6] * (d(6) - m4);
        val += kPsfWeight[7] * (d(7) - m8);
        val += kPsfWeight[8] * (d(8) - m44);
        Store(out + k, __builtin_convertvector(val, typename Lanes<L>::F));
    };
    int k = 0;
    // Two vectors per step give the out-of-order core independent work.
#pragma GCC unroll 2
    for (; k + L <= n; k += L) at(std::bool_constant<L == 4>{}, k);
    // The last vector ends at the row's end; what it recomputes comes out the
    // same, the totals too, as each row's are made from the row before's.
    if (k < n) at(std::false_type{}, n - L);
}

// n (L <= n <= kStrip) output columns from x0 of rows [0, rows); false (with
// the rows partly written) when an input value is not a whole number.
template <int L>
VEZ_KERNEL_INLINE bool WholeStrip(float* dst, const float* src, int w, int rows, int x0, int n, StripSums& t) {
    const auto input = [&](int r) VEZ_LAMBDA_INLINE { return src + static_cast<std::ptrdiff_t>(r) * w + x0; };
    // Input rows -4 .. 3 and the sum of their row sums, the "before" of output
    // row 0.
    int* before = t.total[1];
    std::fill(before, before + n, 0);
    // Output row 0 has no row leaving its block: the slot it reads for one,
    // row -5's, holds 0, so that every row takes the same steps.
    std::fill(t.row9[3], t.row9[3] + n, 0);
    for (int r = -4; r < 4; r++) {
        if (!WholeRow<L>(input(r), 2 * w, n, t, r + 8)) return false;
        int k = 0;
        for (; k + L <= n; k += L) PairSums<L>(t, r + 8, k);
        if (k < n) PairSums<L>(t, r + 8, n - L);
        const int* row9 = t.row9[(r + 8) & 15];
        for (int j = 0; j < n; j++) before[j] += row9[j];
    }
    for (int y = 0; y < rows; y++) {
        if (!WholeRow<L>(input(y + 4), y + 6 < rows + 4 ? 2 * w : 0, n, t, y + 12)) return false;
        WholeOutputRow<L>(t, y, n, dst + static_cast<std::ptrdiff_t>(y) * w + x0);
    }
    return true;
}

// The rows by the running sums; false when the frame turns out not to hold
// whole numbers only. The strips' input columns, four either side of their
// output, cover every pixel of the input rows.
template <int L>
VEZ_KERNEL_INLINE bool WholeRows(float* dst, const float* src, int w, int rows) {
    const std::unique_ptr<StripSums> sums(new StripSums);
    const int inner = w - 8;
    if (inner <= kStrip) return WholeStrip<L>(dst, src, w, rows, 4, inner, *sums);
    // Strips of one width, in whole vectors, so that the last one, which
    // ends at the row's end, recomputes only a few columns.
    const int strips = (inner + kStrip - 1) / kStrip;
    const int width = std::min(kStrip, ((inner + strips - 1) / strips + L - 1) / L * L);
    // The strips go across the frame band by band, so that from one strip
    // to the next the band's input and output rows stay in the caches and
    // their pages in the address translation buffers (a frame's rows lie a
    // page or more apart). Each strip starts its sums afresh at each band,
    // from the band's input rows: whole numbers, so the same sums.
    const int bands = (rows + kBand - 1) / kBand;
    const int height = (rows + bands - 1) / bands;
    for (int b = 0; b < bands; b++) {
        const std::ptrdiff_t y0 = static_cast<std::ptrdiff_t>(b) * height;
        const int band = std::min(height, rows - static_cast<int>(y0));
        for (int i = 0; i < strips; i++)
            if (!WholeStrip<L>(dst + y0 * w, src + y0 * w, w, band, std::min(4 + i * width, w - 4 - width), width,
                               *sums))
                return false;
    }
    return true;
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
    // Anything the running sums wrote is written again by the general sums.
    if (w - 8 < L || !WholeRows<L>(dst, src, w, rows)) AnyRows<L>(dst, src, w, rows);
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
        {RowsAvx512, "avx512", VectorUnit::kAvx512}, {RowsAvx2, "avx2", VectorUnit::kAvx2},
#endif
        {
            RowsBaseline, "baseline", VectorUnit::kBaseline
        }
    });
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
