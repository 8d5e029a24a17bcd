/*
 * Checks the adapter calls with no adapter and with a simulated one, which takes effect by being
 * constructed. The simulated adapter hands back the values last written and logs each call.
 */
#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "lxusb/lxusb.h"

TEST(LxUsb, WithoutAnAdapterNothingOpensAndTheLinesReadZero) {
    EXPECT_FALSE(lxusb::LXUSB_Open());
    lxusb::LXUSB_Reset();
    lxusb::LXUSB_SetAll(2, 2, 2, 2, 3);
    // Filled with nines so that the zeros expected below must have been written by LXUSB_GetAll.
    int v[5] = {9, 9, 9, 9, 9};
    lxusb::LXUSB_GetAll(&v[0], &v[1], &v[2], &v[3], &v[4]);
    for (int x : v) EXPECT_EQ(x, 0);
    lxusb::LXUSB_Close();
}

TEST(LxUsb, ASimulatedAdapterKeepsTheValuesWrittenAndCanRefuseToOpen) {
    lxusb::SimLxUsbAdapter adapter;
    EXPECT_TRUE(lxusb::LXUSB_Open());
    lxusb::LXUSB_SetAll(2, 1, 2, 1, 4);
    int v[5];
    lxusb::LXUSB_GetAll(&v[0], &v[1], &v[2], &v[3], &v[4]);
    EXPECT_EQ(std::vector<int>(v, v + 5), (std::vector<int>{2, 1, 2, 1, 4}));
    EXPECT_EQ(adapter.log.Names(), (std::vector<std::string>{"Open", "SetAll", "GetAll"}));
    EXPECT_EQ(adapter.log.ArgsOf("SetAll"), std::vector<std::string>{"2, 1, 2, 1, 4"});
    // The switch is read at each open, so it can be turned off after an earlier open succeeded.
    adapter.opens = false;
    EXPECT_FALSE(lxusb::LXUSB_Open());
}
