/*
 * Makes the filtered copy of the master dark and keeps the two frames on disk as a pair. Build
 * slides a histogram along each row, so moving one pixel changes two columns of the window instead
 * of sorting it afresh. Save and Load use the profile that is current when they are called, not
 * one remembered from earlier.
 */
#include "guiding/defect_master_darks.h"

#include <algorithm>
#include <cstdint>
#include <vector>
#include <wx/filefn.h>
#include <wx/filename.h>

#include "core/debuglog.h"
#include "core/safe_save.h"
#include "guiding/defect_map.h"

namespace {

// The window median of a running histogram: a coarse histogram of 256 bins
// (value / 256) over a fine one of 65536.
class MedianHistogram {
public:
    MedianHistogram() : m_coarse(256, 0), m_fine(65536, 0) {}

    void Add(unsigned short v) {
        m_coarse[v >> 8]++;
        m_fine[v]++;
        m_count++;
    }
    // The value must have been added before, because the unsigned counts would wrap below zero.
    void Remove(unsigned short v) {
        m_coarse[v >> 8]--;
        m_fine[v]--;
        m_count--;
    }
    // The value of rank count / 2, counting from 0.
    unsigned short Median() const {
        // Whole coarse bins are skipped first, then single values inside the bin reached. For 10,
        // 300 and 700 the rank is 1: bin 0 holds one value, which leaves rank 0, and bin 1 is
        // searched from 256 up to 300.
        unsigned rank = m_count / 2;
        int c = 0;
        while (c < 255 && m_coarse[c] <= rank) rank -= m_coarse[c++];
        int f = c * 256;
        while (f < 65535 && m_fine[f] <= rank) rank -= m_fine[f++];
        return static_cast<unsigned short>(f);
    }

private:
    // 16 bits are enough for a count, as a 31 x 31 window holds at most 961 pixels.
    std::vector<uint16_t> m_coarse;
    std::vector<uint16_t> m_fine;
    unsigned m_count = 0;
};

// Writes a frame to a temporary file beside path; the temporary name, or "" on failure.
wxString WriteBeside(const usImage& img, const wxString& path, const wxString& note) {
    wxString tmp = vez::CreateTempBeside(path);
    if (tmp.empty()) return tmp;
    if (img.WriteFits(tmp, note)) {
        wxRemoveFile(tmp);
        return wxEmptyString;
    }
    return tmp;
}

}  // namespace

wxString DefectMasterDarks::MasterFileName(int profileId) {
    return DarksDefectsProfileFile("VEZ2_defect_map_master", profileId, ".fit");
}

wxString DefectMasterDarks::FilteredFileName(int profileId) {
    return DarksDefectsProfileFile("VEZ2_defect_map_master_filt", profileId, ".fit");
}

void DefectMasterDarks::Build() {
    const int w = masterDark.Size.GetWidth(), h = masterDark.Size.GetHeight();
    // A true result from Init counts as failure and ends the build before any pixel is touched.
    if (filteredDark.Init(masterDark.Size) || !masterDark.Pixels || w <= 0 || h <= 0) return;
    constexpr int kHalf = 15;
    auto addColumn = [&](MedianHistogram& hist, int x, int y0, int y1, bool add) {
        for (int y = y0; y <= y1; y++) {
            const unsigned short v = masterDark.PixelAt(x, y);
            if (add)
                hist.Add(v);
            else
                hist.Remove(v);
        }
    };
    for (int y = 0; y < h; y++) {
        // Near an edge the window shrinks instead of repeating pixels: row 0 uses rows 0 to 15, so
        // the corner pixel takes its median from at most 256 values.
        const int y0 = std::max(0, y - kHalf), y1 = std::min(h - 1, y + kHalf);
        MedianHistogram hist;
        // The first column's window: columns 0 .. 15, clipped to a narrow frame.
        for (int x = 0; x <= std::min(kHalf, w - 1); x++) addColumn(hist, x, y0, y1, true);
        for (int x = 0; x < w; x++) {
            if (x > 0) {
                // At x = 16 column 0 leaves and column 31 enters, giving columns 1 to 31. Near the
                // sides one of the two steps falls outside the frame and is skipped.
                if (x - kHalf - 1 >= 0) addColumn(hist, x - kHalf - 1, y0, y1, false);
                if (x + kHalf < w) addColumn(hist, x + kHalf, y0, y1, true);
            }
            filteredDark.PixelAt(x, y) = hist.Median();
        }
    }
}

bool DefectMasterDarks::Save(const wxString& note) {
    const int profileId = CurrentProfileIdOrZero();
    const wxString master = MasterFileName(profileId), filtered = FilteredFileName(profileId);
    // Both temporary files are complete before either old file is replaced, so a failed write
    // leaves the old pair in place. The note goes into the master file only.
    const wxString tmpMaster = WriteBeside(masterDark, master, note);
    const wxString tmpFiltered = tmpMaster.empty() ? wxString() : WriteBeside(filteredDark, filtered, wxEmptyString);
    bool err = tmpMaster.empty() || tmpFiltered.empty();
    if (err) {
        if (!tmpMaster.empty()) wxRemoveFile(tmpMaster);
    } else if (vez::ReplaceWithTemp(tmpMaster, master)) {
        // The master was not replaced, so the filtered copy must not be either, and its temporary
        // file is dropped.
        wxRemoveFile(tmpFiltered);
        err = true;
    } else {
        err = vez::ReplaceWithTemp(tmpFiltered, filtered);
    }
    if (err) gDebugLog.LogLine("Failed to save master darks to %s", master);
    return err;
}

void DefectMasterDarks::Load() {
    const int profileId = CurrentProfileIdOrZero();
    // As either read can fail alone, the frames may end up with different sizes, which
    // DefectMapBuilder::Init checks for.
    masterDark.ReadFits(MasterFileName(profileId));
    filteredDark.ReadFits(FilteredFileName(profileId));
}
