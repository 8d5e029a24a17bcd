/*
 * Saves a camera's dark frames as a FITS file with one image unit per frame, and loads them back.
 * Loading checks each unit before its pixels are read and then hands the frame to the camera;
 * saving goes through a temporary file. Inside, failures travel as VezError, and the file
 * functions turn them into a return value of true. The functions at the end tie this to the camera
 * and to the user's alerts and status text, and do the same for loading a defect map.
 */
#include "app/dark_library.h"

#include <cmath>
#include <limits>
#include <mutex>
#include <wx/defs.h>
#include <wx/filefn.h>
#include <wx/intl.h>

#include "cameras/camera.h"
#include "core/app_services.h"
#include "core/debuglog.h"
#include "core/fits_units.h"
#include "core/fitsio.h"
#include "core/safe_save.h"
#include "core/usimage.h"
#include "core/vez_error.h"
#include "guiding/defect_map.h"

namespace {

// The library's failures name the main window as their source.
#define DARKS_ERROR(reason) VezError::Make("Error thrown from ", "myframe", __LINE__, (reason))

// Largest axis length accepted from a file, checked before anything is allocated.
constexpr long kMaxAxis = 65535;

// The user is alerted here, before the caller throws the returned error, so the catch in
// LoadDarkLibraryFile only has to clean up.
VezError LoadFailure(const wxString& alert, const wxString& path, VezError error) {
    Services().ShowAlert(alert + path, wxICON_WARNING);
    return error;
}

// Writes the frames into an open file; returns the library status.
int WriteFrames(fitsfile* fptr, const std::map<int, usImage*>& darks, const wxString& note) {
    // The status carries over from frame to frame: after the first failure each later write is
    // skipped, and that first error is what the caller gets.
    int status = 0;
    // Converted once and kept for the whole loop, because the key writing below uses a pointer
    // into this buffer.
    const wxCharBuffer noteBytes = note.mb_str(wxConvLibc);
    for (const auto& entry : darks) {
        const usImage* img = entry.second;
        if (!img) continue;
        long fsize[] = {static_cast<long>(img->Size.GetWidth()), static_cast<long>(img->Size.GetHeight())};
        if (!status) fits_create_img(fptr, USHORT_IMG, 2, fsize, &status);

        float exposure = static_cast<float>(img->ExposureMs / 1000.0);
        char keyExposure[] = "EXPOSURE";
        char commentExposure[] = "Exposure time in seconds";
        if (!status) fits_write_key(fptr, TFLOAT, keyExposure, &exposure, commentExposure, &status);

        if (!note.empty()) {
            char keyNote[] = "USERNOTE";
            // A note with no form in the file's character set is written empty.
            char empty[] = "";
            char* text = noteBytes.data() ? const_cast<char*>(noteBytes.data()) : empty;
            if (!status) fits_write_key(fptr, TSTRING, keyNote, text, nullptr, &status);
        }

        // FITS counts pixels from 1, so this is the first pixel of the image.
        long firstPixel[] = {1, 1};
        if (!status && img->NPixels > 0) fits_write_pix(fptr, TUSHORT, firstPixel, img->NPixels, img->Pixels, &status);
        gDebugLog.LogLine("saving dark frame exposure = %d", img->ExposureMs);
    }
    return status;
}

// The exposure in milliseconds of an EXPOSURE value in seconds; false when
// the value cannot be one.
bool ExposureMsFromSeconds(float seconds, int* ms) {
    // A float seldom holds the exact decimal: 0.7 is stored as about 0.69999999, which makes
    // 699.99999 ms. Rounding gives 700 where a plain cast would give 699.
    const double v = static_cast<double>(seconds) * 1000.0;
    // Checked before the conversion, because a NaN, an infinity or a value above 2147483647 ms has
    // no valid int result. On failure *ms is left untouched.
    if (!std::isfinite(v) || v < 0.0 || v > std::numeric_limits<int>::max()) return false;
    *ms = static_cast<int>(std::lround(v));
    return true;
}

// Reads one image unit (the current one, as the unit reader saw it) into a
// new frame handed to the camera.
void LoadUnit(fitsfile* fptr, const FitsUnit& unit, GuideCamera* camera, const wxString& path, int currentExposureMs) {
    // The status is local to one unit, so a missing EXPOSURE key does not make the library calls
    // for the next unit fail.
    int status = 0;
    int hdutype = 0;
    if (fits_get_hdu_type(fptr, &hdutype, &status) || hdutype != IMAGE_HDU)
        throw LoadFailure(_("FITS file is not of an image: "), path, DARKS_ERROR("FITS file is not an image"));
    if (!FitsUnitReader::LibraryAgrees(fptr, unit))
        throw LoadFailure(_("Error reading data from "), path, DARKS_ERROR("Error reading"));

    int naxis = 0;
    if (fits_get_img_dim(fptr, &naxis, &status) || naxis != 2)
        throw LoadFailure(_("Unsupported type or read error loading FITS file "), path,
                          DARKS_ERROR("unsupported type"));

    long fsize[2] = {0, 0};
    fits_get_img_size(fptr, 2, fsize, &status);
    // Sizes a frame can have are checked before anything is allocated.
    usImage* img = nullptr;
    // Each axis must be 1 to 65535 long; a failed size query is refused in the same way.
    const bool sizeOk = !status && fsize[0] >= 1 && fsize[0] <= kMaxAxis && fsize[1] >= 1 && fsize[1] <= kMaxAxis;
    // A unit cut short is refused before its declared size is allocated.
    if (sizeOk && !unit.holdsData) throw LoadFailure(_("Error reading data from "), path, DARKS_ERROR("Error reading"));
    // With a bad size the allocation is skipped and img stays null, which delete accepts. Init
    // returns true on failure, and then the new frame is freed here.
    if (!sizeOk || (img = new usImage)->Init(static_cast<int>(fsize[0]), static_cast<int>(fsize[1]))) {
        delete img;
        throw LoadFailure(_("Memory allocation error reading FITS file "), path,
                          DARKS_ERROR("Memory Allocation failure"));
    }

    long firstPixel[] = {1, 1};
    // The library converts the stored pixels to unsigned 16-bit values. Until StoreDarkFrame is
    // called the frame belongs to this function, so a failed read must free it.
    if (fits_read_pix(fptr, TUSHORT, firstPixel, img->NPixels, nullptr, img->Pixels, nullptr, &status)) {
        delete img;
        throw LoadFailure(_("Error reading data from "), path, DARKS_ERROR("Error reading"));
    }

    char keyExposure[] = "EXPOSURE";
    float exposure = 0.0f;
    int ms = 0;
    // A missing or unusable exposure does not reject the frame. It gets the current exposure
    // instead: 1500 ms becomes 1.5 s for the log and 1500 ms again for the frame.
    if (fits_read_key(fptr, TFLOAT, keyExposure, &exposure, nullptr, &status) ||
        !ExposureMsFromSeconds(exposure, &ms)) {
        exposure = static_cast<float>(currentExposureMs / 1000.0);
        gDebugLog.LogLine("missing EXPOSURE value, assume %.3f", exposure);
        ExposureMsFromSeconds(exposure, &ms);
    }
    img->ExposureMs = ms;
    gDebugLog.LogLine("loaded dark frame exposure = %d", img->ExposureMs);
    // The frame is the camera's from here on and must not be freed or changed in this function.
    camera->StoreDarkFrame(img);
}

}  // namespace

// Returns true on failure. The new library is written beside the target and takes its place only
// when complete, so a failed write leaves an existing library as it was.
bool SaveDarkLibraryFile(const std::map<int, usImage*>& darks, const wxString& path, const wxString& note) {
    const wxString tmp = vez::CreateTempBeside(path);
    fitsfile* fptr = nullptr;
    int status = 0;
    try {
        // After a failed creation the pointer is cleared, so that the catch block does not try to
        // close it.
        if (tmp.empty() || CreateFitsFile(&fptr, tmp, true, &status)) {
            fptr = nullptr;
            throw DARKS_ERROR("fits_create_file failed");
        }
        status = WriteFrames(fptr, darks, note);
        // The file is closed even after a write error, and before it replaces the target. Closing
        // can itself fail while writing out buffered data, so its status counts too. Clearing the
        // pointer prevents a second close in the catch block.
        const int closeStatus = CloseFitsFile(fptr);
        fptr = nullptr;
        if (status || closeStatus) throw DARKS_ERROR("error writing dark library");
        if (vez::ReplaceWithTemp(tmp, path)) throw DARKS_ERROR("cannot replace dark library");
        return false;
    } catch (const VezError&) {
        if (fptr) CloseFitsFile(fptr);
        if (!tmp.empty() && wxFileExists(tmp)) wxRemoveFile(tmp);
        return true;
    }
}

bool LoadDarkLibraryFile(GuideCamera* camera, const wxString& path, int currentExposureMs) {
    fitsfile* fptr = nullptr;
    try {
        if (!wxFileExists(path)) throw DARKS_ERROR("File does not exist");

        // The units are read from the file's own cards first; cfitsio moves
        // only to a unit judged a plain image, and never counts them itself.
        FitsUnitReader units(path);
        int status = 0;
        // The test order matters: a file the unit reader does not recognise as FITS is never
        // opened through the library.
        if (!units.IsFits() || OpenFitsFile(&fptr, path, READONLY, &status)) {
            fptr = nullptr;
            throw LoadFailure(_("Error opening FITS file "), path, DARKS_ERROR("error opening file"));
        }

        FitsUnit unit;
        // The number keeps the library in step with the unit reader. FITS units count from 1, and
        // the first is already current after opening, so a move is needed only from the second on.
        // One unit that is not a plain image fails the whole load.
        for (int hdu = 1; units.Next(&unit); hdu++) {
            if (unit.kind == FitsUnit::Kind::Table)
                throw LoadFailure(_("FITS file is not of an image: "), path, DARKS_ERROR("FITS file is not an image"));
            if (unit.kind != FitsUnit::Kind::Image)
                throw LoadFailure(_("Error reading data from "), path, DARKS_ERROR("Error reading"));
            int hdutype = 0;
            if (hdu > 1 && fits_movabs_hdu(fptr, hdu, &hdutype, &status))
                throw LoadFailure(_("Unsupported type or read error loading FITS file "), path,
                                  DARKS_ERROR("unsupported type"));
            LoadUnit(fptr, unit, camera, path, currentExposureMs);
        }
        CloseFitsFile(fptr);
        return false;
    } catch (const VezError&) {
        if (fptr) CloseFitsFile(fptr);
        return true;
    }
}

// With a camera size of 0 x 0 there is nothing to compare, so an existing file counts as a match.
bool DarkLibraryMatches(const wxString& path, const wxSize& cameraSize, bool showAlert) {
    if (!wxFileExists(path)) return false;
    if (cameraSize.GetWidth() == 0 && cameraSize.GetHeight() == 0) return true;

    // Read from the file's own cards: a damaged first unit is no match.
    wxSize size;
    const FitsSizeRead read = ReadFitsImageSize(path, &size);
    // A file that cannot be opened is no match but raises no alert; the alert below is for a
    // differing size or a damaged first unit.
    if (read == FitsSizeRead::NotOpened) return false;
    const bool match = read == FitsSizeRead::Read && size == cameraSize;
    if (!match && showAlert)
        Services().ShowAlert(_("Dark library does not match the camera in this profile - it needs to be rebuilt."),
                             wxICON_WARNING);
    return match;
}

void ReadDarkLibraryInto(GuideCamera* camera, const wxString& path, int currentExposureMs) {
    if (!camera || !camera->DeviceConnected) {
        Services().ShowAlert(_("You must connect a camera before loading dark frames"), wxICON_WARNING);
        return;
    }
    if (LoadDarkLibraryFile(camera, path, currentExposureMs)) {
        gDebugLog.LogLine("failed to load dark frames from %s", path);
        Services().SetStatusText(_("Darks not loaded"), 0);
        return;
    }
    gDebugLog.LogLine("loaded dark library from %s", path);
    // Done after the load, so that the choice for the current exposure can take in the newly
    // stored frames.
    camera->PickDarkFrame(currentExposureMs);
    Services().SetStatusText(_("Darks loaded"), 0);
}

bool WriteDarkLibraryFrom(GuideCamera* camera, const wxString& path, const wxString& note) {
    gDebugLog.LogLine("saving dark library");
    // Starts as true so that a null camera is reported as a failed save.
    bool err = true;
    if (camera) {
        // The lock is held for the whole write, because the map and the frames it points to are
        // read throughout. It is released before the alert is shown.
        std::lock_guard<std::mutex> guard(camera->DarkFrameLock);
        err = SaveDarkLibraryFile(camera->DarkFrames, path, note);
    }
    if (err) Services().ShowAlert(_("Error saving darks FITS file ") + path, wxICON_WARNING);
    return err;
}

// The loaded map has one owner at a time: it passes to the camera, or is deleted here when there
// is none.
void ReadDefectMapInto(GuideCamera* camera, int profileId) {
    DefectMap* defectMap = DefectMap::LoadForProfile(profileId);
    if (!defectMap) {
        Services().SetStatusText(_("Defect map not loaded"), 0);
        return;
    }
    Services().SetStatusText(_("Defect map loaded"), 0);
    if (camera)
        camera->InstallDefectMap(defectMap);
    else
        delete defectMap;
}
