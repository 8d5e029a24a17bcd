/*
 * Checks the defect map both as a text file and as a list of pixels to repair: file names,
 * parsing, saving, appending to files in odd states, the match against the camera's size, and the
 * median that replaces a listed pixel. Save and RepairDefectPixels return true on failure, so
 * success is asserted as false. The file tests write a map under a profile id, then load it or
 * compare its bytes, and those that count files need a folder with nothing else in it.
 */
#include "guiding/defect_map.h"

#include <cerrno>
#include <climits>
#include <fstream>
#include <gtest/gtest.h>
#include <vector>
#include <wx/dir.h>
#include <wx/filefn.h>
#include <wx/filename.h>

#include "core/configuration.h"
#include "core/usimage.h"
#include "core/vez_paths.h"
#include "guiding/defect_master_darks.h"
#include "core/image_math.h"
#include "support/alert_recorder.h"
#include "support/test_env.h"

using vez::test::DebugLogText;
using vez::test::ReadFileText;

namespace {

// Binary mode keeps CR LF and UTF-16 bytes as given. The temporary stream closes at the end of the
// statement, so the text is on disk before a test loads it.
void WriteText(const wxString& path, const std::string& text) {
    std::ofstream(path.utf8_string(), std::ios::binary) << text;
}

// A frame whose pixel (x, y) is 10 x + 100 y + 7.
void Ramp(usImage& img, int w, int h) {
    // In an 8 x 6 frame 10 x stays below 100, so no two pixels are equal and a value tells which
    // pixel it came from.
    img.Init(w, h);
    for (int y = 0; y < h; y++)
        for (int x = 0; x < w; x++) img.PixelAt(x, y) = static_cast<unsigned short>(10 * x + 100 * y + 7);
}

int Count(const std::string& text, const std::string& what) {
    int n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) n++;
    return n;
}

// Answers for the camera's size and records alerts. It is never passed to the map code, so it must
// be alive while ExistsForProfile runs. The initial 0 x 0 stands for a camera that reports no
// size.
class CameraServices : public vez::test::AlertRecorder {
public:
    wxSize CameraFullSize() override { return size; }
    wxSize size{0, 0};
};

}  // namespace

TEST(DefectMap, FileNamesCarryInstanceAndProfile) {
    pAppConfig = new AppConfig("VEZGuidingV2", 2);
    const wxString folder = vez::DarksDefectsFolder();
    EXPECT_EQ(DefectMap::FileNameForProfile(3), wxFileName(folder, "VEZ2_defect_map_2_3.txt").GetFullPath());
    EXPECT_EQ(DefectMasterDarks::MasterFileName(3), wxFileName(folder, "VEZ2_defect_map_master_2_3.fit").GetFullPath());
    EXPECT_EQ(DefectMasterDarks::FilteredFileName(3),
              wxFileName(folder, "VEZ2_defect_map_master_filt_2_3.fit").GetFullPath());
    EXPECT_TRUE(folder.EndsWith("darks_defects"));
    delete pAppConfig;
    pAppConfig = new AppConfig("VEZGuidingV2", 1);
    // Instance 1 leaves its number out of the name: profile 3 ends in _3 here and in _2_3 for
    // instance 2.
    EXPECT_EQ(wxFileName(DefectMap::FileNameForProfile(3)).GetFullName(), "VEZ2_defect_map_3.txt");
}

TEST(DefectMap, LoadSkipsJunkWithEitherLineEnd) {
    vez::test::StartDebugLog();
    for (const char* eol : {"\n", "\r\n"}) {
        const std::string lines[] = {"# a comment",   "",           "  12 34", "7\t8", "abc", "5", "99999999999 1",
                                     "3 -4000000000", "-2 6 extra", "1.5 2"};
        std::string text;
        for (const std::string& l : lines) text += l + eol;
        WriteText(DefectMap::FileNameForProfile(4), text);
        std::unique_ptr<DefectMap> map(DefectMap::LoadForProfile(4));
        ASSERT_TRUE(map);
        EXPECT_EQ(map->ProfileId(), 4);
        ASSERT_EQ(map->size(), 3u);
        EXPECT_EQ((*map)[0], wxPoint(12, 34));
        EXPECT_EQ((*map)[1], wxPoint(7, 8));
        EXPECT_EQ((*map)[2], wxPoint(-2, 6));
    }
    // Both loads log the same lines, without a trailing CR.
    const std::string log = DebugLogText();
    for (const char* junk : {"5: abc\n", "6: 5\n", "7: 99999999999 1\n", "8: 3 -4000000000\n", "10: 1.5 2\n"})
        EXPECT_EQ(Count(log, std::string("DefectMap: ignore junk on line ") + junk), 2) << junk;
    // Five junk lines in each of two loads; a higher count would mean the comment or the empty
    // line was logged too.
    EXPECT_EQ(Count(log, "DefectMap: ignore junk"), 10);
    EXPECT_EQ(Count(log, "Loaded 3 defects"), 2);
    // A profile without a file gives null, not an empty map.
    EXPECT_EQ(DefectMap::LoadForProfile(77), nullptr);
    EXPECT_NE(log.find("Loading defect map file "), std::string::npos);
}

// Covers both ends of int: 2147483647 is read, 2147483648 is refused. Functions like strtol set
// errno on overflow but do not clear it on success, so a parser that tests errno must reset it
// first, or good lines such as "31 7" would be refused.
TEST(DefectMap, ALineHoldsAnyIntWhateverErrnoHeldBefore) {
    const struct {
        const char* line;
        bool ok;
        wxPoint pt;
    } cases[] = {
        {"2147483647 -2147483648", true, {INT_MAX, INT_MIN}},
        {"-2147483648 2147483647", true, {INT_MIN, INT_MAX}},
        {"2147483648 5", false, {}},
        {"5 -2147483649", false, {}},
        {"31 7", true, {31, 7}},
    };
    for (const auto& c : cases) {
        wxPoint pt(-1, -1);
        errno = ERANGE;  // left over from some earlier call
        EXPECT_EQ(ParseDefectLine(c.line, &pt), c.ok) << c.line;
        // What a refused line leaves in pt is not part of the check.
        if (c.ok) {
            EXPECT_EQ(pt, c.pt) << c.line;
        }
    }
}

TEST(DefectMap, SaveAppendAndDelete) {
    DefectMap map(5);
    for (int i = 0; i < 10; i++) map.push_back(wxPoint(i, 2 * i));
    wxArrayString info;
    info.Add("Camera: Simulator");
    info.Add("Mean: 1000");
    ASSERT_FALSE(map.Save(info));
    const wxString path = DefectMap::FileNameForProfile(5);
    std::string text = ReadFileText(path);
    // rfind from position 0 can match only at the very start, so this tests the beginning of the
    // file without searching the rest.
    EXPECT_EQ(text.rfind("# VEZ2 Defect Map v1\n# Camera: Simulator\n# Mean: 1000\n# Defect count: 10\n0 0\n1 2\n", 0),
              0u)
        << text;

    EXPECT_TRUE(map.HasDefectAt(wxPoint(3, 6)));
    // The coordinates swapped: the listed pixel with x = 6 is (6, 12).
    EXPECT_FALSE(map.HasDefectAt(wxPoint(6, 3)));
    map.AppendDefect(wxPoint(40, 41));
    text = ReadFileText(path);
    // Appending leaves the header alone, so the file says 10 while 11 pixels load; the loader must
    // not rely on that count.
    EXPECT_NE(text.find("# Defect count: 10\n"), std::string::npos);
    EXPECT_EQ(text.substr(text.size() - 6), "40 41\n");
    std::unique_ptr<DefectMap> back(DefectMap::LoadForProfile(5));
    ASSERT_TRUE(back);
    EXPECT_EQ(back->size(), 11u);

    // Only the map file of that profile goes; no temporary file is left.
    wxArrayString files;
    wxDir::GetAllFiles(vez::DarksDefectsFolder(), &files);
    EXPECT_EQ(files.size(), 1u);
    DefectMap::DeleteForProfile(5);
    EXPECT_FALSE(wxFileExists(path));
}

// Text in UTF-16 with its byte-order mark, as an editor saves it.
std::string Utf16(const std::string& ascii, bool bigEndian) {
    std::string bytes = bigEndian ? "\xfe\xff" : "\xff\xfe";
    // The two-character list keeps the zero byte, which a plain C string would end at. '1' becomes
    // 31 00 in little-endian order and 00 31 in big-endian; a zero high byte is right for ASCII
    // only.
    for (char c : ascii) bytes += bigEndian ? std::string{'\0', c} : std::string{c, '\0'};
    return bytes;
}

TEST(DefectMap, AnAppendedPixelStartsALineOfItsOwn) {
    // Maps edited by hand: the last line without its line end, or with a
    // lone CR; saved in UTF-16, whole or cut short; an empty file; no file.
    struct Case {
        // When false, the case starts with no file and before is not used.
        bool exists;
        std::string before;
        std::string after;
        std::vector<wxPoint> loaded;
    };
    // The pixel gets the line end the last line lacks, in the file's own encoding: a lone CR gains
    // just the LF. The cut case keeps 13 of 14 bytes, so the zero completing the final line feed
    // is added and no second line end follows. The surrogate case gives its length because of its
    // embedded zeros.
    const Case cases[] = {
        {true, "# VEZ2 Defect Map v1\n12 34", "# VEZ2 Defect Map v1\n12 34\n5 67\n", {{12, 34}, {5, 67}}},
        {true, "12 34\r", "12 34\r\n5 67\n", {{12, 34}, {5, 67}}},
        {true, "12 34\r\n", "12 34\r\n5 67\n", {{12, 34}, {5, 67}}},
        {true, "# count: 0", "# count: 0\n5 67\n", {{5, 67}}},
        {true, Utf16("12 34", false), Utf16("12 34\n5 67\n", false), {{12, 34}, {5, 67}}},
        {true, Utf16("# map\n12 34\n", true), Utf16("# map\n12 34\n5 67\n", true), {{12, 34}, {5, 67}}},
        // cut inside the last code unit
        {true, Utf16("12 34\n", false).substr(0, 13), Utf16("12 34\n5 67\n", false), {{12, 34}, {5, 67}}},
        // no longer UTF-16 anywhere (a lone surrogate): nothing of it could be read, the map is written anew
        {true,
         std::string("\xff\xfe"
                     "1\0\x00\xd8"
                     "2\0\n\0",
                     10),
         "# VEZ2 Defect Map v1\n# Defect count: 1\n5 67\n",
         {{5, 67}}},
        {true, "", "5 67\n", {{5, 67}}},
        {false, "", "5 67\n", {{5, 67}}},
    };
    const wxString path = DefectMap::FileNameForProfile(8);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.exists ? c.before : "(no file)");
        // Without this the case with no file would append to the one the previous case left.
        if (wxFileExists(path)) wxRemoveFile(path);
        if (c.exists) WriteText(path, c.before);
        // The map in memory starts empty, so lines kept in the result come from the file itself.
        // Where the file is unreadable this map is written instead, hence the defect count of 1
        // there.
        DefectMap map(8);
        map.AppendDefect(wxPoint(5, 67));
        EXPECT_EQ(ReadFileText(path), c.after);
        std::unique_ptr<DefectMap> back(DefectMap::LoadForProfile(8));
        ASSERT_TRUE(back);
        EXPECT_EQ(std::vector<wxPoint>(back->begin(), back->end()), c.loaded);
    }
}

TEST(DefectMap, FailedSaveReportsAndKeepsWhatWasThere) {
    // The map's name is taken by a folder: the rename cannot replace it.
    const wxString path = DefectMap::FileNameForProfile(6);
    ASSERT_TRUE(vez::MakeFolder(path));
    DefectMap map(6);
    map.push_back(wxPoint(1, 1));
    EXPECT_TRUE(map.Save(wxArrayString()));
    EXPECT_TRUE(wxDirExists(path));
    wxArrayString files;
    wxDir::GetAllFiles(vez::DarksDefectsFolder(), &files);
    // Folders are not listed, so 0 means that the failed save removed its temporary file too.
    EXPECT_EQ(files.size(), 0u);
}

TEST(DefectMap, ExistsChecksMasterDarkAgainstCamera) {
    pAppConfig = new AppConfig("VEZGuidingV2", 1);
    const int profile = pAppConfig->CurrentProfileId();
    CameraServices cam;
    EXPECT_FALSE(DefectMap::ExistsForProfile(profile, true));
    DefectMap map(profile);
    map.Save(wxArrayString());
    EXPECT_TRUE(DefectMap::ExistsForProfile(profile, true));  // camera reports no size

    cam.size = wxSize(64, 48);
    // Once the camera reports a size, a map without a master dark to compare counts as missing,
    // but raises no alert even with true passed.
    EXPECT_FALSE(DefectMap::ExistsForProfile(profile, true));  // no master dark
    EXPECT_TRUE(cam.alerts.empty());

    DefectMasterDarks darks;
    Ramp(darks.masterDark, 64, 48);
    darks.Build();
    ASSERT_FALSE(darks.Save("note"));
    EXPECT_TRUE(DefectMap::ExistsForProfile(profile, true));
    cam.size = wxSize(64, 50);
    // The second argument decides whether a size mismatch is reported: false only returns the
    // answer, true also raises one alert.
    EXPECT_FALSE(DefectMap::ExistsForProfile(profile, false));
    EXPECT_TRUE(cam.alerts.empty());
    EXPECT_FALSE(DefectMap::ExistsForProfile(profile, true));
    ASSERT_EQ(cam.alerts.size(), 1u);
    EXPECT_EQ(cam.alerts[0], "Bad-pixel map does not match the camera in this profile - it needs to be rebuilt.");
}

TEST(DefectMap, RepairUsesMedianOfNeighboursInFrame) {
    usImage img;
    Ramp(img, 8, 6);
    usImage orig;
    // Expected medians are taken from this copy, since the repair changes img in place.
    orig.CloneFrom(img);
    auto p = [&orig](int x, int y) { return orig.PixelAt(x, y); };
    DefectMap map(1);
    for (wxPoint pt : {wxPoint(0, 0), wxPoint(5, 0), wxPoint(0, 3), wxPoint(7, 5), wxPoint(3, 3), wxPoint(4, 3),
                       wxPoint(8, 1), wxPoint(-1, 2), wxPoint(2, 6)})
        map.push_back(pt);
    ASSERT_FALSE(RepairDefectPixels(img, map));
    // A corner has three neighbours, an edge pixel five, an inner one eight; the pixel itself is
    // left out. Here 17, 107 and 117 give 107 in place of 7.
    EXPECT_EQ(img.PixelAt(0, 0), Median3(p(1, 0), p(0, 1), p(1, 1)));
    EXPECT_EQ(img.PixelAt(5, 0), Median5(p(4, 0), p(6, 0), p(4, 1), p(5, 1), p(6, 1)));
    EXPECT_EQ(img.PixelAt(0, 3), Median5(p(0, 2), p(0, 4), p(1, 2), p(1, 3), p(1, 4)));
    EXPECT_EQ(img.PixelAt(7, 5), Median3(p(6, 5), p(7, 4), p(6, 4)));
    const unsigned short first = Median8(p(2, 2), p(3, 2), p(4, 2), p(2, 3), p(4, 3), p(2, 4), p(3, 4), p(4, 4));
    EXPECT_EQ(img.PixelAt(3, 3), first);
    // The second of two neighbours takes the first one's repaired value.
    EXPECT_EQ(img.PixelAt(4, 3), Median8(p(3, 2), p(4, 2), p(5, 2), first, p(5, 3), p(3, 4), p(4, 4), p(5, 4)));
    int changed = 0;
    for (int i = 0; i < img.NPixels; i++) changed += img.Pixels[i] != orig.Pixels[i];
    // Six of the nine listed pixels lie inside the 8 x 6 frame. The check is "at most" because a
    // median may equal the value it replaces.
    EXPECT_LE(changed, 6);

    // With a subframe only listed pixels inside it are repaired.
    Ramp(img, 8, 6);
    // Covers x and y from 2 to 4, so of the listed pixels only (3, 3) and (4, 3) are inside.
    img.Subframe = wxRect(2, 2, 3, 3);
    RepairDefectPixels(img, map);
    EXPECT_EQ(img.PixelAt(0, 0), p(0, 0));
    EXPECT_EQ(img.PixelAt(3, 3), first);
    // The neighbours at x = 5 lie outside the subframe but still count: it limits which pixels are
    // repaired, not which are read.
    EXPECT_EQ(img.PixelAt(4, 3), Median8(p(3, 2), p(4, 2), p(5, 2), first, p(5, 3), p(3, 4), p(4, 4), p(5, 4)));

    // Frames without neighbours or pixels read nothing outside them.
    usImage thin;
    // In a single column the listed (0, 0) keeps its 7 and the call still succeeds, whereas a
    // frame with no pixels at all is reported as a failure.
    Ramp(thin, 1, 5);
    EXPECT_FALSE(RepairDefectPixels(thin, map));
    EXPECT_EQ(thin.PixelAt(0, 0), 7);
    usImage none;
    EXPECT_TRUE(RepairDefectPixels(none, map));
}
