// The device-interface stand-in: nothing present without a device set, and
// with one only its own class, its devices in order, exclusive opens and
// requests that reach the opened device.
#include <gtest/gtest.h>

#include "devio/devio.h"

namespace {

const char kClass[] = "{4F756A7C-F353-47EE-851F-4B169FDD3D15}";

// A device that answers every request with its own number and remembers
// whether it is open.
class NumberedDevice : public devio::Device {
public:
    explicit NumberedDevice(uint8_t number, bool opens = true) : m_number(number), m_opens(opens) {}
    bool Open() override {
        // Refusing while already open makes an open exclusive. A device built with opens set to
        // false refuses at the first try too.
        if (!m_opens || open) return false;
        open = true;
        return true;
    }
    void Close() override { open = false; }
    bool Control(uint32_t code, const uint8_t*, size_t inLen, uint8_t* out, size_t outLen, size_t* returned,
                 int timeoutMs) override {
        // The request is recorded before the length check, so a request that is then refused still
        // leaves its code, input length and timeout behind.
        lastCode = code;
        lastInLen = inLen;
        lastTimeout = timeoutMs;
        // With no room for output the request fails before out is touched, which lets a caller
        // pass a null out with length 0. The returned count is not set on this path.
        if (outLen == 0) return false;
        out[0] = m_number;
        *returned = outLen + 10;  // more than fits: the stand-in cuts it
        return true;
    }
    bool open = false;
    uint32_t lastCode = 0;
    size_t lastInLen = 0;
    int lastTimeout = 0;

private:
    uint8_t m_number;
    bool m_opens;
};

}  // namespace

TEST(Devio, WithoutADeviceSetNothingIsPresent) {
    EXPECT_EQ(devio::CountInterfaces(kClass), 0);
    EXPECT_EQ(devio::OpenInterface(kClass, 0), nullptr);
    // The nines and the seven are markers: a refused request must set the count to 0 but leave the
    // output bytes as they were.
    uint8_t out[4] = {9, 9, 9, 9};
    size_t returned = 7;
    EXPECT_FALSE(devio::Control(nullptr, 1, nullptr, 0, out, sizeof(out), &returned, 100));
    EXPECT_EQ(returned, 0u);
    EXPECT_EQ(out[0], 9);
    devio::Close(nullptr);
}

TEST(Devio, ADeviceSetPresentsItsClassAndOpensEachDeviceOnce) {
    NumberedDevice first(1), second(2), closed(3, false);
    devio::DeviceSet set(kClass);
    // The set holds plain pointers, so the devices are declared before it and outlive it. Their
    // order here is the index order used by OpenInterface.
    set.devices = {&first, &second, &closed};
    // The class text is matched without regard to case: the set was made with the upper-case form.
    EXPECT_EQ(devio::CountInterfaces("{4f756a7c-f353-47ee-851f-4b169fdd3d15}"), 3);
    EXPECT_EQ(devio::CountInterfaces("{00000000-0000-0000-0000-000000000000}"), 0);
    EXPECT_EQ(devio::OpenInterface("{00000000-0000-0000-0000-000000000000}", 0), nullptr);
    // With three devices the valid indexes are 0 to 2, so 3 and -1 are the nearest ones outside.
    EXPECT_EQ(devio::OpenInterface(kClass, 3), nullptr);
    EXPECT_EQ(devio::OpenInterface(kClass, -1), nullptr);
    EXPECT_EQ(devio::OpenInterface(kClass, 2), nullptr);  // cannot be opened

    devio::File* file = devio::OpenInterface(kClass, 1);
    ASSERT_NE(file, nullptr);
    EXPECT_TRUE(second.open);
    EXPECT_EQ(devio::OpenInterface(kClass, 1), nullptr);  // exclusive
    const uint8_t pipe[4] = {2, 0, 0, 0};
    uint8_t out[3] = {};
    size_t returned = 0;
    EXPECT_TRUE(devio::Control(file, 2236546, pipe, sizeof(pipe), out, sizeof(out), &returned, 250));
    // The answer is the number of the second device, which shows that index 1 led to it and not to
    // its neighbour.
    EXPECT_EQ(out[0], 2);
    // The device claims 3 + 10 = 13 bytes, and the caller is told 3, the size of its buffer.
    EXPECT_EQ(returned, sizeof(out));
    EXPECT_EQ(second.lastCode, 2236546u);
    EXPECT_EQ(second.lastInLen, 4u);
    EXPECT_EQ(second.lastTimeout, 250);
    // The count still holds 3 from the request before. The device leaves it alone when it refuses,
    // so the 0 expected next has to come from devio::Control.
    EXPECT_FALSE(devio::Control(file, 1, nullptr, 0, nullptr, 0, &returned, 250));
    EXPECT_EQ(returned, 0u);
    devio::Close(file);
    EXPECT_FALSE(second.open);
    EXPECT_FALSE(first.open);
    // The refused request counts as well as the answered one.
    EXPECT_EQ(set.log.Count("Control"), 2);
}

TEST(Devio, AFileOutlivingItsDeviceSetReachesNothing) {
    NumberedDevice device(1);
    devio::File* file;
    {
        devio::DeviceSet set(kClass);
        set.devices = {&device};
        file = devio::OpenInterface(kClass, 0);
        ASSERT_NE(file, nullptr);
    }
    uint8_t out[1] = {0};
    // The device object still exists here, but the set that led to it is gone. The request must
    // fail without writing to out, and the file is still closed afterwards.
    EXPECT_FALSE(devio::Control(file, 1, nullptr, 0, out, 1, nullptr, 10));
    EXPECT_EQ(out[0], 0);
    devio::Close(file);
}

TEST(Devio, ControlCodesAreBuiltAsTheDriversBuildThem) {
    // The device type is shifted left by 16, the access by 14 and the function by 2, and the
    // method fills the low two bits: 0x22 gives 2228224, 0x821 gives 8324, and method 1 makes
    // 2236549.
    EXPECT_EQ(devio::ControlCode(0x22, 0x821, devio::MethodInDirect, devio::AnyAccess), 2236549u);
    EXPECT_EQ(devio::ControlCode(0x22, 0x820, devio::MethodOutDirect, devio::AnyAccess), 2236546u);
}
