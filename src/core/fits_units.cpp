/*
 * Parses FITS headers card by card and works out where each unit's data lies. Next walks the file
 * from unit to unit and has ReadUnit check the mandatory cards in their order. ReadUnit sets the
 * kind and sizes after the checks have passed, so an early return leaves the unit Refused. A
 * refused unit, or one whose data runs past the end of the file, ends the walk. LibraryAgrees
 * compares such a unit with what cfitsio sees, and ReadFitsImageSize needs just the first one.
 */
#include "core/fits_units.h"

#include <climits>
#include <cstring>
#include <string>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/fitsio.h"

namespace {

constexpr long long kBlock = 2880;
constexpr int kCardsPerBlock = 36;
constexpr int kCardBytes = 80;
// Largest value a size card may hold; larger ones are refused, so products
// of a few of them are checked without overflow.
constexpr long long kMaxCardNumber = 1LL << 40;

// One 80-byte header card.
class Card {
public:
    // Keeps a pointer into the caller's block, not a copy, so a card is valid until the next block
    // is read over it. The keyword is the first 8 bytes without trailing blanks.
    explicit Card(const char* bytes) : m_bytes(bytes) {
        size_t n = 8;
        while (n > 0 && m_bytes[n - 1] == ' ') n--;
        m_keyword.assign(m_bytes, n);
    }

    const std::string& Keyword() const { return m_keyword; }
    bool HasValue() const { return m_bytes[8] == '=' && m_bytes[9] == ' '; }

    // A whole number, fixed or free format, followed by nothing but blanks or a comment.
    bool Integer(long long* value) const {
        if (!HasValue()) return false;
        int i = SkipBlanks(10);
        bool negative = false;
        if (i < kCardBytes && (m_bytes[i] == '+' || m_bytes[i] == '-')) negative = m_bytes[i++] == '-';
        long long v = 0;
        int digits = 0;
        for (; i < kCardBytes && m_bytes[i] >= '0' && m_bytes[i] <= '9'; i++, digits++) {
            // Tested before multiplying: v is at most 2^40 here, so v * 10 + 9 fits easily, and a
            // card full of digits ends here instead of overflowing.
            if (v > kMaxCardNumber) return false;
            v = v * 10 + (m_bytes[i] - '0');
        }
        if (digits == 0 || v > kMaxCardNumber || !EndsAt(i)) return false;
        *value = negative ? -v : v;
        return true;
    }

    bool Logical(bool* value) const {
        if (!HasValue()) return false;
        const int i = SkipBlanks(10);
        if (i >= kCardBytes || (m_bytes[i] != 'T' && m_bytes[i] != 'F') || !EndsAt(i + 1)) return false;
        *value = m_bytes[i] == 'T';
        return true;
    }

    // A quoted text (a doubled quote stands for one), without its trailing blanks.
    bool Text(std::string* value) const {
        if (!HasValue()) return false;
        int i = SkipBlanks(10);
        if (i >= kCardBytes || m_bytes[i] != '\'') return false;
        std::string text;
        // A quote followed by another adds one quote to the text, and a single one ends it: 'AB''C
        // ' gives AB'C. A text still open at the end of the card is refused.
        for (i++;; i++) {
            if (i >= kCardBytes) return false;
            if (m_bytes[i] == '\'') {
                if (i + 1 < kCardBytes && m_bytes[i + 1] == '\'') {
                    text += '\'';
                    i++;
                    continue;
                }
                break;
            }
            text += m_bytes[i];
        }
        if (!EndsAt(i + 1)) return false;
        while (!text.empty() && text.back() == ' ') text.pop_back();
        *value = text;
        return true;
    }

private:
    int SkipBlanks(int i) const {
        while (i < kCardBytes && m_bytes[i] == ' ') i++;
        return i;
    }
    // Only blanks, then the end or a comment, from i on.
    bool EndsAt(int i) const {
        i = SkipBlanks(i);
        return i >= kCardBytes || m_bytes[i] == '/';
    }

    const char* m_bytes;
    std::string m_keyword;
};

// "NAXISn" for n of 1 to 999.
bool IsAxisKeyword(const std::string& keyword, int* n) {
    // These lengths leave one to three digits after "NAXIS", so plain "NAXIS" does not match.
    // "NAXIS12" gives 12, while "NAXIS01" is refused further down for its leading zero.
    if (keyword.size() < 6 || keyword.size() > 8 || keyword.compare(0, 5, "NAXIS") != 0) return false;
    int v = 0;
    for (size_t i = 5; i < keyword.size(); i++) {
        if (keyword[i] < '0' || keyword[i] > '9') return false;
        v = v * 10 + (keyword[i] - '0');
    }
    if (keyword[5] == '0' || v < 1) return false;
    *n = v;
    return true;
}

// Cards that have one fixed place in a header and must not appear again.
bool IsStructureKeyword(const std::string& keyword) {
    int n;
    return keyword == "SIMPLE" || keyword == "XTENSION" || keyword == "BITPIX" || keyword == "NAXIS" ||
           keyword == "PCOUNT" || keyword == "GCOUNT" || IsAxisKeyword(keyword, &n);
}

bool ValidBitpix(long long bitpix) {
    return bitpix == 8 || bitpix == 16 || bitpix == 32 || bitpix == 64 || bitpix == -32 || bitpix == -64;
}

// a * b, or -1 once the product passes kMaxCardNumber squared (more than any file holds).
long long CappedProduct(long long a, long long b) {
    // A negative factor is passed on as -1, so an overflow early in a chain of products survives
    // to the end. Dividing first keeps the test itself from overflowing, and the limit of a
    // quarter of LLONG_MAX leaves room to add a PCOUNT or block padding afterwards.
    if (a < 0 || b < 0) return -1;
    if (b != 0 && a > (LLONG_MAX / 4) / b) return -1;
    return a * b;
}

}  // namespace

FitsUnitReader::FitsUnitReader(const wxString& path) {
    const std::string bytes = FitsPathBytes(path);
    if (bytes.empty()) return;
    // Without blocking: a pipe or device under the name is no file to read.
    const int fd = open(bytes.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return;
    struct stat st;
    // The check is made on the open descriptor, so it concerns the very file that will be read
    // even if the name is replaced meanwhile. Once fdopen succeeds, the stream owns the descriptor
    // and fclose closes it; on failure it is closed here.
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || !(m_file = fdopen(fd, "rb"))) {
        close(fd);
        return;
    }
    m_fileSize = static_cast<long long>(st.st_size);
}

FitsUnitReader::~FitsUnitReader() {
    if (m_file) fclose(m_file);
}

bool FitsUnitReader::ReadAt(long long offset, char* bytes, size_t count) {
    // The count is compared with the bytes left after offset, since offset + count could overflow.
    // The size is the one found at opening.
    if (!m_file || offset < 0 || offset > m_fileSize || static_cast<long long>(count) > m_fileSize - offset)
        return false;
    return fseeko(m_file, static_cast<off_t>(offset), SEEK_SET) == 0 && fread(bytes, 1, count, m_file) == count;
}

bool FitsUnitReader::IsFits() {
    char first[9];
    return ReadAt(0, first, sizeof first) && memcmp(first, "SIMPLE  =", sizeof first) == 0;
}

bool FitsUnitReader::Next(FitsUnit* unit) {
    if (m_ended) return false;
    if (m_index == 0) {
        if (!IsFits()) {
            m_ended = true;
            return false;
        }
    } else {
        char first[8];
        if (!ReadAt(m_nextStart, first, sizeof first) || memcmp(first, "XTENSION", sizeof first) != 0) {
            m_ended = true;
            return false;
        }
    }
    *unit = FitsUnit();
    // ReadUnit takes m_index of 0 to mean the primary unit, so the count goes up only afterwards.
    // A refused unit is still handed to the caller once, with true; the next call returns false.
    ReadUnit(unit);
    m_index++;
    if (unit->kind == FitsUnit::Kind::Refused || !unit->holdsData)
        m_ended = true;
    else
        m_nextStart = unit->nextStart;
    return true;
}

void FitsUnitReader::ReadUnit(FitsUnit* unit) {
    const bool primary = m_index == 0;
    unit->headerStart = m_nextStart;
    long long pos = m_nextStart;
    bool image = primary, table = false, compressed = false;
    long long bitpix = 0, naxis = -1, pcount = 0, gcount = 1;
    bool seenPcount = false, seenGcount = false;
    std::vector<long long> axes;
    char block[kBlock];
    for (int index = 0;; index++) {
        // A block holds 36 cards, so card 36 is the first of the second block. As pos moves on
        // with each block read, it stands at the start of the data when END is found.
        if (index % kCardsPerBlock == 0) {
            if (!ReadAt(pos, block, sizeof block)) return;  // cut short before END
            pos += kBlock;
        }
        const Card card(block + (index % kCardsPerBlock) * kCardBytes);
        const std::string& key = card.Keyword();
        if (key == "END") break;
        long long v = 0;
        bool ok = true;
        if (index == 0) {
            std::string type;
            bool simple = false;
            if (primary) {
                ok = key == "SIMPLE" && card.Logical(&simple) && simple;
            } else {
                ok = key == "XTENSION" && card.Text(&type);
                image = type == "IMAGE";
                table = type == "BINTABLE" || type == "TABLE";
                ok = ok && (image || table);
            }
        } else if (index == 1) {
            ok = key == "BITPIX" && card.Integer(&bitpix) && ValidBitpix(bitpix);
        } else if (index == 2) {
            ok = key == "NAXIS" && card.Integer(&naxis) && naxis >= 0 && naxis <= 999;
        } else if (index < 3 + naxis) {
            int n = 0;
            // The axis cards must come in order without gaps: with NAXIS = 2, cards 3 and 4 are
            // NAXIS1 and NAXIS2, and in an extension PCOUNT and GCOUNT follow as cards 5 and 6.
            ok = IsAxisKeyword(key, &n) && n == index - 2 && card.Integer(&v) && v >= 0;
            axes.push_back(v);
        } else if (!primary && index == 3 + naxis) {
            ok = key == "PCOUNT" && card.Integer(&pcount) && pcount >= 0;
            seenPcount = true;
        } else if (!primary && index == 4 + naxis) {
            ok = key == "GCOUNT" && card.Integer(&gcount) && gcount == 1;
            seenGcount = true;
        } else if (primary && key == "PCOUNT" && !seenPcount) {
            // Only random groups give the primary array these; a plain one may say 0 and 1.
            ok = card.Integer(&v) && v == 0;
            // A second PCOUNT no longer matches this branch and falls through to the structure
            // check, which refuses it. GCOUNT works the same way.
            seenPcount = true;
        } else if (primary && key == "GCOUNT" && !seenGcount) {
            ok = card.Integer(&v) && v == 1;
            seenGcount = true;
        } else if (IsStructureKeyword(key) || key == "GROUPS") {
            ok = false;  // out of its place, repeated, or random groups
        } else if (key == "ZIMAGE") {
            // The card's presence is enough, whatever its value; the unit is refused after END.
            compressed = true;
        }
        if (!ok) return;
    }
    // END before a mandatory card: the header is damaged.
    if (naxis < 0 || axes.size() != static_cast<size_t>(naxis) || (!primary && (!seenPcount || !seenGcount)) ||
        compressed)
        return;
    if (image && pcount != 0) return;
    if (table && (bitpix != 8 || naxis != 2)) return;

    // No axes means no data, hence 0 and not the empty product 1. A 16-bit image of 100 x 50 has
    // 5000 values, so 10000 bytes.
    long long count = naxis > 0 ? 1 : 0;
    for (long long a : axes) count = CappedProduct(count, a);
    // PCOUNT can be added directly because a table's elements are single bytes: 20 x 10 with
    // PCOUNT 30 gives 230. The test keeps an overflow at -1, which the addition would otherwise
    // turn into a plausible size.
    if (count >= 0 && table) count += pcount;
    const long long bytes = CappedProduct(count, (bitpix < 0 ? -bitpix : bitpix) / 8);
    if (bytes < 0) return;

    unit->kind = image ? FitsUnit::Kind::Image : FitsUnit::Kind::Table;
    unit->bitpix = static_cast<int>(bitpix);
    unit->naxis = static_cast<int>(naxis);
    unit->axes = axes;
    unit->dataStart = pos;
    unit->dataBytes = bytes;
    // Every header block was read whole, so pos is not past the end of the file. The padding after
    // the data is not required, so a last unit may lack it.
    unit->holdsData = bytes <= m_fileSize - pos;
    // Rounds up to whole blocks: 10000 bytes take 4 blocks, or 11520 bytes.
    unit->nextStart = pos + (bytes + kBlock - 1) / kBlock * kBlock;
}

bool FitsUnitReader::LibraryAgrees(fitsfile* fptr, const FitsUnit& unit) {
    if (!fptr || unit.kind != FitsUnit::Kind::Image) return false;
    int status = 0, type = 0, bitpix = 0, naxis = 0;
    LONGLONG head = 0, data = 0, end = 0;
    // The caller must have moved fptr to the unit. The chain stops at the first call that fails.
    // The image type is compared as the header's own BITPIX, without the effect of any scaling
    // cards.
    if (fits_get_hdu_type(fptr, &type, &status) || type != IMAGE_HDU || fits_is_compressed_image(fptr, &status) ||
        fits_get_hduaddrll(fptr, &head, &data, &end, &status) || fits_get_img_type(fptr, &bitpix, &status) ||
        fits_get_img_dim(fptr, &naxis, &status))
        return false;
    if (head != unit.headerStart || data != unit.dataStart || end != unit.nextStart || bitpix != unit.bitpix ||
        naxis != unit.naxis)
        return false;
    std::vector<LONGLONG> axes(static_cast<size_t>(naxis) + 1);
    if (naxis > 0 && fits_get_img_sizell(fptr, naxis, axes.data(), &status)) return false;
    // The axis counts were found equal above, so both lists hold naxis entries.
    for (int i = 0; i < naxis; i++)
        if (axes[i] != unit.axes[i]) return false;
    return true;
}

FitsSizeRead ReadFitsImageSize(const wxString& path, wxSize* size) {
    FitsUnitReader reader(path);
    if (!reader.IsFits()) return FitsSizeRead::NotOpened;
    FitsUnit unit;
    if (!reader.Next(&unit) || unit.kind != FitsUnit::Kind::Image || !unit.holdsData) return FitsSizeRead::Unreadable;
    // Axes beyond the second are ignored: 640 x 480 x 3 gives 640 x 480.
    long long axis[2] = {0, 0};
    for (int i = 0; i < 2 && i < unit.naxis; i++) axis[i] = unit.axes[i];
    // wxSize holds ints, so a longer axis is refused instead of being cut. The caller's size is
    // written only when Read is returned.
    if (axis[0] > INT_MAX || axis[1] > INT_MAX) return FitsSizeRead::Unreadable;
    *size = wxSize(static_cast<int>(axis[0]), static_cast<int>(axis[1]));
    return FitsSizeRead::Read;
}
