#include "guiding/guider_display.h"

#include <cstdint>
#include <cstring>
#include <vector>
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
// The frame converted and shrunk by a whole factor in one pass: each output
// pixel is the rounded mean of the f x f display values of its block, the
// same bytes as converting the whole frame and then shrinking it, without
// writing the full-size image.
void ConvertAndShrink(const usImage& frame, double gamma, int f, const wxSize& size, wxImage& out) {
    static thread_local std::vector<unsigned char> table(65536);
    usImage::DisplayTable(frame.FiltMin, frame.FiltMax, gamma, table.data());
    const unsigned char* t = table.data();
    const int sw = frame.Size.GetWidth();
    const int nw = size.GetWidth(), nh = size.GetHeight();
    if (!out.IsOk() || out.GetSize() != size || out.GetRefData()->GetRefCount() != 1 || out.HasAlpha())
        out = wxImage(nw, nh, false);
    unsigned char* dst = out.GetData();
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
