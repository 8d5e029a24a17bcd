/*
 * Chooses how bytes become text. DetectTextStart looks at the byte-order mark and returns a
 * converter for UTF-16 and UTF-32; without one the text is UTF-8, read by DecodeLine for a single
 * line or by LineWiseUtf8 for a whole buffer. Both try UTF-8 first and turn to the toolkit's
 * fallback encoding, looked up anew on each call, for a line that is not UTF-8.
 */
#include "core/text_encoding.h"

#include <cstring>

namespace vez {

namespace {

// The fallback's converter, or null when the toolkit's fallback is off.
std::unique_ptr<wxMBConv> Fallback() {
    const wxFontEncoding encoding = wxConvAuto::GetFallbackEncoding();
    if (encoding == wxFONTENCODING_MAX) return nullptr;
    return std::make_unique<wxCSConv>(encoding);
}

}  // namespace

TextStart DetectTextStart(const char* bytes, size_t count) {
    TextStart start;
    const wxBOM bom = wxConvAuto::DetectBOM(bytes, count);
    switch (bom) {
        case wxBOM_UTF16LE:
            start.conv = std::make_unique<wxMBConvUTF16LE>();
            break;
        case wxBOM_UTF16BE:
            start.conv = std::make_unique<wxMBConvUTF16BE>();
            break;
        case wxBOM_UTF32LE:
            start.conv = std::make_unique<wxMBConvUTF32LE>();
            break;
        case wxBOM_UTF32BE:
            start.conv = std::make_unique<wxMBConvUTF32BE>();
            break;
        default:
            break;
    }
    if (bom != wxBOM_Unknown && bom != wxBOM_None) wxConvAuto::GetBOMChars(bom, &start.bomLength);
    if (start.conv) {
        char lineFeed[8];
        const size_t n = start.conv->FromWChar(lineFeed, sizeof lineFeed, L"\n", 1);
        // The explicit length keeps zero bytes: a UTF-16LE line feed is 0A 00.
        if (n != wxCONV_FAILED) start.lineFeed.assign(lineFeed, n);
    }
    return start;
}

wxString DecodeLine(const char* bytes, size_t count) {
    if (count == 0) return wxString();
    const wxString text = wxString::FromUTF8(bytes, count);
    // Empty input has already returned, so an empty result here means that the bytes are not
    // UTF-8.
    if (!text.empty()) return text;
    const std::unique_ptr<wxMBConv> fallback = Fallback();
    return fallback ? wxString(bytes, *fallback, count) : text;
}

size_t LineWiseUtf8::ToWChar(wchar_t* dst, size_t dstLen, const char* src, size_t srcLen) const {
    // Without a length the text ends at its NUL, which the result counts.
    if (srcLen == wxNO_LEN) srcLen = std::strlen(src) + 1;
    const std::unique_ptr<wxMBConv> fallback = Fallback();
    size_t out = 0;
    for (size_t at = 0; at < srcLen;) {
        const void* lineFeed = std::memchr(src + at, '\n', srcLen - at);
        // Each piece includes its line feed. UTF-8 never uses byte 0A inside a longer character,
        // so the cut cannot split one.
        const size_t end = lineFeed ? static_cast<const char*>(lineFeed) - src + 1 : srcLen;
        const wxMBConv* conv = &wxConvUTF8;
        size_t n = conv->ToWChar(nullptr, 0, src + at, end - at);
        if (n == wxCONV_FAILED && fallback) {
            conv = fallback.get();
            n = conv->ToWChar(nullptr, 0, src + at, end - at);
        }
        if (n == wxCONV_FAILED) return wxCONV_FAILED;
        // A null dst only measures: the line E9 0A is not UTF-8 and adds 2 characters when the
        // fallback is Latin-1.
        if (dst) {
            if (out + n > dstLen || conv->ToWChar(dst + out, n, src + at, end - at) == wxCONV_FAILED)
                return wxCONV_FAILED;
        }
        out += n;
        at = end;
    }
    return out;
}

size_t LineWiseUtf8::FromWChar(char* dst, size_t dstLen, const wchar_t* src, size_t srcLen) const {
    return wxConvUTF8.FromWChar(dst, dstLen, src, srcLen);
}

}  // namespace vez
