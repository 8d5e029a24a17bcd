// The main window's settings that belong to no device: noise reduction, time
// lapse, focal length, calibration auto-load, server mode, the language code,
// dither scale and RA-only dither, and the exposure choice with automatic
// exposure. Setters validate, keep the value and write it to the store at once;
// the summaries are the texts the guide log writes into its headers.
//
// A plain class so that the rules are tested without a window; the main window
// holds one and forwards to it.
#pragma once

#include <atomic>
#include <wx/string.h>

struct AutoExposureConfig {
    bool enabled = false;
    int minExposure = 1000;  // ms
    int maxExposure = 5000;  // ms
    double targetSNR = 6.0;
};

class FrameSettings {
public:
    // Noise reduction applied to every frame: 0 none, 1 mean of each 2x2 block, 2 3x3 median.
    bool SetNoiseReduction(int method);
    int NoiseReductionMethod() const { return m_noiseReductionMethod.load(); }

    // Pause before each exposure, ms (0 or more).
    bool SetTimeLapseMs(int ms);
    int TimeLapseMs() const { return m_timeLapseMs.load(); }

    // Guide telescope focal length, mm; 0 means unknown.
    bool SetFocalLengthMm(int mm);
    int FocalLengthMm() const { return m_focalLengthMm; }

    void SetAutoLoadsCalibration(bool autoLoad);
    bool AutoLoadsCalibration() const { return m_autoLoadCalibration; }

    // Stores the server mode; starting and stopping the servers is the caller's job.
    void ChangeServerMode(bool serverMode);
    bool IsServerMode() const { return m_serverMode; }

    // The language code in the global "/wxLanguage"; a negative code stores 0
    // and reports true.
    static bool StoreLanguage(int code);
    static int StoredLanguage();

    // Dither amount multiplier (> 0; anything else falls back to 1.0 and reports true).
    bool SetDitherScale(double factor);
    double DitherScale() const { return m_ditherScaleFactor; }
    void SetRaOnlyDither(bool raOnly);
    bool IsDitherRaOnly() const { return m_ditherRaOnly; }

    // Automatic exposure limits and target.
    void ConfigureAutoExposure(int minExposure, int maxExposure, double targetSNR);
    // With automatic exposure on, the next exposure starts over at the maximum.
    void RestartAutoExposure();
    // With automatic exposure on, one adjustment of the next exposure from the
    // guide star's signal-to-noise ratio, kept within the limits.
    void TuneAutoExposure(double snr);
    void EnableAutoExposure(bool enabled) { m_autoExp.enabled = enabled; }
    const AutoExposureConfig& AutoExposureSettings() const { return m_autoExp; }

    // The exposure choice by caption: the automatic entry switches automatic
    // exposure on, a fixed duration switches it off and becomes the duration.
    // Writes the caption to "/ExposureDuration". Returns the caption's duration
    // (-1 for automatic).
    int ExposureDurationSelected(const wxString& label);
    int ExposureDuration() const { return m_exposureDuration; }

    // Reads every setting above from the current profile, in the order the
    // main window loads them, ending with the exposure caption (returned, so
    // the caller can show it).
    wxString LoadFromProfile();

    // Summary texts. arcsecPerPixel is the image scale, exactly 1.0 when unknown.
    wxString SettingsSummaryText(double arcsecPerPixel) const;
    wxString ExposureSummaryText() const;
    wxString PixelScaleSummaryText(double arcsecPerPixel) const;

    // The image scale of a pixel size (µm) at a focal length (mm): exactly 1.0
    // when either is 0.
    static double ImageScale(double pixelSizeUm, int focalLengthMm);

    // The stored gamma (percent) clamped to the slider's range 10..300.
    static int ClampGamma(int percent);

private:
    std::atomic<int> m_noiseReductionMethod{0};
    std::atomic<int> m_timeLapseMs{0};
    int m_focalLengthMm = 0;
    bool m_autoLoadCalibration = false;
    bool m_serverMode = true;
    double m_ditherScaleFactor = 1.0;
    bool m_ditherRaOnly = false;
    AutoExposureConfig m_autoExp;
    int m_exposureDuration = 1000;
};
