// UTF-8 bytes from outside (request strings, quoted request bytes) turned into
// toolkit text without losing the rest of the text to one bad byte.
#pragma once

#include <cstddef>
#include <wx/string.h>

// Decodes UTF-8; each byte that does not start a complete, valid sequence
// becomes U+FFFD.
wxString DecodeUtf8Lossy(const char* bytes, size_t count);
wxString DecodeUtf8Lossy(const char* text);
