// Automatic choice of a guide star in a whole frame.
#include <algorithm>
#include <cmath>
#include <cstring>
#if defined(__SSE__)
#include <xmmintrin.h>
#endif
#include <memory>
#include <set>
#include <vector>

#include "core/app_services.h"
#include "core/debuglog.h"
#include "core/usimage.h"
#include "core/image_math.h"
#include "core/row_kernel.h"
#include "guiding/star.h"
#include "guiding/star_psf.h"
#include "guiding/star_window_sum.h"

// The kernels pass vectors only between always-inlined functions, never
// across a call, so the calling convention of wide vectors never applies.
#pragma GCC diagnostic ignored "-Wpsabi"

namespace {

using vez::Load;
using vez::Store;

// out[i] = in[i] (every conversion is exact), eight at a time; stored in
// halves of four, which every vector unit holds in one register (stored
// whole, the baseline build went through the stack).
VEZ_ROW_KERNEL void ToFloat(const unsigned short* __restrict in, float* __restrict out, int n) {
    typedef unsigned short U8 __attribute__((vector_size(16)));
    typedef int I8 __attribute__((vector_size(32)));
    typedef float F8 __attribute__((vector_size(32)));
    typedef float F4 __attribute__((vector_size(16)));
    int i = 0;
    for (; i + 8 <= n; i += 8) {
        const F8 f = __builtin_convertvector(__builtin_convertvector(Load<U8>(in + i), I8), F8);
        Store(out + i, F4{f[0], f[1], f[2], f[3]});
        Store(out + i + 4, F4{f[4], f[5], f[6], f[7]});
    }
    for (; i < n; i++) out[i] = in[i];
}

// A single-precision working copy of a frame; pixel (x, y) is px[y * Size.x + x].
struct FloatFrame {
    std::unique_ptr<float[]> px;
    wxSize Size{0, 0};
    int NPixels = 0;

    FloatFrame() = default;
    void Init(const wxSize& sz) {
        Size = sz;
        NPixels = sz.GetWidth() * sz.GetHeight();
        px.reset(new float[NPixels]);
    }
};

// A candidate star and its score; candidates order by score alone.
struct Peak {
    int x;
    int y;
    float val;
    Peak(int x_, int y_, float val_) : x(x_), y(y_), val(val_) {}
    bool operator<(const Peak& rhs) const { return val < rhs.val; }
};

// Mean and population standard deviation of a window of the frame.
void GetStats(double* mean, double* stdev, const FloatFrame& img, const wxRect& win) {
    const int w = img.Size.GetWidth();
    const double n = static_cast<double>(win.GetWidth()) * win.GetHeight();
    double sum = 0.0;
    for (int y = win.GetTop(); y <= win.GetBottom(); y++) {
        const float* row = img.px.get() + static_cast<size_t>(y) * w;
        for (int x = win.GetLeft(); x <= win.GetRight(); x++) sum += row[x];
    }
    const double m = n > 0 ? sum / n : 0.0;
    *mean = m;
    if (!stdev) return;
    // The squared deviations from the mean, the sum that a running (Welford)
    // update accumulates.
    double m2 = 0.0;
    for (int y = win.GetTop(); y <= win.GetBottom(); y++) {
        const float* row = img.px.get() + static_cast<size_t>(y) * w;
        for (int x = win.GetLeft(); x <= win.GetRight(); x++) {
            const double d = row[x] - m;
            m2 += d * d;
        }
    }
    *stdev = n > 0 ? std::sqrt(m2 / n) : 0.0;
}

// The profile match of the frame's 3 x 3 median into conv, in bands of rows
// so that the median and its single-precision copy stay in cache.
void SmoothedMatch(FloatFrame& conv, const usImage& image) {
    constexpr int kBand = 32;
    const int w = image.Size.GetWidth(), h = image.Size.GetHeight();
    std::vector<unsigned short> med(static_cast<size_t>(kBand) * w);
    // Input rows [r0 - 4, r1 + 4) of the band of output rows [r0, r1).
    std::vector<float> in(static_cast<size_t>(kBand + 8) * w);
    const auto fill = [&](int first, int last, int slot) {
        for (int y = first; y < last; y += kBand) {
            const int end = std::min(last, y + kBand);
            MedianFilter3x3Rows(med.data(), image.Pixels, image.Size, y, end);
            ToFloat(med.data(), in.data() + static_cast<size_t>(slot + y - first) * w, (end - y) * w);
        }
    };
    float* out = conv.px.get();
    std::fill(out, out + static_cast<size_t>(4) * w, 0.0f);
    std::fill(out + static_cast<size_t>(h - 4) * w, out + static_cast<size_t>(h) * w, 0.0f);
    for (int r0 = 4; r0 < h - 4; r0 += kBand) {
        const int r1 = std::min(r0 + kBand, h - 4);
        if (r0 == 4) {
            fill(0, r1 + 4, 0);
        } else {
            // The previous band's last eight input rows come first.
            std::copy(in.data() + static_cast<size_t>(kBand) * w, in.data() + static_cast<size_t>(kBand + 8) * w,
                      in.data());
            fill(r0 + 4, r1 + 4, 8);
        }
        PsfConvolveRows(out + static_cast<size_t>(r0) * w, in.data() + static_cast<size_t>(4) * w, w, r1 - r0);
    }
}

// A debugging hook: writes nothing.
void DumpFloatFrame(const FloatFrame&, const char*) {}

// Removes the candidates at the given positions of the ascending order.
void RemoveItems(std::set<Peak>& stars, const std::set<int>& toErase) {
    int n = 0;
    for (auto it = stars.begin(); it != stars.end(); n++) {
        if (toErase.count(n))
            it = stars.erase(it);
        else
            ++it;
    }
}

// out[x] = max(in[x - 4 .. x + 4]) for x in [4, w - 4), in blocks.
template <int N>
VEZ_KERNEL_INLINE void HMax9Block(const float* __restrict in, float* __restrict out, int n) {
#pragma GCC ivdep
    for (int k = 0; k < (N ? N : n); k++) {
        float m = in[k];
        // Unrolled whole: the same comparisons in the same order, faster.
#pragma GCC unroll 8
        for (int d = 1; d < 9; d++) m = std::max(m, in[k + d]);
        out[k] = m;
    }
}

VEZ_ROW_KERNEL void HMax9Row(const float* in, float* out, int w) {
    constexpr int kBlock = 32;
    int x = 4;
    for (; x + kBlock <= w - 4; x += kBlock) HMax9Block<kBlock>(in + x - 4, out + x, kBlock);
    HMax9Block<0>(in + x - 4, out + x, w - 4 - x);
}

// The squared deviations from mean of n values, added in order to *m2 (a
// sum that runs one addition at a time, as GetStats adds them).
VEZ_KERNEL_INLINE void AddSquares(const float* v, int n, double mean, double& m2) {
    for (int i = 0; i < n; i++) {
        const double d = v[i] - mean;
        m2 += d * d;
    }
}

// out[x] = max over the nine rows r[0..8] at x, taken in row order, for x in
// [0, w); the squared deviations of sq[0..n) are added to *m2 meanwhile, a
// few per block of maxima, so that the one-at-a-time additions run while the
// maxima are taken instead of after them.
VEZ_ROW_KERNEL void MaxOfNineRows(const float* const* r, float* out, int w, const float* sq, int n, double mean,
                                  double* m2) {
    using V = float __attribute__((vector_size(32)));
    constexpr int kLanes = 8;
    const auto block = [&](int x) VEZ_LAMBDA_INLINE {
        V m;
        std::memcpy(&m, r[0] + x, sizeof m);
        for (int d = 1; d < 9; d++) {
            V v;
            std::memcpy(&v, r[d] + x, sizeof v);
            m = m < v ? v : m;
        }
        std::memcpy(out + x, &m, sizeof m);
    };
    double acc = *m2;
    int done = 0;
    int x = 0;
    for (; x + kLanes <= w; x += kLanes) {
        block(x);
        const int k = std::min(kLanes, n - done);
        if (k > 0) {
            AddSquares(sq + done, k, mean, acc);
            done += k;
        }
    }
    for (; x < w; x++) {
        float m = r[0][x];
        for (int d = 1; d < 9; d++) m = std::max(m, r[d][x]);
        out[x] = m;
    }
    AddSquares(sq + done, n - done, mean, acc);
    *m2 = acc;
}

// 9 x 9 maxima row by row: Next gives, for the next row y from the first,
// the largest value of the block centred on each pixel (columns 4 .. w - 5;
// the others 0), from the row maxima of the nine rows in use. Next also adds
// the squared deviations of n values from sq to *m2 (see MaxOfNineRows).
class BlockMax9 {
public:
    BlockMax9(const FloatFrame& img, int y0) : m_img(img), m_w(img.Size.GetWidth()), m_y(y0) {
        m_hmax.assign(static_cast<size_t>(9) * m_w, 0.0f);
        m_out.assign(m_w, 0.0f);
        for (int r = y0 - 4; r < y0 + 4; r++) HMax9Row(Row(r), Ring(r), m_w);
    }
    const float* Next(const float* sq, int n, double mean, double* m2) {
        HMax9Row(Row(m_y + 4), Ring(m_y + 4), m_w);
        const float* rows[9];
        for (int d = -4; d <= 4; d++) rows[d + 4] = Ring(m_y + d);
        MaxOfNineRows(rows, m_out.data(), m_w, sq, n, mean, m2);
        m_y++;
        return m_out.data();
    }

private:
    const float* Row(int y) const { return m_img.px.get() + static_cast<size_t>(y) * m_w; }
    float* Ring(int y) { return m_hmax.data() + static_cast<size_t>(y % 9) * m_w; }

    const FloatFrame& m_img;
    const int m_w;
    int m_y;
    std::vector<float> m_hmax;
    std::vector<float> m_out;
};

// Appends first + k for each k < n where v[k] is positive and no block value
// exceeds it, in order: sixteen pixels tested at a time into a bit mask (few
// bits are set).
VEZ_ROW_KERNEL void PeakColumns(const float* v, const float* bm, int n, int first, std::vector<int>& xs) {
    int k = 0;
#if defined(__SSE__)
    const __m128 zero = _mm_setzero_ps();
    for (; k + 16 <= n; k += 16) {
        unsigned mask = 0;
        for (int q = 0; q < 4; q++) {
            const __m128 a = _mm_loadu_ps(v + k + 4 * q), b = _mm_loadu_ps(bm + k + 4 * q);
            const __m128 peak = _mm_andnot_ps(_mm_cmpgt_ps(b, a), _mm_cmpgt_ps(a, zero));
            mask |= static_cast<unsigned>(_mm_movemask_ps(peak)) << (4 * q);
        }
        for (; mask; mask &= mask - 1) xs.push_back(first + k + __builtin_ctz(mask));
    }
#endif
    for (; k < n; k++)
        if (v[k] > 0.0f && !(bm[k] > v[k])) xs.push_back(first + k);
}

// The window sum of star_window_sum.h in vectors of four floats and their
// bits as whole numbers, which a 128-bit unit (SSE2, NEON) holds in one
// register, and of the same four in double.
typedef float F4 __attribute__((vector_size(16)));
typedef int I4 __attribute__((vector_size(16)));
typedef double D4 __attribute__((vector_size(32)));

// The four floats of v in double (two 128-bit registers, or one of 256 bits;
// converted whole, each half takes the unit's vector conversion).
VEZ_KERNEL_INLINE D4 InDouble(F4 v) {
    return __builtin_convertvector(v, D4);
}

// Why any order is exact: with e the exponent field of the largest magnitude
// and f that of the smallest, every value is a whole multiple of
// u = 2^(f - 150) (a denormal, of field 0, one of 2^-149), and every partial
// sum, whatever the order, is below 225 * 2^(e - 126) < 2^(e - 118), that is
// 2^(e - f + 32) u. For e - f <= 21 every partial sum is thus a whole number
// of u below 2^53 u, which a double holds exactly: no addition rounds, and
// every order gives the sum of the exact values. A value that is not finite
// makes the vector sum not finite (inf, or NaN for inf - inf), so the test of
// the total refuses it whatever the exponents say.
//
// Each row is read as columns 0-3, 4-7, 8-11 and 11-14: the last vector has
// column 11 zeroed for the sum (the third holds it already) and is taken
// whole for the exponents, where a repeat changes nothing. The window is
// summed into one vector of four doubles (two registers on a 128-bit unit),
// each row's sixteen lanes added as a tree first so that the additions
// overlap; the sums are plain variables, never an array (GCC kept an array
// of sums on the stack, which lost the gain).
VEZ_KERNEL_INLINE bool WindowSum(const float* base, int w, double* sum) {
    const F4 inf = {__builtin_inff(), __builtin_inff(), __builtin_inff(), __builtin_inff()};
    const I4 notFirst = {0, -1, -1, -1};
    F4 hi = {}, lo = inf;
    D4 s = {};
    // The greatest and least magnitude so far (a NaN leaves them as they are).
    const auto range = [&](F4 v) VEZ_LAMBDA_INLINE {
        const F4 a = reinterpret_cast<F4>(reinterpret_cast<I4>(v) & 0x7fffffff);
        hi = a > hi ? a : hi;
        lo = a < lo ? a : lo;
    };
    for (int dy = 0; dy < 15; dy++, base += w) {
        const F4 v0 = Load<F4>(base), v1 = Load<F4>(base + 4), v2 = Load<F4>(base + 8), v3 = Load<F4>(base + 11);
        range(v0);
        range(v1);
        range(v2);
        range(v3);
        const F4 v3sum = reinterpret_cast<F4>(reinterpret_cast<I4>(v3) & notFirst);
        s += (InDouble(v0) + InDouble(v1)) + (InDouble(v2) + InDouble(v3sum));
    }
    // Magnitudes order as their bits do.
    const I4 hiBits = reinterpret_cast<I4>(hi), loBits = reinterpret_cast<I4>(lo);
    const int e = std::max(std::max(hiBits[0], hiBits[1]), std::max(hiBits[2], hiBits[3])) >> 23;
    const int f = std::min(std::min(loBits[0], loBits[1]), std::min(loBits[2], loBits[3])) >> 23;
    if (e - f > 21) return false;
    const double total = (s[0] + s[1]) + (s[2] + s[3]);
    if (!std::isfinite(total)) return false;
    *sum = total;
    return true;
}

using WindowSumFn = bool (*)(const float*, int, double*);

bool WindowSumBaseline(const float* base, int w, double* sum) {
    return WindowSum(base, w, sum);
}

#if VEZ_X86_BUILDS
__attribute__((target("avx2"))) bool WindowSumAvx2(const float* base, int w, double* sum) {
    return WindowSum(base, w, sum);
}
#endif

KernelBuilds<WindowSumFn>& WindowSumAllBuilds() {
    static KernelBuilds<WindowSumFn> builds({
#if VEZ_X86_BUILDS
        {WindowSumAvx2, "avx2", VectorUnit::kAvx2},
#endif
        {
            WindowSumBaseline, "baseline", VectorUnit::kBaseline
        }
    });
    return builds;
}

// The local means of a row's candidates, as GetStats gives them over the
// 15 x 15 windows cut to the statistics area: a whole window's sum in any
// order where that gives GetStats' bits, and GetStats' own otherwise.
void LocalMeans(const FloatFrame& img, const wxRect& statsRect, int y, const std::vector<int>& xs,
                std::vector<double>& means) {
    means.resize(xs.size());
    const int w = img.Size.GetWidth();
    const WindowSumFn windowSum = WindowSumAllBuilds().Current();
    const bool rowInside = y - 7 >= statsRect.GetTop() && y + 7 <= statsRect.GetBottom();
    for (size_t i = 0; i < xs.size(); i++) {
        const int x = xs[i];
        const bool inside = rowInside && x - 7 >= statsRect.GetLeft() && x + 7 <= statsRect.GetRight();
        double sum;
        if (inside && windowSum(img.px.get() + static_cast<size_t>(y - 7) * w + x - 7, w, &sum))
            means[i] = sum / 225.0;  // GetStats' division: 15.0 * 15 is 225.0 exactly
        else
            GetStats(&means[i], nullptr, img, wxRect(x - 7, y - 7, 15, 15).Intersect(statsRect));
    }
}

// Tries the candidates from the best down; true with the first acceptable one.
bool ChooseStar(Star& star, const usImage& image, const std::set<Peak>& stars, int searchRegion, bool allowSaturated) {
    gDebugLog.LogLine("AutoSelect: finding best star allowSaturated = %d", allowSaturated);
    for (auto it = stars.rbegin(); it != stars.rend(); ++it) {
        Star tmp;
        tmp.Find(&image, searchRegion, it->x, it->y, Star::FIND_MODE_CENTROID);
        if (!tmp.IsFound()) continue;
        if (tmp.LastFindResult() == Star::FIND_SATURATED && !allowSaturated) {
            gDebugLog.LogLine("Autofind: star saturated [%d, %d] %.1f Mass %.f SNR %.1f", it->x, it->y, it->val,
                              tmp.Mass, tmp.SNR);
            continue;
        }
        star.Assign(it->x, it->y);
        gDebugLog.LogLine("Autofind returns star at [%d, %d] %.1f Mass %.f SNR %.1f", it->x, it->y, it->val, tmp.Mass,
                          tmp.SNR);
        return true;
    }
    return false;
}

}  // namespace

bool WindowSumAnyOrder(const float* base, int w, double* sum) {
    return WindowSumAllBuilds().Current()(base, w, sum);
}

int WindowSumBuilds() {
    return WindowSumAllBuilds().Count();
}

void UseWindowSumBuild(int index) {
    WindowSumAllBuilds().Use(index);
}

const char* WindowSumBuildName(int index) {
    return WindowSumAllBuilds().Name(index);
}

bool Star::AutoFind(const usImage& image, int edgeAllowance, int searchRegion) {
    if (image.Subframe.GetWidth() > 0 && image.Subframe.GetHeight() > 0) {
        gDebugLog.LogLine("Autofind called on subframe, returning error");
        return false;
    }
    struct Busy {
        Busy() { Services().SetBusy(true); }
        ~Busy() { Services().SetBusy(false); }
    } busy;

    gDebugLog.LogLine("Star::AutoFind called with edgeAllowance = %d searchRegion = %d", edgeAllowance, searchRegion);

    std::set<Peak> stars;
    const int w = image.Size.GetWidth(), h = image.Size.GetHeight();
    if (image.Pixels && w >= 17 && h >= 17) {
        FloatFrame conv;
        conv.Init(image.Size);
        SmoothedMatch(conv, image);
        DumpFloatFrame(conv, "VEZ2_AutoFind.fit");

        // The statistics of GetStats over the rows 4 .. h - 5: the mean first,
        // the squared deviations row by row while the maxima are taken.
        const wxRect statsRect(4, 4, w - 8, h - 8);
        double globalMean, globalStdev;
        GetStats(&globalMean, nullptr, conv, statsRect);
        double m2 = 0.0;
        int statsRow = statsRect.GetTop();
        const auto squares = [&](int y) { return conv.px.get() + static_cast<size_t>(y) * w + statsRect.GetLeft(); };

        // Local maxima: no pixel of the 9 x 9 block is greater. A row's are
        // found together and scored once the deviation is known, in the order
        // found.
        struct Candidate {
            int x, y;
            float value;
            double localMean;
        };
        std::vector<Candidate> candidates;
        BlockMax9 blockMax(conv, 8);
        std::vector<int> xs;
        std::vector<double> means;
        for (int y = 8; y <= h - 9; y++) {
            const float* row = conv.px.get() + static_cast<size_t>(y) * w;
            const float* bm = blockMax.Next(squares(statsRow), statsRect.GetWidth(), globalMean, &m2);
            statsRow++;
            xs.clear();
            PeakColumns(row + 8, bm + 8, w - 16, 8, xs);
            LocalMeans(conv, statsRect, y, xs, means);
            for (size_t i = 0; i < xs.size(); i++) candidates.push_back({xs[i], y, row[xs[i]], means[i]});
        }
        for (; statsRow <= statsRect.GetBottom(); statsRow++)
            AddSquares(squares(statsRow), statsRect.GetWidth(), globalMean, m2);
        const double n = static_cast<double>(statsRect.GetWidth()) * statsRect.GetHeight();
        globalStdev = n > 0 ? std::sqrt(m2 / n) : 0.0;

        const double threshold = 0.1;
        gDebugLog.LogLine("AutoFind: global mean = %.1f, stdev %.1f", globalMean, globalStdev);
        gDebugLog.LogLine("AutoFind: using threshold = %.1f", threshold);
        for (const Candidate& c : candidates) {
            const double score = (c.value - c.localMean) / globalStdev;
            if (!(score >= threshold)) continue;
            const Peak p(c.x, c.y, static_cast<float>(score));
            // The 100 best scores are kept, each with the first candidate that
            // had it (the set orders by score alone). With 100 kept, a score
            // not above the least is either refused as equal to a kept one or
            // inserted and at once erased as the least: skipping it changes
            // nothing and spares the set's allocation and rebalancing.
            if (stars.size() == 100 && !(*stars.begin() < p)) continue;
            stars.insert(p);
            if (stars.size() > 100) stars.erase(stars.begin());
        }
    }

    for (auto it = stars.rbegin(); it != stars.rend(); ++it)
        gDebugLog.LogLine("AutoFind: local max [%d, %d] %.1f", it->x, it->y, it->val);

    // Merge candidates closer than 5 pixels into the brighter one.
    for (bool again = true; again;) {
        again = false;
        for (auto a = stars.begin(); a != stars.end() && !again; ++a)
            for (auto b = std::next(a); b != stars.end(); ++b) {
                const int dx = a->x - b->x, dy = a->y - b->y;
                if (dx * dx + dy * dy < 25) {
                    gDebugLog.LogLine("AutoFind: merge [%d, %d] %.1f - [%d, %d] %.1f", a->x, a->y, a->val, b->x, b->y,
                                      b->val);
                    stars.erase(a);
                    again = true;
                    break;
                }
            }
    }

    // Isolation within the search region, unless one outshines the other 5 to 1.
    {
        const int limit = searchRegion + 5;
        std::set<int> toErase;
        int i = 0;
        for (auto a = stars.begin(); a != stars.end(); ++a, i++) {
            int j = i + 1;
            for (auto b = std::next(a); b != stars.end(); ++b, j++) {
                if (std::abs(a->x - b->x) > limit || std::abs(a->y - b->y) > limit) continue;
                const float ratio = b->val / a->val;
                if (ratio >= 5.0f) {
                    gDebugLog.LogLine("AutoFind: close dim-bright [%d, %d] %.1f - [%d, %d] %.1f", a->x, a->y, a->val,
                                      b->x, b->y, b->val);
                } else {
                    gDebugLog.LogLine("AutoFind: too close [%d, %d] %.1f - [%d, %d] %.1f", a->x, a->y, a->val, b->x,
                                      b->y, b->val);
                    toErase.insert(i);
                    toErase.insert(j);
                }
            }
        }
        RemoveItems(stars, toErase);
    }

    // Far enough from the edges for calibration moves.
    {
        const int edge = edgeAllowance + 40;
        for (auto it = stars.begin(); it != stars.end();) {
            if (it->x <= edge || it->x >= w - edge || it->y <= edge || it->y >= h - edge) {
                gDebugLog.LogLine("AutoFind: too close to edge [%d, %d] %.1f", it->x, it->y, it->val);
                it = stars.erase(it);
            } else {
                ++it;
            }
        }
    }

    if (ChooseStar(*this, image, stars, searchRegion, false)) return true;
    gDebugLog.LogLine("AutoFind: could not find a non-saturated star!");
    if (ChooseStar(*this, image, stars, searchRegion, true)) return true;
    gDebugLog.LogLine("Autofind: no star found");
    return false;
}
