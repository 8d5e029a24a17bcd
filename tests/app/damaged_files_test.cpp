// Damaged FITS files through every reader of them: the frame reader, the
// dark library and its match test, and the defect map's master darks. Each
// runs in a child process, so a signal or a hang is reported, not suffered.
#include <sstream>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include <wx/filefn.h>
#include <wx/filename.h>

#include "app/dark_library.h"
#include "core/configuration.h"
#include "core/profile_files.h"
#include "core/usimage.h"
#include "guiding/defect_map.h"
#include "guiding/defect_master_darks.h"
#include "support/alert_recorder.h"
#include "support/child_process.h"
#include "support/damaged_fits.h"
#include "support/stub_camera.h"
#include "support/test_env.h"

namespace {

using vez::test::DamagedFits;

// Alerts, and the camera's size for the defect map's match test.
class Recorder : public vez::test::AlertRecorder {
public:
    wxSize CameraFullSize() override { return wxSize(16, 16); }
};

// What one reader did with a file, as the child reports it.
struct Outcome {
    bool failed = false;  // the reader's result: refused, or no match
    size_t frames = 0;    // dark frames in the camera afterwards
    std::vector<std::string> alerts;
    long grewKb = 0;  // growth of peak resident memory
};

std::string Report(const Outcome& o) {
    std::ostringstream out;
    out << o.failed << ' ' << o.frames << ' ' << o.grewKb << '\n';
    for (const std::string& a : o.alerts) out << a << '\n';
    return out.str();
}

Outcome Parse(const std::string& text) {
    Outcome o;
    std::istringstream in(text);
    in >> o.failed >> o.frames >> o.grewKb;
    std::string line;
    std::getline(in, line);
    while (std::getline(in, line)) o.alerts.push_back(line);
    return o;
}

enum Reader { FrameReader, DarkLibrary, LibraryMatch, MasterDarks, DefectMapMatch };
const char* kReaderNames[] = {"frame reader", "dark library", "library match", "master darks", "defect map match"};

// Runs one reader over the files in place (dark library, master darks and
// defect map of profile 1).
Outcome Read(Reader reader, const wxString& file) {
    Recorder alerts;
    Outcome o;
    const long before = vez::test::PeakResidentKb();
    switch (reader) {
        case FrameReader: {
            usImage img;
            o.failed = img.ReadFits(file);
            break;
        }
        case DarkLibrary: {
            vez::test::StubCamera camera;
            camera.Connect();
            ReadDarkLibraryInto(&camera, file, 1000);
            o.frames = camera.DarkFrames.size();
            o.failed = camera.CurrentDark == nullptr;
            break;
        }
        case LibraryMatch:
            o.failed = !DarkLibraryMatches(file, wxSize(16, 16), true);
            break;
        case MasterDarks: {
            DefectMasterDarks darks;
            darks.Load();
            o.failed = darks.masterDark.NPixels == 0 || darks.filteredDark.NPixels == 0;
            break;
        }
        case DefectMapMatch:
            o.failed = !DefectMap::ExistsForProfile(1, true);
            break;
    }
    o.grewKb = vez::test::PeakResidentKb() - before;
    o.alerts = alerts.alerts;
    return o;
}

class DamagedFilesTest : public ::testing::Test {
protected:
    void SetUp() override {
        vez::test::StartDebugLog();
        pAppConfig = new AppConfig("VEZGuidingV2", 1);
        pAppConfig->SetupCurrentProfile();
        ASSERT_EQ(pAppConfig->CurrentProfileId(), 1);
        library = vez::DarkLibraryPath(1, 1);
        master = vez::DefectMasterDarkPath(1, 1);
        filtered = vez::DefectMasterFilteredDarkPath(1, 1);
        vez::test::WriteFileBytes(vez::DefectMapPath(1, 1), "# VEZ2 Defect Map v1\n");
    }
    void TearDown() override {
        delete pAppConfig;
        pAppConfig = nullptr;
    }
    // The damaged file in every place a reader looks for one.
    void Place(const std::string& bytes) {
        for (const wxString& p : {library, master, filtered}) vez::test::WriteFileBytes(p, bytes);
    }
    wxString library, master, filtered;
};

}  // namespace

TEST_F(DamagedFilesTest, EveryReaderRefusesDamagedFilesWithItsOwnMessage) {
    const std::string unsupported = "Unsupported type or read error loading FITS file ";
    for (const DamagedFits& c : vez::test::DamagedFitsCases()) {
        const wxString written = wxFileName(vez::test::TempHome(), c.name).GetFullPath();
        vez::test::WriteDamagedFits(c.name, written);
        const std::string bytes = vez::test::ReadFileBytes(written);
        ASSERT_LT(bytes.size(), 4u << 20) << c.name;
        Place(bytes);
        const long fileKb = static_cast<long>(bytes.size() / 1024);
        const std::string lib = library.utf8_string(), mst = master.utf8_string(), flt = filtered.utf8_string();

        // What each reader must say. A wrapped file is no FITS file; the
        // others have a plain first unit and damage after it.
        const bool wrapped = c.damage == DamagedFits::Wrapped;
        struct Expect {
            Reader reader;
            bool failed;
            size_t frames;
            std::vector<std::string> alerts;
        };
        const std::vector<Expect> expects = {
            {FrameReader, true, 0, {(wrapped ? "Error opening FITS file " : unsupported) + lib}},
            {DarkLibrary,
             true,
             wrapped ? 0u : 1u,
             {(wrapped ? "Error opening FITS file " : "Error reading data from ") + lib}},
            {LibraryMatch, wrapped, 0, {}},
            {MasterDarks,
             true,
             0,
             {(wrapped ? "Error opening FITS file " : unsupported) + mst,
              (wrapped ? "Error opening FITS file " : unsupported) + flt}},
            {DefectMapMatch, wrapped, 0, {}},
        };
        for (const Expect& e : expects) {
            const char* readerName = kReaderNames[e.reader];
            const wxString path = e.reader == MasterDarks || e.reader == DefectMapMatch ? master : library;
            const vez::test::ChildResult child =
                vez::test::RunInChild([&] { return Report(Read(e.reader, path)); }, 60);
            if (!child.exited) {
                ADD_FAILURE() << c.name << ", " << readerName << ": "
                              << (child.timedOut ? "still running after 60 s" : "ended by signal ")
                              << (child.timedOut ? "" : std::to_string(child.signal));
                continue;
            }
            const Outcome o = Parse(child.output);
            EXPECT_EQ(o.failed, e.failed) << c.name << ", " << readerName;
            EXPECT_EQ(o.alerts, e.alerts) << c.name << ", " << readerName;
            if (e.reader == DarkLibrary) {
                EXPECT_EQ(o.frames, e.frames) << c.name;
            }
            EXPECT_LT(o.grewKb, 2 * fileKb + 10 * 1024) << c.name << ", " << readerName;
        }
    }
}
