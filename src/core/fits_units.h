// The unit structure of a FITS file, read from its header cards by our own
// code before cfitsio is given the file. cfitsio opens compressed wrappers
// (gzip and the like) by inflating them into memory, and decodes
// tile-compressed image units with decoders that trust their input; the
// program only ever writes plain, uncompressed images. Every FITS reader
// walks the units with this reader and lets cfitsio reach only the units it
// judged plain images that hold their data.
#pragma once

#include <cstdio>
#include <vector>
#include <fitsio.h>
#include <wx/gdicmn.h>
#include <wx/string.h>

// One header-and-data unit as its mandatory cards declare it.
struct FitsUnit {
    enum class Kind {
        Image,    // the primary array or an IMAGE extension, uncompressed
        Table,    // an ASCII or binary table that holds no compressed image
        Refused,  // anything else: compressed, random groups, a header that is damaged or cut short
    };
    Kind kind = Kind::Refused;
    int bitpix = 0;
    int naxis = 0;
    std::vector<long long> axes;
    long long headerStart = 0;  // byte offset of the first card
    long long dataStart = 0;    // byte offset of the data, after the header's last block
    long long dataBytes = 0;    // data size the header declares (0 when refused)
    long long nextStart = 0;    // where the next unit's header begins: the data padded to whole blocks

    // Whether the data the header declares lies in the file before the next
    // unit's header (or its end). Only an image or table unit can.
    bool holdsData = false;
};

class FitsUnitReader {
public:
    // Opens a regular file read-only; nothing is read yet.
    explicit FitsUnitReader(const wxString& path);
    ~FitsUnitReader();
    FitsUnitReader(const FitsUnitReader&) = delete;
    FitsUnitReader& operator=(const FitsUnitReader&) = delete;

    // Whether the file opened and begins with the card "SIMPLE  =": a FITS
    // file and not a compressed or other wrapper around one.
    bool IsFits();

    // Reads the header of the next unit, block by block. False when there is
    // none: past the last unit, after a unit refused or cut short, and when the
    // file is no FITS file. Bytes after the last unit that do not begin an
    // extension header are no unit (as cfitsio sees them too).
    bool Next(FitsUnit* unit);

    // Whether cfitsio, moved to the unit, sees the same unit: its place, type
    // and axes. Called before anything of the unit is read through cfitsio.
    static bool LibraryAgrees(fitsfile* fptr, const FitsUnit& unit);

private:
    bool ReadAt(long long offset, char* bytes, size_t count);
    void ReadUnit(FitsUnit* unit);

    FILE* m_file = nullptr;
    long long m_fileSize = 0;
    long long m_nextStart = 0;
    bool m_ended = false;
    int m_index = 0;  // units read so far
};

// The first two axis lengths of a file's first unit (0 for an axis it lacks).
enum class FitsSizeRead {
    NotOpened,   // missing, unreadable, or not a FITS file
    Unreadable,  // a FITS file whose first unit is not a plain image holding its data
    Read,
};
FitsSizeRead ReadFitsImageSize(const wxString& path, wxSize* size);
