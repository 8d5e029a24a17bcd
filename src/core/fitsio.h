// Opening, creating and closing FITS files through cfitsio. Names reach the
// library as plain disk-file names: brackets, "!" and other extended
// file-name syntax in a name mean nothing to it.
#pragma once

#include <string>
#include <fitsio.h>
#include <wx/string.h>

// Opens an existing file; mode is READONLY or READWRITE. Returns the library status.
int OpenFitsFile(fitsfile** fptr, const wxString& filename, int mode, int* status);
// Creates a file. With clobber an existing file is replaced; without it an
// existing file makes the creation fail and stays untouched. Returns the library status.
int CreateFitsFile(fitsfile** fptr, const wxString& filename, bool clobber, int* status);
// Closes the file with a fresh status; returns that status.
int CloseFitsFile(fitsfile* fptr);

// The 8-bit form of a path that the library is given.
std::string FitsPathBytes(const wxString& filename);
