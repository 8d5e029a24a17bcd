#include "core/usimage.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <new>
#include <vector>
#include <wx/image.h>

#include "core/vez_clock.h"
#include "core/image_math.h"

usImage::usImage()
    : Pixels(nullptr),
      Size(0, 0),
      Subframe(0, 0, 0, 0),
      NPixels(0),
      Min(0),
      Max(0),
      FiltMin(0),
      FiltMax(0),
      StartTime(0),
      ExposureMs(0),
      StackCount(1) {}

usImage::~usImage() {
    delete[] Pixels;
}

bool usImage::Init(const wxSize& size) {
    const int oldPixels = NPixels;
    const long long count = static_cast<long long>(size.GetWidth()) * size.GetHeight();
    const bool valid = size.GetWidth() >= 0 && size.GetHeight() >= 0 && count <= INT_MAX;
    NPixels = valid ? static_cast<int>(count) : 0;
    Size = size;
    Subframe = wxRect(0, 0, 0, 0);
    Min = Max = 0;

    if (valid && NPixels == oldPixels && (Pixels || NPixels == 0)) return false;

    delete[] Pixels;
    Pixels = nullptr;
    if (!valid) {
        // A size whose pixel count does not fit is an allocation failure.
        Size = wxSize(0, 0);
        return true;
    }
    if (NPixels == 0) return false;
    Pixels = new (std::nothrow) unsigned short[NPixels];
    if (!Pixels) {
        NPixels = 0;
        return true;
    }
    return false;
}

void usImage::ZeroPixels() {
    if (Pixels) memset(Pixels, 0, NPixels * sizeof(unsigned short));
}

void usImage::Exchange(usImage& other) {
    std::swap(Pixels, other.Pixels);
}

bool usImage::CloneFrom(const usImage& other) {
    if (Init(other.Size)) return true;
    if (NPixels) memcpy(Pixels, other.Pixels, NPixels * sizeof(unsigned short));
    return false;
}

void usImage::ComputeStats() {
    if (!Pixels || NPixels == 0) return;

    const bool sub = Subframe.GetWidth() > 0 && Subframe.GetHeight() > 0;
    const wxRect area = sub ? Subframe : wxRect(0, 0, Size.GetWidth(), Size.GetHeight());
    Min = 65535;
    Max = 0;
    FiltMin = 65535;
    FiltMax = 0;
    // One pass gives both: the median's edges are the area's edges, and an
    // area below 2 x 2 has no median and reports the plain extremes.
    MedianFilter3x3Stats(Pixels, Size, area, &Min, &Max, &FiltMin, &FiltMax);
}

time_t usImage::StampStartTime() {
    StartTime = TheClock().Now().GetTicks();
    return static_cast<time_t>(StartTime);
}

wxString usImage::StartTimeText() const {
    if (StartTime == 0) return wxEmptyString;
    time_t t = static_cast<time_t>(StartTime);
    struct tm tm;
    if (!gmtime_r(&t, &tm)) return wxEmptyString;
    return wxString::Format("%.4d-%.2d-%.2dT%.2d:%.2d:%.2d", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour,
                            tm.tm_min, tm.tm_sec);
}

namespace {

// The 8-bit display value of one frame value.
unsigned char DisplayValue(int d, int blackLevel, int whiteLevel, double gamma) {
    if (gamma != 1.0 && blackLevel < whiteLevel) {
        if (d <= blackLevel) return 0;
        if (d >= whiteLevel) return 255;
        const float range = static_cast<float>(whiteLevel - blackLevel);
        return static_cast<unsigned char>(
            static_cast<int>(std::pow(static_cast<float>(d - blackLevel) / range, static_cast<float>(gamma)) * 255.0));
    }
    const int white = std::max(1, whiteLevel);
    return d >= white ? 255 : static_cast<unsigned char>(static_cast<int>(static_cast<float>(d) / white * 255.0));
}

}  // namespace

void usImage::DisplayTable(int blackLevel, int whiteLevel, double gamma, unsigned char* table) {
    // DisplayValue entry by entry (the same expressions, without its tests
    // per entry), with the constant runs below the black and above the white
    // level filled at once.
    const int kValues = 65536;
    if (gamma != 1.0 && blackLevel < whiteLevel) {
        const int lo = std::clamp(blackLevel + 1, 0, kValues);
        const int hi = std::clamp(whiteLevel, lo, kValues);
        std::fill(table, table + lo, 0);
        std::fill(table + hi, table + kValues, 255);
        const float range = static_cast<float>(whiteLevel - blackLevel);
        const float g = static_cast<float>(gamma);
        for (int d = lo; d < hi; d++)
            table[d] = static_cast<unsigned char>(
                static_cast<int>(std::pow(static_cast<float>(d - blackLevel) / range, g) * 255.0));
        return;
    }
    const int white = std::max(1, whiteLevel);
    const int hi = std::min(white, kValues);
    std::fill(table + hi, table + kValues, 255);
    for (int d = 0; d < hi; d++)
        table[d] = static_cast<unsigned char>(static_cast<int>(static_cast<float>(d) / white * 255.0));
}

int usImage::LinearDisplayWhite(int blackLevel, int whiteLevel, double gamma) {
    // The table's value below w is floor(255 * fl(d / w)) with fl the float
    // quotient. Where 255 d / w is a whole number k, d / w = k / 255, whose
    // binary expansion is the 8 bits of k repeated, so it rounds up and the
    // floor stays k. Elsewhere the quotient is at least 1 / (255 w) from the
    // next multiple of 1 / 255, more than the float rounding error (under
    // 2^-25) for w up to 65535, so the floor is that of the exact quotient.
    if ((gamma != 1.0 && blackLevel < whiteLevel) || whiteLevel > 65535) return 0;
    return std::max(1, whiteLevel);
}

bool usImage::ToDisplayImage(wxImage*& rawImage, int blackLevel, int whiteLevel, double gamma) const {
    const int w = Size.GetWidth(), h = Size.GetHeight();
    if (!rawImage || !rawImage->IsOk() || rawImage->GetWidth() != w || rawImage->GetHeight() != h) {
        delete rawImage;
        rawImage = new wxImage(w, h, false);
    }
    unsigned char* out = rawImage->IsOk() ? rawImage->GetData() : nullptr;
    if (!out || !Pixels) return false;

    // A frame larger than the value range is converted through a table of
    // every 16-bit value; a small one value by value. Both give the same bytes.
    if (NPixels > 65536) {
        std::vector<unsigned char> table(65536);
        DisplayTable(blackLevel, whiteLevel, gamma, table.data());
        for (int i = 0; i < NPixels; i++, out += 3) out[0] = out[1] = out[2] = table[Pixels[i]];
    } else {
        for (int i = 0; i < NPixels; i++, out += 3)
            out[0] = out[1] = out[2] = DisplayValue(Pixels[i], blackLevel, whiteLevel, gamma);
    }
    return false;
}

bool usImage::FromDisplayImage(const wxImage* img) {
    if (!img || !img->IsOk()) {
        Init(0, 0);
        return true;
    }
    if (Init(img->GetWidth(), img->GetHeight())) return true;
    const unsigned char* in = img->GetData();
    for (int i = 0; i < NPixels; i++) Pixels[i] = static_cast<unsigned short>(in[3 * i] * 256);
    return false;
}

bool usImage::RotateMirror(double angle, bool mirror) {
    ComputeStats();
    wxImage* display = nullptr;
    ToDisplayImage(display, Min, Max, 1.0);
    if (!display->IsOk()) {
        delete display;
        return true;
    }
    if (mirror) *display = display->Mirror(false);
    wxImage rotated = display->Rotate(angle, wxPoint(0, 0), true);
    delete display;
    if (!rotated.IsOk()) return true;
    return FromDisplayImage(&rotated);
}
