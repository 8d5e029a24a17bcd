#include "core/image_math.h"

#include <algorithm>
#include <atomic>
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

// Inner rows of the median are filtered in chunks of this many pixels.
constexpr int kChunk = 512;
// Scratch values a row of the median needs.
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

// The filter's inner pixels, chunk by chunk, in one build per vector unit.
// With AVX2 the lanes compare the unsigned pixels as they are; the baseline
// compares them in signed order (see ToSigned), which every x86-64 vector unit
// does in one instruction. Both give the same medians.
using UnsignedLanes = u16 __attribute__((vector_size(32)));

// The lanes and the order of a build: T the compared value of a pixel.
template <class T>
struct MedianOrder;

template <>
struct MedianOrder<u16> {
    using V = UnsignedLanes;
    static VEZ_KERNEL_INLINE V In(V v) { return v; }
    static VEZ_KERNEL_INLINE u16 In(u16 v) { return v; }
    static VEZ_KERNEL_INLINE u16 Out(u16 v) { return v; }
};

template <>
struct MedianOrder<s16> {
    using V = Lanes;
    static VEZ_KERNEL_INLINE V In(V v) { return FlipLanes(v); }
    static VEZ_KERNEL_INLINE s16 In(u16 v) { return ToSigned(v); }
    static VEZ_KERNEL_INLINE u16 Out(s16 v) { return ToUnsigned(v); }
};

template <class V>
VEZ_KERNEL_INLINE V VMin(V a, V b) {
    return a < b ? a : b;
}

template <class V>
VEZ_KERNEL_INLINE V VMax(V a, V b) {
    return a < b ? b : a;
}

template <class V>
VEZ_KERNEL_INLINE V VLoad(const void* p) {
    V v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// SortColumnBlock without extremes, in the build's order.
template <class T, int N>
VEZ_KERNEL_INLINE void SortBlock(const u16* __restrict a, const u16* __restrict b, const u16* __restrict c,
                                 T* __restrict lo, T* __restrict mid, T* __restrict hi, int n) {
    using O = MedianOrder<T>;
    using V = typename O::V;
    constexpr int kWidth = static_cast<int>(sizeof(V) / sizeof(T));
    if constexpr (N == kBlock) {
        for (int k = 0; k < N; k += kWidth) {
            const V x = O::In(VLoad<V>(a + k)), y = O::In(VLoad<V>(b + k)), z = O::In(VLoad<V>(c + k));
            const V l = VMin(x, y), h = VMax(x, y);
            const V l3 = VMin(l, z), h3 = VMax(h, z), m = VMax(l, VMin(h, z));
            std::memcpy(lo + k, &l3, sizeof l3);
            std::memcpy(mid + k, &m, sizeof m);
            std::memcpy(hi + k, &h3, sizeof h3);
        }
        return;
    }
#pragma GCC ivdep
    for (int k = 0; k < (N ? N : n); k++) {
        const T x = O::In(a[k]), y = O::In(b[k]), z = O::In(c[k]);
        const T l = std::min(x, y), h = std::max(x, y);
        lo[k] = std::min(l, z);
        mid[k] = std::max(l, std::min(h, z));
        hi[k] = std::max(h, z);
    }
}

// NineBlock without extremes, in the build's order.
template <class T, int N>
VEZ_KERNEL_INLINE void NineMedianBlock(const T* __restrict lo, const T* __restrict mid, const T* __restrict hi,
                                       u16* __restrict out, int n) {
    using O = MedianOrder<T>;
    using V = typename O::V;
    constexpr int kWidth = static_cast<int>(sizeof(V) / sizeof(T));
    if constexpr (N == kBlock) {
        for (int k = 0; k < N; k += kWidth) {
            const V l = VMax(VMax(VLoad<V>(lo + k), VLoad<V>(lo + k + 1)), VLoad<V>(lo + k + 2));
            const V h = VMin(VMin(VLoad<V>(hi + k), VLoad<V>(hi + k + 1)), VLoad<V>(hi + k + 2));
            const V a = VLoad<V>(mid + k), b = VLoad<V>(mid + k + 1), c = VLoad<V>(mid + k + 2);
            const V m = VMax(VMin(a, b), VMin(VMax(a, b), c));
            const V v = O::In(VMax(VMin(l, m), VMin(VMax(l, m), h)));  // the flip is its own inverse
            std::memcpy(out + k, &v, sizeof v);
        }
        return;
    }
#pragma GCC ivdep
    for (int k = 0; k < (N ? N : n); k++) {
        const T l = std::max(std::max(lo[k], lo[k + 1]), lo[k + 2]);
        const T h = std::min(std::min(hi[k], hi[k + 1]), hi[k + 2]);
        out[k] = O::Out(Med3(l, Med3(mid[k], mid[k + 1], mid[k + 2]), h));
    }
}

// out[1 .. n - 2] of an inner row from columns 0 .. n - 1 of its three rows,
// as SortColumns and NineRow give them; scratch holds 3 (kChunk + 2) values.
template <class T>
VEZ_KERNEL_INLINE void MedianChunk(const u16* a, const u16* b, const u16* c, u16* out, int n, s16* scratch) {
    T* lo = reinterpret_cast<T*>(scratch);
    T* mid = lo + kChunk + 2;
    T* hi = mid + kChunk + 2;
    int i = 0;
    for (; i + kBlock <= n; i += kBlock) SortBlock<T, kBlock>(a + i, b + i, c + i, lo + i, mid + i, hi + i, kBlock);
    Tail t = TailOf(0, n, i, true);
    if (t.full)
        SortBlock<T, kBlock>(a + t.start, b + t.start, c + t.start, lo + t.start, mid + t.start, hi + t.start, kBlock);
    else if (t.count)
        SortBlock<T, 0>(a + t.start, b + t.start, c + t.start, lo + t.start, mid + t.start, hi + t.start, t.count);
    i = 1;
    for (; i + kBlock <= n - 1; i += kBlock)
        NineMedianBlock<T, kBlock>(lo + i - 1, mid + i - 1, hi + i - 1, out + i, kBlock);
    t = TailOf(1, n - 1, i, true);
    if (t.full)
        NineMedianBlock<T, kBlock>(lo + t.start - 1, mid + t.start - 1, hi + t.start - 1, out + t.start, kBlock);
    else if (t.count)
        NineMedianBlock<T, 0>(lo + t.start - 1, mid + t.start - 1, hi + t.start - 1, out + t.start, t.count);
}

using MedianChunkFn = void (*)(const u16*, const u16*, const u16*, u16*, int, s16*);

void MedianChunkBaseline(const u16* a, const u16* b, const u16* c, u16* out, int n, s16* scratch) {
    MedianChunk<s16>(a, b, c, out, n, scratch);
}

struct MedianBuild {
    MedianChunkFn chunk;
    const char* name;
};

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
__attribute__((target("avx2"))) void MedianChunkAvx2(const u16* a, const u16* b, const u16* c, u16* out, int n,
                                                     s16* scratch) {
    MedianChunk<u16>(a, b, c, out, n, scratch);
}

std::vector<MedianBuild> FindMedianBuilds() {
    std::vector<MedianBuild> builds;
    __builtin_cpu_init();
    if (__builtin_cpu_supports("avx2")) builds.push_back({MedianChunkAvx2, "avx2"});
    builds.push_back({MedianChunkBaseline, "baseline"});
    return builds;
}
#else
std::vector<MedianBuild> FindMedianBuilds() {
    return {{MedianChunkBaseline, "baseline"}};
}
#endif

const std::vector<MedianBuild>& MedianBuilds() {
    static const std::vector<MedianBuild> builds = FindMedianBuilds();
    return builds;
}

std::atomic<int> g_medianBuild{0};

// One output row of the 3 x 3 median clipped to a rectangle at least 2 x 2.
// up and down are null on the rectangle's top and bottom rows. Rows point at
// the rectangle's first column; w is its width.
// With ranges (statistics), an inner row stores only out[0] and out[w - 1]:
// the extremes of its three source rows go to plain, those of its medians to
// filtered.
void MedianRow(const u16* up, const u16* row, const u16* down, u16* out, int w, s16* scratch, LaneRange* plain,
               LaneRange* filtered) {
    if (up && down) {
        out[0] = Median6(up[0], up[1], row[0], row[1], down[0], down[1]);
        out[w - 1] = Median6(up[w - 2], up[w - 1], row[w - 2], row[w - 1], down[w - 2], down[w - 1]);
        // Inner pixels in chunks whose sorted columns stay in the first-level cache.
        const MedianChunkFn chunk = plain || filtered ? nullptr : MedianBuilds()[g_medianBuild.load()].chunk;
        for (int first = 1; first < w - 1; first += kChunk) {
            const int n = std::min(kChunk, w - 1 - first) + 2;  // columns first - 1 .. first + count
            const int c = first - 1;
            if (chunk) {
                chunk(up + c, row + c, down + c, out + c, n, scratch);
                continue;
            }
            SortColumns(up + c, row + c, down + c, scratch, scratch + kChunk + 2, scratch + 2 * (kChunk + 2), n, plain);
            NineRow(scratch, scratch + kChunk + 2, scratch + 2 * (kChunk + 2), out + c, n, filtered);
        }
        return;
    }
    const u16* other = up ? up : down;
    out[0] = Median4(row[0], row[1], other[0], other[1]);
    out[w - 1] = Median4(row[w - 2], row[w - 1], other[w - 2], other[w - 1]);
    if (w > 2) SixRow(row, other, out, w);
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

// Runs the clipped 3 x 3 median over rect (at least 2 x 2) row by row into
// dst (pitch of the frame). False when scratch memory could not be had.
// Rows [y0, y1) of the clipped 3 x 3 median of a w x h area (at least 2 x 2)
// whose first pixel src points at; row y0 goes to dst, both with the pitch.
void MedianRows(const u16* src, u16* dst, int pitch, int w, int h, int y0, int y1, s16* scratch) {
    for (int y = y0; y < y1; y++) {
        const u16* row = src + y * static_cast<size_t>(pitch);
        MedianRow(y > 0 ? row - pitch : nullptr, row, y < h - 1 ? row + pitch : nullptr,
                  dst + (y - y0) * static_cast<size_t>(pitch), w, scratch, nullptr, nullptr);
    }
}

// Runs the clipped 3 x 3 median over rect (at least 2 x 2) row by row into
// dst (pitch of the frame). False when scratch memory could not be had.
bool RunMedian(const u16* src, u16* dst, int pitch, const wxRect& rect) {
    s16* scratch = new (std::nothrow) s16[kMedianScratch];
    if (!scratch) return false;
    const size_t start = rect.GetY() * static_cast<size_t>(pitch) + rect.GetX();
    MedianRows(src + start, dst + start, pitch, rect.GetWidth(), rect.GetHeight(), 0, rect.GetHeight(), scratch);
    delete[] scratch;
    return true;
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
        MedianRow(y > 0 ? row - pitch : nullptr, row, y < h - 1 ? row + pitch : nullptr, out, w, scratch, &plain,
                  &filtered);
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

namespace {

// The clipped medians of rows [y0, y1) of rect pixel by pixel, for when no
// scratch memory could be had; row y0 goes to dst.
void PlainMedianRows(unsigned short* dst, const unsigned short* src, int pitch, const wxRect& rect, int y0, int y1) {
    const size_t x0 = rect.GetX(), top = rect.GetY();
    const int w = rect.GetWidth(), h = rect.GetHeight();
    for (int y = y0; y < y1; y++)
        for (int x = 0; x < w; x++) {
            u16 v[9];
            int n = 0;
            for (int dy = std::max(0, y - 1); dy <= std::min(h - 1, y + 1); dy++)
                for (int dx = std::max(0, x - 1); dx <= std::min(w - 1, x + 1); dx++)
                    v[n++] = src[(top + dy) * pitch + x0 + dx];
            u16 m = n == 9   ? Median9(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8])
                    : n == 6 ? Median6(v[0], v[1], v[2], v[3], v[4], v[5])
                             : Median4(v[0], v[1], v[2], v[3]);
            dst[static_cast<size_t>(y - y0) * pitch + x0 + x] = m;
        }
}

}  // namespace

bool MedianFilter3x3Into(unsigned short* dst, const unsigned short* src, const wxSize& size, const wxRect& rect) {
    const int pitch = size.GetWidth();
    const size_t x0 = rect.GetX(), y0 = rect.GetY();
    if (TooSmallForMedian(rect)) {
        for (int y = 0; y < rect.GetHeight(); y++)
            memcpy(dst + (y0 + y) * pitch + x0, src + (y0 + y) * pitch + x0, rect.GetWidth() * sizeof(u16));
        return false;
    }
    // Without scratch memory, fall back to the plain medians.
    if (!RunMedian(src, dst, pitch, rect)) PlainMedianRows(dst + y0 * pitch, src, pitch, rect, 0, rect.GetHeight());
    return false;
}

bool MedianFilter3x3Rows(unsigned short* dst, const unsigned short* src, const wxSize& size, int y0, int y1) {
    const int w = size.GetWidth(), h = size.GetHeight();
    const wxRect all(0, 0, w, h);
    if (TooSmallForMedian(all)) {
        memcpy(dst, src + static_cast<size_t>(y0) * w, static_cast<size_t>(y1 - y0) * w * sizeof(u16));
        return false;
    }
    s16* scratch = new (std::nothrow) s16[kMedianScratch];
    if (!scratch) {
        PlainMedianRows(dst, src, w, all, y0, y1);
        return false;
    }
    MedianRows(src, dst, w, w, h, y0, y1, scratch);
    delete[] scratch;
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
    return static_cast<int>(MedianBuilds().size());
}

void UseMedianFilterBuild(int index) {
    g_medianBuild = index >= 0 && index < MedianFilterBuilds() ? index : 0;
}

const char* MedianFilterBuildName(int index) {
    return MedianBuilds()[index >= 0 && index < MedianFilterBuilds() ? index : 0].name;
}
