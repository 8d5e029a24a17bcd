// The star-matching filter of the automatic star search.
#pragma once

// dst[y * w + x] = the profile match of src around (x, y): the weighted class
// sums of the 9 x 9 block around each pixel less its mean. A 4-pixel border
// of dst stays 0; all of dst is 0 when the frame is narrower or lower than 9.
void PsfConvolve(float* dst, const float* src, int w, int h);

// The same for rows of output only: dst and src point at the first row, src
// holds four more rows above and below it, both have the pitch w (at least
// 9); the four columns at each side of a row become 0.
void PsfConvolveRows(float* dst, const float* src, int w, int rows);

// The builds of the filter for the vector units this processor has (the best
// first, the one in use by default) and a choice among them, so that each can
// be checked; every build gives the same bits.
int PsfConvolveBuilds();
void UsePsfConvolveBuild(int index);
// "avx512", "avx2" or "baseline": the vector unit of a build.
const char* PsfConvolveBuildName(int index);
