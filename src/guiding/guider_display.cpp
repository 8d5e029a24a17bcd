#include "guiding/guider_display.h"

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
void ShrinkByWholeFactor(wxImage& image, int f, const wxSize& size) {
    const int sw = image.GetWidth();
    const int nw = size.GetWidth(), nh = size.GetHeight();
    const unsigned char* src = image.GetData();
    wxImage out(nw, nh, false);
    unsigned char* dst = out.GetData();
    const int area = f * f;
    const int half = area / 2;
    std::vector<int> sums(nw);
    for (int oy = 0; oy < nh; oy++) {
        std::fill(sums.begin(), sums.end(), 0);
        for (int dy = 0; dy < f; dy++) {
            const unsigned char* row = src + 3 * static_cast<size_t>(oy * f + dy) * sw;
            if (f == 2) {
                for (int ox = 0; ox < nw; ox++) sums[ox] += row[6 * ox] + row[6 * ox + 3];
            } else {
                for (int ox = 0; ox < nw; ox++) {
                    const unsigned char* p = row + 3 * ox * f;
                    int s = 0;
                    for (int dx = 0; dx < f; dx++) s += p[3 * dx];
                    sums[ox] += s;
                }
            }
        }
        unsigned char* d = dst + 3 * static_cast<size_t>(oy) * nw;
        for (int ox = 0; ox < nw; ox++, d += 3) {
            const unsigned char v = static_cast<unsigned char>((sums[ox] + half) / area);
            d[0] = d[1] = d[2] = v;
        }
    }
    image = out;
}

}  // namespace

void ResampleDisplayImage(wxImage& image, const wxSize& size) {
    const int sw = image.GetWidth(), sh = image.GetHeight();
    const int nw = size.GetWidth(), nh = size.GetHeight();
    if (nw <= 0 || nh <= 0 || (sw == nw && sh == nh)) return;
    if (nw < sw && sw % nw == 0 && sh % nh == 0 && sw / nw == sh / nh) {
        ShrinkByWholeFactor(image, sw / nw, size);
        return;
    }
    image.Rescale(nw, nh, wxIMAGE_QUALITY_HIGH);
}

double BuildDisplayImage(const usImage& frame, double gamma, const wxSize& window, bool alwaysScale,
                         wxImage*& displayImage) {
    frame.ToDisplayImage(displayImage, frame.FiltMin, frame.FiltMax, gamma);
    const DisplayFit fit = FitDisplayImage(frame.Size, window, alwaysScale);
    if (!fit.rescale) return fit.scale;
    gDebugLog.LogLine("Resizing image to %d,%d", fit.size.GetWidth(), fit.size.GetHeight());
    if (fit.size.GetWidth() > 0 && fit.size.GetHeight() > 0) ResampleDisplayImage(*displayImage, fit.size);
    return fit.scale;
}
