// FITS reading and writing of the frame.
#include <cmath>
#include <wx/defs.h>
#include <wx/filefn.h>
#include <wx/intl.h>

#include "core/app_services.h"
#include "core/fits_units.h"
#include "core/fitsio.h"
#include "core/usimage.h"
#include "core/vez_error.h"

namespace {

// The frame's failures name the frame class as their source.
#define FRAME_ERROR(reason) VezError::Make("Error thrown from ", "usImage", __LINE__, (reason))

// Largest axis length accepted from a file, checked before anything is allocated.
constexpr long kMaxAxis = 65535;

// Shows the alert for a failed load and returns the failure to raise.
VezError LoadFailure(const wxString& alert, const wxString& filename, VezError error) {
    Services().ShowAlert(alert + filename, wxICON_WARNING);
    return error;
}

}  // namespace

bool usImage::WriteFits(const wxString& filename, const wxString& hdrNote) const {
    fitsfile* fptr = nullptr;
    int status = 0;
    CreateFitsFile(&fptr, filename, true, &status);

    long fsize[] = {static_cast<long>(Size.GetWidth()), static_cast<long>(Size.GetHeight())};
    if (!status) fits_create_img(fptr, USHORT_IMG, 2, fsize, &status);

    float exposure = static_cast<float>(ExposureMs / 1000.0);
    char keyExposure[] = "EXPOSURE";
    char commentExposure[] = "Exposure time in seconds";
    if (!status) fits_write_key(fptr, TFLOAT, keyExposure, &exposure, commentExposure, &status);

    if (StackCount > 1) {
        unsigned int stack = StackCount;
        char key[] = "STACKCNT";
        char comment[] = "Stacked frame count";
        if (!status) fits_write_key(fptr, TUINT, key, &stack, comment, &status);
    }

    if (!hdrNote.empty()) {
        wxCharBuffer note = hdrNote.mb_str(wxConvLibc);
        char key[] = "USERNOTE";
        if (!status && note.data()) fits_write_key(fptr, TSTRING, key, note.data(), nullptr, &status);
    }

    long firstPixel[] = {1, 1};
    if (!status && NPixels > 0) fits_write_pix(fptr, TUSHORT, firstPixel, NPixels, Pixels, &status);

    if (fptr) CloseFitsFile(fptr);
    return status != 0;
}

bool usImage::ReadFits(const wxString& filename) {
    fitsfile* fptr = nullptr;
    try {
        if (!wxFileExists(filename))
            throw LoadFailure(_("File does not exist - cannot load "), filename, FRAME_ERROR("File does not exist"));

        // The file's own cards are read first: cfitsio is given only a file
        // whose first unit is a plain image, and never counts the units itself.
        FitsUnitReader units(filename);
        FitsUnit unit;
        if (!units.IsFits())
            throw LoadFailure(_("Error opening FITS file "), filename, FRAME_ERROR("error opening file"));
        if (!units.Next(&unit) || unit.kind != FitsUnit::Kind::Image)
            throw LoadFailure(_("Error reading data from FITS file "), filename, FRAME_ERROR("Error reading"));
        FitsUnit more;
        const int nhdus = units.Next(&more) ? 2 : 1;

        int status = 0;
        if (OpenFitsFile(&fptr, filename, READONLY, &status)) {
            fptr = nullptr;
            throw LoadFailure(_("Error opening FITS file "), filename, FRAME_ERROR("error opening file"));
        }

        int hdutype = 0;
        if (fits_get_hdu_type(fptr, &hdutype, &status) || hdutype != IMAGE_HDU)
            throw LoadFailure(_("FITS file is not of an image: "), filename, FRAME_ERROR("Fits file is not an image"));
        if (!FitsUnitReader::LibraryAgrees(fptr, unit))
            throw LoadFailure(_("Error reading data from FITS file "), filename, FRAME_ERROR("Error reading"));

        int naxis = 0;
        long fsize[3] = {0, 0, 0};
        fits_get_img_dim(fptr, &naxis, &status);
        fits_get_img_size(fptr, 2, fsize, &status);
        if (status || nhdus != 1 || naxis != 2 || fsize[0] < 1 || fsize[0] > kMaxAxis || fsize[1] < 1 ||
            fsize[1] > kMaxAxis)
            throw LoadFailure(_("Unsupported type or read error loading FITS file "), filename,
                              FRAME_ERROR("unsupported type"));

        // A damaged or cut-short file is refused before its declared size is allocated.
        if (!unit.holdsData)
            throw LoadFailure(_("Error reading data from FITS file "), filename, FRAME_ERROR("Error reading"));

        if (Init(static_cast<int>(fsize[0]), static_cast<int>(fsize[1])))
            throw LoadFailure(_("Memory allocation error loading FITS file "), filename,
                              FRAME_ERROR("Memory Allocation failure"));

        long firstPixel[] = {1, 1};
        if (fits_read_pix(fptr, TUSHORT, firstPixel, NPixels, nullptr, Pixels, nullptr, &status))
            throw LoadFailure(_("Error reading data from FITS file "), filename, FRAME_ERROR("Error reading"));

        char keyExposure[] = "EXPOSURE";
        float exposure = 0.0f;
        status = 0;
        fits_read_key(fptr, TFLOAT, keyExposure, &exposure, nullptr, &status);
        // Single precision throughout, so 0.01 s comes back as 10 ms. A value
        // that is no exposure (negative, not finite, beyond an int of
        // milliseconds) counts as missing.
        const float ms = exposure * 1000.0f;
        if (!status && std::isfinite(ms) && ms >= 0.0f && ms < 2147483648.0f) ExposureMs = static_cast<int>(ms);

        char keyStack[] = "STACKCNT";
        int stack = 0;
        status = 0;
        fits_read_key(fptr, TINT, keyStack, &stack, nullptr, &status);
        if (!status) StackCount = stack;

        CloseFitsFile(fptr);
        return false;
    } catch (const VezError&) {
        if (fptr) CloseFitsFile(fptr);
        return true;
    }
}
