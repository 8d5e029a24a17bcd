// The 16-bit monochrome frame of the whole system: every exposure, dark frame
// and master dark, and every frame read from or written to a FITS file.
//
// Addressing is always full-frame: pixel (x, y) is Pixels[x + y * width], also
// when only the Subframe holds valid data.
#pragma once

#include <cstdint>
#include <ctime>
#include <wx/gdicmn.h>
#include <wx/string.h>

class wxImage;

class usImage {
public:
    unsigned short* Pixels;  // owned; NPixels values, row by row
    wxSize Size;             // frame size in pixels
    wxRect Subframe;         // the valid part; empty (width or height <= 0) = whole frame
    int NPixels;             // Size width x height; 0 when there is no pixel array
    int Min;                 // smallest value of the statistics area
    int Max;                 // largest value of the statistics area
    int FiltMin;             // smallest value after a 3 x 3 median filter
    int FiltMax;             // largest value after a 3 x 3 median filter
    int64_t StartTime;       // seconds since 1970-01-01 UTC when the exposure started; 0 = unset
    int ExposureMs;          // exposure duration in milliseconds; 0 = unset
    int StackCount;          // exposures summed into this frame

    usImage();
    ~usImage();
    usImage(const usImage&) = delete;
    usImage& operator=(const usImage&) = delete;

    // Sizes the pixel array (not cleared); keeps the array when the pixel count
    // does not change. Empties Subframe and zeroes Min and Max. True when the
    // allocation failed (then NPixels is 0).
    bool Init(const wxSize& size);
    bool Init(int width, int height) { return Init(wxSize(width, height)); }

    void ZeroPixels();
    unsigned short& PixelAt(int x, int y) { return Pixels[x + y * Size.GetWidth()]; }
    const unsigned short& PixelAt(int x, int y) const { return Pixels[x + y * Size.GetWidth()]; }

    // Swaps the pixel arrays only.
    void Exchange(usImage& other);
    // Copies the other frame's pixels (Init to its size first). True on allocation failure.
    bool CloneFrom(const usImage& other);

    // Min and Max of the statistics area (subframe or whole frame), FiltMin and
    // FiltMax of its 3 x 3 median. A frame without pixels changes nothing.
    void ComputeStats();

    time_t StampStartTime();
    // "YYYY-MM-DDThh:mm:ss" in UTC, or "" when StartTime is 0.
    wxString StartTimeText() const;

    // 8-bit grey RGB image of the frame, reusing *rawImage when it has the right
    // size. Always false.
    bool ToDisplayImage(wxImage*& rawImage, int blackLevel, int whiteLevel, double gamma) const;
    // The display value of every 16-bit value for these levels (table holds
    // 65536 entries): the values ToDisplayImage writes.
    static void DisplayTable(int blackLevel, int whiteLevel, double gamma, unsigned char* table);
    // The white level w when that table's entry for every value d is
    // floor(255 * min(d, w) / w): at gamma 1 or with the black level not below
    // the white one, for white levels up to 65535. 0 when the table is not of
    // that form.
    static int LinearDisplayWhite(int blackLevel, int whiteLevel, double gamma);
    // Takes the red byte x 256 of every pixel. True when the allocation failed.
    bool FromDisplayImage(const wxImage* img);
    // Rotates (radians, about (0, 0)) and optionally mirrors top to bottom,
    // requantised to 256 levels. True when an allocation failed.
    bool RotateMirror(double angle, bool mirror);

    // FITS file of the frame: 16-bit, EXPOSURE in seconds, STACKCNT and
    // USERNOTE when set. True when a library call reported an error.
    bool WriteFits(const wxString& filename, const wxString& hdrNote = wxEmptyString) const;
    // Loads a two-axis single-unit FITS image. Alerts and returns true on failure.
    bool ReadFits(const wxString& filename);

private:
    // The statistics area and its median, with no read outside the frame.
    void ComputeFiltered(const unsigned short* src, int width, int height);
};
