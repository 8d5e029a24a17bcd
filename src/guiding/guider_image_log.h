// The star-image log: while image logging is on, one small picture of the
// guide star per frame, however often the window repaints: a JPEG of the
// display pixels around the star or the raw frame pixels as FITS.
#pragma once

#include <wx/datetime.h>
#include <wx/string.h>

class wxImage;

// Remembers the frame last logged, so that repaints of one frame log it once.
class StarImageLog {
public:
    // True when a picture is due now (a star is selected or later, logging is
    // on and the frame counter differs from the last logged one); the frame
    // then counts as logged.
    bool TakeFrame(bool starSelected, bool loggingImages, int frameCounter);
    int LastLoggedFrame() const { return m_lastFrame; }

private:
    int m_lastFrame = -1;
};

// Logged-image formats of the main window.
enum LoggedImageFormat {
    LIF_LOW_Q_JPEG = 0,
    LIF_HI_Q_JPEG = 1,
    LIF_RAW_FITS = 2,
};

// "<folder>/VEZ_GuideStar_<day of year>_<HHMMSS><ext>" for a local time.
wxString StarImageFileName(const wxString& folder, const wxDateTime& when, const wxString& ext);

// Writes the picture as JPEG; format 1 with quality 100, format 0 with the
// writer's default. True when the writer failed.
bool SaveStarImageJpeg(const wxImage& picture, const wxString& fileName, int format);
