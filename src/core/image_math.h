// Small numeric operations on 16-bit frames and on series of numbers: the two
// noise-reduction filters (2 x 2 mean, 3 x 3 median), resampling of frames
// with non-square pixels, dark subtraction, the exact small medians, a
// least-squares slope and an ascending comparison of doubles.
//
// Frame operations work on the frame's subframe when it has a non-empty one,
// otherwise on the whole frame. Every bool result is true on failure.
#pragma once

#include <vector>
#include <wx/gdicmn.h>

class usImage;

// Exact medians of that many values; for an even count the mean of the two
// middle values, truncated.
unsigned short Median3(unsigned short a, unsigned short b, unsigned short c);
unsigned short Median4(unsigned short a, unsigned short b, unsigned short c, unsigned short d);
unsigned short Median5(unsigned short a, unsigned short b, unsigned short c, unsigned short d, unsigned short e);
unsigned short Median6(unsigned short a, unsigned short b, unsigned short c, unsigned short d, unsigned short e,
                       unsigned short f);
unsigned short Median8(unsigned short a, unsigned short b, unsigned short c, unsigned short d, unsigned short e,
                       unsigned short f, unsigned short g, unsigned short h);
unsigned short Median9(unsigned short a, unsigned short b, unsigned short c, unsigned short d, unsigned short e,
                       unsigned short f, unsigned short g, unsigned short h, unsigned short i);

// Each pixel becomes the truncated mean of its 2 x 2 block to the right and
// below (pair means on the last row and column, the last pixel copied).
bool Mean2x2Filter(usImage& img);

// 3 x 3 median of the processed area; pixels outside a subframe become 0.
bool MedianFilter3x3(usImage& img);

// Writes into dst the 3 x 3 median of every pixel of rect, the neighbourhood
// clipped to rect (Median6 on its edges, Median4 at its corners). Both arrays
// have the pitch size.GetWidth(). A rect narrower or shorter than 2 pixels is
// copied unchanged. Always false.
bool MedianFilter3x3Into(unsigned short* dst, const unsigned short* src, const wxSize& size, const wxRect& rect);

// Rows [y0, y1) of the 3 x 3 median of the whole frame (as MedianFilter3x3Into
// over all of it gives them) into dst, row y0 first, pitch size.GetWidth().
// Always false.
bool MedianFilter3x3Rows(unsigned short* dst, const unsigned short* src, const wxSize& size, int y0, int y1);

// The builds of the median filter's inner pixels for the vector units this
// processor has (the best first, the one in use by default) and a choice
// among them, so that each can be checked; every build gives the same values.
// "avx2" or "baseline" names a build.
int MedianFilterBuilds();
void UseMedianFilterBuild(int index);
const char* MedianFilterBuildName(int index);

// The extremes of rect (min, max) and of its clipped 3 x 3 median (filtMin,
// filtMax) in one pass, without storing the median; when rect is narrower or
// shorter than 2 the median extremes are the plain ones. True when rect is
// empty or memory ran out (nothing is written then).
bool MedianFilter3x3Stats(const unsigned short* src, const wxSize& size, const wxRect& rect, int* min, int* max,
                          int* filtMin, int* filtMax);

// Widens a frame whose pixels are wider than high to square pixels of the
// height's size (linear interpolation along rows); frames with pixels higher
// than wide are left alone. Pixel sizes in any common unit.
bool ResampleToSquarePixels(usImage& img, float pixelWidth, float pixelHeight);

// light = light - dark + offset over the processed area, the offset lifting the
// darkest difference to 0. True (light untouched) when a frame has no pixels or
// the sizes differ.
bool SubtractDarkFrame(usImage& light, const usImage& dark);

// Least-squares slope of y[0..n-1] taken at x = 1..n. Fewer than two values give NaN.
double RegressionSlope(const std::vector<double>& y);

// -1 when *b > *a, 1 when *b < *a, else 0: ascending order for a standard sort.
int CompareDoubles(const double* a, const double* b);
