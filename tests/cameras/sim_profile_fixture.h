// A test with a configuration store on profile 1 and the simulator's
// parameters at their defaults before and after it.
#pragma once

#include <gtest/gtest.h>

#include "cameras/sim_params.h"
#include "core/configuration.h"

class SimProfileTest : public ::testing::Test {
protected:
    void SetUp() override {
        pAppConfig = new AppConfig("VEZGuidingV2", 1);
        pAppConfig->ProfileBranch.UseProfile(1);
        SimCamParameters::Set(SimCamParameters());
    }
    void TearDown() override { SimCamParameters::Set(SimCamParameters()); }
    ConfigBranch& Profile() { return pAppConfig->ProfileBranch; }
};
