#include "cameras/fc_image.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <new>
#include <vector>

#include "cameras/fc_cam_state.h"
#include "core/row_kernel.h"

namespace FcCamSpace {

namespace {

int32_t s_ibisColumns[kIbisColumns];
int32_t s_proOffsets[kProColumns];

// The reference value of a row: the mean of its first 14 samples.
const int kReferenceSamples = 14;
float ReferenceOf(const uint16_t* row) {
    float sum = 0.0f;
    for (int i = 0; i < kReferenceSamples; ++i) sum += row[i];
    return sum / kReferenceSamples;
}

// sample + delta in single precision, truncated, is sample + floor(delta)
// plus one where the sum rounds up to the next whole number; that happens
// from one sample value upwards (the rounding step only grows with the
// value). The smallest such sample, 65536 when none.
int RoundUpFrom(float delta, int floorDelta) {
    const auto roundsUp = [&](int s) {
        return static_cast<int>(std::floor(static_cast<float>(s) + delta)) > s + floorDelta;
    };
    // the largest sample rounds up first; mostly none does
    if (!roundsUp(65535)) return 65536;
    int lo = 0, hi = 65535;  // the answer lies in [lo, hi]
    while (lo < hi) {
        const int mid = (lo + hi) / 2;
        if (roundsUp(mid))
            hi = mid;
        else
            lo = mid + 1;
    }
    return lo;
}

VEZ_KERNEL_INLINE uint16_t SatSub(uint16_t a, uint16_t b) {
    return a > b ? static_cast<uint16_t>(a - b) : 0;
}

// a + b limited to 65535, as 65535 - ((65535 - a) - b limited to 0): one
// saturating subtraction, which the vector units have.
VEZ_KERNEL_INLINE uint16_t SatAdd(uint16_t a, uint16_t b) {
    return static_cast<uint16_t>(~SatSub(static_cast<uint16_t>(~a), b));
}

VEZ_ROW_KERNEL void AddRow(uint16_t* __restrict row, size_t n, uint16_t add, uint16_t roundUpFrom, uint16_t step) {
    for (size_t c = 0; c < n; ++c)
        row[c] = SatAdd(row[c], static_cast<uint16_t>(add + (row[c] >= roundUpFrom ? step : 0)));
}

VEZ_ROW_KERNEL void SubtractFromRow(uint16_t* __restrict row, size_t n, uint16_t sub, uint16_t roundUpFrom,
                                    uint16_t step) {
    for (size_t c = 0; c < n; ++c)
        row[c] = SatSub(row[c], static_cast<uint16_t>(sub - (row[c] >= roundUpFrom ? step : 0)));
}

// sample + shift + (sample >= roundUpFrom ? 1 : 0), limited to 0..65535.
void ShiftRow(uint16_t* row, size_t n, int shift, int roundUpFrom) {
    const uint16_t from = static_cast<uint16_t>(std::min(roundUpFrom, 65535));
    const uint16_t step = roundUpFrom > 65535 ? 0 : 1;
    if (shift >= 65535)
        std::fill(row, row + n, 65535);
    else if (shift <= -65536)
        std::fill(row, row + n, 0);
    else if (shift >= 0)
        AddRow(row, n, static_cast<uint16_t>(shift), from, step);
    else
        SubtractFromRow(row, n, static_cast<uint16_t>(-shift), from, step);
}

// A value split into what is added and what is subtracted, each limited to
// 65535 (more saturates any sample the same way).
struct Offset {
    uint16_t up;
    uint16_t down;
};

Offset SplitOffset(int v) {
    return v >= 0 ? Offset{static_cast<uint16_t>(std::min(v, 65535)), 0}
                  : Offset{0, static_cast<uint16_t>(std::min(-v, 65535))};
}

// Every sample takes its column's offset, then the constant one; each step is
// limited to 0..65535.
// min(sample - sub[c] limited to 0, limit): the IBIS correction when every
// table entry and the mean lie in 0..65535.
VEZ_ROW_KERNEL void SubtractAndLimitRow(uint16_t* __restrict row, const uint16_t* __restrict sub, size_t n,
                                        uint16_t limit) {
    for (size_t c = 0; c < n; ++c) {
        const uint16_t v = SatSub(row[c], sub[c]);
        row[c] = v < limit ? v : limit;
    }
}

VEZ_ROW_KERNEL void OffsetRow(uint16_t* __restrict row, const uint16_t* __restrict up, const uint16_t* __restrict down,
                              size_t n, uint16_t thenUp, uint16_t thenDown) {
    for (size_t c = 0; c < n; ++c) row[c] = SatSub(SatAdd(SatSub(SatAdd(row[c], up[c]), down[c]), thenUp), thenDown);
}

// The column offsets of a frame as added and subtracted parts.
struct ColumnOffsets {
    std::vector<uint16_t> up, down;
    explicit ColumnOffsets(size_t n) : up(n), down(n) {}
    void Set(size_t c, int v) {
        const Offset o = SplitOffset(v);
        up[c] = o.up;
        down[c] = o.down;
    }
};

// Column sums of the rows of a block, and their means over the block's width.
template <int kSide>
VEZ_ROW_KERNEL void ColumnSums(const uint16_t* __restrict top, size_t stride, size_t n, uint32_t* __restrict sum) {
    for (size_t c = 0; c < n; ++c) {
        uint32_t v = 0;
        for (int k = 0; k < kSide; ++k) v += top[k * stride + c];
        sum[c] = v;
    }
}

template <int kSide>
VEZ_ROW_KERNEL void BlockMeans(const uint32_t* __restrict sum, size_t n, uint16_t* __restrict out) {
    for (size_t c = 0; c < n; ++c) {
        uint32_t v = 0;
        for (int k = 0; k < kSide; ++k) v += sum[c + k];
        out[c] = static_cast<uint16_t>(v / (kSide * kSide));
    }
}

// The mean filters: each pixel at least radius from the border becomes the
// integer mean of its (2 radius + 1)^2 block, computed from the values before
// the filter. An output row is written back once no later row reads the
// original row it replaces; until then it waits in a ring of radius + 1 rows.
template <int kRadius>
void MeanFilter(int rows, int columns, uint16_t* frame) {
    const int side = 2 * kRadius + 1;
    if (rows < side || columns < side) return;
    const size_t width = static_cast<size_t>(columns), inner = width - 2 * kRadius;
    const int ringRows = kRadius + 1;
    std::unique_ptr<uint32_t[]> sums(new (std::nothrow) uint32_t[width]);
    std::unique_ptr<uint16_t[]> ring(new (std::nothrow) uint16_t[ringRows * inner]);
    if (!sums || !ring) return;
    for (int r = kRadius; r < rows - kRadius; ++r) {
        ColumnSums<side>(frame + (r - kRadius) * width, width, width, sums.get());
        BlockMeans<side>(sums.get(), inner, ring.get() + (r % ringRows) * inner);
        // row r - radius is read by no later row: its output can go in
        const int done = r - kRadius;
        if (done >= kRadius)
            std::memcpy(frame + done * width + kRadius, ring.get() + (done % ringRows) * inner,
                        inner * sizeof(uint16_t));
    }
    for (int done = std::max(kRadius, rows - 2 * kRadius); done < rows - kRadius; ++done)
        std::memcpy(frame + done * width + kRadius, ring.get() + (done % ringRows) * inner, inner * sizeof(uint16_t));
}

VEZ_KERNEL_INLINE uint16_t Max(uint16_t a, uint16_t b) {
    return a > b ? a : b;
}

// Marks (non-zero) the pixels of a row greater than 1.2 x their brightest
// neighbour m: 5 p > 6 m, i.e. p - m > floor(m / 5) (m / 5 as a multiply).
VEZ_ROW_KERNEL void ColumnMax(const uint16_t* __restrict above, const uint16_t* __restrict below, size_t n,
                              uint16_t* __restrict out) {
    for (size_t c = 0; c < n; ++c) out[c] = Max(above[c], below[c]);
}

// With vertical the larger of the pixels above and below each column.
// Returns non-zero when any is marked.
VEZ_ROW_KERNEL uint16_t MarkHotPixels(const uint16_t* __restrict vertical, const uint16_t* __restrict here, size_t n,
                                      uint16_t* __restrict hot) {
    uint16_t any = 0;
    for (size_t c = 1; c + 1 < n; ++c) {
        uint16_t m = Max(Max(vertical[c - 1], vertical[c]), vertical[c + 1]);
        m = Max(m, Max(here[c - 1], here[c + 1]));
        const uint16_t fifth = static_cast<uint16_t>(static_cast<uint16_t>((uint32_t(m) * 52429u) >> 16) >> 2);
        hot[c] = SatSub(here[c], m);
        hot[c] = SatSub(hot[c], fifth);
        any |= hot[c];
    }
    return any;
}

struct PixelWrite {
    uint32_t column;
    uint16_t value;
};

// Filter 3: a hot pixel becomes the sum of its 8 neighbours (before the
// filter) shifted right by 3. A row's new values wait until the next row has
// been examined, which reads the row's old values.
void HotPixelFilter(int rows, int columns, uint16_t* frame) {
    if (rows < 3 || columns < 3) return;
    const size_t width = static_cast<size_t>(columns);
    std::unique_ptr<uint16_t[]> hot(new (std::nothrow) uint16_t[width + 16]());
    std::unique_ptr<uint16_t[]> vertical(new (std::nothrow) uint16_t[width]);
    std::unique_ptr<PixelWrite[]> pending(new (std::nothrow) PixelWrite[2 * width]);
    if (!hot || !vertical || !pending) return;
    PixelWrite* waiting = pending.get();  // the previous row's writes
    PixelWrite* current = pending.get() + width;
    size_t waitingCount = 0;
    int waitingRow = 0;
    for (int r = 1; r < rows - 1; ++r) {
        const uint16_t* above = frame + (r - 1) * width;
        const uint16_t* here = above + width;
        const uint16_t* below = here + width;
        size_t count = 0;
        ColumnMax(above, below, width, vertical.get());
        if (MarkHotPixels(vertical.get(), here, width, hot.get()) != 0) {
            for (size_t c = 1; c + 1 < width; ++c) {
                // sixteen at a time where none is hot
                if (c + 16 < width) {
                    uint64_t block[4];
                    std::memcpy(block, hot.get() + c, sizeof block);
                    if ((block[0] | block[1] | block[2] | block[3]) == 0) {
                        c += 15;
                        continue;
                    }
                }
                if (!hot[c]) continue;
                const uint32_t sum = uint32_t(above[c - 1]) + above[c] + above[c + 1] + here[c - 1] + here[c + 1] +
                                     below[c - 1] + below[c] + below[c + 1];
                current[count++] = PixelWrite{static_cast<uint32_t>(c), static_cast<uint16_t>(sum >> 3)};
            }
        }
        for (size_t i = 0; i < waitingCount; ++i) frame[waitingRow * width + waiting[i].column] = waiting[i].value;
        std::swap(waiting, current);
        waitingCount = count;
        waitingRow = r;
    }
    for (size_t i = 0; i < waitingCount; ++i) frame[waitingRow * width + waiting[i].column] = waiting[i].value;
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
        const int shift = static_cast<int>(std::floor(delta));
        ShiftRow(row, width, shift, RoundUpFrom(delta, shift));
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
    const size_t width = static_cast<size_t>(columns);
    const auto entry = [](size_t c) { return c < static_cast<size_t>(kIbisColumns) ? s_ibisColumns[c] : 0; };
    bool inRange = k >= 0 && k <= 65535;
    for (size_t c = 0; c < width && inRange; ++c) inRange = entry(c) >= 0 && entry(c) <= 65535;
    if (inRange) {
        // clamp(clamp(s + k - t) - k) is min(clamp(s - t), 65535 - k) for t and k in 0..65535
        std::vector<uint16_t> table(width);
        for (size_t c = 0; c < width; ++c) table[c] = static_cast<uint16_t>(entry(c));
        for (int r = 1; r < rows; ++r)
            SubtractAndLimitRow(frame + r * width, table.data(), width, static_cast<uint16_t>(65535 - k));
        return;
    }
    ColumnOffsets adjust(width);
    for (size_t c = 0; c < width; ++c) adjust.Set(c, k - entry(c));
    const Offset then = SplitOffset(-k);
    for (int r = 1; r < rows; ++r)
        OffsetRow(frame + r * width, adjust.up.data(), adjust.down.data(), width, then.up, then.down);
}

void fcImage_PRO_doFullFrameColLevelNormalization(uint16_t* frame, int width, int height) {
    WriteLogLine("fcImage_PRO_doFullFrameColLevelNormalization\n");
    if (width <= 0 || height <= 0) return;
    const size_t stride = static_cast<size_t>(width);
    ColumnOffsets offset(stride);
    for (size_t c = 0; c < stride; ++c) offset.Set(c, c < kProColumns ? -s_proOffsets[c] : 0);
    for (int r = 0; r < height; ++r) OffsetRow(frame + r * stride, offset.up.data(), offset.down.data(), stride, 0, 0);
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
