/*
 * Checks how the simulator's parameters travel between the profile and the one shared set reached
 * through Get and Set. Load takes an image scale in arc-seconds per pixel, reads the /SimCam keys,
 * replaces values it cannot use and converts drift and backlash to pixels; Save converts them
 * back. The tests write keys straight to the profile, call Load and look at Get, or go the other
 * way through Set and Save.
 */
#include <cmath>
#include <limits>
#include <gtest/gtest.h>

#include "cameras/sim_params.h"
#include "core/configuration.h"
#include "sim_profile_fixture.h"

namespace {

class SimParams : public SimProfileTest {};

}  // namespace

TEST_F(SimParams, DefaultsOnAnEmptyProfile) {
    // At 1 arc-second per pixel both units give the same number, so the defaults show unconverted.
    // Only the drift is divided by 60, from per minute to per second.
    SimCamParameters::Load(1.0);
    const SimCamParameters p = SimCamParameters::Get();
    EXPECT_EQ(p.nr_stars, 20);
    EXPECT_EQ(p.nr_hot_pixels, 8);
    EXPECT_EQ(p.noise_multiplier, 2.0);
    EXPECT_TRUE(p.use_pe);
    EXPECT_TRUE(p.use_default_pe_params);
    EXPECT_EQ(p.custom_pe_amp, 2.0);
    EXPECT_EQ(p.custom_pe_period, 240.0);
    EXPECT_DOUBLE_EQ(p.dec_drift_rate, 5.0 / 60.0);
    EXPECT_EQ(p.dec_backlash, 5.0);
    EXPECT_EQ(p.pe_scale, 5.0);
    EXPECT_EQ(p.seeing_scale, 2.0);
    EXPECT_EQ(p.cam_angle, 15.0);
    EXPECT_EQ(p.guide_rate, 15.0);
    EXPECT_EQ(p.pier_side, 0);
    EXPECT_TRUE(p.reverse_dec_pulse_on_west_side);
    EXPECT_FALSE(p.show_comet);
    EXPECT_EQ(p.comet_rate_x, 555.0);
    EXPECT_EQ(p.comet_rate_y, -123.4);
    EXPECT_EQ(p.clouds_inten, 0);
}

TEST_F(SimParams, ArcSecondValuesConvertWithTheImageScale) {
    Profile().PutDouble("/SimCam/dec_drift", 12.0);
    Profile().PutDouble("/SimCam/dec_backlash", 4.0);
    SimCamParameters::Load(0.5);  // 2 pixels per arc-second
    SimCamParameters p = SimCamParameters::Get();
    EXPECT_EQ(p.pixels_per_arcsec, 2.0);
    EXPECT_DOUBLE_EQ(p.dec_drift_rate, 12.0 * 2.0 / 60.0);
    EXPECT_EQ(p.dec_backlash, 8.0);

    // and back again on save
    p.dec_drift_rate = 0.5;
    p.dec_backlash = 3.0;
    p.clouds_inten = 10;
    // Save uses the scale held in the parameters, here 2 pixels per arc-second: 0.5 * 60 / 2 = 15
    // arc-seconds per minute, and 3 / 2 = 1.5. The cloud value is set but must not reach the
    // profile.
    SimCamParameters::Set(p);
    SimCamParameters::Save();
    EXPECT_DOUBLE_EQ(Profile().GetDouble("/SimCam/dec_drift", 0), 15.0);
    EXPECT_DOUBLE_EQ(Profile().GetDouble("/SimCam/dec_backlash", 0), 1.5);
    EXPECT_FALSE(Profile().ContainsKey("/SimCam/clouds_inten"));

    // an unusable image scale counts as no scale
    SimCamParameters::Load(0.0);
    EXPECT_EQ(SimCamParameters::Get().pixels_per_arcsec, 1.0);
    // NaN compares false with every number, so a check written as scale <= 0 would let it through.
    SimCamParameters::Load(std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(SimCamParameters::Get().pixels_per_arcsec, 1.0);
}

TEST_F(SimParams, StoredValuesAreRangeChecked) {
    struct Case {
        const char* key;
        double stored;
        double SimCamParameters::*field;
        double expected;
    };
    // There are two outcomes. A number beyond its range is moved to the nearest limit, as backlash
    // -3 to 0, while one that makes no sense, such as a period of 0 or an infinite angle, gives
    // way to the default. The drift limit of 30 arc-seconds per minute is 0.5 pixels per second
    // here.
    const Case cases[] = {
        {"/SimCam/dec_drift", 100.0, &SimCamParameters::dec_drift_rate, 30.0 / 60.0},
        {"/SimCam/dec_backlash", -3.0, &SimCamParameters::dec_backlash, 0.0},
        {"/SimCam/pe_scale", 50.0, &SimCamParameters::pe_scale, 20.0},
        {"/SimCam/seeing_scale", 9.0, &SimCamParameters::seeing_scale, 5.0},
        {"/SimCam/guide_rate", 300.0, &SimCamParameters::guide_rate, 225.0},
        {"/SimCam/guide_rate", 30.0, &SimCamParameters::guide_rate, 30.0},  // 2 x sidereal survives
        {"/SimCam/guide_rate", -1.0, &SimCamParameters::guide_rate, 0.0},
        {"/SimCam/noise", -1.0, &SimCamParameters::noise_multiplier, 0.0},
        {"/SimCam/noise", 1e9, &SimCamParameters::noise_multiplier, 5.0},
        {"/SimCam/pe_cust_period", 0.0, &SimCamParameters::custom_pe_period, 240.0},
        {"/SimCam/pe_cust_amp", -2.0, &SimCamParameters::custom_pe_amp, 2.0},
        {"/SimCam/cam_angle", std::numeric_limits<double>::infinity(), &SimCamParameters::cam_angle, 15.0},
        {"/SimCam/comet_rate_x", std::numeric_limits<double>::quiet_NaN(), &SimCamParameters::comet_rate_x, 555.0},
    };
    for (const Case& c : cases) {
        Profile().PutDouble(c.key, c.stored);
        SimCamParameters::Load(1.0);
        EXPECT_DOUBLE_EQ(SimCamParameters::Get().*c.field, c.expected) << c.key << " = " << c.stored;
        // Removed so that each row is tested alone, with the other keys absent.
        Profile().RemoveKey(c.key);
    }

    Profile().PutInt("/SimCam/nr_stars", -4);
    Profile().PutInt("/SimCam/nr_hot_pixels", 100000);
    // A side other than 0 or 1 falls back to 0; it is not clamped to 1.
    Profile().PutInt("/SimCam/pier_side", 7);
    SimCamParameters::Load(1.0);
    const SimCamParameters p = SimCamParameters::Get();
    EXPECT_EQ(p.nr_stars, 0);
    EXPECT_EQ(p.nr_hot_pixels, 50);
    EXPECT_EQ(p.pier_side, 0);
}

TEST_F(SimParams, SaveWritesEveryStoredField) {
    SimCamParameters p;
    p.nr_stars = 33;
    p.pier_side = 1;
    p.show_comet = true;
    p.cam_angle = 123.5;
    SimCamParameters::Set(p);
    SimCamParameters::Save();
    // Wipes the shared set, so the values checked below must have come from the profile.
    SimCamParameters::Set(SimCamParameters());
    SimCamParameters::Load(1.0);
    const SimCamParameters q = SimCamParameters::Get();
    EXPECT_EQ(q.nr_stars, 33);
    EXPECT_EQ(q.pier_side, 1);
    EXPECT_TRUE(q.show_comet);
    EXPECT_EQ(q.cam_angle, 123.5);
    for (const char* key :
         {"nr_stars", "nr_hot_pixels", "noise", "dec_backlash", "use_pe", "use_default_pe", "pe_scale", "pe_cust_amp",
          "pe_cust_period", "dec_drift", "seeing_scale", "cam_angle", "guide_rate", "pier_side",
          "reverse_dec_pulse_on_west_side", "show_comet", "comet_rate_x", "comet_rate_y"})
        EXPECT_TRUE(Profile().ContainsKey(wxString("/SimCam/") + key)) << key;
}

TEST_F(SimParams, FlipPierSideToggles) {
    EXPECT_EQ(SimCamParameters::FlipPierSide().pier_side, 1);
    EXPECT_EQ(SimCamParameters::FlipPierSide().pier_side, 0);
}
