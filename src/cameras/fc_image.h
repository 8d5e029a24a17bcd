// The corrections the Starfish client runs on a frame right after reading it:
// row levelling from the 16 reference columns of a Starfish guider and the
// copy of the region of interest out of those wider rows, the IBIS 1300
// column correction, the PRO 4M column-level normalisation with its offsets,
// and three software filters. All work in place on unsigned 16-bit samples,
// row by row; every result is limited to 0..65535.
#pragma once

#include <cstddef>
#include <cstdint>

namespace FcCamSpace {

const int kIbisColumns = 1280;
const int kProColumns = 4096;
const int kReferenceColumns = 16;
// Rows whose columns give the PRO offsets: 2100..2299.
const int kProFirstOffsetRow = 2100;
const int kProOffsetRows = 200;

// The IBIS column table (one entry per sensor column) and the PRO column
// offsets; all 0 until measured.
int32_t* IbisColumnTable();
int32_t* ProColumnOffsets();

// Levels rows of stride samples each (16 reference samples first): every row
// is shifted so that its reference value (the mean of its first 14 samples)
// meets the one of the row above as levelled, row 0 the mean over all rows.
void fcImage_levelRows(uint16_t* frame, int stride, int rows);

// Copies a region (inclusive coordinates) out of the work buffer's rows of
// width + 16 samples into consecutive rows of dest. At most destRows x
// destCols samples are written and at most workSamples read.
void fcImage_copyRoi(int left, int top, int right, int bottom, const uint16_t* work, size_t workSamples, uint16_t* dest,
                     int destRows, int destCols);

// Rows 1.. get the IBIS column table's offsets (row 0 is left as read).
void fcImage_IBIS_correctColumns(uint16_t* frame, int columns, int rows);

// Every sample less its column's PRO offset.
void fcImage_PRO_doFullFrameColLevelNormalization(uint16_t* frame, int width, int height);
// Fills the PRO offsets from rows 2100..2299 and returns the overall mean;
// a frame of fewer than 2300 rows is refused (0, table unchanged).
int fcImage_PRO_calcColOffsets(const uint16_t* frame, int columns, int rows);

// Software filter 1 (3 x 3 mean), 2 (5 x 5 mean) or 3 (hot pixels: a pixel
// above 1.2 x its brightest neighbour becomes the mean of its 8 neighbours,
// shifted); other numbers do nothing. Border pixels keep their values; the
// frame is untouched when the working copy cannot be allocated.
void fcImage_filter(int filter, int rows, int columns, uint16_t* frame);

}  // namespace FcCamSpace
