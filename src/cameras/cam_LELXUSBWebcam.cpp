/*
 * Turns the control words that the base class sends while it connects and captures into the five
 * values of the adapter. LEControl reads the current values, changes those the word names and
 * writes all five back, so the adapter holds the state between words. Connect opens and resets the
 * adapter before the base class connects, because that step already sends the idle word through
 * LEControl.
 */
#include "cameras/cam_LELXUSBWebcam.h"

#include <wx/intl.h>

#include "core/vez_error.h"
#include "lxusb/lxusb.h"

// The adapter's line values.
namespace {
const int kLineOff = 1;
const int kLineOn = 2;
const int kPhaseIdle = 2;
const int kPhaseLong = 3;
const int kPhaseFinal = 4;
}  // namespace

Camera_LELxUsbWebcamClass::Camera_LELxUsbWebcamClass(int deviceNumber) : Camera_LEWebcamClass(deviceNumber) {
    CameraName = "Usb USB Webcam";
}

Camera_LELxUsbWebcamClass::~Camera_LELxUsbWebcamClass() {
    Camera_LELxUsbWebcamClass::Disconnect();
}

bool Camera_LELxUsbWebcamClass::Connect() {
    try {
        if (!lxusb::LXUSB_Open()) {
            ShowMessageBox(_("Unable to open LXUSB device"), _("Error"), wxOK | wxICON_ERROR);
            throw ERROR_INFO("LXUSB_Open failed");
        }
        lxusb::LXUSB_Reset();
        if (Camera_LEWebcamClass::Connect()) throw ERROR_INFO("base class Connect() failed");
        return false;
    } catch (const VezError&) {
        Camera_LELxUsbWebcamClass::Disconnect();
        return true;
    }
}

bool Camera_LELxUsbWebcamClass::Disconnect() {
    lxusb::LXUSB_Reset();
    lxusb::LXUSB_Close();
    try {
        if (Camera_LEWebcamClass::Disconnect()) throw ERROR_INFO("Base class Disconnect() failed");
        return false;
    } catch (const VezError&) {
        return true;
    }
}

bool Camera_LELxUsbWebcamClass::LEControl(int actions) {
    lxusb::Lines l;
    lxusb::LXUSB_GetAll(&l.frame1, &l.frame2, &l.line3, &l.amp, &l.phase);

    // LE_LONG_WORD (0x354) gives 2 for both frame lines, line3 and amp, and 3 for the phase.
    if (actions & LE_EXPOSURE_STOP) {
        l.frame1 = l.frame2 = kLineOff;
    } else {
        if (actions & LE_EXPOSURE_START_1) l.frame1 = kLineOn;
        if (actions & LE_EXPOSURE_START_2) l.frame2 = kLineOn;
    }
    if (actions & LE_LINE3_OFF)
        l.line3 = kLineOff;
    else if (actions & LE_LINE3_ON)
        l.line3 = kLineOn;
    if (actions & LE_AMP_OFF)
        l.amp = kLineOff;
    else if (actions & LE_AMP_ON)
        l.amp = kLineOn;
    // A word without a phase bit keeps the phase: LE_STOP_WORD leaves the 4 of LE_FINAL_WORD
    // standing until LE_IDLE_WORD makes it 2.
    if (actions & LE_PHASE_IDLE)
        l.phase = kPhaseIdle;
    else if (actions & LE_PHASE_FINAL)
        l.phase = kPhaseFinal;
    else if (actions & LE_PHASE_LONG)
        l.phase = kPhaseLong;

    lxusb::LXUSB_SetAll(l.frame1, l.frame2, l.line3, l.amp, l.phase);
    return false;
}
