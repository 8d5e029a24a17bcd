// Damaged FITS files as a crash while copying, another tool or a hostile
// source leaves them: written with cfitsio, then changed by a byte edit. Each
// is small on disk.
#pragma once

#include <string>
#include <vector>
#include <wx/string.h>

namespace vez::test {

struct DamagedFits {
    const char* name;
    // What a loader that takes every unit meets first.
    enum Damage { Compressed, Wrapped, Borrowing } damage;
};

// The damaged files, by name:
//  "ztile2-zero"      a dark library whose second unit is tile-compressed with ZTILE2 = 0
//  "hcompress-size"   the same with an HCOMPRESS tile that claims 256 x 256 pixels
//  "gzip-descriptor"  a GZIP_1 tile whose descriptor is two bytes short
//  "plio-count"       a PLIO tile whose descriptor claims 2^31 - 1 elements
//  "rice-short"       a RICE tile whose descriptor holds two bytes of it
//  "gzip-wrapper"     a plain 1 x 1 image and 64 MiB of zeros, gzip-compressed under a FITS name
//  "borrowing-units"  ten units declaring 1024 x 1024 pixels and no data (PCOUNT = -1024 x 1024), then one that has
//  them
const std::vector<DamagedFits>& DamagedFitsCases();

// Writes the named case to path.
void WriteDamagedFits(const std::string& name, const wxString& path);

// The bytes of a file, and a file of bytes.
std::string ReadFileBytes(const wxString& path);
void WriteFileBytes(const wxString& path, const std::string& bytes);

}  // namespace vez::test
