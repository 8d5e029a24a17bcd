/*
 * Holds the main window's guiding and exposure settings and writes changes to the configuration as
 * they are made. Most belong to the current profile, while server mode and language are global.
 * Setters that check their value replace a bad one with a default, store that default and return
 * true. LoadFromProfile sends stored values through the same setters, so a bad entry is also
 * corrected in the profile. For automatic exposure, ConfigureAutoExposure sets the limits,
 * RestartAutoExposure goes to the longest exposure and TuneAutoExposure adjusts it from the
 * measured SNR.
 */
#include "app/frame_settings.h"

#include <algorithm>
#include <cmath>

#include "app/exposure_durations.h"
#include "core/configuration.h"
#include "core/debuglog.h"
#include "core/vez_error.h"
#include "tools/calstep_calc.h"

namespace {
// Null while there is no configuration; callers test for it, so a setter then still changes the
// value in memory but stores nothing.
ConfigBranch* Profile() {
    return pAppConfig ? &pAppConfig->ProfileBranch : nullptr;
}
ConfigBranch* Global() {
    return pAppConfig ? &pAppConfig->GlobalBranch : nullptr;
}
}  // namespace

bool FrameSettings::SetNoiseReduction(int method) {
    bool error = false;
    try {
        if (method < 0 || method > 2) throw ERROR_INFO("invalid noiseReductionMethod");
        m_noiseReductionMethod = method;
    } catch (const VezError&) {
        m_noiseReductionMethod = 0;
        error = true;
    }
    // Written on both paths, so the profile holds the value in use even after a rejected one.
    if (ConfigBranch* p = Profile()) p->PutInt("/NoiseReductionMethod", m_noiseReductionMethod);
    return error;
}

bool FrameSettings::SetTimeLapseMs(int ms) {
    bool error = false;
    try {
        if (ms < 0) throw ERROR_INFO("timeLapse < 0");
        m_timeLapseMs = ms;
    } catch (const VezError&) {
        m_timeLapseMs = 0;
        error = true;
    }
    if (ConfigBranch* p = Profile()) p->PutInt("/frame/timeLapse", m_timeLapseMs);
    return error;
}

bool FrameSettings::SetFocalLengthMm(int mm) {
    bool error = false;
    try {
        if (mm < 0) throw ERROR_INFO("focal length < 0");
        m_focalLengthMm = mm;
    } catch (const VezError&) {
        m_focalLengthMm = 0;
        error = true;
    }
    if (ConfigBranch* p = Profile()) p->PutInt("/frame/focalLength", m_focalLengthMm);
    return error;
}

void FrameSettings::SetAutoLoadsCalibration(bool autoLoad) {
    // An unchanged value returns before the write, so the profile is touched only on a real
    // change.
    if (m_autoLoadCalibration == autoLoad) return;
    m_autoLoadCalibration = autoLoad;
    if (ConfigBranch* p = Profile()) p->PutBoolean("/AutoLoadCalibration", autoLoad);
}

void FrameSettings::ChangeServerMode(bool serverMode) {
    m_serverMode = serverMode;
    if (ConfigBranch* g = Global()) g->PutBoolean("/ServerMode", serverMode);
}

bool FrameSettings::StoreLanguage(int code) {
    // A negative code is stored as 0, the value StoredLanguage also returns when nothing is
    // stored. No member keeps the language, so reading it back goes to the configuration.
    bool error = code < 0;
    if (ConfigBranch* g = Global()) g->PutInt("/wxLanguage", error ? 0 : code);
    return error;
}

int FrameSettings::StoredLanguage() {
    ConfigBranch* g = Global();
    return g ? g->GetInt("/wxLanguage", 0) : 0;
}

bool FrameSettings::SetDitherScale(double factor) {
    bool error = false;
    try {
        // Written as a negated comparison so that a NaN factor is rejected too; factor <= 0.0
        // would let it through.
        if (!(factor > 0.0)) throw ERROR_INFO("ditherScaleFactor <= 0");
        m_ditherScaleFactor = factor;
    } catch (const VezError&) {
        m_ditherScaleFactor = 1.0;
        error = true;
    }
    if (ConfigBranch* p = Profile()) p->PutDouble("/DitherScaleFactor", m_ditherScaleFactor);
    return error;
}

void FrameSettings::SetRaOnlyDither(bool raOnly) {
    m_ditherRaOnly = raOnly;
    if (ConfigBranch* p = Profile()) p->PutBoolean("/DitherRaOnly", raOnly);
}

void FrameSettings::ConfigureAutoExposure(int minExposure, int maxExposure, double targetSNR) {
    gDebugLog.LogLine("AutoExp: config min = %d max = %d snr = %.2f", minExposure, maxExposure, targetSNR);
    if (ConfigBranch* p = Profile()) {
        p->PutInt("/auto_exp/exposure_min", minExposure);
        p->PutInt("/auto_exp/exposure_max", maxExposure);
        p->PutDouble("/auto_exp/target_snr", targetSNR);
    }
    // The current exposure is left alone here. New limits take effect with the next
    // RestartAutoExposure or TuneAutoExposure.
    m_autoExp.minExposure = minExposure;
    m_autoExp.maxExposure = maxExposure;
    m_autoExp.targetSNR = targetSNR;
}

void FrameSettings::RestartAutoExposure() {
    if (!m_autoExp.enabled) return;
    gDebugLog.LogLine("AutoExp: reset exp to %d", m_autoExp.maxExposure);
    // Starting from the longest exposure gives a faint star the best chance to be found;
    // TuneAutoExposure then shortens it step by step.
    m_exposureDuration = m_autoExp.maxExposure;
}

void FrameSettings::TuneAutoExposure(double snr) {
    if (!m_autoExp.enabled) return;
    // This also keeps the division below away from zero and tiny values. A star this weak gets the
    // longest exposure at once instead of a gradual rise.
    if (!(snr >= 1.0)) {  // also a ratio that is not a number
        gDebugLog.LogLine("AutoExp: low SNR (%.2f), reset exp to %d", snr, m_autoExp.maxExposure);
        m_exposureDuration = m_autoExp.maxExposure;
        return;
    }
    double ratio = m_autoExp.targetSNR / snr;
    double current = m_exposureDuration;
    // The ratio is squared because SNR grows roughly with the square root of exposure time when
    // photon noise dominates: doubling the SNR takes about four times the exposure.
    double ideal = current * ratio * ratio;
    // Only part of the way is taken per call, so one noisy reading cannot swing the exposure far.
    // The step up is larger than the step down, which recovers a fading star sooner.
    double gain = snr < m_autoExp.targetSNR ? 0.2 : 0.15;
    // Adding 0.5 before floor rounds to the nearest millisecond. With a target of 6 and 1000 ms,
    // an SNR of 3 gives an ideal of 4000 and a next value of 1600. From 2000 ms, an SNR of 12
    // gives an ideal of 500 and a next value of 1775. A NaN fails the first test below and ends at
    // the minimum.
    double next = std::floor((ideal - current) * gain + current + 0.5);
    // Clamped before it becomes an int, so no ratio can overflow it.
    if (!(next >= m_autoExp.minExposure))
        m_exposureDuration = m_autoExp.minExposure;
    else if (next > m_autoExp.maxExposure)
        m_exposureDuration = m_autoExp.maxExposure;
    else
        m_exposureDuration = static_cast<int>(next);
    gDebugLog.LogLine("AutoExp: adjust SNR=%.2f new exposure %d", snr, m_exposureDuration);
}

int FrameSettings::ExposureDurationSelected(const wxString& label) {
    // The automatic entry is recognised by its caption in use, so SetAutoLabel must run before a
    // caption stored under that label is passed in.
    int duration = DurationForLabel(label);
    if (duration <= 0) {
        if (!m_autoExp.enabled) gDebugLog.LogLine("AutoExp: enabled");
        // The exposure in use is kept as the starting point: after a fixed 2000 ms, tuning
        // continues from 2000 until RestartAutoExposure is called.
        m_autoExp.enabled = true;
    } else {
        gDebugLog.LogLine("OnExposureDurationSelected: duration = %d", duration);
        m_exposureDuration = duration;
        m_autoExp.enabled = false;
    }
    // The caption is stored, not the duration, because LoadFromProfile hands it back as the choice
    // to select.
    if (ConfigBranch* p = Profile()) p->PutString("/ExposureDuration", label);
    return duration;
}

wxString FrameSettings::LoadFromProfile() {
    ConfigBranch* p = Profile();
    // Index 7 of the table, "1.0 s". Without a configuration the members keep their present
    // values.
    if (!p) return ExposureDurations::Label(ExposureDurationIndex(1000));
    SetNoiseReduction(p->GetInt("/NoiseReductionMethod", 0));
    SetDitherScale(p->GetDouble("/DitherScaleFactor", 1.0));
    SetRaOnlyDither(p->GetBoolean("/DitherRaOnly", false));
    SetTimeLapseMs(p->GetInt("/frame/timeLapse", 0));
    SetAutoLoadsCalibration(p->GetBoolean("/AutoLoadCalibration", false));
    SetFocalLengthMm(p->GetInt("/frame/focalLength", 0));
    int minExp = p->GetInt("/auto_exp/exposure_min", 1000);
    int maxExp = p->GetInt("/auto_exp/exposure_max", 5000);
    double snr = p->GetDouble("/auto_exp/target_snr", 6.0);
    ConfigureAutoExposure(minExp, maxExp, snr);
    // RestartAutoExposure does nothing while automatic exposure is off, and it uses the maximum
    // just configured, so both steps must come before it.
    m_autoExp.enabled = true;
    RestartAutoExposure();
    // The caption is only returned, not applied. Automatic exposure stays on until
    // ExposureDurationSelected receives a fixed duration's caption.
    return p->GetString("/ExposureDuration", ExposureDurations::Label(ExposureDurationIndex(1000)));
}

wxString FrameSettings::SettingsSummaryText(double arcsecPerPixel) const {
    static const char* const kNoise[] = {"none", "2x2 mean", "3x3 median"};
    // The names follow the method numbers 0 to 2; the range test below keeps the index inside the
    // array and falls back to "none".
    int method = m_noiseReductionMethod;
    return wxString::Format(
        "Dither = %s, Dither scale = %.3f, Image noise reduction = %s, Guide-frame time lapse = %d, Server %s\n%s\n",
        m_ditherRaOnly ? "RA only" : "both axes", m_ditherScaleFactor, kNoise[method >= 0 && method <= 2 ? method : 0],
        static_cast<int>(m_timeLapseMs), m_serverMode ? "enabled" : "disabled", PixelScaleSummaryText(arcsecPerPixel));
}

wxString FrameSettings::ExposureSummaryText() const {
    if (m_autoExp.enabled)
        return wxString::Format("Auto (min = %d ms, max = %d ms, SNR = %.2f)", m_autoExp.minExposure,
                                m_autoExp.maxExposure, m_autoExp.targetSNR);
    return wxString::Format("%d ms", m_exposureDuration);
}

wxString FrameSettings::PixelScaleSummaryText(double arcsecPerPixel) const {
    // Exactly 1.0 is what ImageScale returns for an unknown scale, hence the direct comparison of
    // doubles.
    wxString scale =
        arcsecPerPixel == 1.0 ? wxString("unspecified") : wxString::Format("%.2f ", arcsecPerPixel) + "arc-sec/px";
    wxString focal = m_focalLengthMm != 0 ? wxString::Format("%d", m_focalLengthMm) + " mm" : wxString("unspecified");
    return wxString::Format("Pixel scale = %s, Focal length = %s", scale, focal);
}

double FrameSettings::ImageScale(double pixelSizeUm, int focalLengthMm) {
    // Zero stands for a value not set, and it is caught here so that CalcImageScale never receives
    // it.
    if (pixelSizeUm == 0.0 || focalLengthMm == 0) return 1.0;
    return CalcImageScale(pixelSizeUm, focalLengthMm);
}

int FrameSettings::ClampGamma(int percent) {
    // For example, 5 becomes 10 and 450 becomes 300.
    return std::clamp(percent, 10, 300);
}
