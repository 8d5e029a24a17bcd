#include "guiding/defect_map.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <string>
#include <wx/convauto.h>
#include <wx/defs.h>
#include <wx/ffile.h>
#include <wx/file.h>
#include <wx/filefn.h>
#include <wx/filename.h>
#include <wx/intl.h>
#include <wx/strconv.h>
#include <wx/tokenzr.h>

#include "core/app_services.h"
#include "core/configuration.h"
#include "core/debuglog.h"
#include "core/fits_units.h"
#include "core/safe_save.h"
#include "core/text_encoding.h"
#include "core/usimage.h"
#include "core/vez_paths.h"
#include "guiding/defect_master_darks.h"
#include "core/image_math.h"

namespace {

// One whole decimal int, nothing else.
bool ParseInt(const wxString& piece, int* out) {
    const wxScopedCharBuffer buf = piece.utf8_str();
    const char* s = buf.data();
    if (!s || !*s) return false;
    char* end = nullptr;
    errno = 0;
    const long long v = strtoll(s, &end, 10);
    if (errno == ERANGE || *end != '\0' || end == s || v < INT_MIN || v > INT_MAX) return false;
    *out = static_cast<int>(v);
    return true;
}

// The platform's line end.
constexpr const char* kLineEnd = "\n";

// True when the reader (the whole file through automatic encoding
// detection) reads text that ends in the line, on a line of its own.
bool ReadsBackWith(const std::string& file, const wxString& line) {
    wxConvAuto conv;
    const wxString text(file.data(), conv, file.size());
    return text.EndsWith(line) && (text.length() == line.length() || text[text.length() - line.length() - 1] == '\n');
}

// The bytes that append a pixel's line to the file. A map edited by hand may
// be saved in UTF-16 or UTF-32 with a byte-order mark (the reader detects
// it), cut short inside a code unit, or lack its last line end: the line is
// written in the file's encoding after the rest of a cut code unit and a line
// end, or, where the reader reads the file in its fallback encoding, as plain
// text after a line end; else its numbers would run into the last line's or
// be lost to the encoding. Empty when the reader cannot read a line added
// to the file at all (its encoding is damaged beyond that).
std::string AppendedBytes(const wxString& path, const wxPoint& pt) {
    std::string file;
    if (wxFileExists(path)) {
        wxFFile in(path, "rb");
        char buf[4096];
        for (size_t n; in.IsOpened() && (n = in.Read(buf, sizeof buf)) > 0;) file.append(buf, n);
    }
    const wxString line = wxString::Format("%d %d", pt.x, pt.y) + kLineEnd;
    const vez::TextStart start = vez::DetectTextStart(file.data(), file.size());
    if (start.conv) {
        const size_t unit = start.lineFeed.size();
        std::string bytes;
        if (file.size() > start.bomLength) {
            const size_t cut = (file.size() - start.bomLength) % unit;
            if (cut > 0) bytes.assign(unit - cut, '\0');
            if ((file + bytes).compare(file.size() + bytes.size() - unit, unit, start.lineFeed) != 0)
                bytes += start.lineFeed;
        }
        size_t length = 0;
        const wxCharBuffer encoded = start.conv->cWC2MB(line.wc_str(), line.length(), &length);
        bytes.append(encoded.data(), length);
        if (ReadsBackWith(file + bytes, line)) return bytes;
    }
    const std::string bytes = (!file.empty() && file.back() != '\n' ? kLineEnd : "") + line.ToStdString();
    return ReadsBackWith(file + bytes, line) ? bytes : std::string();
}

}  // namespace

wxString DarksDefectsProfileFile(const char* base, int profileId, const char* ext) {
    const int instance = pAppConfig ? pAppConfig->InstanceNumber() : 1;
    return wxFileName(vez::DarksDefectsFolder(),
                      wxString::Format("%s%s_%d%s", base, vez::InstanceSuffix(instance), profileId, ext))
        .GetFullPath();
}

int CurrentProfileIdOrZero() {
    return pAppConfig ? pAppConfig->CurrentProfileId() : 0;
}

bool ParseDefectLine(const wxString& line, wxPoint* pt) {
    wxStringTokenizer tok(line, " \t\r\n", wxTOKEN_STRTOK);
    int x, y;
    if (!tok.HasMoreTokens() || !ParseInt(tok.GetNextToken(), &x)) return false;
    if (!tok.HasMoreTokens() || !ParseInt(tok.GetNextToken(), &y)) return false;
    *pt = wxPoint(x, y);
    return true;
}

DefectMap::DefectMap() : m_profileId(CurrentProfileIdOrZero()) {}

DefectMap::DefectMap(int profileId) : m_profileId(profileId) {}

wxString DefectMap::FileNameForProfile(int profileId) {
    return DarksDefectsProfileFile("VEZ2_defect_map", profileId, ".txt");
}

bool DefectMap::ExistsForProfile(int profileId, bool showAlert) {
    if (!wxFileExists(FileNameForProfile(profileId))) return false;

    const wxSize camSize = Services().CameraFullSize();
    if (camSize.GetWidth() == 0 && camSize.GetHeight() == 0) return true;

    const wxString master = DefectMasterDarks::MasterFileName(CurrentProfileIdOrZero());
    wxSize size;
    const FitsSizeRead read = wxFileExists(master) ? ReadFitsImageSize(master, &size) : FitsSizeRead::NotOpened;
    if (read == FitsSizeRead::NotOpened) return false;
    const bool match = read == FitsSizeRead::Read && size == camSize;
    if (!match && showAlert)
        Services().ShowAlert(_("Bad-pixel map does not match the camera in this profile - it needs to be rebuilt."),
                             wxICON_WARNING);
    return match;
}

void DefectMap::DeleteForProfile(int profileId) {
    const wxString path = FileNameForProfile(profileId);
    if (wxFileExists(path)) {
        gDebugLog.LogLine("Removing defect map file: " + path);
        wxRemoveFile(path);
    }
}

DefectMap* DefectMap::LoadForProfile(int profileId) {
    const wxString path = FileNameForProfile(profileId);
    gDebugLog.LogLine("Loading defect map file %s", path);
    if (!wxFileExists(path)) {
        gDebugLog.LogLine("Defect map file not found: %s", path);
        return nullptr;
    }
    wxFFile file(path, "rb");
    wxString text;
    if (!file.IsOpened() || !file.ReadAll(&text, wxConvAuto())) {
        gDebugLog.LogLine("Unexpected eof on defect map file %s", path);
        return nullptr;
    }

    DefectMap* map = new DefectMap(profileId);
    wxStringTokenizer lines(text, "\n", wxTOKEN_RET_EMPTY_ALL);
    int lineNo = 0;
    while (lines.HasMoreTokens()) {
        wxString line = lines.GetNextToken();
        lineNo++;
        if (!lines.HasMoreTokens() && line.empty()) break;  // after the last line end
        line.Trim(false);
        wxString content = line;
        content.Trim(true);
        if (content.empty() || content.StartsWith("#")) continue;
        wxPoint pt;
        if (ParseDefectLine(content, &pt))
            map->push_back(pt);
        else
            gDebugLog.LogLine("DefectMap: ignore junk on line %d: %s", lineNo, content);
    }
    gDebugLog.LogLine("Loaded %d defects", static_cast<int>(map->size()));
    return map;
}

bool DefectMap::Save(const wxArrayString& info) const {
    const wxString path = FileNameForProfile(m_profileId);
    wxString text = "# VEZ2 Defect Map v1";
    text += kLineEnd;
    for (const wxString& line : info) text += "# " + line + kLineEnd;
    text += wxString::Format("# Defect count: %d", static_cast<int>(size())) + kLineEnd;
    for (const wxPoint& pt : *this) text += wxString::Format("%d %d", pt.x, pt.y) + kLineEnd;

    // Written beside the old file and renamed over it only once complete.
    const wxString tmp = vez::CreateTempBeside(path);
    bool err = tmp.empty();
    if (!err) {
        wxFFile out(tmp, "wb");
        err = !out.IsOpened() || !out.Write(text, wxConvUTF8) || !out.Flush() || !out.Close();
        if (err)
            wxRemoveFile(tmp);
        else
            err = vez::ReplaceWithTemp(tmp, path);
    }
    if (err) {
        gDebugLog.LogLine("Failed to save defect map to %s", path);
        return true;
    }
    gDebugLog.LogLine("Saved defect map to %s", path);
    return false;
}

bool DefectMap::HasDefectAt(const wxPoint& pt) const {
    for (const wxPoint& p : *this)
        if (p == pt) return true;
    return false;
}

void DefectMap::AppendDefect(const wxPoint& pt) {
    push_back(pt);
    const wxString path = FileNameForProfile(m_profileId);
    const std::string bytes = AppendedBytes(path, pt);
    if (bytes.empty()) {
        // Nothing of a line added could be read back: the map is written anew.
        gDebugLog.LogLine("DefectMap: %s cannot be read with another line, writing the map whole", path);
        Save(wxArrayString());
        return;
    }
    wxFFile file(path, "ab");
    if (!file.IsOpened() || file.Write(bytes.data(), bytes.size()) != bytes.size()) {
        gDebugLog.LogLine("Failed to save defect map to %s", path);
        return;
    }
    file.Close();
    gDebugLog.LogLine("Saved defect map to %s", path);
}

bool RepairDefectPixels(usImage& img, const DefectMap& defectMap) {
    if (!img.Pixels || img.NPixels == 0) return true;
    const int w = img.Size.GetWidth(), h = img.Size.GetHeight();
    // A frame below 2 x 2 has no neighbours to take a median of.
    if (w < 2 || h < 2) return false;
    const bool sub = img.Subframe.GetWidth() > 0 && img.Subframe.GetHeight() > 0;
    const wxRect area = sub ? img.Subframe : wxRect(0, 0, w, h);

    for (const wxPoint& pt : defectMap) {
        const int x = pt.x, y = pt.y;
        if (!area.Contains(x, y) || x < 0 || y < 0 || x >= w || y >= h) continue;
        auto p = [&img](int px, int py) { return img.PixelAt(px, py); };
        const bool left = x == 0, right = x == w - 1, top = y == 0, bottom = y == h - 1;
        unsigned short v;
        if ((left || right) && (top || bottom)) {
            const int nx = left ? x + 1 : x - 1, ny = top ? y + 1 : y - 1;
            v = Median3(p(nx, y), p(x, ny), p(nx, ny));
        } else if (top || bottom) {
            const int ny = top ? y + 1 : y - 1;
            v = Median5(p(x - 1, y), p(x + 1, y), p(x - 1, ny), p(x, ny), p(x + 1, ny));
        } else if (left || right) {
            const int nx = left ? x + 1 : x - 1;
            v = Median5(p(x, y - 1), p(x, y + 1), p(nx, y - 1), p(nx, y), p(nx, y + 1));
        } else {
            v = Median8(p(x - 1, y - 1), p(x, y - 1), p(x + 1, y - 1), p(x - 1, y), p(x + 1, y), p(x - 1, y + 1),
                        p(x, y + 1), p(x + 1, y + 1));
        }
        img.PixelAt(x, y) = v;
    }
    return false;
}
