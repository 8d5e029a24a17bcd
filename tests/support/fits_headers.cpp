/*
 * Writes image headers as raw bytes and does not go through the FITS library, so the size a header
 * declares and the data behind it are set independently of each other. A test starts a file with a
 * primary header, may append extensions to it, and then hands the path to the code under test. The
 * read-back does use the library, and turns every failure into -1.
 */
#include "support/fits_headers.h"

#include <cstdio>
#include <string>
#include <fitsio.h>
#include <gtest/gtest.h>

#include "core/fitsio.h"

namespace vez::test {

void AppendImageHeader(const wxString& path, long width, long height, bool primary, long dataBytes) {
    std::string cards;
    auto card = [&cards](const std::string& text) { cards += text + std::string(80 - text.size(), ' '); };
    auto number = [](const char* key, long value) {
        const std::string v = std::to_string(value);
        // The value ends in column 30, as fixed-format integers do: 8 for the key, 2 for "= ", 20
        // for the right-aligned number.
        return std::string(key) + std::string(8 - std::string(key).size(), ' ') + "= " +
               std::string(20 - v.size(), ' ') + v;
    };
    card(primary ? "SIMPLE  =                    T" : "XTENSION= 'IMAGE   '");
    card("BITPIX  =                   16");
    card("NAXIS   =                    2");
    card(number("NAXIS1", width));
    card(number("NAXIS2", height));
    if (!primary) {
        card("PCOUNT  =                    0");
        card("GCOUNT  =                    1");
    }
    card("BZERO   =                32768");
    card("BSCALE  =                    1");
    card("END");
    // Blanks fill the header to one 2880-byte block; the ten cards of an extension take 800 bytes.
    cards += std::string(2880 - cards.size(), ' ');
    cards += std::string(static_cast<size_t>(dataBytes), '\0');
    FILE* f = fopen(path.fn_str(), primary ? "wb" : "ab");
    // On failure this returns from the function, which gtest allows only where the return type is
    // void.
    ASSERT_NE(f, nullptr);
    fwrite(cards.data(), 1, cards.size(), f);
    fclose(f);
}

float ReadExposureKey(const wxString& path) {
    fitsfile* fptr = nullptr;
    int status = 0;
    if (OpenFitsFile(&fptr, path, READONLY, &status)) return -1.0f;
    float exposure = -1.0f;
    char key[] = "EXPOSURE";
    fits_read_key(fptr, TFLOAT, key, &exposure, nullptr, &status);
    CloseFitsFile(fptr);
    // A missing key shows up in status alone, so that is what decides.
    return status == 0 ? exposure : -1.0f;
}

}  // namespace vez::test
