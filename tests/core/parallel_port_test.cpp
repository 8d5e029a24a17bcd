// The parallel port over a simulated register bank: names to addresses, the
// unconnected port, bit changes of the data byte and the factory's hook.
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <sys/stat.h>

#include "core/configuration.h"
#include "core/debuglog.h"
#include "core/parallel_port.h"
#include "portio/portio.h"
#include "support/test_env.h"

using vez::test::DebugLogText;

namespace {

// Every test gets a bank and a port of its own. The order of the members matters: the bank is
// installed before the port is created, and since members are destroyed in reverse order, the port
// goes before the bank it works on.
class ParallelPortTest : public ::testing::Test {
protected:
    void SetUp() override {
        vez::test::StartDebugLog();
        // These four registers are the whole bank. An address outside it, such as 0x300, has
        // nothing behind it and fails on transfer.
        for (uint16_t addr : {0x3BC, 0x378, 0x278, 0x2BC}) ports.data[addr] = 0;
    }
    bool LogHas(const std::string& text) {
        gDebugLog.FlushFile();
        return DebugLogText().find(text) != std::string::npos;
    }
    // The address a connected port reaches, found by writing through it.
    int AddressReached(ParallelPort& port) {
        // Clears the value of an earlier probe, which would otherwise be taken for this one's.
        for (auto& [addr, value] : ports.data) value = 0;
        if (port.WriteByte(0xA5)) return -1;
        for (auto& [addr, value] : ports.data)
            if (value == 0xA5) return addr;
        return -1;
    }

    portio::SimPorts ports;
    standin::ScopedInstall<portio::SimPorts> installed{portio::Ports(), &ports};
    std::unique_ptr<ParallelPort> port{CreateParallelPort()};
};

// The text after the last blank is read as hexadecimal with or without 0x, so 278 means 0x278.
// 0x10378 does not fit in 16 bits and is refused, as is the empty text after a trailing blank.
TEST_F(ParallelPortTest, NamesGiveTheAddressAfterTheirLastBlank) {
    struct Case {
        const char* name;
        int address;  // -1: refused
        const char* log;
    } cases[] = {
        {"LPT2 - 0x378", 0x378, "parallel port LPT2 - 0x378 assigned address 0x378"},
        {"Custom - 0x2bc", 0x2bc, "parallel port Custom - 0x2bc assigned address 0x2bc"},
        {"0x3BC", 0x3bc, "parallel port 0x3BC assigned address 0x3bc"},
        {"LPT3 - 278", 0x278, "assigned address 0x278"},
        {"foo xyz", -1, "unable to convert [xyz] to a port number"},
        {"Custom - 0x10378", -1, "unable to convert [0x10378] to a port number"},
        {"Custom - ", -1, "unable to convert [] to a port number"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new port for each name, so an address from the previous case cannot hide a refusal.
        port.reset(CreateParallelPort());
        // Connect returns true on failure, hence the comparison with a negative address.
        EXPECT_EQ(port->Connect(c.name), c.address < 0);
        EXPECT_TRUE(LogHas(c.log));
        if (c.address >= 0) {
            EXPECT_EQ(AddressReached(*port), c.address);
        }
    }
    // a connect writes nothing
    EXPECT_EQ(ports.log.Count("Write"), static_cast<int>(std::size(cases)) - 3);
}

TEST_F(ParallelPortTest, WithoutAnAddressEveryReadAndWriteFails) {
    uint8_t b = 0;
    EXPECT_TRUE(port->ReadByte(&b));  // before a connect
    // Address 0 is accepted by Connect but counts as no address, so the transfers after it still
    // fail.
    ASSERT_FALSE(port->Connect("Custom - 0x0"));
    EXPECT_TRUE(port->ReadByte(&b));
    EXPECT_TRUE(port->WriteByte(1));
    ASSERT_FALSE(port->Connect("LPT2 - 0x378"));
    EXPECT_FALSE(port->WriteByte(1));
    EXPECT_FALSE(port->Disconnect());
    EXPECT_TRUE(port->WriteByte(1));
    EXPECT_TRUE(port->ManipulateByte(0, 1));
    EXPECT_TRUE(LogHas("mPortAddr == 0"));
    EXPECT_TRUE(LogHas("ParallelPort: ReadByte failed"));
    // The one access is the write to 0x378; the failing calls stop before they reach the bank.
    EXPECT_EQ(ports.log.Count("Read") + ports.log.Count("Write"), 1);
}

TEST_F(ParallelPortTest, ManipulateByteClearsThenSets) {
    ASSERT_FALSE(port->Connect("LPT2 - 0x378"));
    // 0x3C with the low four bits cleared is 0x30, and setting 0x80 gives 0xB0.
    ports.data[0x378] = 0x3C;
    ASSERT_FALSE(port->ManipulateByte(0x0F, 0x80));
    EXPECT_EQ(ports.data[0x378], 0xB0);
    EXPECT_TRUE(LogHas("ParallelPort::ManipulateByte: orig=0x3c clearBits=0xf setBits=0x80 data=0xb0"));
}

TEST_F(ParallelPortTest, AnAddressWithoutAPortFailsTheTransfer) {
    ASSERT_FALSE(port->Connect("Custom - 0x300"));
    uint8_t b = 0;
    EXPECT_TRUE(port->ReadByte(&b));
    EXPECT_TRUE(port->WriteByte(1));
    EXPECT_TRUE(port->ManipulateByte(0, 1));
    EXPECT_TRUE(LogHas("unable to read parallel port 0x300"));
}

TEST_F(ParallelPortTest, ChoicesAndTheirResult) {
    pAppConfig = new AppConfig("VEZGuidingV2", 1);
    // Read before the table runs, since a stored custom address adds a fourth choice.
    wxArrayString fixed = ParallelPortChoices();
    ASSERT_EQ(fixed.size(), 3u);
    EXPECT_EQ(fixed[0], "LPT1 - 0x3BC");
    EXPECT_EQ(fixed[1], "LPT2 - 0x378");
    EXPECT_EQ(fixed[2], "LPT3 - 0x278");
    struct Case {
        const char* selected;
        const char* typed;
        const char* result;
    } cases[] = {
        {"LPT3 - 0x278", "", "LPT3 - 0x278"},
        {"", "", ""},
        {"LPT1 - 0x3BC", "0", ""},
        {"", "zz", ""},
        {"", "10000", ""},
        {"LPT1 - 0x3BC", "2BC", "Custom - 0x2bc"},
    };
    // Typed text wins over the selection, so a bad one gives an empty result even with LPT1
    // selected. 10000 is hexadecimal and one past 0xFFFF. The good address comes last and is the
    // one stored.
    for (const Case& c : cases) EXPECT_EQ(ParallelPortChoiceResult(c.selected, c.typed), c.result) << c.typed;
    EXPECT_EQ(pAppConfig->GlobalBranch.GetString("/CustomParallelPort", ""), "Custom - 0x2bc");
    EXPECT_EQ(ParallelPortChoices().size(), 4u);
    EXPECT_EQ(ParallelPortChoices()[3], "Custom - 0x2bc");
}

TEST(ParallelPortFactory, TheTestHookMakesThePorts) {
    struct Marker : public ParallelPort {
        wxString SelectPort(const wxString&) override { return ""; }
        bool Connect(const wxString&) override { return true; }
        bool Disconnect() override { return false; }
        bool ReadByte(uint8_t*) override { return true; }
        bool WriteByte(uint8_t) override { return true; }
    };
    ParallelPortMaker prev = SetParallelPortMaker([]() -> ParallelPort* { return new Marker; });
    std::unique_ptr<ParallelPort> fake(CreateParallelPort());
    SetParallelPortMaker(prev);
    EXPECT_NE(dynamic_cast<Marker*>(fake.get()), nullptr);
    std::unique_ptr<ParallelPort> real(CreateParallelPort());
    EXPECT_EQ(dynamic_cast<Marker*>(real.get()), nullptr);
}

TEST(PortIo, TheKernelsDescriptionNamesTheDevice) {
    wxString folder = vez::test::TempHome() + "/parport";
    // The empty name comes first because mkdir needs the parent folder to exist. The default
    // folder gets no base-addr file and must not disturb the search.
    for (const char* d : {"", "/parport0", "/parport1", "/default"}) mkdir((folder + d).c_str(), 0755);
    // The first number is the base address in decimal: 888 is 0x378, and 956 below is 0x3BC.
    std::ofstream((folder + "/parport0/base-addr").ToStdString()) << "888\t1912\n";
    std::ofstream((folder + "/parport1/base-addr").ToStdString()) << "956\t1980\n";
    EXPECT_EQ(portio::DeviceForAddress(0x378, folder.ToStdString()), "/dev/parport0");
    EXPECT_EQ(portio::DeviceForAddress(0x3BC, folder.ToStdString()), "/dev/parport1");
    EXPECT_EQ(portio::DeviceForAddress(0x278, folder.ToStdString()), "");
    EXPECT_EQ(portio::DeviceForAddress(0x378, (folder + "/none").ToStdString()), "");
}

}  // namespace
