// Starlight Xpress cameras through their maker's library: full frames only,
// full-height frames rebuilt from the single field that interlaced models
// deliver, the CMOS guider's frames levelled from their 16 reference
// columns, a mechanical shutter where there is one, and the camera's own
// guide port.
#pragma once

#include <cstdint>
#include <vector>
#include <wx/string.h>

#include "cameras/camera.h"
#include "sxusb/sxusb.h"

class Camera_SXVClass : public GuideCamera {
public:
    Camera_SXVClass();
    ~Camera_SXVClass() override;

    bool ST4NonGuiMoveAvailable() override { return true; }
    bool ST4PulseGuideScope(int direction, int durationMs) override;

    bool CanCaptureInThread() override { return true; }
    using GuideCamera::CaptureFrame;
    bool CaptureFrame(int durationMs, usImage& img, const wxRect& subframe, bool recon) override;
    bool Connect() override;
    bool Disconnect() override;
    void PrepareCapture() override {}

private:
    sxusb::Handle m_handle = 0;
    sxusb::CameraParams m_params{};
    uint16_t m_model = 0;
    uint16_t m_subModel = 0;
    bool m_interlaced = false;
    int m_readoutWidth = 0;  // samples a row, the CMOS guider's reference columns included
    std::vector<uint16_t> m_readout;
};

// The list name of a model code: "SXV-" with 'M' (bit 0x40) or 'H', the
// sub-model (low five bits) and 'C' when bit 0x80 is set; 70 is "SXV-Lodestar".
wxString SxvModelName(uint16_t model);

// A full-height frame (width x 2 fieldRows) from one field: field row i is
// frame row 2i, frame row 2i + 1 the mean of rows 2i and 2i + 2, the last row
// a copy of the one above it.
void SxvDeinterlace(const uint16_t* field, int width, int fieldRows, unsigned short* frame);

// The CMOS guider's frame (rows of width - 16 samples) from its read-out:
// each row's samples less the mean of the row's 16 reference samples of the
// same parity (even and odd places taken apart), plus 1000, within 0..65535.
void SxvLevelCmosRows(const uint16_t* readout, int width, int rows, unsigned short* frame);
