/*
 * Decides whether a frame still needs its star picture, names the file by time and writes the
 * JPEG.
 */
#include "guiding/guider_image_log.h"

#include <wx/filename.h>
#include <wx/image.h>

bool StarImageLog::TakeFrame(bool starSelected, bool loggingImages, int frameCounter) {
    if (!starSelected || !loggingImages || frameCounter == m_lastFrame) return false;
    m_lastFrame = frameCounter;
    return true;
}

wxString StarImageFileName(const wxString& folder, const wxDateTime& when, const wxString& ext) {
    return wxFileName(folder, "VEZ_GuideStar" + when.Format("_%j_%H%M%S") + ext).GetFullPath();
}

bool SaveStarImageJpeg(const wxImage& picture, const wxString& fileName, int format) {
    // The handler is registered on first use, because SaveFile fails for a type without one.
    if (!wxImage::FindHandler(wxBITMAP_TYPE_JPEG)) wxImage::AddHandler(new wxJPEGHandler);
    wxImage out = picture;
    if (format == LIF_HI_Q_JPEG) out.SetOption("quality", 100);
    // SaveFile returns true on success, hence the inversion.
    return !out.SaveFile(fileName, wxBITMAP_TYPE_JPEG);
}
