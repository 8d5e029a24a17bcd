// Automatic choice of a guide star in a whole frame.
#include <algorithm>
#include <cmath>
#include <memory>
#include <set>
#include <vector>

#include "core/app_services.h"
#include "core/debuglog.h"
#include "core/usimage.h"
#include "guiding/image_math.h"
#include "guiding/row_kernel.h"
#include "guiding/star.h"

namespace {

// A single-precision working copy of a frame; pixel (x, y) is px[y * Size.x + x].
struct FloatFrame {
    std::unique_ptr<float[]> px;
    wxSize Size{0, 0};
    int NPixels = 0;

    FloatFrame() = default;
    explicit FloatFrame(const usImage& img) {
        Init(img.Size);
        for (int i = 0; i < NPixels; i++) px[i] = img.Pixels[i];
    }
    void Init(const wxSize& sz) {
        Size = sz;
        NPixels = sz.GetWidth() * sz.GetHeight();
        px.reset(new float[NPixels]);
    }
    void Swap(FloatFrame& other) {
        std::swap(px, other.px);
        std::swap(Size, other.Size);
        std::swap(NPixels, other.NPixels);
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

// dst[k] += src[k] for k < n.
VEZ_KERNEL_INLINE void AddRow(float* __restrict dst, const float* __restrict src, int n) {
    constexpr int kBlock = 32;
    int k = 0;
    for (; k + kBlock <= n; k += kBlock) {
#pragma GCC ivdep
        for (int j = 0; j < kBlock; j++) dst[k + j] += src[k + j];
    }
    for (; k < n; k++) dst[k] += src[k];
}

constexpr int kPsfChunk = 256;

// The class sums' total in single precision, the block mean and the weighted
// combination in double, for N pixels (n when N is 0).
template <int N>
VEZ_KERNEL_INLINE void PsfCombine(const float (&cls)[kPsfClasses][kPsfChunk], float* __restrict out, int n) {
#pragma GCC ivdep
    for (int k = 0; k < (N ? N : n); k++) {
        const float total =
            cls[0][k] + cls[1][k] + cls[2][k] + cls[3][k] + cls[4][k] + cls[5][k] + cls[6][k] + cls[7][k] + cls[8][k];
        const double mean = total / 81.0;
        double v = 0.0;
        for (int c = 0; c < kPsfClasses; c++) v += kPsfWeight[c] * (cls[c][k] - kPsfCountD[c] * mean);
        out[k] = static_cast<float>(v);
    }
}

// One output row of the profile match for x in [x0, x1), in chunks: each
// pixel's class sums over its 9 x 9 block and their total in single
// precision, the mean and the weighted combination in double.
VEZ_ROW_KERNEL void PsfRow(const float* in, int w, int y, int x0, int x1, float* out) {
    constexpr int kChunk = kPsfChunk;
    alignas(32) float cls[kPsfClasses][kChunk];
    for (int xs = x0; xs < x1; xs += kChunk) {
        const int n = std::min(kChunk, x1 - xs);
        for (auto& c : cls) std::fill(c, c + kChunk, 0.0f);
        for (int dy = -4; dy <= 4; dy++) {
            const float* row = in + static_cast<size_t>(y + dy) * w + xs;
            for (int dx = -4; dx <= 4; dx++) AddRow(cls[PsfClass(dx, dy)], row + dx, n);
        }
        if (n == kChunk)
            PsfCombine<kChunk>(cls, out + xs, n);
        else
            PsfCombine<0>(cls, out + xs, n);
    }
}

// The profile match; a 4-pixel border stays 0.
void PsfConvolve(FloatFrame& dst, const FloatFrame& src) {
    dst.Init(src.Size);
    std::fill(dst.px.get(), dst.px.get() + dst.NPixels, 0.0f);
    const int w = src.Size.GetWidth(), h = src.Size.GetHeight();
    if (w < 9 || h < 9) return;
    for (int y = 4; y < h - 4; y++) PsfRow(src.px.get(), w, y, 4, w - 4, dst.px.get() + static_cast<size_t>(y) * w);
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

// out[x] = max(out[x], in[x]), in blocks.
template <int N>
VEZ_KERNEL_INLINE void MaxIntoBlock(const float* __restrict in, float* __restrict out, int n) {
#pragma GCC ivdep
    for (int k = 0; k < (N ? N : n); k++) out[k] = std::max(out[k], in[k]);
}

VEZ_ROW_KERNEL void MaxIntoRow(const float* in, float* out, int n) {
    constexpr int kBlock = 32;
    int x = 0;
    for (; x + kBlock <= n; x += kBlock) MaxIntoBlock<kBlock>(in + x, out + x, kBlock);
    MaxIntoBlock<0>(in + x, out + x, n - x);
}

// 9 x 9 maxima: for each pixel of rows [y0, y1) the largest value of the
// block centred on it (columns 4 .. w - 5), from row maxima kept for the
// nine rows in use.
void BlockMax9(const FloatFrame& img, int y0, int y1, std::vector<float>& out) {
    const int w = img.Size.GetWidth();
    const int rows = (y1 - y0) + 8;
    std::vector<float> hmax(static_cast<size_t>(rows) * w, 0.0f);
    for (int r = 0; r < rows; r++)
        HMax9Row(img.px.get() + static_cast<size_t>(y0 - 4 + r) * w, hmax.data() + static_cast<size_t>(r) * w, w);
    out.assign(static_cast<size_t>(y1 - y0) * w, 0.0f);
    for (int y = 0; y < y1 - y0; y++) {
        float* o = out.data() + static_cast<size_t>(y) * w;
        std::copy(hmax.data() + static_cast<size_t>(y) * w, hmax.data() + static_cast<size_t>(y + 1) * w, o);
        for (int d = 1; d < 9; d++) MaxIntoRow(hmax.data() + static_cast<size_t>(y + d) * w, o, w);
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
        usImage smoothed;
        smoothed.CloneFrom(image);
        MedianFilter3x3(smoothed);
        FloatFrame conv(smoothed);
        {
            FloatFrame tmp;
            PsfConvolve(tmp, conv);
            conv.Swap(tmp);
        }
        DumpFloatFrame(conv, "VEZ2_AutoFind.fit");

        const wxRect statsRect(4, 4, w - 8, h - 8);
        double globalMean, globalStdev;
        GetStats(&globalMean, &globalStdev, conv, statsRect);
        const double threshold = 0.1;
        gDebugLog.LogLine("AutoFind: global mean = %.1f, stdev %.1f", globalMean, globalStdev);
        gDebugLog.LogLine("AutoFind: using threshold = %.1f", threshold);

        // Local maxima: no pixel of the 9 x 9 block is greater.
        std::vector<float> blockMax;
        BlockMax9(conv, 8, h - 8, blockMax);
        for (int y = 8; y <= h - 9; y++) {
            const float* row = conv.px.get() + static_cast<size_t>(y) * w;
            const float* bm = blockMax.data() + static_cast<size_t>(y - 8) * w;
            for (int x = 8; x <= w - 9; x++) {
                const float v = row[x];
                if (!(v > 0.0f) || bm[x] > v) continue;
                double localMean;
                GetStats(&localMean, nullptr, conv, wxRect(x - 7, y - 7, 15, 15).Intersect(statsRect));
                const double score = (v - localMean) / globalStdev;
                if (!(score >= threshold)) continue;
                stars.insert(Peak(x, y, static_cast<float>(score)));
                if (stars.size() > 100) stars.erase(stars.begin());
            }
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
