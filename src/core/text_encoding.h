// Text files that people edit and other programs write: the encoding a
// byte-order mark names, and UTF-8 read one line at a time, so that one line
// in another encoding does not change how the others read.
#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <wx/convauto.h>
#include <wx/strconv.h>
#include <wx/string.h>

namespace vez {

// What the byte-order mark at the start of a text says: its length, the
// converter of a UTF-16 or UTF-32 mark of either byte order (null for a UTF-8
// mark or none: UTF-8, see DecodeLine) and a line feed in that encoding.
struct TextStart {
    size_t bomLength = 0;
    std::unique_ptr<wxMBConv> conv;
    std::string lineFeed = "\n";
};
TextStart DetectTextStart(const char* bytes, size_t count);

// One line's bytes as text: UTF-8, or the toolkit's fallback encoding
// (Latin-1 unless changed) when they are not UTF-8.
wxString DecodeLine(const char* bytes, size_t count);

// Reads UTF-8 line by line with DecodeLine's fallback (a whole-text
// conversion would read every line in the fallback once one byte anywhere is
// not UTF-8); writes UTF-8.
class LineWiseUtf8 : public wxMBConv {
public:
    size_t ToWChar(wchar_t* dst, size_t dstLen, const char* src, size_t srcLen = wxNO_LEN) const override;
    size_t FromWChar(char* dst, size_t dstLen, const wchar_t* src, size_t srcLen = wxNO_LEN) const override;
    wxMBConv* Clone() const override { return new LineWiseUtf8; }
};

}  // namespace vez
