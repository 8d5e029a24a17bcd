/*
 * Decodes UTF-8 by checking one sequence at a time and replacing bad bytes one by one, so the text
 * around them survives.
 */
#include "server/utf8_text.h"

#include <cstring>

namespace {

// Length of the valid sequence at p (at most count bytes), or 0.
size_t ValidSequence(const unsigned char* p, size_t count, wxUint32* cp) {
    const unsigned char c = p[0];
    size_t len;
    wxUint32 v;
    wxUint32 min;
    if (c < 0x80) {
        *cp = c;
        return 1;
    } else if (c >= 0xC2 && c <= 0xDF) {
        len = 2, v = c & 0x1F, min = 0x80;
    } else if (c >= 0xE0 && c <= 0xEF) {
        len = 3, v = c & 0x0F, min = 0x800;
    } else if (c >= 0xF0 && c <= 0xF4) {
        len = 4, v = c & 0x07, min = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the input is invalid; this also keeps the loop within the
    // buffer.
    if (count < len) return 0;
    for (size_t i = 1; i < len; i++) {
        if ((p[i] & 0xC0) != 0x80) return 0;
        v = (v << 6) | (p[i] & 0x3F);
    }
    // Refuses overlong forms, surrogates and values past the Unicode range: E0 80 80 decodes to 0,
    // below the minimum 0x800 for three bytes.
    if (v < min || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
    *cp = v;
    return len;
}

}  // namespace

wxString DecodeUtf8Lossy(const char* bytes, size_t count) {
    const auto* p = reinterpret_cast<const unsigned char*>(bytes);
    size_t i = 0;
    while (i < count && p[i] < 0x80) i++;
    if (i == count) return wxString::FromAscii(bytes, count);
    wxString out = wxString::FromAscii(bytes, i);
    while (i < count) {
        wxUint32 cp;
        const size_t len = ValidSequence(p + i, count - i, &cp);
        if (len == 0) {
            out += wxUniChar(0xFFFD);
            // Moves on by a single byte, so that C3 41 gives U+FFFD and then "A" instead of losing
            // the "A".
            i++;
        } else {
            out += wxUniChar(cp);
            i += len;
        }
    }
    return out;
}

wxString DecodeUtf8Lossy(const char* text) {
    return text ? DecodeUtf8Lossy(text, strlen(text)) : wxString();
}
