/*
 * Simulated sensor and guide-port libraries, both backed by one SimSspiagLibraries object, so
 * their calls land in one log in the order they came. The constructor fills the two dynlib
 * libraries and installs the object in the slot; each entry then reaches it through a DeviceCall.
 * With no object installed, opening returns 0 and the other entries do nothing.
 */
#include "sspiag/sspiag.h"

namespace sspiag {

// The position is also the template argument of SetInt, so a reordering must be repeated in the
// constructor.
const char* const kSensorEntries[18] = {"setDevName",       "getFullSizeImage",   "RowNoiseReductionMethod",
                                        "BlackCalibration", "RowNoiseConstant",   "openQHY5V",
                                        "AGC_enable",       "AEC_enable",         "bitCompanding",
                                        "LongExpMode",      "HighDynamic",        "BlackOffset",
                                        "HighGainBoost",    "setQHY5VGlobalGain", "setTotalShutterWidth",
                                        "ReadMode",         "setLongExpTime",     "QHY5VInit"};

namespace {

standin::Slot<SimSspiagLibraries> s_sim("SSPIAG libraries");
using Call = standin::DeviceCall<SimSspiagLibraries>;

void SetDevName(const char* name) {
    Call sim(s_sim, "setDevName", name);
}
void GetFullSizeImage(unsigned char* buffer) {
    Call sim(s_sim, "getFullSizeImage");
    if (!sim) return;
    // Writes all kRawSize bytes whatever the caller allocated. Pattern adds the row number, so
    // rows differ: offset 1 gives 7, while offset 801 gives 5607 + 1, cut to 232.
    for (int i = 0; i < kRawSize; i++) buffer[i] = SimSspiagLibraries::Pattern(i);
}
// The one-integer entries, each under its own name.
template <int kEntry>
void SetInt(int value) {
    // Each kEntry makes a separate function, which is how a plain function pointer without context
    // still knows the name to log.
    Call sim(s_sim, kSensorEntries[kEntry], value);
}
int Open() {
    Call sim(s_sim, "openQHY5V");
    return sim ? sim->openResult : 0;
}
void ReadMode(int a, int b, int c, int d) {
    Call sim(s_sim, "ReadMode", a, b, c, d);
}
void Init() {
    Call sim(s_sim, "QHY5VInit");
}
void SendGuideCommand(const char* deviceName, int bits, int duration) {
    Call sim(s_sim, "sendGuideCommand", deviceName, bits, duration);
}

}  // namespace

SimSspiagLibraries::SimSspiagLibraries() {
    sensor.Add(kSensorEntries[0], &SetDevName);
    sensor.Add(kSensorEntries[1], &GetFullSizeImage);
    // Index and template argument must agree, or the call is logged under another entry's name.
    sensor.Add(kSensorEntries[2], &SetInt<2>);
    sensor.Add(kSensorEntries[3], &SetInt<3>);
    sensor.Add(kSensorEntries[4], &SetInt<4>);
    sensor.Add(kSensorEntries[5], &Open);
    sensor.Add(kSensorEntries[6], &SetInt<6>);
    sensor.Add(kSensorEntries[7], &SetInt<7>);
    sensor.Add(kSensorEntries[8], &SetInt<8>);
    sensor.Add(kSensorEntries[9], &SetInt<9>);
    sensor.Add(kSensorEntries[10], &SetInt<10>);
    sensor.Add(kSensorEntries[11], &SetInt<11>);
    sensor.Add(kSensorEntries[12], &SetInt<12>);
    sensor.Add(kSensorEntries[13], &SetInt<13>);
    sensor.Add(kSensorEntries[14], &SetInt<14>);
    sensor.Add(kSensorEntries[15], &ReadMode);
    sensor.Add(kSensorEntries[16], &SetInt<16>);
    sensor.Add(kSensorEntries[17], &Init);
    guide.Add("sendGuideCommand", &SendGuideCommand);
    s_sim.Install(this);
}

SimSspiagLibraries::~SimSspiagLibraries() {
    // Leaves the slot alone when another instance has replaced this one.
    if (s_sim.Get() == this) s_sim.Install(nullptr);
}

}  // namespace sspiag
