#include "cameras/sim_render.h"

#include <algorithm>
#include <cmath>

#include "cameras/sim_params.h"
#include "core/vez_random.h"

namespace {

// The part of the rectangle that lies within the frame (bounds of rect included).
bool ClipToFrame(const SimFrame& img, const wxRect& rect, int* x0, int* y0, int* x1, int* y1) {
    *x0 = std::max(0, rect.x);
    *y0 = std::max(0, rect.y);
    *x1 = std::min(img.width - 1, rect.x + rect.width - 1);
    *y1 = std::min(img.height - 1, rect.y + rect.height - 1);
    return img.pixels && *x0 <= *x1 && *y0 <= *y1;
}

unsigned short Clamp16(double v) {
    if (!(v > 0.0)) return 0;
    if (v >= 65535.0) return 65535;
    return static_cast<unsigned short>(v);
}

// The star stamp, symmetric in rows and columns; sum 394, centre 128.
constexpr double kStamp[5][5] = {
    {0.0, 0.8, 2.2, 0.8, 0.0},    {0.8, 16.6, 46.1, 16.6, 0.8}, {2.2, 46.1, 128.0, 46.1, 2.2},
    {0.8, 16.6, 46.1, 16.6, 0.8}, {0.0, 0.8, 2.2, 0.8, 0.0},
};

// Positions this far right of or below the origin touch no pixel of any
// frame, and their pixel numbers would soon not fit an int (a periodic error
// of absurd amplitude, typed into the settings, puts the stars out there).
constexpr double kFarOff = 1e8;

// The stamp spread bilinearly over the four pixels under the sub-pixel
// position; acc[i][j] is pixel (ox + i, oy + j). False when the position is
// left of or above the frame's origin, where the split would give negative
// weights, or far off the frame (or not a number).
bool Accumulate(double x, double y, double intensity, double acc[6][6], int* ox, int* oy) {
    if (!(x >= 0.0 && y >= 0.0 && x < kFarOff && y < kFarOff)) return false;
    const int ix = static_cast<int>(x);
    const int iy = static_cast<int>(y);
    const double fx = x - ix;
    const double fy = y - iy;
    const double w00 = (1.0 - fx) * (1.0 - fy);
    const double w10 = fx * (1.0 - fy);
    const double w01 = (1.0 - fx) * fy;
    const double w11 = fx * fy;
    for (int i = 0; i < 6; i++)
        for (int j = 0; j < 6; j++) acc[i][j] = 0.0;
    for (int i = 0; i < 5; i++) {
        for (int j = 0; j < 5; j++) {
            if (kStamp[i][j] <= 0.0) continue;
            const double v = intensity / 256.0 * kStamp[i][j];
            acc[i][j] += w00 * v;
            acc[i + 1][j] += w10 * v;
            acc[i][j + 1] += w01 * v;
            acc[i + 1][j + 1] += w11 * v;
        }
    }
    *ox = ix - 2;
    *oy = iy - 2;
    return true;
}

int Truncated16(double v) {
    if (!(v > 0.0)) return 0;
    return v >= 65535.0 ? 65535 : static_cast<int>(v);
}

}  // namespace

void SetPixel(SimFrame& img, int x, int y, unsigned int value) {
    if (x < 0 || y < 0 || x >= img.width || y >= img.height || !img.pixels) return;
    img.pixels[x + y * img.width] = static_cast<unsigned short>(std::min(value, 65535u));
}

void AddToPixel(SimFrame& img, int x, int y, int amount) {
    if (x < 0 || y < 0 || x >= img.width || y >= img.height || !img.pixels || amount <= 0) return;
    unsigned short& p = img.pixels[x + y * img.width];
    const int sum = p + amount;
    p = sum >= 65535 ? 65535 : static_cast<unsigned short>(sum);
}

void FillNoise(SimFrame& img, const wxRect& rect, int exposureMs, double noise) {
    int x0, y0, x1, y1;
    if (!ClipToFrame(img, rect, &x0, &y0, &x1, &y1)) return;
    const int base = 3 * std::max(0, exposureMs);
    for (int y = y0; y <= y1; y++) {
        unsigned short* row = img.pixels + y * img.width;
        for (int x = x0; x <= x1; x++) row[x] = Clamp16((base + VezRand() % 3000) * noise);
    }
}

void FillClouds(SimFrame& img, const wxRect& rect, int exposureMs, int cloudFactor) {
    int x0, y0, x1, y1;
    if (!ClipToFrame(img, rect, &x0, &y0, &x1, &y1)) return;
    const int base = 3 * std::max(0, exposureMs);
    for (int y = y0; y <= y1; y++) {
        unsigned short* row = img.pixels + y * img.width;
        for (int x = x0; x <= x1; x++)
            row[x] = Clamp16(static_cast<double>(cloudFactor) * (base + (VezRand() % 3000) / 30));
    }
}

void RenderStar(SimFrame& img, const wxRect& rect, double x, double y, double intensity) {
    double acc[6][6];
    int ox, oy;
    if (!Accumulate(x, y, intensity, acc, &ox, &oy)) return;
    const int right = rect.x + rect.width - 1;
    const int bottom = rect.y + rect.height - 1;
    for (int i = 0; i < 6; i++) {
        const int px = ox + i;
        if (px < rect.x || px > right) continue;
        for (int j = 0; j < 6; j++) {
            const int py = oy + j;
            if (py < rect.y || py > bottom) continue;
            AddToPixel(img, px, py, Truncated16(acc[i][j]));
        }
    }
}

void RenderComet(SimFrame& img, const wxRect& rect, double x, double y, double intensity) {
    double acc[6][6];
    int ox, oy;
    if (!Accumulate(x, y, intensity, acc, &ox, &oy)) return;
    const int amount = Truncated16(acc[2][2]);
    static const double kSlopes[] = {-1.0, -0.5, 0.0, 0.5, 1.0};
    for (int k = 0; k < 10; k++) {
        for (double c : kSlopes) {
            const int px = ox + k;
            const int py = static_cast<int>(oy + k * c);
            if (px < rect.x + rect.width - 1 && rect.y < py && py < rect.y + rect.height - 1)
                AddToPixel(img, px, py, amount);
        }
    }
}

void RandomGaussianPair(double* first, double* second) {
    int r1;
    do {
        r1 = VezRand();
    } while (r1 == 0);
    const double u1 = r1 / static_cast<double>(VEZ_RAND_MAX);
    const double u2 = VezRand() / static_cast<double>(VEZ_RAND_MAX);
    const double m = std::sqrt(-2.0 * std::log(u1));
    const double angle = u2 * 2.0 * M_PI;
    *first = m * std::cos(angle);
    *second = m * std::sin(angle);
}

double PeriodicError(const SimCamParameters& params, double t) {
    if (!params.use_pe) return 0.0;
    if (params.use_default_pe_params) {
        // period (s), phase (s), amplitude
        static const double kTerms[5][3] = {
            {230.5, 0.0, 2.02}, {122.0, 1.4, 0.69}, {49.4, 98.8, 0.22}, {9.56, 35.9, 0.137}, {76.84, 150.4, 0.14},
        };
        double sum = 0.0;
        for (const auto& term : kTerms) sum += std::cos((t - term[1]) / term[0] * 2.0 * M_PI) * term[2];
        return params.pe_scale / 4.85 * params.pixels_per_arcsec * sum;
    }
    return std::cos(t / params.custom_pe_period * 2.0 * M_PI) * params.custom_pe_amp * params.pixels_per_arcsec;
}
