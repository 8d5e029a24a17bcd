#include "guiding/image_math.h"

#include <algorithm>
#include <cstdint>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <wx/defs.h>
#include <wx/intl.h>

#include "core/app_services.h"
#include "core/usimage.h"

namespace {

// Each row kernel is built for the baseline vector unit and for AVX2; the
// loader picks the one the processor runs.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define VEZ_ROW_KERNEL __attribute__((target_clones("avx2", "default")))
#else
#define VEZ_ROW_KERNEL
#endif
#define inline __attribute__((always_inline)) inline

using u16 = unsigned short;
using s16 = int16_t;

// Exact small medians by compare-and-exchange on a copy.
inline void Exch(u16& a, u16& b) {
    u16 lo = std::min(a, b);
    b = std::max(a, b);
    a = lo;
}

template <int N>
inline u16 MedianOf(u16 (&v)[N]) {
    for (int i = 1; i < N; i++)
        for (int j = i; j > 0; j--) Exch(v[j - 1], v[j]);
    if (N % 2) return v[N / 2];
    return static_cast<u16>((static_cast<unsigned>(v[N / 2 - 1]) + v[N / 2]) / 2);
}

template <class T>
inline T Med3(T a, T b, T c) {
    return std::max(std::min(a, b), std::min(std::max(a, b), c));
}

// The two middle values of six given as three pairs (a, b), (c, d), (e, f),
// in min/max steps only: with each pair sorted, the smallest low is the
// overall minimum and the largest high the overall maximum; the middle two
// of the six are the middle two of the other four, which merge from the two
// sorted pairs (median low, largest low) and (smallest high, median high).
template <class T>
inline void MiddleOfSix(T a, T b, T c, T d, T e, T f, T& m3, T& m4) {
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
inline u16 Mean2(u16 a, u16 b) {
    return static_cast<u16>((a & b) + ((a ^ b) >> 1));
}

// The row kernels below run in blocks of a fixed width, so the compiler turns
// each block into vector instructions without a run-time trip count; a row's
// tail is one more full block ending at the row's end (recomputing a few
// values gives the same values), or the short form on a narrow row.
constexpr int kBlock = 32;

// The median kernels compare in signed 16 bits, which every x86-64 vector
// unit does in one instruction: v ^ 0x8000 maps unsigned order onto signed
// order, and the same flip maps a result back.
inline s16 ToSigned(u16 v) {
    return static_cast<s16>(v ^ 0x8000);
}

inline u16 ToUnsigned(s16 v) {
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

inline Tail TailOf(int first, int last, int done, bool rerunnable) {
    if (done >= last) return {done, 0, false};
    if (rerunnable && last - first >= kBlock) return {last - kBlock, kBlock, true};
    return {done, last - done, false};
}

// Block kernels: N values (or n when N is 0), all pointers at the block's start.
// Their inputs and outputs never overlap (ivdep tells the compiler so).

// lo <= mid <= hi of each column of three rows.
template <int N>
inline void SortColumnBlock(const u16* __restrict a, const u16* __restrict b, const u16* __restrict c,
                            s16* __restrict lo, s16* __restrict mid, s16* __restrict hi, int n) {
#pragma GCC ivdep
    for (int k = 0; k < (N ? N : n); k++) {
        const s16 x = ToSigned(a[k]), y = ToSigned(b[k]), z = ToSigned(c[k]);
        const s16 l = std::min(x, y), h = std::max(x, y);
        lo[k] = std::min(l, z);
        mid[k] = std::max(l, std::min(h, z));
        hi[k] = std::max(h, z);
    }
}

// The median of nine from sorted columns: the median of the largest low, the
// median middle and the smallest high. Each sorted column serves the three
// pixels beside it; the column arrays start one column left of out.
template <int N>
inline void NineBlock(const s16* __restrict lo, const s16* __restrict mid, const s16* __restrict hi,
                      u16* __restrict out, int n) {
#pragma GCC ivdep
    for (int k = 0; k < (N ? N : n); k++) {
        const s16 l = std::max(std::max(lo[k], lo[k + 1]), lo[k + 2]);
        const s16 h = std::min(std::min(hi[k], hi[k + 1]), hi[k + 2]);
        const s16 m = Med3(mid[k], mid[k + 1], mid[k + 2]);
        out[k] = ToUnsigned(Med3(l, m, h));
    }
}

// The median of six on a top or bottom row: two rows, three columns; the rows
// start one column left of out.
template <int N>
inline void SixBlock(const u16* __restrict a, const u16* __restrict b, u16* __restrict out, int n) {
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
inline void RangeBlock(const u16* __restrict p, int n, s16* __restrict lo, s16* __restrict hi) {
#pragma GCC ivdep
    for (int k = 0; k < (N ? N : n); k++) {
        lo[k] = std::min(lo[k], ToSigned(p[k]));
        hi[k] = std::max(hi[k], ToSigned(p[k]));
    }
}

template <int N>
inline void Mean4Block(const u16* __restrict a, const u16* __restrict b, u16* __restrict out, int n) {
#pragma GCC ivdep
    for (int k = 0; k < (N ? N : n); k++)
        out[k] = static_cast<u16>((static_cast<unsigned>(a[k]) + a[k + 1] + b[k] + b[k + 1]) / 4);
}

template <int N>
inline void Mean2Block(const u16* __restrict a, u16* __restrict out, int n) {
#pragma GCC ivdep
    for (int k = 0; k < (N ? N : n); k++) out[k] = Mean2(a[k], a[k + 1]);
}

template <int N>
inline int MinDiffBlock(const u16* __restrict l, const u16* __restrict d, int n, int m) {
#pragma GCC ivdep
    for (int k = 0; k < (N ? N : n); k++) m = std::min(m, static_cast<int>(l[k]) - static_cast<int>(d[k]));
    return m;
}

template <int N>
inline void SubtractBlock(u16* __restrict l, const u16* __restrict d, int n, int offset) {
#pragma GCC ivdep
    for (int k = 0; k < (N ? N : n); k++) {
        const int v = static_cast<int>(l[k]) - static_cast<int>(d[k]) + offset;
        l[k] = static_cast<u16>(std::min(std::max(v, 0), 65535));
    }
}

// Row kernels.

VEZ_ROW_KERNEL void SortColumns(const u16* a, const u16* b, const u16* c, s16* lo, s16* mid, s16* hi, int n) {
    int i = 0;
    for (; i + kBlock <= n; i += kBlock) SortColumnBlock<kBlock>(a + i, b + i, c + i, lo + i, mid + i, hi + i, kBlock);
    const Tail t = TailOf(0, n, i, true);
    i = t.start;
    if (t.full)
        SortColumnBlock<kBlock>(a + i, b + i, c + i, lo + i, mid + i, hi + i, kBlock);
    else if (t.count)
        SortColumnBlock<0>(a + i, b + i, c + i, lo + i, mid + i, hi + i, t.count);
}

// out[1..n-2] of an inner row.
VEZ_ROW_KERNEL void NineRow(const s16* lo, const s16* mid, const s16* hi, u16* out, int n) {
    int i = 1;
    for (; i + kBlock <= n - 1; i += kBlock) NineBlock<kBlock>(lo + i - 1, mid + i - 1, hi + i - 1, out + i, kBlock);
    const Tail t = TailOf(1, n - 1, i, true);
    i = t.start;
    if (t.full)
        NineBlock<kBlock>(lo + i - 1, mid + i - 1, hi + i - 1, out + i, kBlock);
    else if (t.count)
        NineBlock<0>(lo + i - 1, mid + i - 1, hi + i - 1, out + i, t.count);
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

// One output row of the 3 x 3 median clipped to a rectangle at least 2 x 2.
// up and down are null on the rectangle's top and bottom rows. Rows point at
// the rectangle's first column; w is its width.
void MedianRow(const u16* up, const u16* row, const u16* down, u16* out, int w, s16* scratch) {
    if (up && down) {
        out[0] = Median6(up[0], up[1], row[0], row[1], down[0], down[1]);
        out[w - 1] = Median6(up[w - 2], up[w - 1], row[w - 2], row[w - 1], down[w - 2], down[w - 1]);
        if (w > 2) {
            SortColumns(up, row, down, scratch, scratch + w, scratch + 2 * w, w);
            NineRow(scratch, scratch + w, scratch + 2 * w, out, w);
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

// Runs the clipped 3 x 3 median over rect (at least 2 x 2) row by row.
// rowOut(y) gives where output row y goes (rect width values); done(y, out)
// is called after each row. False when scratch memory could not be had.
template <class RowOut, class Done>
bool RunMedian(const u16* src, int pitch, const wxRect& rect, RowOut rowOut, Done done) {
    const int w = rect.GetWidth(), h = rect.GetHeight();
    s16* scratch = new (std::nothrow) s16[3 * static_cast<size_t>(w)];
    if (!scratch) return false;
    const u16* base = src + rect.GetY() * static_cast<size_t>(pitch) + rect.GetX();
    for (int y = 0; y < h; y++) {
        const u16* row = base + y * static_cast<size_t>(pitch);
        u16* out = rowOut(y);
        MedianRow(y > 0 ? row - pitch : nullptr, row, y < h - 1 ? row + pitch : nullptr, out, w, scratch);
        done(out, w);
    }
    delete[] scratch;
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
    if (!RunMedian(
            src, pitch, rect, [&](int y) { return dst + (y0 + y) * pitch + x0; }, [](const u16*, int) {})) {
        // Without scratch memory, fall back to the plain medians.
        const int w = rect.GetWidth(), h = rect.GetHeight();
        for (int y = 0; y < h; y++)
            for (int x = 0; x < w; x++) {
                u16 v[9];
                int n = 0;
                for (int dy = std::max(0, y - 1); dy <= std::min(h - 1, y + 1); dy++)
                    for (int dx = std::max(0, x - 1); dx <= std::min(w - 1, x + 1); dx++)
                        v[n++] = src[(y0 + dy) * pitch + x0 + dx];
                u16 m = n == 9   ? Median9(v[0], v[1], v[2], v[3], v[4], v[5], v[6], v[7], v[8])
                        : n == 6 ? Median6(v[0], v[1], v[2], v[3], v[4], v[5])
                                 : Median4(v[0], v[1], v[2], v[3]);
                dst[(y0 + y) * pitch + x0 + x] = m;
            }
    }
    return false;
}

bool MedianFilter3x3MinMax(const unsigned short* src, const wxSize& size, const wxRect& rect, int* filtMin,
                           int* filtMax) {
    const int pitch = size.GetWidth();
    if (rect.GetWidth() <= 0 || rect.GetHeight() <= 0) return true;
    s16 lo = ToSigned(65535), hi = ToSigned(0);
    auto scan = [&](const u16* p, int n) { RangeRow(p, n, lo, hi); };
    if (TooSmallForMedian(rect)) {
        for (int y = 0; y < rect.GetHeight(); y++)
            scan(src + (rect.GetY() + y) * static_cast<size_t>(pitch) + rect.GetX(), rect.GetWidth());
    } else {
        u16* row = new (std::nothrow) u16[rect.GetWidth()];
        if (!row) return true;
        bool ok = RunMedian(
            src, pitch, rect, [&](int) { return row; }, scan);
        delete[] row;
        if (!ok) return true;
    }
    *filtMin = ToUnsigned(lo);
    *filtMax = ToUnsigned(hi);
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

void PixelRange(const unsigned short* p, int n, unsigned short& lo, unsigned short& hi) {
    s16 l = ToSigned(lo), h = ToSigned(hi);
    RangeRow(p, n, l, h);
    lo = ToUnsigned(l);
    hi = ToUnsigned(h);
}
