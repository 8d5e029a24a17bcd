// What the bad-pixel refinement window opens, written for the current
// profile: master darks and an empty defect map.
#pragma once

#include <gtest/gtest.h>
#include <wx/arrstr.h>

#include "guiding/defect_map.h"
#include "guiding/defect_master_darks.h"

namespace vez::test {

// Master darks of width x height (a little noise, one hot pixel at (3, 4),
// 25 frames of 15 s) and a defect map without defects, saved for the
// current profile.
inline void WriteDefectFiles(int width, int height) {
    DefectMasterDarks darks;
    darks.masterDark.Init(width, height);
    for (int i = 0; i < darks.masterDark.NPixels; ++i) darks.masterDark.Pixels[i] = 1000 + (i * 7) % 11;
    darks.masterDark.PixelAt(3, 4) = 60000;
    darks.masterDark.ExposureMs = 15000;
    darks.masterDark.StackCount = 25;
    darks.Build();
    ASSERT_FALSE(darks.Save("note"));
    ASSERT_FALSE(DefectMap(CurrentProfileIdOrZero()).Save(wxArrayString()));
}

}  // namespace vez::test
