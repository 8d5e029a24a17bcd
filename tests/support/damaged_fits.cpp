/*
 * Builds FITS files damaged in a chosen way. WriteDamagedFits picks one of three writers by name.
 * The compressed cases let cfitsio write a sound library, ask it where the second unit lies, then
 * overwrite a few bytes in memory at those offsets and write the file back; the length stays the
 * same, so the offsets stay valid. The other two writers gzip a tiny image with padding, or append
 * units one at a time and edit their headers.
 */
#include "support/damaged_fits.h"

#include <cstdio>
#include <cstring>
#include <fitsio.h>
#include <gtest/gtest.h>
#include <wx/filefn.h>
#include <zlib.h>

#include "core/fitsio.h"
#include "support/fits_headers.h"

namespace vez::test {

namespace {

constexpr size_t kCard = 80;

// Byte offsets of a unit, read with cfitsio from the file before it is damaged.
struct UnitPlace {
    long long header = 0, data = 0;
};

// Units count from 1, as in cfitsio. The cfitsio queries do nothing once st is non-zero, so the
// single check at the end covers them.
UnitPlace PlaceOfUnit(const wxString& path, int hdu) {
    UnitPlace place;
    fitsfile* f = nullptr;
    int st = 0, type = 0;
    OpenFitsFile(&f, path, READONLY, &st);
    LONGLONG head = 0, data = 0, end = 0;
    fits_movabs_hdu(f, hdu, &type, &st);
    fits_get_hduaddrll(f, &head, &data, &end, &st);
    CloseFitsFile(f);
    EXPECT_EQ(st, 0) << path;
    place.header = head;
    place.data = data;
    return place;
}

// The offset of the card of that keyword in the header starting at header.
size_t FindCard(const std::string& bytes, long long header, const std::string& keyword) {
    for (size_t at = static_cast<size_t>(header); at + kCard <= bytes.size(); at += kCard) {
        std::string key = bytes.substr(at, 8);
        while (!key.empty() && key.back() == ' ') key.pop_back();
        // The match comes before the END test, so END itself can be found; the break then keeps
        // the search from running on into data or the next unit.
        if (key == keyword) return at;
        if (key == "END") break;
    }
    ADD_FAILURE() << "no card " << keyword;
    return std::string::npos;
}

long long CardNumber(const std::string& bytes, long long header, const std::string& keyword) {
    const size_t at = FindCard(bytes, header, keyword);
    // The value field is 20 characters from column 11, after the keyword and its "= "; stoll skips
    // the padding spaces in front of the number.
    return at == std::string::npos ? 0 : std::stoll(bytes.substr(at + 10, 20));
}

void SetCardNumber(std::string* bytes, long long header, const std::string& keyword, long long value) {
    const size_t at = FindCard(*bytes, header, keyword);
    if (at == std::string::npos) return;
    std::string v = std::to_string(value);
    // Right-justified to exactly 20 characters, so that the card keeps its 80 bytes and nothing
    // after it moves: -1048576 gets 12 spaces in front.
    bytes->replace(at + 10, 20, std::string(20 - v.size(), ' ') + v);
}

void PutBigEndian32(std::string* bytes, long long at, unsigned long value) {
    for (int i = 0; i < 4; i++) (*bytes)[at + i] = static_cast<char>((value >> (24 - 8 * i)) & 0xFF);
}

unsigned long GetBigEndian32(const std::string& bytes, long long at) {
    unsigned long v = 0;
    // Without the cast, a byte of 0x80 or more would be sign-extended where char is signed and set
    // all the higher bits.
    for (int i = 0; i < 4; i++) v = (v << 8) | static_cast<unsigned char>(bytes[at + i]);
    return v;
}

// A dark library of a plain 16 x 16 first unit and a 16 x 16 second unit
// compressed as one tile with the given algorithm.
void WriteCompressedLibrary(const wxString& path, int compression) {
    fitsfile* f = nullptr;
    int st = 0;
    CreateFitsFile(&f, path, true, &st);
    long axes[] = {16, 16};
    std::vector<unsigned short> plain(256);
    std::vector<short> packed(256);
    for (int i = 0; i < 256; i++) {
        plain[i] = static_cast<unsigned short>(1000 + i * 7);
        // 37 and 101 share no factor, so the values scatter over 1 to 101 (1, 38, 75, 11 and so
        // on) and never go negative, which PLIO could not encode.
        packed[i] = static_cast<short>(1 + (i * 37) % 101);
    }
    long first[] = {1, 1};
    float exposure = 0.5f;
    char key[] = "EXPOSURE";
    fits_create_img(f, USHORT_IMG, 2, axes, &st);
    fits_write_key(f, TFLOAT, key, &exposure, nullptr, &st);
    fits_write_pix(f, TUSHORT, first, 256, plain.data(), &st);
    // Compression applies to images created from here on, so the first unit stays plain. A tile as
    // large as the image gives one tile, and so one descriptor to damage.
    fits_set_compression_type(f, compression, &st);
    fits_set_tile_dim(f, 2, axes, &st);
    fits_create_img(f, SHORT_IMG, 2, axes, &st);
    exposure = 1.0f;
    fits_write_key(f, TFLOAT, key, &exposure, nullptr, &st);
    fits_write_pix(f, TSHORT, first, 256, packed.data(), &st);
    CloseFitsFile(f);
    ASSERT_EQ(st, 0) << path;
}

// The first tile's descriptor (element count, heap offset) in the
// compressed unit, and where its bytes start.
struct Tile {
    long long descriptor = 0, bytes = 0;
};

Tile FirstTile(const std::string& file, const UnitPlace& unit) {
    Tile tile;
    const size_t form = FindCard(file, unit.header, "TFORM1");
    EXPECT_EQ(file.substr(form + 11, 2), "1P") << "32-bit descriptors expected";
    tile.descriptor = unit.data;
    // The compressed unit is a binary table: its rows take NAXIS1 x NAXIS2 bytes and the heap
    // follows. A descriptor is two 32-bit numbers, the count and then, 4 bytes on, the offset
    // within the heap.
    const long long heap = CardNumber(file, unit.header, "NAXIS1") * CardNumber(file, unit.header, "NAXIS2");
    tile.bytes = unit.data + heap + static_cast<long long>(GetBigEndian32(file, tile.descriptor + 4));
    return tile;
}

void WriteCompressedCase(const std::string& name, const wxString& path) {
    const struct {
        const char* name;
        int compression;
    } kinds[] = {{"ztile2-zero", RICE_1},
                 {"hcompress-size", HCOMPRESS_1},
                 {"gzip-descriptor", GZIP_1},
                 {"plio-count", PLIO_1},
                 {"rice-short", RICE_1}};
    // A name outside the table gets a Rice library, and as no branch below matches it, the file is
    // left undamaged.
    int compression = RICE_1;
    for (const auto& k : kinds)
        if (name == k.name) compression = k.compression;
    WriteCompressedLibrary(path, compression);
    const UnitPlace unit = PlaceOfUnit(path, 2);
    std::string file = ReadFileBytes(path);
    const Tile tile = FirstTile(file, unit);
    if (name == "ztile2-zero") {
        SetCardNumber(&file, unit.header, "ZTILE2", 0);
    } else if (name == "hcompress-size") {
        // The stream begins with its two magic bytes, then nx and ny.
        EXPECT_EQ(static_cast<unsigned char>(file[tile.bytes]), 0xDD);
        // nx sits at byte 2 and ny at byte 6. Together they now claim 65536 pixels for a tile that
        // holds 256.
        PutBigEndian32(&file, tile.bytes + 2, 256);
        PutBigEndian32(&file, tile.bytes + 6, 256);
    } else if (name == "gzip-descriptor") {
        // Only the count shrinks; the bytes stay in the heap, so a reader going by the descriptor
        // sees the stream end early.
        PutBigEndian32(&file, tile.descriptor, GetBigEndian32(file, tile.descriptor) - 2);
    } else if (name == "plio-count") {
        // The count is of 16-bit words, so in bytes it comes to almost 4 GiB, beyond a signed
        // 32-bit size.
        PutBigEndian32(&file, tile.descriptor, 0x7FFFFFFFul);
    } else if (name == "rice-short") {
        PutBigEndian32(&file, tile.descriptor, 2);
    }
    WriteFileBytes(path, file);
}

void WriteGzipWrapper(const wxString& path) {
    const wxString plain = path + ".plain";
    fitsfile* f = nullptr;
    int st = 0;
    CreateFitsFile(&f, plain, true, &st);
    long axes[] = {1, 1};
    fits_create_img(f, USHORT_IMG, 2, axes, &st);
    unsigned short one = 1;
    long first[] = {1, 1};
    fits_write_pix(f, TUSHORT, first, 1, &one, &st);
    CloseFitsFile(f);
    ASSERT_EQ(st, 0);
    const std::string head = ReadFileBytes(plain);
    wxRemoveFile(plain);
    gzFile gz = gzopen(path.fn_str(), "wb9");
    ASSERT_NE(gz, nullptr);
    gzwrite(gz, head.data(), static_cast<unsigned>(head.size()));
    const std::string zeros(1 << 20, '\0');
    // 64 writes of 1 MiB. Zeros deflate at roughly 1000 to 1, so the file on disk stays near 64
    // KiB.
    for (int i = 0; i < 64; i++) gzwrite(gz, zeros.data(), static_cast<unsigned>(zeros.size()));
    gzclose(gz);
}

void WriteBorrowingUnits(const wxString& path) {
    fitsfile* f = nullptr;
    int st = 0;
    CreateFitsFile(&f, path, true, &st);
    long axes[] = {16, 16};
    std::vector<unsigned short> px(256, 500);
    long first[] = {1, 1};
    fits_create_img(f, USHORT_IMG, 2, axes, &st);
    fits_write_pix(f, TUSHORT, first, 256, px.data(), &st);
    CloseFitsFile(f);
    ASSERT_EQ(st, 0);
    // Each of these declares a full frame but, with a PCOUNT that cancels its
    // pixels, no data of its own: its header is followed directly by the next
    // one, and its pixels are read from the units after it.
    for (int i = 0; i < 10; i++) {
        const long long header = static_cast<long long>(ReadFileBytes(path).size());
        AppendImageHeader(path, 1024, 1024, false, 0);
        std::string file = ReadFileBytes(path);
        // A unit's data size is proportional to PCOUNT + NAXIS1 x NAXIS2, here -1048576 + 1048576
        // = 0.
        SetCardNumber(&file, header, "PCOUNT", -1024 * 1024);
        // An exposure of its own (in place of BSCALE = 1), so that no frame
        // replaces another in the camera.
        const size_t bscale = FindCard(file, header, "BSCALE");
        std::string exposure = "EXPOSURE=                 " + std::to_string(i + 2);
        file.replace(bscale, kCard, exposure + std::string(kCard - exposure.size(), ' '));
        WriteFileBytes(path, file);
    }
    AppendImageHeader(path, 1024, 1024, false, 1024 * 1024 * 2);
}

}  // namespace

const std::vector<DamagedFits>& DamagedFitsCases() {
    static const std::vector<DamagedFits> cases = {
        {"ztile2-zero", DamagedFits::Compressed},     {"hcompress-size", DamagedFits::Compressed},
        {"gzip-descriptor", DamagedFits::Compressed}, {"plio-count", DamagedFits::Compressed},
        {"rice-short", DamagedFits::Compressed},      {"gzip-wrapper", DamagedFits::Wrapped},
        {"borrowing-units", DamagedFits::Borrowing},
    };
    return cases;
}

void WriteDamagedFits(const std::string& name, const wxString& path) {
    if (name == "gzip-wrapper")
        WriteGzipWrapper(path);
    else if (name == "borrowing-units")
        WriteBorrowingUnits(path);
    else
        WriteCompressedCase(name, path);
}

// A file that can't be opened gives an empty string, just as an empty file does, and no test
// failure.
std::string ReadFileBytes(const wxString& path) {
    std::string bytes;
    FILE* f = fopen(path.fn_str(), "rb");
    if (!f) return bytes;
    char buf[65536];
    for (size_t n; (n = fread(buf, 1, sizeof buf, f)) > 0;) bytes.append(buf, n);
    fclose(f);
    return bytes;
}

void WriteFileBytes(const wxString& path, const std::string& bytes) {
    FILE* f = fopen(path.fn_str(), "wb");
    // ASSERT_NE returns from this function alone, so the caller goes on after a failed open.
    ASSERT_NE(f, nullptr) << path;
    fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

}  // namespace vez::test
