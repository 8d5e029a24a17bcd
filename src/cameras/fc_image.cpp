#include "cameras/fc_image.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "cameras/fc_cam_state.h"

namespace FcCamSpace {

namespace {

int32_t s_ibisColumns[kIbisColumns];
int32_t s_proOffsets[kProColumns];

inline uint16_t Clamp16(int v) {
    return static_cast<uint16_t>(v < 0 ? 0 : (v > 65535 ? 65535 : v));
}

inline uint16_t Clamp16f(float v) {
    v = v < 0.0f ? 0.0f : (v > 65535.0f ? 65535.0f : v);
    return static_cast<uint16_t>(v);  // truncates toward zero
}

// The reference value of a row: the mean of its first 14 samples.
const int kReferenceSamples = 14;
float ReferenceOf(const uint16_t* row) {
    float sum = 0.0f;
    for (int i = 0; i < kReferenceSamples; ++i) sum += row[i];
    return sum / kReferenceSamples;
}

// A copy of the frame the filters read from; null when it cannot be allocated.
std::unique_ptr<uint16_t[]> CopyOf(const uint16_t* frame, size_t samples) {
    std::unique_ptr<uint16_t[]> copy(new (std::nothrow) uint16_t[samples]);
    if (copy) std::memcpy(copy.get(), frame, samples * sizeof(uint16_t));
    return copy;
}

// The mean filters: each pixel at least radius from the border becomes the
// integer mean of its (2 radius + 1)^2 block.
template <int kRadius>
void MeanFilter(int rows, int columns, uint16_t* frame) {
    const int side = 2 * kRadius + 1;
    if (rows < side || columns < side) return;
    const size_t width = static_cast<size_t>(columns);
    std::unique_ptr<uint16_t[]> copy = CopyOf(frame, width * rows);
    if (!copy) return;
    std::vector<uint32_t> colSum(width);
    const uint32_t area = side * side;
    for (int r = kRadius; r < rows - kRadius; ++r) {
        const uint16_t* top = copy.get() + (r - kRadius) * width;
        for (size_t c = 0; c < width; ++c) colSum[c] = top[c];
        for (int k = 1; k < side; ++k) {
            const uint16_t* row = top + k * width;
            for (size_t c = 0; c < width; ++c) colSum[c] += row[c];
        }
        uint16_t* out = frame + r * width;
        for (size_t c = kRadius; c < width - kRadius; ++c) {
            uint32_t sum = 0;
            for (int k = -kRadius; k <= kRadius; ++k) sum += colSum[c + k];
            out[c] = static_cast<uint16_t>(sum / area);
        }
    }
}

// Filter 3: a pixel greater than 1.2 x its brightest neighbour (5 p > 6 max,
// exactly) becomes the sum of its 8 neighbours shifted right by 3.
void HotPixelFilter(int rows, int columns, uint16_t* frame) {
    if (rows < 3 || columns < 3) return;
    const size_t width = static_cast<size_t>(columns);
    std::unique_ptr<uint16_t[]> copy = CopyOf(frame, width * rows);
    if (!copy) return;
    std::vector<uint32_t> colSum(width);
    std::vector<uint16_t> colMax(width);
    for (int r = 1; r < rows - 1; ++r) {
        const uint16_t* above = copy.get() + (r - 1) * width;
        const uint16_t* here = above + width;
        const uint16_t* below = here + width;
        for (size_t c = 0; c < width; ++c) {
            colSum[c] = uint32_t(above[c]) + here[c] + below[c];
            colMax[c] = std::max(std::max(above[c], here[c]), below[c]);
        }
        uint16_t* out = frame + r * width;
        for (size_t c = 1; c < width - 1; ++c) {
            const uint32_t brightest = std::max(std::max(colMax[c - 1], colMax[c + 1]), std::max(above[c], below[c]));
            const uint32_t sum = colSum[c - 1] + colSum[c + 1] + above[c] + below[c];
            const uint32_t p = here[c];
            out[c] = 5 * p > 6 * brightest ? static_cast<uint16_t>(sum >> 3) : static_cast<uint16_t>(p);
        }
    }
}

}  // namespace

int32_t* IbisColumnTable() {
    return s_ibisColumns;
}

int32_t* ProColumnOffsets() {
    return s_proOffsets;
}

void fcImage_levelRows(uint16_t* frame, int stride, int rows) {
    if (stride < kReferenceSamples || rows <= 0) return;
    const size_t width = static_cast<size_t>(stride);
    float sum = 0.0f;
    for (int r = 0; r < rows; ++r)
        for (int i = 0; i < kReferenceSamples; ++i) sum += frame[r * width + i];
    float target = sum / (static_cast<float>(rows) * kReferenceSamples);
    for (int r = 0; r < rows; ++r) {
        uint16_t* row = frame + r * width;
        const float delta = target - ReferenceOf(row);
        for (size_t c = 0; c < width; ++c) row[c] = Clamp16f(row[c] + delta);
        target = ReferenceOf(row);
    }
}

void fcImage_copyRoi(int left, int top, int right, int bottom, const uint16_t* work, size_t workSamples, uint16_t* dest,
                     int destRows, int destCols) {
    const int roiRows = bottom - top + 1;
    const int roiWidth = right - left + 1;
    if (roiRows <= 0 || roiWidth <= 0 || destRows <= 0 || destCols <= 0) return;
    const size_t stride = static_cast<size_t>(roiWidth) + kReferenceColumns;
    const int rows = std::min(roiRows, destRows);
    // the destination holds destRows x destCols samples: rows of the
    // region's width while they fit, else of destCols
    const size_t width = std::min(roiWidth, destCols);
    size_t written = 0;
    const size_t capacity = static_cast<size_t>(destRows) * destCols;
    for (int r = 0; r < rows; ++r) {
        const size_t from = r * stride + kReferenceColumns;
        if (from >= workSamples || written + width > capacity) break;
        const size_t n = std::min(width, workSamples - from);
        std::memcpy(dest + written, work + from, n * sizeof(uint16_t));
        written += width;
    }
}

void fcImage_IBIS_correctColumns(uint16_t* frame, int columns, int rows) {
    if (columns <= 0 || rows <= 1) return;
    const int tableColumns = std::min(columns, kIbisColumns);
    float sum = 0.0f;
    for (int c = 0; c < tableColumns; ++c) sum += s_ibisColumns[c];
    const int k = static_cast<int>(sum / columns);
    std::vector<int> adjust(columns);
    for (int c = 0; c < columns; ++c) adjust[c] = k - (c < kIbisColumns ? s_ibisColumns[c] : 0);
    const size_t width = static_cast<size_t>(columns);
    for (int r = 1; r < rows; ++r) {
        uint16_t* row = frame + r * width;
        for (size_t c = 0; c < width; ++c) row[c] = Clamp16(Clamp16(row[c] + adjust[c]) - k);
    }
}

void fcImage_PRO_doFullFrameColLevelNormalization(uint16_t* frame, int width, int height) {
    WriteLogLine("fcImage_PRO_doFullFrameColLevelNormalization\n");
    if (width <= 0 || height <= 0) return;
    std::vector<int> offset(width);
    for (int c = 0; c < width; ++c) offset[c] = c < kProColumns ? s_proOffsets[c] : 0;
    const size_t stride = static_cast<size_t>(width);
    for (int r = 0; r < height; ++r) {
        uint16_t* row = frame + r * stride;
        for (size_t c = 0; c < stride; ++c) row[c] = Clamp16(row[c] - offset[c]);
    }
}

int fcImage_PRO_calcColOffsets(const uint16_t* frame, int columns, int rows) {
    WriteLogLine("fcImage_PRO_calcColOffsets\n");
    if (columns <= 0 || rows < kProFirstOffsetRow + kProOffsetRows) return 0;
    std::fill(std::begin(s_proOffsets), std::end(s_proOffsets), 0);
    const int used = std::min(columns, kProColumns);
    const size_t stride = static_cast<size_t>(columns);
    int64_t meanSum = 0;
    for (int c = 0; c < used; ++c) {
        int64_t sum = 0;
        for (int r = kProFirstOffsetRow; r < kProFirstOffsetRow + kProOffsetRows; ++r) sum += frame[r * stride + c];
        s_proOffsets[c] = static_cast<int32_t>(sum / kProOffsetRows);
        meanSum += s_proOffsets[c];
    }
    const int mean = static_cast<int>(meanSum / used);
    for (int c = 0; c < used; ++c) s_proOffsets[c] -= mean;
    return mean;
}

void fcImage_filter(int filter, int rows, int columns, uint16_t* frame) {
    switch (filter) {
        case 1:
            MeanFilter<1>(rows, columns, frame);
            break;
        case 2:
            MeanFilter<2>(rows, columns, frame);
            break;
        case 3:
            HotPixelFilter(rows, columns, frame);
            break;
        default:
            break;
    }
}

}  // namespace FcCamSpace
