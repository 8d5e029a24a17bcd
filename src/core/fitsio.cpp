#include "core/fitsio.h"

#include <string>
#include <unistd.h>
#include <wx/filefn.h>

std::string FitsPathBytes(const wxString& filename) {
    const wxScopedCharBuffer buf = filename.fn_str();
    // A name that has no form in the file-name encoding reaches the library
    // as an empty name, so nothing else is opened or created in its place.
    if (!buf.data() || (buf.length() == 0 && !filename.empty())) return std::string();
    return std::string(buf.data(), buf.length());
}

int OpenFitsFile(fitsfile** fptr, const wxString& filename, int mode, int* status) {
    const std::string path = FitsPathBytes(filename);
    return fits_open_diskfile(fptr, path.c_str(), mode, status);
}

int CreateFitsFile(fitsfile** fptr, const wxString& filename, bool clobber, int* status) {
    std::string path = FitsPathBytes(filename);
    if (!path.empty() && wxFileExists(filename)) {
        if (!clobber)
            path.clear();  // the library refuses an empty name; the file stays as it is
        else if (unlink(path.c_str()) != 0)
            path.clear();
    }
    return fits_create_diskfile(fptr, path.c_str(), status);
}

int CloseFitsFile(fitsfile* fptr) {
    int status = 0;
    if (fptr) fits_close_file(fptr, &status);
    return status;
}
