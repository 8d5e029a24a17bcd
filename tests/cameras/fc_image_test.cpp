// The frame corrections of the Starfish client, checked against values
// worked by hand and, for the filters, against a plain reference.
#include <algorithm>
#include <gtest/gtest.h>
#include <random>
#include <vector>

#include "cameras/fc_image.h"

using namespace FcCamSpace;

namespace {

class FcImageTest : public ::testing::Test {
protected:
    void SetUp() override { ClearTables(); }
    void TearDown() override { ClearTables(); }
    static void ClearTables() {
        std::fill(IbisColumnTable(), IbisColumnTable() + kIbisColumns, 0);
        std::fill(ProColumnOffsets(), ProColumnOffsets() + kProColumns, 0);
    }
};

// Rows of 16 reference samples followed by the image samples.
std::vector<uint16_t> WideRows(const std::vector<uint16_t>& references, const std::vector<uint16_t>& image) {
    std::vector<uint16_t> frame;
    for (uint16_t ref : references) {
        frame.insert(frame.end(), 16, ref);
        frame.insert(frame.end(), image.begin(), image.end());
    }
    return frame;
}

TEST_F(FcImageTest, RowLevellingMeetsTheMeanAndThenTheRowAbove) {
    // references 100 and 120: m = 110; row 0 is raised by 10, row 1 lowered
    // by 10, and a 5 lowered by 10 stops at 0
    std::vector<uint16_t> frame = WideRows({100, 120}, {500, 5, 65530});
    fcImage_levelRows(frame.data(), 19, 2);
    EXPECT_EQ(std::vector<uint16_t>(frame.begin(), frame.begin() + 19), WideRows({110}, {510, 15, 65535}));
    EXPECT_EQ(std::vector<uint16_t>(frame.begin() + 19, frame.end()), WideRows({110}, {490, 0, 65520}));

    // each row meets the levelled row above: three rows all end at the mean
    frame = WideRows({100, 110, 120}, {1000});
    fcImage_levelRows(frame.data(), 17, 3);
    EXPECT_EQ(frame[16], 1010);
    EXPECT_EQ(frame[33], 1000);
    EXPECT_EQ(frame[50], 990);
}

// Row levelling as written: single precision, each sample + delta limited and
// truncated.
void ReferenceLevelRows(std::vector<uint16_t>& frame, int stride, int rows) {
    const auto ref = [&](int r) {
        float sum = 0.0f;
        for (int i = 0; i < 14; ++i) sum += frame[r * stride + i];
        return sum / 14;
    };
    float all = 0.0f;
    for (int r = 0; r < rows; ++r)
        for (int i = 0; i < 14; ++i) all += frame[r * stride + i];
    float target = all / (static_cast<float>(rows) * 14);
    for (int r = 0; r < rows; ++r) {
        const float delta = target - ref(r);
        for (int c = 0; c < stride; ++c) {
            float v = frame[r * stride + c] + delta;
            v = v < 0.0f ? 0.0f : (v > 65535.0f ? 65535.0f : v);
            frame[r * stride + c] = static_cast<uint16_t>(v);
        }
        target = ref(r);
    }
}

TEST_F(FcImageTest, RowLevellingEqualsSinglePrecisionArithmeticOnRandomFrames) {
    std::mt19937 gen(11);
    for (int trial = 0; trial < 20; ++trial) {
        const int stride = 16 + 1 + static_cast<int>(gen() % 300), rows = 1 + static_cast<int>(gen() % 40);
        // references far apart so that rows shift both ways and saturate
        std::uniform_int_distribution<int> value(0, 65535), reference(0, trial % 2 ? 65535 : 3000);
        std::vector<uint16_t> frame(static_cast<size_t>(stride) * rows);
        for (int r = 0; r < rows; ++r)
            for (int c = 0; c < stride; ++c)
                frame[r * stride + c] = static_cast<uint16_t>(c < 16 ? reference(gen) : value(gen));
        std::vector<uint16_t> expected = frame;
        ReferenceLevelRows(expected, stride, rows);
        fcImage_levelRows(frame.data(), stride, rows);
        ASSERT_EQ(frame, expected) << "trial " << trial;
    }
}

TEST_F(FcImageTest, RowLevellingKeepsSinglePrecisionWhereAShiftFallsJustShortOfAWholeNumber) {
    // a reference sum of 14 k + a against one of a: in single precision the
    // shift is a whole number give or take a last bit, and large samples
    // round to the next one
    for (int a = 1; a < 14; ++a)
        for (int k : {1, 7, 300}) {
            std::vector<uint16_t> frame;
            for (int r = 0; r < 3; ++r) {
                std::vector<uint16_t> refs(14, static_cast<uint16_t>(1000 + r * k));
                refs[0] = static_cast<uint16_t>(refs[0] + a);
                frame.insert(frame.end(), refs.begin(), refs.end());
                frame.insert(frame.end(), {0, 0});
                for (int s = 40000; s < 65536; s += 97) frame.push_back(static_cast<uint16_t>(s));
            }
            const int stride = static_cast<int>(frame.size() / 3);
            std::vector<uint16_t> expected = frame;
            ReferenceLevelRows(expected, stride, 3);
            fcImage_levelRows(frame.data(), stride, 3);
            ASSERT_EQ(frame, expected) << "a " << a << " k " << k;
        }
}

TEST_F(FcImageTest, RegionCopyTakesTheImageSamplesAndStaysInsideTheDestination) {
    // a 3 x 2 region: work rows of 3 + 16 samples
    std::vector<uint16_t> work = WideRows({7, 7}, {1, 2, 3});
    work[19 + 16] = 4;
    work[19 + 17] = 5;
    work[19 + 18] = 6;
    std::vector<uint16_t> dest(6, 0);
    fcImage_copyRoi(10, 20, 12, 21, work.data(), work.size(), dest.data(), 2, 3);
    EXPECT_EQ(dest, (std::vector<uint16_t>{1, 2, 3, 4, 5, 6}));

    // a stored region larger than the destination writes at most rows x columns
    std::vector<uint16_t> large(1000 * 1016, 9);
    std::vector<uint16_t> small(2 * 3 + 4, 0xBEEF);
    fcImage_copyRoi(0, 0, 999, 999, large.data(), large.size(), small.data(), 2, 3);
    EXPECT_EQ(std::count(small.begin(), small.begin() + 6, 9), 6);
    EXPECT_EQ(std::count(small.begin() + 6, small.end(), 0xBEEF), 4);

    // and never reads past what the work buffer holds
    std::vector<uint16_t> shortWork = WideRows({7}, {1, 2, 3});
    std::vector<uint16_t> dest2(6, 0xBEEF);
    fcImage_copyRoi(0, 0, 2, 1, shortWork.data(), shortWork.size(), dest2.data(), 2, 3);
    EXPECT_EQ(dest2, (std::vector<uint16_t>{1, 2, 3, 0xBEEF, 0xBEEF, 0xBEEF}));
}

TEST_F(FcImageTest, IbisCorrectionLeavesRowZeroAndAppliesColumnOffsets) {
    std::vector<uint16_t> frame = {100, 100, 100, 100, 100, 100, 5, 65535, 100};
    const std::vector<uint16_t> original = frame;
    fcImage_IBIS_correctColumns(frame.data(), 3, 3);
    EXPECT_EQ(frame, original) << "an all-zero table changes nothing";

    // table 10, 20, 30: k = 20; rows 1.. take + k - table[c], then - k, each
    // step limited (65535 + 20 stops at 65535 before the - 20)
    IbisColumnTable()[0] = 10;
    IbisColumnTable()[1] = 20;
    IbisColumnTable()[2] = 30;
    fcImage_IBIS_correctColumns(frame.data(), 3, 3);
    EXPECT_EQ(frame, (std::vector<uint16_t>{100, 100, 100, 90, 80, 70, 0, 65515, 70}));

    // columns beyond the table's 1280 take no offset and read nothing past it
    std::vector<uint16_t> wide(2 * 1300, 500);
    std::fill(IbisColumnTable(), IbisColumnTable() + kIbisColumns, 0);
    fcImage_IBIS_correctColumns(wide.data(), 1300, 2);
    EXPECT_EQ(std::count(wide.begin(), wide.end(), 500), 2600);
}

TEST_F(FcImageTest, ProColumnOffsetsFromRows2100To2299) {
    const int columns = 4, rows = 2300;
    std::vector<uint16_t> frame(columns * rows, 7);
    for (int r = 2100; r < 2300; ++r)
        for (int c = 0; c < columns; ++c) frame[r * columns + c] = static_cast<uint16_t>(100 + c);
    EXPECT_EQ(fcImage_PRO_calcColOffsets(frame.data(), columns, rows), 101);
    EXPECT_EQ(std::vector<int32_t>(ProColumnOffsets(), ProColumnOffsets() + 5), (std::vector<int32_t>{-1, 0, 1, 2, 0}));

    std::vector<uint16_t> line = {50, 0, 50, 1};
    fcImage_PRO_doFullFrameColLevelNormalization(line.data(), 4, 1);
    EXPECT_EQ(line, (std::vector<uint16_t>{51, 0, 49, 0}));

    // fewer than 2300 rows are refused: nothing read, the table kept
    EXPECT_EQ(fcImage_PRO_calcColOffsets(frame.data(), columns, 2299), 0);
    EXPECT_EQ(ProColumnOffsets()[3], 2);
}

TEST_F(FcImageTest, HotPixelFilterReplacesOnlyPixelsAboveOneAndAFifthOfTheirBrightestNeighbour) {
    struct Case {
        uint16_t centre;
        uint16_t brightest;
        uint16_t expected;
    } cases[] = {
        {1000, 900, 1000},  // not above 1080
        {2000, 900, 900},   // all neighbours 900: their sum >> 3
        {1080, 900, 1080},  // exactly 1.2 x is not above
        {1081, 900, 900},
    };
    for (const Case& c : cases) {
        std::vector<uint16_t> frame(9, 900);
        frame[0] = c.brightest;
        frame[4] = c.centre;
        fcImage_filter(3, 3, 3, frame.data());
        EXPECT_EQ(frame[4], c.expected) << c.centre;
        EXPECT_EQ(frame[0], c.brightest);
    }
}

// Filter 3 as written, from a full copy, with 1.2 in double precision.
std::vector<uint16_t> ReferenceHotPixels(const std::vector<uint16_t>& in, int rows, int cols) {
    std::vector<uint16_t> out = in;
    for (int r = 1; r < rows - 1; ++r)
        for (int c = 1; c < cols - 1; ++c) {
            unsigned brightest = 0, sum = 0;
            for (int dr = -1; dr <= 1; ++dr)
                for (int dc = -1; dc <= 1; ++dc) {
                    if (dr == 0 && dc == 0) continue;
                    const unsigned v = in[(r + dr) * cols + c + dc];
                    brightest = std::max(brightest, v);
                    sum += v;
                }
            if (in[r * cols + c] > 1.2 * brightest) out[r * cols + c] = static_cast<uint16_t>(sum >> 3);
        }
    return out;
}

TEST_F(FcImageTest, HotPixelFilterMatchesAFullCopyOnNoisyFrames) {
    // uniform noise has a hot pixel in about 40, often next to each other
    std::mt19937 gen(5);
    for (int trial = 0; trial < 6; ++trial) {
        const int rows = 3 + static_cast<int>(gen() % 60), cols = 3 + static_cast<int>(gen() % 90);
        std::uniform_int_distribution<int> value(0, trial < 3 ? 65535 : 20);
        std::vector<uint16_t> frame(static_cast<size_t>(rows) * cols);
        for (uint16_t& v : frame) v = static_cast<uint16_t>(value(gen));
        const std::vector<uint16_t> expected = ReferenceHotPixels(frame, rows, cols);
        fcImage_filter(3, rows, cols, frame.data());
        ASSERT_EQ(frame, expected) << "trial " << trial;
    }
}

// The mean filters against a plain block mean.
std::vector<uint16_t> ReferenceMean(const std::vector<uint16_t>& in, int rows, int cols, int radius) {
    std::vector<uint16_t> out = in;
    for (int r = radius; r < rows - radius; ++r)
        for (int c = radius; c < cols - radius; ++c) {
            unsigned sum = 0;
            for (int dr = -radius; dr <= radius; ++dr)
                for (int dc = -radius; dc <= radius; ++dc) sum += in[(r + dr) * cols + c + dc];
            out[r * cols + c] = static_cast<uint16_t>(sum / ((2 * radius + 1) * (2 * radius + 1)));
        }
    return out;
}

TEST_F(FcImageTest, MeanFiltersMatchABlockMeanAndKeepTheBorder) {
    std::mt19937 gen(7);
    std::uniform_int_distribution<int> value(0, 65535);
    for (const auto& size : {std::pair<int, int>{13, 17}, {5, 5}, {6, 40}, {64, 33}}) {
        const int rows = size.first, cols = size.second;
        std::vector<uint16_t> frame(rows * cols);
        for (uint16_t& v : frame) v = static_cast<uint16_t>(value(gen));
        for (int filter : {1, 2}) {
            std::vector<uint16_t> out = frame;
            fcImage_filter(filter, rows, cols, out.data());
            EXPECT_EQ(out, ReferenceMean(frame, rows, cols, filter))
                << "filter " << filter << " " << rows << "x" << cols;
        }
    }

    // filter 2 needs 5 x 5: a 4 x 4 frame is left as it is; unknown filters do nothing
    std::vector<uint16_t> small(16);
    for (uint16_t& v : small) v = static_cast<uint16_t>(value(gen));
    for (int filter : {2, 0, 4}) {
        std::vector<uint16_t> out = small;
        fcImage_filter(filter, 4, 4, out.data());
        EXPECT_EQ(out, small) << "filter " << filter;
    }
}

}  // namespace
