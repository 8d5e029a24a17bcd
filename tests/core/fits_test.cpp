/*
 * Writes usImage frames to FITS files and reads them back, and feeds the reader files it must
 * refuse. ReadFits and WriteFits return true on failure, so a success is asserted as false. Test
 * files come from usImage itself, from direct library calls, or from header cards put together
 * byte by byte, depending on how far they stray from a normal frame. For refusals, a recorder
 * captures the alert text, and the image must be left without pixels.
 */
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <gtest/gtest.h>
#include <wx/dir.h>
#include <wx/filefn.h>
#include <wx/filename.h>

#include "core/fits_units.h"
#include "core/fitsio.h"
#include "core/usimage.h"
#include "support/alert_recorder.h"
#include "support/fits_headers.h"
#include "support/test_env.h"

using vez::test::AlertRecorder;
using vez::test::TempHome;

namespace {

wxString TempFile(const wxString& name) {
    return wxFileName(TempHome(), name).GetFullPath();
}

void Ramp(usImage& img, int w, int h) {
    img.Init(w, h);
    // The unsigned product wraps at 32 bits and its upper half becomes the pixel, which scatters
    // the values over the 16-bit range. For i = 2 the product wraps to 0x3C6EF362, giving 0x3C6E =
    // 15470. The first two pixels are then set to the extremes 0 and 65535; a one-pixel image gets
    // just the 0.
    for (int i = 0; i < img.NPixels; i++) img.Pixels[i] = static_cast<unsigned short>((i * 2654435761u) >> 16);
    img.Pixels[0] = 0;
    if (img.NPixels > 1) img.Pixels[1] = 65535;
}

// Header values of a written file, read with the library directly.
struct Header {
    int bitpix = 0;
    double bzero = 0;
    // A negative start value shows that no exposure was read, since a real one is zero or more.
    double exposure = -1;
    bool hasStack = false, hasNote = false;
    long stack = 0;
    std::string note;
};

Header ReadHeader(const wxString& path) {
    Header h;
    fitsfile* f = nullptr;
    int st = 0;
    OpenFitsFile(&f, path, READONLY, &st);
    EXPECT_EQ(st, 0);
    if (st) return h;
    // The library takes key names as non-const char pointers, so they are kept in writable arrays
    // instead of being passed as literals.
    char bitpix[] = "BITPIX", bzero[] = "BZERO", exp[] = "EXPOSURE", stack[] = "STACKCNT", note[] = "USERNOTE";
    fits_read_key(f, TINT, bitpix, &h.bitpix, nullptr, &st);
    fits_read_key(f, TDOUBLE, bzero, &h.bzero, nullptr, &st);
    fits_read_key(f, TDOUBLE, exp, &h.exposure, nullptr, &st);
    // Library calls do nothing while the status holds an error. STACKCNT and USERNOTE are
    // optional, so the status is cleared before each, or one missing key would make the next seem
    // missing too.
    st = 0;
    h.hasStack = fits_read_key(f, TLONG, stack, &h.stack, nullptr, &st) == 0;
    st = 0;
    char buf[FLEN_VALUE] = "";
    h.hasNote = fits_read_key(f, TSTRING, note, buf, nullptr, &st) == 0;
    h.note = buf;
    CloseFitsFile(f);
    return h;
}

// Writes a file by hand: naxis axes of the given sizes, optionally an extension unit.
void WriteRaw(const wxString& path, std::vector<long> axes, bool extension, double exposure = -1) {
    fitsfile* f = nullptr;
    int st = 0;
    CreateFitsFile(&f, path, true, &st);
    // USHORT_IMG stores signed 16-bit data with an offset of 32768, which is how FITS represents
    // unsigned pixels.
    fits_create_img(f, USHORT_IMG, static_cast<int>(axes.size()), axes.data(), &st);
    long n = 1;
    for (long a : axes) n *= a;
    std::vector<unsigned short> px(n, 7);
    // Pixel coordinates in the library start at 1. Three entries are enough for the one to three
    // axes that the tests use.
    long first[3] = {1, 1, 1};
    fits_write_pix(f, TUSHORT, first, n, px.data(), &st);
    // The default of -1 leaves the key out, so a caller can make a file without an exposure.
    if (exposure >= 0) {
        char key[] = "EXPOSURE";
        fits_write_key(f, TDOUBLE, key, &exposure, nullptr, &st);
    }
    if (extension) {
        long ax2[] = {2, 2};
        fits_create_img(f, USHORT_IMG, 2, ax2, &st);
        unsigned short four[4] = {1, 2, 3, 4};
        fits_write_pix(f, TUSHORT, first, 4, four, &st);
    }
    CloseFitsFile(f);
    // One check at the end is enough, because a failed call leaves its error in the status and
    // later calls pass it on.
    ASSERT_EQ(st, 0);
}

std::string RunCommand(const std::string& cmd, int* rc) {
    std::string out;
    // Only standard output comes through the pipe, so callers add 2>&1 to see error text as well.
    // The result in rc is the wait status from pclose, which is 0 when the command exits with 0,
    // or -1 when the pipe could not be opened.
    FILE* p = popen(cmd.c_str(), "r");
    if (!p) {
        *rc = -1;
        return out;
    }
    char buf[512];
    while (fgets(buf, sizeof buf, p)) out += buf;
    *rc = pclose(p);
    return out;
}

}  // namespace

TEST(Fits, WriteKeysAndReadBack) {
    usImage img;
    Ramp(img, 37, 23);
    img.ExposureMs = 1500;
    const wxString path = TempFile("frame.fit");
    ASSERT_FALSE(img.WriteFits(path));
    Header h = ReadHeader(path);
    EXPECT_EQ(h.bitpix, 16);
    // With this offset the pixel 65535 is stored as 32767 and 0 as -32768.
    EXPECT_EQ(h.bzero, 32768.0);
    EXPECT_DOUBLE_EQ(h.exposure, 1.5);
    EXPECT_FALSE(h.hasStack);
    EXPECT_FALSE(h.hasNote);

    usImage back;
    // A value the file does not contain, so the check below can tell an untouched count from one
    // that was reset.
    back.StackCount = 9;
    ASSERT_FALSE(back.ReadFits(path));
    EXPECT_EQ(back.Size, wxSize(37, 23));
    EXPECT_TRUE(std::equal(back.Pixels, back.Pixels + back.NPixels, img.Pixels));
    EXPECT_EQ(back.ExposureMs, 1500);
    EXPECT_EQ(back.StackCount, 9);  // no STACKCNT: unchanged
    EXPECT_TRUE(back.Subframe.IsEmpty());

    img.StackCount = 4;
    ASSERT_FALSE(img.WriteFits(path, "dark for tonight"));
    h = ReadHeader(path);
    EXPECT_TRUE(h.hasStack);
    EXPECT_EQ(h.stack, 4);
    EXPECT_EQ(h.note, "dark for tonight");
    ASSERT_FALSE(back.ReadFits(path));
    EXPECT_EQ(back.StackCount, 4);
}

TEST(Fits, ExposureRoundTripsInSinglePrecision) {
    const wxString path = TempFile("exp.fit");
    // Exposures are stored in seconds, and single precision cannot hold most of them exactly: 700
    // ms becomes about 0.69999999. The conversion back must round, as cutting off the fraction
    // would give 699.
    for (int ms : {10, 20, 700, 1500, 1, 999, 65000}) {
        usImage img;
        Ramp(img, 4, 4);
        img.ExposureMs = ms;
        ASSERT_FALSE(img.WriteFits(path));
        usImage back;
        ASSERT_FALSE(back.ReadFits(path));
        EXPECT_EQ(back.ExposureMs, ms);
    }
    WriteRaw(path, {3, 3}, false, 0.0005);
    usImage back;
    back.ExposureMs = 123;
    ASSERT_FALSE(back.ReadFits(path));
    // Half a millisecond is a valid exposure that comes out as 0. It replaces the 123, unlike a
    // missing key, which would leave it alone.
    EXPECT_EQ(back.ExposureMs, 0);
}

TEST(Fits, RefusedFilesAlertWithName) {
    struct Case {
        const char* name;
        std::vector<long> axes;
        bool extension;
        const char* alert;
    } cases[] = {
        {"colour.fit", {4, 3, 3}, false, "Unsupported type or read error loading FITS file "},
        {"ext.fit", {4, 3}, true, "Unsupported type or read error loading FITS file "},
        {"line.fit", {40}, false, "Unsupported type or read error loading FITS file "},
        {"wide.fit", {70000, 1}, false, "Unsupported type or read error loading FITS file "},
    };
    vez::test::StartDebugLog();
    // These are well-formed FITS files of a kind the reader does not take: three axes, a second
    // unit, a single axis, and a width of 70000. A new recorder for each case keeps its alert at
    // index 0.
    for (const Case& c : cases) {
        const wxString path = TempFile(c.name);
        WriteRaw(path, c.axes, c.extension);
        AlertRecorder rec;
        usImage img;
        EXPECT_TRUE(img.ReadFits(path));
        ASSERT_EQ(rec.alerts.size(), 1u) << c.name;
        EXPECT_EQ(rec.alerts[0], c.alert + path.utf8_string());
        EXPECT_EQ(rec.icons[0], wxICON_WARNING);
        EXPECT_EQ(img.NPixels, 0);
    }
    EXPECT_NE(vez::test::DebugLogText().find("Error thrown from usImage:"), std::string::npos);
    EXPECT_NE(vez::test::DebugLogText().find("->unsupported type"), std::string::npos);

    // This recorder covers both of the next two reads, so the missing file's alert is at index 0
    // and the junk file's at index 1.
    AlertRecorder rec;
    usImage img;
    const wxString missing = TempFile("missing.fit");
    EXPECT_TRUE(img.ReadFits(missing));
    EXPECT_EQ(rec.alerts.at(0), "File does not exist - cannot load " + missing.utf8_string());

    const wxString junk = TempFile("junk.fit");
    std::ofstream(junk.utf8_string()) << "this is not a FITS file";
    EXPECT_TRUE(img.ReadFits(junk));
    EXPECT_EQ(rec.alerts.at(1), "Error opening FITS file " + junk.utf8_string());
}

TEST(Fits, NamesAreTakenLiterally) {
    // CFITSIO's own name syntax gives meaning to square brackets, a leading exclamation mark and a
    // plus sign. The wrappers must switch that off, or "star[1].fit" would address a part of
    // "star.fit".
    for (const char* name : {"star[1].fit", "!bang.fit", "Ströme_é.fit", "a b+c.fits"}) {
        const wxString path = TempFile(wxString::FromUTF8(name));
        usImage img;
        Ramp(img, 8, 5);
        ASSERT_FALSE(img.WriteFits(path)) << name;
        wxArrayString files;
        wxDir::GetAllFiles(TempHome(), &files, wxEmptyString, wxDIR_FILES);
        // Exactly one file with exactly this path proves that the name was not shortened or
        // changed. The file is removed at the end of each round so that the next count starts from
        // zero.
        ASSERT_EQ(files.size(), 1u) << name;
        EXPECT_EQ(files[0], path);
        usImage back;
        ASSERT_FALSE(back.ReadFits(path)) << name;
        EXPECT_TRUE(std::equal(back.Pixels, back.Pixels + back.NPixels, img.Pixels));
        wxRemoveFile(path);
    }
}

TEST(Fits, CreateWithoutClobberKeepsExistingFile) {
    const wxString path = TempFile("keep.fit");
    std::ofstream(path.utf8_string()) << "precious";
    fitsfile* f = nullptr;
    int st = 0;
    EXPECT_NE(CreateFitsFile(&f, path, false, &st), 0);
    EXPECT_EQ(vez::test::ReadFileText(path), "precious");

    // The refused create left its error in the status, and the next library calls would do nothing
    // if it were not cleared.
    st = 0;
    EXPECT_EQ(CreateFitsFile(&f, path, true, &st), 0);
    long ax[] = {2, 2};
    fits_create_img(f, USHORT_IMG, 2, ax, &st);
    EXPECT_EQ(CloseFitsFile(f), 0);
    usImage img;
    EXPECT_FALSE(img.ReadFits(path));
    EXPECT_EQ(img.Size, wxSize(2, 2));
}

// Files the frame writes are valid FITS for other tools: fitsverify accepts
// them and astropy reads the same pixels and keys.
TEST(Fits, OtherToolsAcceptWrittenFiles) {
    struct Case {
        int w, h, ms, stack;
        const char* note;
    } cases[] = {{37, 23, 1500, 1, ""}, {5, 7, 10, 4, "master dark"}, {1, 1, 0, 1, ""}, {300, 2, 700, 1, "x"}};
    // One script gathers the checks for all the cases and runs once after the loop, so the Python
    // start-up is paid a single time.
    std::string script = "import sys\nfrom astropy.io import fits\nimport numpy as np\n";
    int i = 0;
    for (const Case& c : cases) {
        usImage img;
        Ramp(img, c.w, c.h);
        img.ExposureMs = c.ms;
        img.StackCount = c.stack;
        const wxString path = TempFile(wxString::Format("tool%d.fit", i));
        ASSERT_FALSE(img.WriteFits(path, c.note));
        int rc = 0;
        // The quotes keep the path as one shell argument, and the redirect brings error text into
        // the output shown on failure.
        std::string out = RunCommand("fitsverify -q '" + path.utf8_string() + "' 2>&1", &rc);
        EXPECT_EQ(rc, 0) << out;
        EXPECT_NE(out.find("verification OK"), std::string::npos) << out;

        unsigned long long sum = 0, weighted = 0;
        for (int k = 0; k < img.NPixels; k++) {
            sum += img.Pixels[k];
            // The plain sum stays the same if pixels change places. Weighting each by its
            // position, from 1 to 97 and then over again, also catches swapped rows or columns.
            weighted += static_cast<unsigned long long>(img.Pixels[k]) * (k % 97 + 1);
        }
        // Array shapes in numpy list rows first, so the height comes before the width. The doubled
        // percent signs become a single Python modulo operator after formatting.
        script += wxString::Format(
                      "h = fits.open('%s')\n"
                      "d = h[0].data.astype(np.uint64)\n"
                      "assert len(h) == 1 and d.shape == (%d, %d), d.shape\n"
                      "assert int(d.sum()) == %llu\n"
                      "w = (np.arange(d.size) %% 97 + 1).astype(np.uint64)\n"
                      "assert int((d.ravel() * w).sum()) == %llu\n"
                      "assert abs(h[0].header['EXPOSURE'] - %g) < 1e-6\n"
                      "assert ('STACKCNT' in h[0].header) == %s\n",
                      path, c.h, c.w, sum, weighted, c.ms / 1000.0, c.stack > 1 ? "True" : "False")
                      .utf8_string();
        i++;
    }
    script += "print('astropy OK')\n";
    const wxString py = TempFile("check.py");
    std::ofstream(py.utf8_string()) << script;
    int rc = 0;
    std::string out = RunCommand("/usr/bin/python3 '" + py.utf8_string() + "' 2>&1", &rc);
    EXPECT_EQ(rc, 0) << out;
    EXPECT_NE(out.find("astropy OK"), std::string::npos) << out;
}

TEST(Fits, DataTheFileDoesNotHoldIsRefusedBeforeAllocating) {
    const struct {
        const char* name;
        long width, height, dataBytes;
    } cases[] = {
        {"huge.fit", 65535, 32767, 0},
        {"onerow.fit", 4000, 4000, 4000 * 2},
        {"lastrowshort.fit", 64, 64, 64 * 64 * 2 - 1},
    };
    for (const auto& c : cases) {
        const wxString path = TempFile(c.name);
        vez::test::AppendImageHeader(path, c.width, c.height, true, c.dataBytes);
        const long fileKb = static_cast<long>(wxFileName::GetSize(path).GetValue() / 1024);
        AlertRecorder rec;
        usImage img;
        // The peak never falls, so its growth across the read shows whether a large buffer was
        // touched, even one that was freed again.
        const long before = vez::test::PeakResidentKb();
        EXPECT_TRUE(img.ReadFits(path)) << c.name;
        // The allowance is twice the file size plus 10 MB. Filling the 32 MB that onerow.fit
        // claims would already exceed it.
        EXPECT_LT(vez::test::PeakResidentKb() - before, 2 * fileKb + 10 * 1024) << c.name;
        ASSERT_EQ(rec.alerts.size(), 1u) << c.name;
        EXPECT_EQ(rec.alerts[0], "Error reading data from FITS file " + path.utf8_string());
        EXPECT_EQ(img.NPixels, 0) << c.name;
    }
}

TEST(Fits, ExposureThatIsNoDurationCountsAsMissing) {
    const wxString path = TempFile("exposure.fit");
    // The first three are too long for a 32-bit count of milliseconds: 3000000 s would be
    // 3000000000 ms. The fourth is negative. The last, 2147483 s, just fits and must be accepted.
    for (double seconds : {1e30, 3e38, 3000000.0, -1.0, 2147483.0}) {
        fitsfile* f = nullptr;
        int st = 0;
        CreateFitsFile(&f, path, true, &st);
        long axes[] = {2, 2};
        fits_create_img(f, USHORT_IMG, 2, axes, &st);
        char key[] = "EXPOSURE";
        float value = static_cast<float>(seconds);
        fits_write_key(f, TFLOAT, key, &value, nullptr, &st);
        unsigned short px[4] = {1, 2, 3, 4};
        long first[] = {1, 1};
        fits_write_pix(f, TUSHORT, first, 4, px, &st);
        CloseFitsFile(f);
        ASSERT_EQ(st, 0) << seconds;
        usImage img;
        img.ExposureMs = 123;
        ASSERT_FALSE(img.ReadFits(path)) << seconds;
        // In single precision, values of this size are 128 apart, so 2147483000 ms rounds to
        // 16777211 x 128 = 2147483008. The refused values leave the 123 in place, and the read
        // itself still succeeds.
        EXPECT_EQ(img.ExposureMs, seconds == 2147483.0 ? 2147483008 : 123) << seconds;
        EXPECT_EQ(img.NPixels, 4);
    }
}

// The frame reader reads the header cards itself before the library sees the
// file: only a plain image unit that holds its data reaches the library.
TEST(Fits, OnlyPlainImageHeadersReachTheLibrary) {
    // Header cards are exactly 80 characters wide. The text must not be longer, because the
    // unsigned subtraction would wrap to a huge length.
    auto card = [](const std::string& text) { return text + std::string(80 - text.size(), ' '); };
    const std::string simple = card("SIMPLE  =                    T");
    const std::string bitpix = card("BITPIX  =                   16");
    const std::string naxis = card("NAXIS   =                    2");
    const std::string naxis1 = card("NAXIS1  =                    4");
    const std::string naxis2 = card("NAXIS2  =                    3");
    const std::string end = card("END");
    // Matches the axes above: 4 x 3 pixels of two bytes each make 24 bytes.
    const std::string pixels(24, '\1');
    auto file = [&](const std::string& cards, const std::string& data) {
        // FITS is laid out in blocks of 2880 bytes, with headers padded by spaces and data by
        // zeros. Six cards take 480 bytes and get 2400 spaces, and 24 data bytes get 2856 zeros.
        // The outer remainder keeps a part that already ends on a block boundary from gaining a
        // whole extra block.
        std::string bytes = cards + std::string((2880 - cards.size() % 2880) % 2880, ' ') + data;
        return bytes + std::string((2880 - bytes.size() % 2880) % 2880, '\0');
    };
    // Each entry after the three that load departs from a plain image in one respect. In "no END",
    // five cards and 2480 spaces fill precisely one block, so the header runs out without an end
    // card. The gzip bytes are given with their length because they include a zero, which would
    // end an ordinary C string.
    const struct {
        const char* name;
        std::string bytes;
        const char* alert;  // empty: loads
    } cases[] = {
        {"plain", file(simple + bitpix + naxis + naxis1 + naxis2 + end, pixels), ""},
        {"free-format values and comments",
         file(simple + bitpix + naxis + card("NAXIS1  = 4 / width") + card("NAXIS2  =   +3") + end, pixels), ""},
        {"junk after the last unit", file(simple + bitpix + naxis + naxis1 + naxis2 + end, pixels) + "junk", ""},
        {"no END", simple + bitpix + naxis + naxis1 + naxis2 + std::string(2480, ' '),
         "Error reading data from FITS file "},
        {"END before the last axis", file(simple + bitpix + naxis + naxis1 + end, pixels),
         "Error reading data from FITS file "},
        {"random groups",
         file(simple + bitpix + naxis + naxis1 + naxis2 + card("GROUPS  =                    T") + end, pixels),
         "Error reading data from FITS file "},
        {"a second NAXIS1",
         file(simple + bitpix + naxis + naxis1 + naxis2 + card("NAXIS1  =                 4000") + end, pixels),
         "Error reading data from FITS file "},
        {"a size that is no integer",
         file(simple + bitpix + naxis + card("NAXIS1  =                4.0E3") + naxis2 + end, pixels),
         "Error reading data from FITS file "},
        {"cards out of order", file(simple + naxis + bitpix + naxis1 + naxis2 + end, pixels),
         "Error reading data from FITS file "},
        {"ZIMAGE",
         file(simple + bitpix + naxis + naxis1 + naxis2 + card("ZIMAGE  =                    T") + end, pixels),
         "Error reading data from FITS file "},
        {"PCOUNT of a primary array",
         file(simple + bitpix + naxis + naxis1 + naxis2 + card("PCOUNT  =                  -12") + end, pixels),
         "Error reading data from FITS file "},
        {"a compressed extension",
         file(simple + bitpix + naxis + naxis1 + naxis2 + end, pixels) +
             file(card("XTENSION= 'BINTABLE'") + card("BITPIX  =                    8") + naxis +
                      card("NAXIS1  =                    8") + card("NAXIS2  =                    1") +
                      card("PCOUNT  =                    0") + card("GCOUNT  =                    1") +
                      card("ZIMAGE  =                    T") + card("ZTILE2  =                    0") + end,
                  std::string(8, '\0')),
         "Unsupported type or read error loading FITS file "},
        {"gzip", std::string("\x1f\x8b\x08\x00", 4) + std::string(100, '\0'), "Error opening FITS file "},
    };
    // The same path is used in every round, and opening the stream cuts the previous content, so
    // no bytes of a longer case remain behind a shorter one.
    for (const auto& c : cases) {
        const wxString path = TempFile("header.fit");
        std::ofstream(path.fn_str(), std::ios::binary) << c.bytes;
        AlertRecorder rec;
        usImage img;
        // An empty alert text stands for a file that loads, so the expected return value follows
        // from whether there is any text.
        EXPECT_EQ(img.ReadFits(path), *c.alert != '\0') << c.name;
        if (*c.alert) {
            EXPECT_EQ(rec.alerts, std::vector<std::string>{c.alert + path.utf8_string()}) << c.name;
            EXPECT_EQ(img.NPixels, 0) << c.name;
        } else {
            EXPECT_TRUE(rec.alerts.empty()) << c.name;
            EXPECT_EQ(img.Size, wxSize(4, 3)) << c.name;
        }
    }
}

// A pipe under a FITS name is no file: reading its cards never waits for a writer.
TEST(Fits, APipeUnderAFitsNameIsNoFile) {
    const wxString path = TempFile("pipe.fit");
    // Opening a pipe for reading normally blocks until some process opens the other end. None does
    // here, so a reader that opened it the ordinary way would hang the test.
    ASSERT_EQ(mkfifo(path.fn_str(), 0600), 0);
    FitsUnitReader reader(path);
    EXPECT_FALSE(reader.IsFits());
    wxSize size;
    // The size lookup must also report that nothing was opened, which keeps this case apart from a
    // file whose header is bad.
    EXPECT_EQ(ReadFitsImageSize(path, &size), FitsSizeRead::NotOpened);
}
