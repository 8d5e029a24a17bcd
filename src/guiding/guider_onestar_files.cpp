// Files the single-star guider writes: the frames of failed automatic
// selections (the newest ten kept) and the raw star picture of the
// star-image log.
#include <cmath>
#include <wx/filename.h>
#include <wx/regex.h>

#include "core/debuglog.h"
#include "core/fitsio.h"
#include "core/usimage.h"
#include "core/vez_clock.h"
#include "guiding/guider_onestar.h"

namespace {
const char kFailPrefix[] = "VEZ2_AutoSelectFail_";
// The limit includes the image about to be saved, so pruning leaves at most nine older ones when
// the deletes succeed.
constexpr size_t kKeepFailImages = 10;

// A failed-selection image: the prefix, a date and time, ".fit".
bool IsFailImageName(const wxString& name) {
    // Anchored at both ends, so a name with anything added after .fit does not match and is never
    // deleted. The pattern must stay in step with kFailPrefix and the time format used for saving,
    // or new images would no longer be found for pruning.
    static const wxRegEx re("^VEZ2_AutoSelectFail_[0-9]{4}-[0-9]{2}-[0-9]{2}_[0-9]{6}\\.fit$", wxRE_EXTENDED);
    return re.Matches(name);
}

// NO_FOLLOW tests the link itself and not its target, so a link whose target is gone still counts
// as a link.
bool IsSymlink(const wxString& path) {
    return wxFileName::Exists(path, wxFILE_EXISTS_SYMLINK | wxFILE_EXISTS_NO_FOLLOW);
}
}  // namespace

wxDirTraverseResult AutoSelectFailFinder::OnFile(const wxString& fileName) {
    wxString name = wxFileName(fileName).GetFullName();
    // Only regular files of the exact pattern; a link is never followed.
    if (name.StartsWith(m_prefix) && IsFailImageName(name) &&
        wxFileName::Exists(fileName, wxFILE_EXISTS_REGULAR | wxFILE_EXISTS_NO_FOLLOW))
        m_paths.Add(fileName);
    return wxDIR_CONTINUE;
}

// Real subfolders are searched, so matching images in them count toward the limit too. Linked
// folders are skipped, which keeps the traversal, and with it the deletes, inside the given
// folder.
wxDirTraverseResult AutoSelectFailFinder::OnDir(const wxString& dirName) {
    return IsSymlink(dirName) ? wxDIR_IGNORE : wxDIR_CONTINUE;
}

wxString GuiderOneStar::SaveAutoSelectFailImage(const wxString& folder) {
    if (wxDirExists(folder)) {
        AutoSelectFailFinder finder(kFailPrefix);
        wxDir dir(folder);
        if (dir.IsOpened())
            dir.Traverse(finder, wxEmptyString, wxDIR_FILES | wxDIR_DIRS | wxDIR_HIDDEN | wxDIR_NO_FOLLOW);
        // Within one folder the zero-padded, year-first names sort by time, so the oldest image
        // there comes first.
        finder.m_paths.Sort();
        size_t n = finder.m_paths.size();
        // With 12 images found, i = 0, 1 and 2 pass the test (12, 11 and 10 left) and 9 remain.
        // With fewer than 10 the loop never starts, so the unsigned n - i cannot wrap.
        for (size_t i = 0; n - i >= kKeepFailImages; i++) {
            // removed from the list even when the delete fails, so the loop ends
            wxRemoveFile(finder.m_paths[i]);
        }
    }
    wxString name = kFailPrefix + TheClock().Now().Format("%Y-%m-%d_%H%M%S.fit");
    gDebugLog.LogLine("GuiderOneStar::AutoSelect failed. Saving image to " + name);
    wxFileName path(folder, name);
    // WriteFits returns true on failure.
    if (m_pCurrentImage->WriteFits(path.GetFullPath(), wxEmptyString)) return wxEmptyString;
    return path.GetFullPath();
}

// Rounds the star to the nearest pixel and puts it at offset 30 of the box, then shifts the box
// back inside the frame instead of shrinking it. On a frame 640 wide, x = 100.4 gives left = 70,
// while x = 630 gives 600, which is moved to 580.
wxRect GuiderOneStar::StarImageBox(double x, double y, const wxSize& frameSize) {
    const int side = 60;
    int left = static_cast<int>(std::floor(x + 0.5)) - side / 2;
    int top = static_cast<int>(std::floor(y + 0.5)) - side / 2;
    if (left + side > frameSize.GetWidth()) left = frameSize.GetWidth() - side;
    if (top + side > frameSize.GetHeight()) top = frameSize.GetHeight() - side;
    // Tested after the right and bottom edges, because on a frame narrower than 60 that shift
    // makes the value negative.
    if (left < 0) left = 0;
    if (top < 0) top = 0;
    return wxRect(left, top, side, side);
}

void GuiderOneStar::SaveStarImageFits() {
    const usImage* img = m_pCurrentImage;
    // Frames smaller than the picture have no picture.
    if (img->NPixels == 0 || img->Size.GetWidth() < 60 || img->Size.GetHeight() < 60) return;
    wxRect box = StarImageBox(m_star.X, m_star.Y, img->Size);

    std::vector<unsigned short> pixels(60 * 60);
    // Stored row by row with x running fastest, the order in which FITS expects the first axis.
    for (int y = 0; y < 60; y++)
        for (int x = 0; x < 60; x++) pixels[y * 60 + x] = img->PixelAt(box.x + x, box.y + y);

    wxString fileName =
        wxFileName(gDebugLog.LogFolder(), "VEZ_GuideStar" + TheClock().Now().Format("_%j_%H%M%S") + ".fit")
            .GetFullPath();
    fitsfile* fptr = nullptr;
    int status = 0;
    if (CreateFitsFile(&fptr, fileName, false, &status)) return;
    long fsize[] = {60, 60};
    // The CFITSIO calls share one status: once it is non-zero, the later header and pixel writes
    // return without doing anything.
    fits_create_img(fptr, USHORT_IMG, 2, fsize, &status);

    wxDateTime utc = TheClock().Now().ToUTC();
    // wxDateTime counts months from 0, hence the + 1.
    wxString date = wxString::Format("%.4d-%.2d-%.2d %.2d:%.2d:%.2d", utc.GetYear(), utc.GetMonth() + 1, utc.GetDay(),
                                     utc.GetHour(), utc.GetMinute(), utc.GetSecond());
    std::string dateText = date.ToStdString();
    std::string obsText = img->StartTimeText().ToStdString();
    float exposure = static_cast<float>(img->ExposureMs / 1000.0);
    unsigned int binning = 1;
    int xorg = box.x;
    int yorg = box.y;
    char kDate[] = "DATE", kObs[] = "DATE-OBS", kExp[] = "EXPOSURE", kXb[] = "XBINNING", kYb[] = "YBINNING",
         kXo[] = "XORGSUB", kYo[] = "YORGSUB";
    char cDate[] = "UTC date that FITS file was created", cObs[] = "YYYY-MM-DDThh:mm:ss observation start, UT",
         cExp[] = "Exposure time [s]", cBin[] = "Camera binning mode", cXo[] = "Subframe x position in binned pixels",
         cYo[] = "Subframe y position in binned pixels";
    // Values are passed as untyped pointers, so each type code must match its variable: TFLOAT a
    // float, TUINT an unsigned int, TINT an int.
    fits_write_key(fptr, TSTRING, kDate, dateText.data(), cDate, &status);
    fits_write_key(fptr, TSTRING, kObs, obsText.data(), cObs, &status);
    fits_write_key(fptr, TFLOAT, kExp, &exposure, cExp, &status);
    fits_write_key(fptr, TUINT, kXb, &binning, cBin, &status);
    fits_write_key(fptr, TUINT, kYb, &binning, cBin, &status);
    fits_write_key(fptr, TINT, kXo, &xorg, cXo, &status);
    fits_write_key(fptr, TINT, kYo, &yorg, cYo, &status);
    // FITS pixel coordinates start at 1, not 0.
    long firstPixel[] = {1, 1};
    fits_write_pix(fptr, TUSHORT, firstPixel, 3600, pixels.data(), &status);
    CloseFitsFile(fptr);
}
