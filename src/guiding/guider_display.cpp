#include "guiding/guider_display.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>
#if defined(__x86_64__)
#include <immintrin.h>
#endif
#include <wx/image.h>

#include "core/debuglog.h"
#include "core/usimage.h"

DisplayFit FitDisplayImage(const wxSize& image, const wxSize& window, bool alwaysScale) {
    DisplayFit fit;
    fit.size = image;
    const int w = image.GetWidth(), h = image.GetHeight();
    const int x = window.GetWidth(), y = window.GetHeight();
    if ((w == x && h == y) || x <= 0 || y <= 0) return fit;
    const double xr = static_cast<double>(w) / x;
    const double yr = static_cast<double>(h) / y;
    const double e = xr > yr ? xr : yr;
    if (xr > 1.0 || yr > 1.0 || xr < 0.5 || yr < 0.5 || alwaysScale) {
        fit.rescale = true;
        fit.size = wxSize(static_cast<int>(w / e), static_cast<int>(h / e));
        fit.scale = 1.0 / e;
    }
    return fit;
}

namespace {

// Shrinks by a whole factor in both directions: each output pixel is the mean
// of its f x f source block (the area average of the toolkit's box filter).
void ShrinkByWholeFactor(const wxImage& image, int f, const wxSize& size, wxImage& out) {
    const int sw = image.GetWidth();
    const int nw = size.GetWidth(), nh = size.GetHeight();
    const unsigned char* src = image.GetData();
    // the old buffer is reused when nobody else holds it
    if (!out.IsOk() || out.GetSize() != size || out.GetRefData()->GetRefCount() != 1 || out.HasAlpha() ||
        out.IsSameAs(image))
        out = wxImage(nw, nh, false);
    unsigned char* dst = out.GetData();
    const int area = f * f;
    const int half = area / 2;
    if (f == 2) {
        // the common case (a sensor twice the window): two rows at a time
        for (int oy = 0; oy < nh; oy++) {
            const unsigned char* r0 = src + 3 * static_cast<size_t>(2 * oy) * sw;
            const unsigned char* r1 = r0 + 3 * static_cast<size_t>(sw);
            unsigned char* d = dst + 3 * static_cast<size_t>(oy) * nw;
            for (int ox = 0; ox < nw; ox++, r0 += 6, r1 += 6, d += 3)
                d[0] = d[1] = d[2] = static_cast<unsigned char>((r0[0] + r0[3] + r1[0] + r1[3] + 2) >> 2);
        }
        return;
    }
    std::vector<int> sums(nw);
    for (int oy = 0; oy < nh; oy++) {
        std::fill(sums.begin(), sums.end(), 0);
        for (int dy = 0; dy < f; dy++) {
            const unsigned char* row = src + 3 * static_cast<size_t>(oy * f + dy) * sw;
            for (int ox = 0; ox < nw; ox++) {
                const unsigned char* p = row + 3 * ox * f;
                int s = 0;
                for (int dx = 0; dx < f; dx++) s += p[3 * dx];
                sums[ox] += s;
            }
        }
        unsigned char* d = dst + 3 * static_cast<size_t>(oy) * nw;
        for (int ox = 0; ox < nw; ox++, d += 3) {
            const unsigned char v = static_cast<unsigned char>((sums[ox] + half) / area);
            d[0] = d[1] = d[2] = v;
        }
    }
}

}  // namespace

namespace {

// The display value floor(255 * min(d, w) / w) of a white level w from 256 to
// 65535 without a division: it is floor(min(d, w) * m / 2^32) with
// m = ceil(255 * 2^32 / w), which fits 32 bits. The product exceeds
// 2^32 * 255 d / w by less than w, so the quotient exceeds 255 d / w by less
// than w / 2^32 < 1 / w, and the exact quotient's fraction is at most
// 1 - 1 / w: the floor is the same.
struct LinearLevels {
    uint32_t white;
    uint32_t m;

    explicit LinearLevels(uint32_t w) : white(w), m(static_cast<uint32_t>(((uint64_t{255} << 32) + w - 1) / w)) {}
    static bool Covers(int w) { return w >= 256 && w <= 65535; }
    unsigned Level(unsigned d) const { return static_cast<unsigned>((std::min(d, white) * uint64_t{m}) >> 32); }
};

#if defined(__x86_64__)
// The levels of 16 values less one, in 16-bit lanes. With m in 16-bit halves,
// min(d, w) * m is high * 2^32 + mid * 2^16 + (bits below), and mid's own sum
// carries into the level where it wraps below its first term: the level is
// high + 1 there and high elsewhere, returned less one as high plus the
// all-ones of the no-carry test.
__attribute__((target("avx2"), always_inline)) inline __m256i LevelsLessOne(const unsigned short* p, __m256i white,
                                                                            __m256i mHigh, __m256i mLow) {
    const __m256i d = _mm256_min_epu16(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)), white);
    const __m256i high = _mm256_mulhi_epu16(d, mHigh);
    const __m256i low = _mm256_mullo_epi16(d, mHigh);
    const __m256i mid = _mm256_add_epi16(low, _mm256_mulhi_epu16(d, mLow));
    const __m256i noCarry = _mm256_cmpeq_epi16(_mm256_max_epu16(mid, low), mid);
    return _mm256_add_epi16(high, noCarry);
}

// The sums less 4 of the eight 2 x 2 blocks of 16 columns of a row pair, in
// 32-bit lanes.
__attribute__((target("avx2"), always_inline)) inline __m256i BlockSums(const unsigned short* r0,
                                                                        const unsigned short* r1, __m256i white,
                                                                        __m256i mHigh, __m256i mLow) {
    const __m256i rows = _mm256_add_epi16(LevelsLessOne(r0, white, mHigh, mLow), LevelsLessOne(r1, white, mHigh, mLow));
    return _mm256_madd_epi16(rows, _mm256_set1_epi16(1));
}

// One output row of a shrink by 2 at linear levels, 32 pixels at a time:
// the rounded block means packed to bytes, put in order and spread to RGB by
// byte shuffles. Returns the count of pixels written.
__attribute__((target("avx2"))) int ShrinkLinearRowAvx2(const unsigned short* r0, const unsigned short* r1,
                                                        unsigned char* d, int nw, const LinearLevels& levels) {
    const __m256i white = _mm256_set1_epi16(static_cast<short>(levels.white));
    const __m256i mHigh = _mm256_set1_epi16(static_cast<short>(levels.m >> 16));
    const __m256i mLow = _mm256_set1_epi16(static_cast<short>(levels.m & 0xFFFF));
    const __m256i rounding = _mm256_set1_epi16(6);  // the 4 the sums are short by, and 2
    const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
    const __m128i rgb0 = _mm_setr_epi8(0, 0, 0, 1, 1, 1, 2, 2, 2, 3, 3, 3, 4, 4, 4, 5);
    const __m128i rgb1 = _mm_setr_epi8(5, 5, 6, 6, 6, 7, 7, 7, 8, 8, 8, 9, 9, 9, 10, 10);
    const __m128i rgb2 = _mm_setr_epi8(10, 11, 11, 11, 12, 12, 12, 13, 13, 13, 14, 14, 14, 15, 15, 15);
    int ox = 0;
    for (; ox + 32 <= nw; ox += 32, r0 += 64, r1 += 64, d += 96) {
        const __m256i s0 = BlockSums(r0, r1, white, mHigh, mLow);
        const __m256i s1 = BlockSums(r0 + 16, r1 + 16, white, mHigh, mLow);
        const __m256i s2 = BlockSums(r0 + 32, r1 + 32, white, mHigh, mLow);
        const __m256i s3 = BlockSums(r0 + 48, r1 + 48, white, mHigh, mLow);
        // packing works within 128-bit halves: groups of 4 pixels come out
        // in the order 0 2 4 6 1 3 5 7, which the permutation undoes
        const __m256i a = _mm256_srli_epi16(_mm256_add_epi16(_mm256_packs_epi32(s0, s1), rounding), 2);
        const __m256i b = _mm256_srli_epi16(_mm256_add_epi16(_mm256_packs_epi32(s2, s3), rounding), 2);
        const __m256i grey = _mm256_permutevar8x32_epi32(_mm256_packus_epi16(a, b), order);
        const __m128i lo = _mm256_castsi256_si128(grey);
        const __m128i hi = _mm256_extracti128_si256(grey, 1);
        __m128i* out = reinterpret_cast<__m128i*>(d);
        _mm_storeu_si128(out, _mm_shuffle_epi8(lo, rgb0));
        _mm_storeu_si128(out + 1, _mm_shuffle_epi8(lo, rgb1));
        _mm_storeu_si128(out + 2, _mm_shuffle_epi8(lo, rgb2));
        _mm_storeu_si128(out + 3, _mm_shuffle_epi8(hi, rgb0));
        _mm_storeu_si128(out + 4, _mm_shuffle_epi8(hi, rgb1));
        _mm_storeu_si128(out + 5, _mm_shuffle_epi8(hi, rgb2));
    }
    return ox;
}

const bool s_hasAvx2 = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx2") != 0;
}();
#endif

// A shrink by 2 at linear levels where the processor has the wide
// registers; false when it does not, and nothing is written.
bool ShrinkLinear(const usImage& frame, const LinearLevels& levels, const wxSize& size, unsigned char* dst) {
#if defined(__x86_64__)
    if (!s_hasAvx2) return false;
    const int sw = frame.Size.GetWidth();
    const int nw = size.GetWidth(), nh = size.GetHeight();
    for (int oy = 0; oy < nh; oy++) {
        const unsigned short* r0 = frame.Pixels + static_cast<size_t>(2 * oy) * sw;
        const unsigned short* r1 = r0 + sw;
        unsigned char* d = dst + 3 * static_cast<size_t>(oy) * nw;
        const int done = ShrinkLinearRowAvx2(r0, r1, d, nw, levels);
        r0 += 2 * done;
        r1 += 2 * done;
        d += 3 * done;
        for (int ox = done; ox < nw; ox++, r0 += 2, r1 += 2, d += 3)
            d[0] = d[1] = d[2] = static_cast<unsigned char>(
                (levels.Level(r0[0]) + levels.Level(r0[1]) + levels.Level(r1[0]) + levels.Level(r1[1]) + 2) >> 2);
    }
    return true;
#else
    (void)frame, (void)levels, (void)size, (void)dst;
    return false;
#endif
}

// The frame converted and shrunk by a whole factor in one pass: each output
// pixel is the rounded mean of the f x f display values of its block, the
// same bytes as converting the whole frame and then shrinking it, without
// writing the full-size image.
void ConvertAndShrink(const usImage& frame, double gamma, int f, const wxSize& size, wxImage& out) {
    const int sw = frame.Size.GetWidth();
    const int nw = size.GetWidth(), nh = size.GetHeight();
    if (!out.IsOk() || out.GetSize() != size || out.GetRefData()->GetRefCount() != 1 || out.HasAlpha())
        out = wxImage(nw, nh, false);
    unsigned char* dst = out.GetData();
    const int linearWhite = usImage::LinearDisplayWhite(frame.FiltMin, frame.FiltMax, gamma);
    if (f == 2 && LinearLevels::Covers(linearWhite) && ShrinkLinear(frame, LinearLevels(linearWhite), size, dst))
        return;
    static thread_local std::vector<unsigned char> table(65536);
    usImage::DisplayTable(frame.FiltMin, frame.FiltMax, gamma, table.data());
    const unsigned char* t = table.data();
    const unsigned short* src = frame.Pixels;
    if (f == 2) {
        for (int oy = 0; oy < nh; oy++) {
            const unsigned short* r0 = src + static_cast<size_t>(2 * oy) * sw;
            const unsigned short* r1 = r0 + sw;
            unsigned char* d = dst + 3 * static_cast<size_t>(oy) * nw;
            // Two output pixels from one 8-byte load of each row (the loads
            // and the table look-ups are what this loop waits for), each
            // pixel's bytes as one 4-byte store whose last byte the next
            // pixel overwrites; the row's last pixel as 3 bytes.
            int ox = 0;
            for (; ox + 2 < nw; ox += 2, r0 += 4, r1 += 4, d += 6) {
                uint64_t a, b;
                std::memcpy(&a, r0, 8);
                std::memcpy(&b, r1, 8);
                const auto at = [t](uint64_t v, int k) { return static_cast<uint32_t>(t[(v >> (16 * k)) & 0xFFFF]); };
                const uint32_t v0 = (at(a, 0) + at(a, 1) + at(b, 0) + at(b, 1) + 2) >> 2;
                const uint32_t v1 = (at(a, 2) + at(a, 3) + at(b, 2) + at(b, 3) + 2) >> 2;
                const uint32_t rgb0 = v0 * 0x010101u, rgb1 = v1 * 0x010101u;
                std::memcpy(d, &rgb0, 4);
                std::memcpy(d + 3, &rgb1, 4);
            }
            for (; ox < nw; ox++, r0 += 2, r1 += 2, d += 3)
                d[0] = d[1] = d[2] = static_cast<unsigned char>((t[r0[0]] + t[r0[1]] + t[r1[0]] + t[r1[1]] + 2) >> 2);
        }
        return;
    }
    const int area = f * f;
    const int half = area / 2;
    std::vector<int> sums(nw);
    for (int oy = 0; oy < nh; oy++) {
        std::fill(sums.begin(), sums.end(), 0);
        for (int dy = 0; dy < f; dy++) {
            const unsigned short* row = src + static_cast<size_t>(oy * f + dy) * sw;
            for (int ox = 0; ox < nw; ox++) {
                const unsigned short* p = row + ox * f;
                int sum = 0;
                for (int dx = 0; dx < f; dx++) sum += t[p[dx]];
                sums[ox] += sum;
            }
        }
        unsigned char* d = dst + 3 * static_cast<size_t>(oy) * nw;
        for (int ox = 0; ox < nw; ox++, d += 3)
            d[0] = d[1] = d[2] = static_cast<unsigned char>((sums[ox] + half) / area);
    }
}

bool WholeFactor(const wxSize& from, const wxSize& to) {
    const int sw = from.GetWidth(), sh = from.GetHeight(), nw = to.GetWidth(), nh = to.GetHeight();
    return nw > 0 && nh > 0 && nw < sw && sw % nw == 0 && sh % nh == 0 && sw / nw == sh / nh;
}
}  // namespace

void ResampleDisplayImage(wxImage& image, const wxSize& size) {
    if (size.GetWidth() <= 0 || size.GetHeight() <= 0 || image.GetSize() == size) return;
    if (WholeFactor(image.GetSize(), size)) {
        wxImage out;
        ShrinkByWholeFactor(image, image.GetWidth() / size.GetWidth(), size, out);
        image = out;
        return;
    }
    image.Rescale(size.GetWidth(), size.GetHeight(), wxIMAGE_QUALITY_HIGH);
}

double BuildDisplayImage(const usImage& frame, double gamma, const wxSize& window, bool alwaysScale, wxImage*& rawImage,
                         wxImage*& displayImage) {
    const DisplayFit fit = FitDisplayImage(frame.Size, window, alwaysScale);
    if (fit.rescale) gDebugLog.LogLine("Resizing image to %d,%d", fit.size.GetWidth(), fit.size.GetHeight());
    if (fit.rescale && frame.Pixels && WholeFactor(frame.Size, fit.size)) {
        if (!displayImage) displayImage = new wxImage;
        ConvertAndShrink(frame, gamma, frame.Size.GetWidth() / fit.size.GetWidth(), fit.size, *displayImage);
        return fit.scale;
    }
    frame.ToDisplayImage(rawImage, frame.FiltMin, frame.FiltMax, gamma);
    if (!fit.rescale || fit.size.GetWidth() <= 0 || fit.size.GetHeight() <= 0) {
        // shown as converted: the scratch becomes the display image
        delete displayImage;
        displayImage = rawImage;
        rawImage = nullptr;
        return fit.scale;
    }
    if (!displayImage) displayImage = new wxImage;
    if (WholeFactor(rawImage->GetSize(), fit.size)) {
        ShrinkByWholeFactor(*rawImage, rawImage->GetWidth() / fit.size.GetWidth(), fit.size, *displayImage);
        return fit.scale;
    }
    *displayImage = *rawImage;
    ResampleDisplayImage(*displayImage, fit.size);
    if (displayImage->IsSameAs(*rawImage)) *displayImage = displayImage->Copy();
    return fit.scale;
}
