#include "core/image_math.h"

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <vector>
#include <wx/defs.h>
#include <wx/intl.h>

#include "core/app_services.h"
#include "core/usimage.h"
#include "core/row_kernel.h"

namespace {

using u16 = unsigned short;
using s16 = int16_t;

// Exact small medians by compare-and-exchange on a copy.
VEZ_KERNEL_INLINE void Exch(u16& a, u16& b) {
    u16 lo = std::min(a, b);
    b = std::max(a, b);
    a = lo;
}

template <int N>
VEZ_KERNEL_INLINE u16 MedianOf(u16 (&v)[N]) {
    for (int i = 1; i < N; i++)
        for (int j = i; j > 0; j--) Exch(v[j - 1], v[j]);
    if (N % 2) return v[N / 2];
    return static_cast<u16>((static_cast<unsigned>(v[N / 2 - 1]) + v[N / 2]) / 2);
}

template <class T>
VEZ_KERNEL_INLINE T Med3(T a, T b, T c) {
    return std::max(std::min(a, b), std::min(std::max(a, b), c));
}

// The two middle values of six given as three pairs (a, b), (c, d), (e, f),
// in min/max steps only: with each pair sorted, the smallest low is the
// overall minimum and the largest high the overall maximum; the middle two
// of the six are the middle two of the other four, which merge from the two
// sorted pairs (median low, largest low) and (smallest high, median high).
template <class T>
VEZ_KERNEL_INLINE void MiddleOfSix(T a, T b, T c, T d, T e, T f, T& m3, T& m4) {
    const T l0 = std::min(a, b), h0 = std::max(a, b);
    const T l1 = std::min(c, d), h1 = std::max(c, d);
    const T l2 = std::min(e, f), h2 = std::max(e, f);
    const T lmed = Med3(l0, l1, l2), lmax = std::max(std::max(l0, l1), l2);
    const T hmin = std::min(std::min(h0, h1), h2), hmed = Med3(h0, h1, h2);
    const T lo = std::max(lmed, hmin), hi = std::min(lmax, hmed);
    m3 = std::min(lo, hi);
    m4 = std::max(lo, hi);
}

// Truncated mean of two 16-bit values without leaving 16 bits.
VEZ_KERNEL_INLINE u16 Mean2(u16 a, u16 b) {
    return static_cast<u16>((a & b) + ((a ^ b) >> 1));
}

// The row kernels below run in blocks of a fixed width, so the compiler turns
// each block into vector instructions without a run-time trip count; a row's
// tail is one more full block ending at the row's end (recomputing a few
// values gives the same values), or the short form on a narrow row.
constexpr int kBlock = 64;

// The statistics pass takes the inner rows of the median in chunks of this
// many pixels.
constexpr int kChunk = 512;
// Scratch values a row of the statistics pass needs.
constexpr size_t kMedianScratch = 3 * (kChunk + 2);

// The median kernels compare in signed 16 bits, which every x86-64 vector
// unit does in one instruction: v ^ 0x8000 maps unsigned order onto signed
// order, and the same flip maps a result back.
VEZ_KERNEL_INLINE s16 ToSigned(u16 v) {
    return static_cast<s16>(v ^ 0x8000);
}

VEZ_KERNEL_INLINE u16 ToUnsigned(s16 v) {
    return static_cast<u16>(static_cast<u16>(v) ^ 0x8000);
}

// The tail of [first, last) after the full blocks that end at done: one more
// full block ending at last when the row holds one (a kernel that gives the
// same values when rerun on a few of them), else a short block.
struct Tail {
    int start;
    int count;
    bool full;
};

VEZ_KERNEL_INLINE Tail TailOf(int first, int last, int done, bool rerunnable) {
    if (done >= last) return {done, 0, false};
    if (rerunnable && last - first >= kBlock) return {last - kBlock, kBlock, true};
    return {done, last - done, false};
}

// Sixteen signed 16-bit lanes. Written with the vector extension, the
// compiler gives each build of a kernel its own min and max instructions
// (pairs of them where the unit is narrower). The lanes only ever live inside
// the inlined kernel pieces, so their argument passing never crosses a build.
#pragma GCC diagnostic ignored "-Wpsabi"
using Lanes = s16 __attribute__((vector_size(32)));
constexpr int kLanes = 16;
static_assert(kBlock % kLanes == 0, "blocks of whole vectors");

VEZ_KERNEL_INLINE Lanes LoadLanes(const void* p) {
    Lanes v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

VEZ_KERNEL_INLINE void StoreLanes(void* p, Lanes v) {
    std::memcpy(p, &v, sizeof v);
}

VEZ_KERNEL_INLINE Lanes LanesMin(Lanes a, Lanes b) {
    return a < b ? a : b;
}

VEZ_KERNEL_INLINE Lanes LanesMax(Lanes a, Lanes b) {
    return a < b ? b : a;
}

VEZ_KERNEL_INLINE Lanes LanesMed3(Lanes a, Lanes b, Lanes c) {
    return LanesMax(LanesMin(a, b), LanesMin(LanesMax(a, b), c));
}

// The signed order of unsigned lanes and back (see ToSigned).
VEZ_KERNEL_INLINE Lanes FlipLanes(Lanes v) {
    return v ^ static_cast<s16>(-32768);
}

// Block kernels: N values (or n when N is 0), all pointers at the block's start.
// Their inputs and outputs never overlap (ivdep tells the compiler so).

// lo <= mid <= hi of each column of three rows.
// With Acc, rangeLo and rangeHi (kBlock lanes) also take the extremes of the
// three rows.
template <int N, bool Acc>
VEZ_KERNEL_INLINE void SortColumnBlock(const u16* __restrict a, const u16* __restrict b, const u16* __restrict c,
                                       s16* __restrict lo, s16* __restrict mid, s16* __restrict hi, int n,
                                       s16* __restrict rangeLo, s16* __restrict rangeHi) {
    if constexpr (N == kBlock) {
        for (int k = 0; k < N; k += kLanes) {
            const Lanes x = FlipLanes(LoadLanes(a + k)), y = FlipLanes(LoadLanes(b + k)),
                        z = FlipLanes(LoadLanes(c + k));
            const Lanes l = LanesMin(x, y), h = LanesMax(x, y);
            const Lanes l3 = LanesMin(l, z), h3 = LanesMax(h, z);
            StoreLanes(lo + k, l3);
            StoreLanes(mid + k, LanesMax(l, LanesMin(h, z)));
            StoreLanes(hi + k, h3);
            if (Acc) {
                StoreLanes(rangeLo + k, LanesMin(LoadLanes(rangeLo + k), l3));
                StoreLanes(rangeHi + k, LanesMax(LoadLanes(rangeHi + k), h3));
            }
        }
        return;
    }
#pragma GCC ivdep
    for (int k = 0; k < (N ? N : n); k++) {
        const s16 x = ToSigned(a[k]), y = ToSigned(b[k]), z = ToSigned(c[k]);
        const s16 l = std::min(x, y), h = std::max(x, y);
        const s16 l3 = std::min(l, z), h3 = std::max(h, z);
        lo[k] = l3;
        mid[k] = std::max(l, std::min(h, z));
        hi[k] = h3;
        if (Acc) {
            rangeLo[k] = std::min(rangeLo[k], l3);
            rangeHi[k] = std::max(rangeHi[k], h3);
        }
    }
}

// The median of nine from sorted columns: the median of the largest low, the
// median middle and the smallest high. Each sorted column serves the three
// pixels beside it; the column arrays start one column left of out.
// With Acc the medians go into the lanes rangeLo and rangeHi instead of out.
template <int N, bool Acc>
VEZ_KERNEL_INLINE void NineBlock(const s16* __restrict lo, const s16* __restrict mid, const s16* __restrict hi,
                                 u16* __restrict out, int n, s16* __restrict rangeLo, s16* __restrict rangeHi) {
    if constexpr (N == kBlock) {
        for (int k = 0; k < N; k += kLanes) {
            const Lanes l = LanesMax(LanesMax(LoadLanes(lo + k), LoadLanes(lo + k + 1)), LoadLanes(lo + k + 2));
            const Lanes h = LanesMin(LanesMin(LoadLanes(hi + k), LoadLanes(hi + k + 1)), LoadLanes(hi + k + 2));
            const Lanes m = LanesMed3(LoadLanes(mid + k), LoadLanes(mid + k + 1), LoadLanes(mid + k + 2));
            const Lanes v = LanesMed3(l, m, h);
            if (Acc) {
                StoreLanes(rangeLo + k, LanesMin(LoadLanes(rangeLo + k), v));
                StoreLanes(rangeHi + k, LanesMax(LoadLanes(rangeHi + k), v));
            } else {
                StoreLanes(out + k, FlipLanes(v));
            }
        }
        return;
    }
#pragma GCC ivdep
    for (int k = 0; k < (N ? N : n); k++) {
        const s16 l = std::max(std::max(lo[k], lo[k + 1]), lo[k + 2]);
        const s16 h = std::min(std::min(hi[k], hi[k + 1]), hi[k + 2]);
        const s16 m = Med3(mid[k], mid[k + 1], mid[k + 2]);
        const s16 v = Med3(l, m, h);
        if (Acc) {
            rangeLo[k] = std::min(rangeLo[k], v);
            rangeHi[k] = std::max(rangeHi[k], v);
        } else {
            out[k] = ToUnsigned(v);
        }
    }
}

// The median of six on a top or bottom row: two rows, three columns; the rows
// start one column left of out.
template <int N>
VEZ_KERNEL_INLINE void SixBlock(const u16* __restrict a, const u16* __restrict b, u16* __restrict out, int n) {
#pragma GCC ivdep
    for (int k = 0; k < (N ? N : n); k++) {
        s16 m3, m4;
        MiddleOfSix(ToSigned(a[k]), ToSigned(b[k]), ToSigned(a[k + 1]), ToSigned(b[k + 1]), ToSigned(a[k + 2]),
                    ToSigned(b[k + 2]), m3, m4);
        out[k] = Mean2(ToUnsigned(m3), ToUnsigned(m4));
    }
}

// Lane-wise extremes: lo[k] and hi[k] take the range of p[k] of every block.
template <int N>
VEZ_KERNEL_INLINE void RangeBlock(const u16* __restrict p, int n, s16* __restrict lo, s16* __restrict hi) {
#pragma GCC ivdep
    for (int k = 0; k < (N ? N : n); k++) {
        lo[k] = std::min(lo[k], ToSigned(p[k]));
        hi[k] = std::max(hi[k], ToSigned(p[k]));
    }
}

template <int N>
VEZ_KERNEL_INLINE void Mean4Block(const u16* __restrict a, const u16* __restrict b, u16* __restrict out, int n) {
#pragma GCC ivdep
    for (int k = 0; k < (N ? N : n); k++)
        out[k] = static_cast<u16>((static_cast<unsigned>(a[k]) + a[k + 1] + b[k] + b[k + 1]) / 4);
}

template <int N>
VEZ_KERNEL_INLINE void Mean2Block(const u16* __restrict a, u16* __restrict out, int n) {
#pragma GCC ivdep
    for (int k = 0; k < (N ? N : n); k++) out[k] = Mean2(a[k], a[k + 1]);
}

template <int N>
VEZ_KERNEL_INLINE int MinDiffBlock(const u16* __restrict l, const u16* __restrict d, int n, int m) {
#pragma GCC ivdep
    for (int k = 0; k < (N ? N : n); k++) m = std::min(m, static_cast<int>(l[k]) - static_cast<int>(d[k]));
    return m;
}

template <int N>
VEZ_KERNEL_INLINE void SubtractBlock(u16* __restrict l, const u16* __restrict d, int n, int offset) {
#pragma GCC ivdep
    for (int k = 0; k < (N ? N : n); k++) {
        const int v = static_cast<int>(l[k]) - static_cast<int>(d[k]) + offset;
        l[k] = static_cast<u16>(std::min(std::max(v, 0), 65535));
    }
}

// Row kernels.

// Extremes kept lane by lane, so the row kernels that feed them vectorise;
// Reduce folds them into one pair.
struct LaneRange {
    s16 lo[kBlock];
    s16 hi[kBlock];
    LaneRange() {
        for (int k = 0; k < kBlock; k++) {
            lo[k] = ToSigned(65535);
            hi[k] = ToSigned(0);
        }
    }
    void Reduce(s16& l, s16& h) const {
        for (int k = 0; k < kBlock; k++) {
            l = std::min(l, lo[k]);
            h = std::max(h, hi[k]);
        }
    }
};

template <bool Acc>
VEZ_KERNEL_INLINE void SortColumnsT(const u16* a, const u16* b, const u16* c, s16* lo, s16* mid, s16* hi, int n,
                                    LaneRange* r) {
    s16* rl = Acc ? r->lo : nullptr;
    s16* rh = Acc ? r->hi : nullptr;
    int i = 0;
    for (; i + kBlock <= n; i += kBlock)
        SortColumnBlock<kBlock, Acc>(a + i, b + i, c + i, lo + i, mid + i, hi + i, kBlock, rl, rh);
    const Tail t = TailOf(0, n, i, true);
    i = t.start;
    if (t.full)
        SortColumnBlock<kBlock, Acc>(a + i, b + i, c + i, lo + i, mid + i, hi + i, kBlock, rl, rh);
    else if (t.count)
        SortColumnBlock<0, Acc>(a + i, b + i, c + i, lo + i, mid + i, hi + i, t.count, rl, rh);
}

// Sorted columns of three rows; with a range, it also takes their extremes.
VEZ_ROW_KERNEL void SortColumns(const u16* a, const u16* b, const u16* c, s16* lo, s16* mid, s16* hi, int n,
                                LaneRange* range) {
    if (range)
        SortColumnsT<true>(a, b, c, lo, mid, hi, n, range);
    else
        SortColumnsT<false>(a, b, c, lo, mid, hi, n, nullptr);
}

template <bool Acc>
VEZ_KERNEL_INLINE void NineRowT(const s16* lo, const s16* mid, const s16* hi, u16* out, int n, LaneRange* r) {
    s16* rl = Acc ? r->lo : nullptr;
    s16* rh = Acc ? r->hi : nullptr;
    int i = 1;
    for (; i + kBlock <= n - 1; i += kBlock)
        NineBlock<kBlock, Acc>(lo + i - 1, mid + i - 1, hi + i - 1, out + i, kBlock, rl, rh);
    const Tail t = TailOf(1, n - 1, i, true);
    i = t.start;
    if (t.full)
        NineBlock<kBlock, Acc>(lo + i - 1, mid + i - 1, hi + i - 1, out + i, kBlock, rl, rh);
    else if (t.count)
        NineBlock<0, Acc>(lo + i - 1, mid + i - 1, hi + i - 1, out + i, t.count, rl, rh);
}

// out[1..n-2] of an inner row, or with a range only their extremes.
VEZ_ROW_KERNEL void NineRow(const s16* lo, const s16* mid, const s16* hi, u16* out, int n, LaneRange* range) {
    if (range)
        NineRowT<true>(lo, mid, hi, out, n, range);
    else
        NineRowT<false>(lo, mid, hi, out, n, nullptr);
}

// out[1..n-2] of a top or bottom row.
VEZ_ROW_KERNEL void SixRow(const u16* a, const u16* b, u16* out, int n) {
    int i = 1;
    for (; i + kBlock <= n - 1; i += kBlock) SixBlock<kBlock>(a + i - 1, b + i - 1, out + i, kBlock);
    const Tail t = TailOf(1, n - 1, i, true);
    i = t.start;
    if (t.full)
        SixBlock<kBlock>(a + i - 1, b + i - 1, out + i, kBlock);
    else if (t.count)
        SixBlock<0>(a + i - 1, b + i - 1, out + i, t.count);
}

VEZ_ROW_KERNEL void RangeRow(const u16* p, int n, s16& lo, s16& hi) {
    s16 l[kBlock], h[kBlock];
    for (int k = 0; k < kBlock; k++) {
        l[k] = lo;
        h[k] = hi;
    }
    int i = 0;
    for (; i + kBlock <= n; i += kBlock) RangeBlock<kBlock>(p + i, kBlock, l, h);
    const Tail t = TailOf(0, n, i, true);
    if (t.full)
        RangeBlock<kBlock>(p + t.start, kBlock, l, h);
    else if (t.count)
        RangeBlock<0>(p + t.start, t.count, l, h);
    for (int k = 0; k < kBlock; k++) {
        lo = std::min(lo, l[k]);
        hi = std::max(hi, h[k]);
    }
}

// out[0..w-2]: 2 x 2 means of rows a and b, or pair means along row a alone.
VEZ_ROW_KERNEL void MeanRow(const u16* a, const u16* b, u16* out, int w, bool twoRows) {
    const int n = w - 1;
    int i = 0;
    if (twoRows) {
        for (; i + kBlock <= n; i += kBlock) Mean4Block<kBlock>(a + i, b + i, out + i, kBlock);
        const Tail t = TailOf(0, n, i, true);
        i = t.start;
        if (t.full)
            Mean4Block<kBlock>(a + i, b + i, out + i, kBlock);
        else if (t.count)
            Mean4Block<0>(a + i, b + i, out + i, t.count);
    } else {
        for (; i + kBlock <= n; i += kBlock) Mean2Block<kBlock>(a + i, out + i, kBlock);
        const Tail t = TailOf(0, n, i, true);
        i = t.start;
        if (t.full)
            Mean2Block<kBlock>(a + i, out + i, kBlock);
        else if (t.count)
            Mean2Block<0>(a + i, out + i, t.count);
    }
}

VEZ_ROW_KERNEL int MinDiffRow(const u16* l, const u16* d, int n, int lowest) {
    int i = 0;
    for (; i + kBlock <= n; i += kBlock) lowest = MinDiffBlock<kBlock>(l + i, d + i, kBlock, lowest);
    const Tail t = TailOf(0, n, i, true);
    if (t.full)
        lowest = MinDiffBlock<kBlock>(l + t.start, d + t.start, kBlock, lowest);
    else if (t.count)
        lowest = MinDiffBlock<0>(l + t.start, d + t.start, t.count, lowest);
    return lowest;
}

// In place, so the tail is never rerun.
VEZ_ROW_KERNEL void SubtractRow(u16* l, const u16* d, int n, int offset) {
    int i = 0;
    for (; i + kBlock <= n; i += kBlock) SubtractBlock<kBlock>(l + i, d + i, kBlock, offset);
    SubtractBlock<0>(l + i, d + i, n - i, offset);
}

// The filter's inner rows, in one build per vector unit, straight from the
// source rows. Each source row is sorted across (a pixel and its two
// neighbours: low, middle, high), and the median of nine is the median of the
// largest low, the median middle and the smallest high of three such sorted
// rows. A lane holds one column, so the sorted row serves the three output
// rows above, on and below it as it is; two neighbouring output rows also
// share the comparisons of the two source rows they both see. A pass filters
// kMedianGroup output rows column block by column block in registers.
// With AVX2 the lanes compare the unsigned pixels as they are; the baseline
// compares them in signed order (see ToSigned), which every x86-64 vector unit
// does in one instruction, in 16-byte lanes so that a pass stays in its
// registers. Both give the same medians.
constexpr int kMedianGroup = 4;

// The order and lanes of a build: T the compared value of a pixel, V its lanes;
// In maps a pixel's bits to T (or a lane of them) and back.
struct UnsignedOrder {
    using T = u16;
    using V = u16 __attribute__((vector_size(32)));
    template <class X>
    static VEZ_KERNEL_INLINE X In(X v) {
        return v;
    }
};

struct SignedOrder {
    using T = s16;
    using V = s16 __attribute__((vector_size(16)));
    template <class X>
    static VEZ_KERNEL_INLINE X In(X v) {
        return static_cast<X>(v ^ static_cast<s16>(-32768));
    }
};

// min, max and load for lanes and for single values alike.
template <class V>
VEZ_KERNEL_INLINE V VMin(V a, V b) {
    return a < b ? a : b;
}

template <class V>
VEZ_KERNEL_INLINE V VMax(V a, V b) {
    return a < b ? b : a;
}

template <class V>
VEZ_KERNEL_INLINE V VMed3(V a, V b, V c) {
    return VMax(VMin(a, b), VMin(VMax(a, b), c));
}

template <class O, class V>
VEZ_KERNEL_INLINE V VLoad(const u16* p) {
    V v;
    std::memcpy(&v, p, sizeof v);
    return O::In(v);
}

template <class O, class V>
VEZ_KERNEL_INLINE void VStore(u16* p, V v) {
    v = O::In(v);  // the signed flip is its own inverse
    std::memcpy(p, &v, sizeof v);
}

template <class V>
struct SortedAcross {
    V lo, mid, hi;
};

// p[-1], p[0] and p[1] sorted, lane by lane.
template <class O, class V>
VEZ_KERNEL_INLINE SortedAcross<V> SortAcross(const u16* p) {
    const V a = VLoad<O, V>(p - 1), b = VLoad<O, V>(p), c = VLoad<O, V>(p + 1);
    const V l = VMin(a, b), h = VMax(a, b);
    return {VMin(l, c), VMax(l, VMin(h, c)), VMax(h, c)};
}

// The medians of two output rows from the sorted source rows a, b, c, d (the
// first output row sees a, b, c, the second b, c, d).
template <class O, class V>
VEZ_KERNEL_INLINE void MedianPair(const SortedAcross<V>& a, const SortedAcross<V>& b, const SortedAcross<V>& c,
                                  const SortedAcross<V>& d, u16* out0, u16* out1) {
    const V lo = VMax(b.lo, c.lo), hi = VMin(b.hi, c.hi);
    const V midLo = VMin(b.mid, c.mid), midHi = VMax(b.mid, c.mid);
    VStore<O>(out0, VMed3(VMax(lo, a.lo), VMax(midLo, VMin(midHi, a.mid)), VMin(hi, a.hi)));
    VStore<O>(out1, VMed3(VMax(lo, d.lo), VMax(midLo, VMin(midHi, d.mid)), VMin(hi, d.hi)));
}

// The medians at column x of K output rows (K even, or 1) whose first source
// row row points at; out points at the first output row, both with the pitch.
template <class O, class V, int K>
VEZ_KERNEL_INLINE void MedianGroupAt(const u16* row, u16* out, size_t pitch, int x) {
    if constexpr (K == 1) {
        const SortedAcross<V> a = SortAcross<O, V>(row - pitch + x), b = SortAcross<O, V>(row + x),
                              c = SortAcross<O, V>(row + pitch + x);
        const V lo = VMax(VMax(a.lo, b.lo), c.lo), hi = VMin(VMin(a.hi, b.hi), c.hi);
        VStore<O>(out + x, VMed3(lo, VMed3(a.mid, b.mid, c.mid), hi));
    } else {
        static_assert(K % 2 == 0, "output rows in pairs");
        SortedAcross<V> a = SortAcross<O, V>(row - pitch + x), b = SortAcross<O, V>(row + x);
#pragma GCC unroll 16
        for (int r = 0; r < K; r += 2) {
            const SortedAcross<V> c = SortAcross<O, V>(row + (r + 1) * pitch + x),
                                  d = SortAcross<O, V>(row + (r + 2) * pitch + x);
            MedianPair<O>(a, b, c, d, out + r * pitch + x, out + (r + 1) * pitch + x);
            a = c;
            b = d;
        }
    }
}

// Columns 1 .. w - 2 of K output rows: whole lane blocks, the last one ending
// at column w - 2 (recomputing a few medians gives the same values), or one
// column at a time on a row narrower than a block.
template <class O, int K>
VEZ_KERNEL_INLINE void MedianGroup(const u16* row, u16* out, size_t pitch, int w) {
    using V = typename O::V;
    constexpr int kWidth = static_cast<int>(sizeof(V) / sizeof(typename O::T));
    if (w - 2 < kWidth) {
        for (int x = 1; x < w - 1; x++) MedianGroupAt<O, typename O::T, K>(row, out, pitch, x);
        return;
    }
    int x = 1;
    for (; x + kWidth <= w - 1; x += kWidth) MedianGroupAt<O, V, K>(row, out, pitch, x);
    if (x < w - 1) MedianGroupAt<O, V, K>(row, out, pitch, w - 1 - kWidth);
}

// Columns 1 .. w - 2 of n inner output rows: source row 0 is at row (its
// neighbours above and below are in the frame), output row 0 at out.
template <class O>
VEZ_KERNEL_INLINE void MedianInnerRows(const u16* row, u16* out, size_t pitch, int w, int n) {
    int y = 0;
    for (; y + kMedianGroup <= n; y += kMedianGroup)
        MedianGroup<O, kMedianGroup>(row + y * pitch, out + y * pitch, pitch, w);
    for (; y < n; y++) MedianGroup<O, 1>(row + y * pitch, out + y * pitch, pitch, w);
}

using MedianRowsFn = void (*)(const u16*, u16*, size_t, int, int);

void MedianInnerRowsBaseline(const u16* row, u16* out, size_t pitch, int w, int n) {
    MedianInnerRows<SignedOrder>(row, out, pitch, w, n);
}

#if VEZ_X86_BUILDS
__attribute__((target("avx2"))) void MedianInnerRowsAvx2(const u16* row, u16* out, size_t pitch, int w, int n) {
    MedianInnerRows<UnsignedOrder>(row, out, pitch, w, n);
}
#endif

KernelBuilds<MedianRowsFn>& MedianBuilds() {
    static KernelBuilds<MedianRowsFn> builds({
#if VEZ_X86_BUILDS
        {MedianInnerRowsAvx2, "avx2", VectorUnit::kAvx2},
#endif
        {
            MedianInnerRowsBaseline, "baseline", VectorUnit::kBaseline
        }
    });
    return builds;
}

// The top or bottom row of the 3 x 3 median clipped to a rectangle at least
// 2 x 2: row and its one neighbour other, both at the rectangle's first
// column; w is its width.
void MedianEdgeRow(const u16* row, const u16* other, u16* out, int w) {
    out[0] = Median4(row[0], row[1], other[0], other[1]);
    out[w - 1] = Median4(row[w - 2], row[w - 1], other[w - 2], other[w - 1]);
    if (w > 2) SixRow(row, other, out, w);
}

// The first and last pixel of an inner row (up, row and down as above).
void MedianRowEnds(const u16* up, const u16* row, const u16* down, u16* out, int w) {
    out[0] = Median6(up[0], up[1], row[0], row[1], down[0], down[1]);
    out[w - 1] = Median6(up[w - 2], up[w - 1], row[w - 2], row[w - 1], down[w - 2], down[w - 1]);
}

// The extremes of an inner row of the median without storing it: those of its
// three source rows go to plain, those of its medians to filtered; only
// out[0] and out[w - 1] are stored.
void MedianStatsRow(const u16* up, const u16* row, const u16* down, u16* out, int w, s16* scratch, LaneRange* plain,
                    LaneRange* filtered) {
    MedianRowEnds(up, row, down, out, w);
    // Chunks whose sorted columns stay in the first-level cache.
    for (int first = 1; first < w - 1; first += kChunk) {
        const int n = std::min(kChunk, w - 1 - first) + 2;  // columns first - 1 .. first + count
        const int c = first - 1;
        SortColumns(up + c, row + c, down + c, scratch, scratch + kChunk + 2, scratch + 2 * (kChunk + 2), n, plain);
        NineRow(scratch, scratch + kChunk + 2, scratch + 2 * (kChunk + 2), out + c, n, filtered);
    }
}

void AllocationAlert() {
    Services().ShowAlert(_("Memory allocation error"), wxICON_WARNING);
}

// The processed area: the subframe, or the whole frame when it has none.
wxRect ProcessedArea(const usImage& img) {
    if (img.Subframe.GetWidth() > 0 && img.Subframe.GetHeight() > 0) return img.Subframe;
    return wxRect(0, 0, img.Size.GetWidth(), img.Size.GetHeight());
}

bool HasSubframe(const usImage& img) {
    return img.Subframe.GetWidth() > 0 && img.Subframe.GetHeight() > 0;
}

// A working frame of the frame's size, zeroed when only a subframe is processed.
bool MakeWorkingFrame(const usImage& img, usImage& work) {
    if (work.Init(img.Size)) {
        AllocationAlert();
        return true;
    }
    if (HasSubframe(img)) work.ZeroPixels();
    return false;
}

// Rows [y0, y1) of the clipped 3 x 3 median of a w x h area (at least 2 x 2)
// whose first pixel src points at; row y0 goes to dst, both with the pitch.
void MedianRows(const u16* src, u16* dst, int pitch, int w, int h, int y0, int y1) {
    const MedianRowsFn inner = MedianBuilds().Current();
    const size_t p = pitch;
    for (int y = y0; y < y1;) {
        const u16* row = src + y * p;
        u16* out = dst + (y - y0) * p;
        if (y == 0 || y == h - 1) {
            MedianEdgeRow(row, y == 0 ? row + p : row - p, out, w);
            y++;
            continue;
        }
        const int n = std::min(y1, h - 1) - y;  // inner rows from y on
        if (w > 2) inner(row, out, p, w, n);
        for (int k = 0; k < n; k++) MedianRowEnds(row + (k - 1) * p, row + k * p, row + (k + 1) * p, out + k * p, w);
        y += n;
    }
}

// The plain and median extremes over rect (at least 2 x 2), without storing
// the median. False when scratch memory could not be had.
bool RunMedianStats(const u16* src, int pitch, const wxRect& rect, s16& lo, s16& hi, s16& flo, s16& fhi) {
    const int w = rect.GetWidth(), h = rect.GetHeight();
    s16* scratch = new (std::nothrow) s16[kMedianScratch];
    u16* out = new (std::nothrow) u16[w];
    if (!scratch || !out) {
        delete[] scratch;
        delete[] out;
        return false;
    }
    LaneRange plain, filtered;
    const u16* base = src + rect.GetY() * static_cast<size_t>(pitch) + rect.GetX();
    for (int y = 0; y < h; y++) {
        const u16* row = base + y * static_cast<size_t>(pitch);
        const bool inner = y > 0 && y < h - 1 && w > 2;
        if (y > 0 && y < h - 1)
            MedianStatsRow(row - pitch, row, row + pitch, out, w, scratch, &plain, &filtered);
        else
            MedianEdgeRow(row, y > 0 ? row - pitch : row + pitch, out, w);
        if (inner) {
            // The medians between the edges went to the lanes.
            for (const u16 v : {out[0], out[w - 1]}) {
                flo = std::min(flo, ToSigned(v));
                fhi = std::max(fhi, ToSigned(v));
            }
        } else {
            RangeRow(out, w, flo, fhi);
        }
        // Inner rows see every source row when there are any; otherwise scan.
        if (h < 3 || w < 3) RangeRow(row, w, lo, hi);
    }
    plain.Reduce(lo, hi);
    filtered.Reduce(flo, fhi);
    delete[] scratch;
    delete[] out;
    return true;
}

bool TooSmallForMedian(const wxRect& rect) {
    return rect.GetWidth() < 2 || rect.GetHeight() < 2;
}

}  // namespace

unsigned short Median3(unsigned short a, unsigned short b, unsigned short c) {
    u16 v[] = {a, b, c};
    return MedianOf(v);
}

unsigned short Median4(unsigned short a, unsigned short b, unsigned short c, unsigned short d) {
    u16 v[] = {a, b, c, d};
    return MedianOf(v);
}

unsigned short Median5(unsigned short a, unsigned short b, unsigned short c, unsigned short d, unsigned short e) {
    u16 v[] = {a, b, c, d, e};
    return MedianOf(v);
}

unsigned short Median6(unsigned short a, unsigned short b, unsigned short c, unsigned short d, unsigned short e,
                       unsigned short f) {
    u16 m3, m4;
    MiddleOfSix(a, b, c, d, e, f, m3, m4);
    return Mean2(m3, m4);
}

unsigned short Median8(unsigned short a, unsigned short b, unsigned short c, unsigned short d, unsigned short e,
                       unsigned short f, unsigned short g, unsigned short h) {
    u16 v[] = {a, b, c, d, e, f, g, h};
    return MedianOf(v);
}

unsigned short Median9(unsigned short a, unsigned short b, unsigned short c, unsigned short d, unsigned short e,
                       unsigned short f, unsigned short g, unsigned short h, unsigned short i) {
    u16 v[] = {a, b, c, d, e, f, g, h, i};
    return MedianOf(v);
}

bool MedianFilter3x3Into(unsigned short* dst, const unsigned short* src, const wxSize& size, const wxRect& rect) {
    const int pitch = size.GetWidth();
    const size_t x0 = rect.GetX(), y0 = rect.GetY();
    if (TooSmallForMedian(rect)) {
        for (int y = 0; y < rect.GetHeight(); y++)
            memcpy(dst + (y0 + y) * pitch + x0, src + (y0 + y) * pitch + x0, rect.GetWidth() * sizeof(u16));
        return false;
    }
    const size_t start = y0 * pitch + x0;
    MedianRows(src + start, dst + start, pitch, rect.GetWidth(), rect.GetHeight(), 0, rect.GetHeight());
    return false;
}

bool MedianFilter3x3Rows(unsigned short* dst, const unsigned short* src, const wxSize& size, int y0, int y1) {
    const int w = size.GetWidth(), h = size.GetHeight();
    if (TooSmallForMedian(wxRect(0, 0, w, h))) {
        memcpy(dst, src + static_cast<size_t>(y0) * w, static_cast<size_t>(y1 - y0) * w * sizeof(u16));
        return false;
    }
    MedianRows(src, dst, w, w, h, y0, y1);
    return false;
}

bool MedianFilter3x3Stats(const unsigned short* src, const wxSize& size, const wxRect& rect, int* min, int* max,
                          int* filtMin, int* filtMax) {
    const int pitch = size.GetWidth();
    if (rect.GetWidth() <= 0 || rect.GetHeight() <= 0) return true;
    s16 lo = ToSigned(65535), hi = ToSigned(0), flo = lo, fhi = hi;
    if (TooSmallForMedian(rect)) {
        for (int y = 0; y < rect.GetHeight(); y++)
            RangeRow(src + (rect.GetY() + y) * static_cast<size_t>(pitch) + rect.GetX(), rect.GetWidth(), lo, hi);
        flo = lo;
        fhi = hi;
    } else if (!RunMedianStats(src, pitch, rect, lo, hi, flo, fhi)) {
        return true;
    }
    *min = ToUnsigned(lo);
    *max = ToUnsigned(hi);
    *filtMin = ToUnsigned(flo);
    *filtMax = ToUnsigned(fhi);
    return false;
}

bool MedianFilter3x3(usImage& img) {
    usImage work;
    if (MakeWorkingFrame(img, work)) return true;
    bool err = MedianFilter3x3Into(work.Pixels, img.Pixels, img.Size, ProcessedArea(img));
    img.Exchange(work);
    return err;
}

bool Mean2x2Filter(usImage& img) {
    usImage work;
    if (MakeWorkingFrame(img, work)) return true;
    const wxRect area = ProcessedArea(img);
    const int w = area.GetWidth(), h = area.GetHeight();
    const size_t pitch = img.Size.GetWidth();
    for (int y = 0; y < h; y++) {
        const u16* a = img.Pixels + (area.GetY() + y) * pitch + area.GetX();
        u16* out = work.Pixels + (area.GetY() + y) * pitch + area.GetX();
        const u16* b = y < h - 1 ? a + pitch : a + 1;
        MeanRow(a, b, out, w, y < h - 1);
        out[w - 1] = y < h - 1 ? static_cast<u16>((static_cast<unsigned>(a[w - 1]) + b[w - 1]) / 2) : a[w - 1];
    }
    img.Exchange(work);
    return false;
}

bool ResampleToSquarePixels(usImage& img, float pixelWidth, float pixelHeight) {
    if (!img.Pixels || img.NPixels == 0) return true;
    if (pixelWidth == pixelHeight) return false;

    usImage tmp;
    if (tmp.CloneFrom(img)) {
        AllocationAlert();
        return true;
    }
    if (pixelWidth > pixelHeight) {
        const double r = static_cast<float>(pixelHeight / pixelWidth);
        const int oldW = tmp.Size.GetWidth(), h = tmp.Size.GetHeight();
        const int newW = static_cast<int>(std::floor(oldW * (1.0 / r) + 0.5));
        if (img.Init(newW, h)) {
            AllocationAlert();
            return true;
        }
        for (int y = 0; y < h; y++) {
            const u16* in = tmp.Pixels + static_cast<size_t>(y) * oldW;
            u16* out = img.Pixels + static_cast<size_t>(y) * newW;
            for (int x = 0; x < newW; x++) {
                const double s = x * r;
                const int x0 = static_cast<int>(std::floor(s));
                const int x1 = std::min(static_cast<int>(std::ceil(s)), oldW - 1);
                const float f = static_cast<float>(std::ceil(s) - s);
                out[x] = static_cast<u16>(in[std::min(x0, oldW - 1)] * f + in[x1] * (1.0f - f));
            }
        }
    }
    return false;
}

bool SubtractDarkFrame(usImage& light, const usImage& dark) {
    if (!light.Pixels || !dark.Pixels || light.NPixels == 0 || dark.NPixels == 0 || light.Size != dark.Size)
        return true;
    const wxRect area = ProcessedArea(light);
    const int w = area.GetWidth(), h = area.GetHeight();
    const size_t pitch = light.Size.GetWidth();
    const size_t start = area.GetY() * pitch + area.GetX();

    int lowest = 65535;
    for (int y = 0; y < h; y++) {
        const u16* l = light.Pixels + start + y * pitch;
        const u16* d = dark.Pixels + start + y * pitch;
        lowest = MinDiffRow(l, d, w, lowest);
    }
    const int offset = lowest < 0 ? -lowest : 0;
    for (int y = 0; y < h; y++) {
        u16* l = light.Pixels + start + y * pitch;
        const u16* d = dark.Pixels + start + y * pitch;
        SubtractRow(l, d, w, offset);
    }
    return false;
}

double RegressionSlope(const std::vector<double>& y) {
    const long long n = static_cast<long long>(y.size());
    const long long sumX = n * (n + 1) / 2;
    const long long sumX2 = sumX * (2 * n + 1) / 3;
    double sumY = 0.0, sumXY = 0.0;
    for (long long i = 0; i < n; i++) {
        sumY += y[i];
        sumXY += (i + 1) * y[i];
    }
    return (n * sumXY - sumX * sumY) / static_cast<double>(n * sumX2 - sumX * sumX);
}

int CompareDoubles(const double* a, const double* b) {
    if (*b > *a) return -1;
    if (*b < *a) return 1;
    return 0;
}

int MedianFilterBuilds() {
    return MedianBuilds().Count();
}

void UseMedianFilterBuild(int index) {
    MedianBuilds().Use(index);
}

const char* MedianFilterBuildName(int index) {
    return MedianBuilds().Name(index);
}
