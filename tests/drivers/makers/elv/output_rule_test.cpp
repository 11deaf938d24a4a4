// The output rule over the ELV boxes with outputs: the IO88 on a pty peer, and on the fake D2XX library the
// UIO88 (as the box maker's library), the UDA 7 and the CSI8.

#include <chrono>
#include <thread>

#include "drivers/makers/elv/csi8.h"
#include "drivers/makers/elv/io88.h"
#include "drivers/makers/elv/uda7.h"
#include "drivers/makers/ftdi/fake_d2xx.h"
#include "drivers/makers/output_rule_library.h"
#include "drivers/makers/output_rule_serial.h"
#include "support/test_paths.h"

using namespace mx;
using namespace mx::test;
using namespace mx::test::outputs;

namespace {

// The serial IO88: the peer answers each input request (02 "I" 03) with the inputs 0.
class Io88Rig : public SerialRig<TIO88> {
public:
    Io88Rig()
        : SerialRig<TIO88>([](std::string& pending) {
              std::string reply;
              for (std::size_t at = pending.find("\x02I\x03"); at != std::string::npos;
                   at = pending.find("\x02I\x03", at + 3))
                  reply += std::string("\x02I\x00\x03", 4);
              pending.clear();
              return reply;
          })
    {
    }
    void Set(Level level) override { SetBits(H(), Numbered("DO", 0, 8), PatternOf(level, 0x0F, 8)); }
    // The set-outputs frames (02 "o" data 03); the input requests are left out.
    Writes Take() override
    {
        return Bytes([](const std::string& bytes) {
            std::string frames;
            for (std::size_t at = bytes.find("\x02o"); at != std::string::npos; at = bytes.find("\x02o", at + 2)) {
                const std::size_t end = bytes.find('\x03', at);
                if (end != std::string::npos)
                    frames += bytes.substr(at, end - at + 1);
            }
            return frames;
        });
    }
    // An input turn and an output turn.
    void Exchange() override { H().Step(2); }
};

// The boxes on the fake D2XX library; `uio88` links it as the box maker's library too.
class D2xxRig : public Rig {
public:
    explicit D2xxRig(bool uio88 = false)
    {
        forget();
        env.Install(mx::test::FakeLibPath("mx_fake_ftd2xx"), "ftd2xx");
        if (uio88)
            env.Install(mx::test::FakeLibPath("mx_fake_ftd2xx"), "UIO88");
        fake.addStandardDevices();
    }
    ~D2xxRig() override
    {
        h.reset();
        forget();
    }
    // No box is attached at the next run start (true), or every box is again (false).
    void Absent(bool absent) override
    {
        if (!absent) {
            fake.addStandardDevices();
            return;
        }
        for (int i = 6; i >= 0; --i)
            fake.removeDevice(i);
    }
    // Every write fails.
    void Drop(bool dropped) override { fake.failWrites(dropped ? 1 : 0); }

    LibraryEnv env;
    FakeD2xx fake{mx::test::FakeLibPath("mx_fake_ftd2xx")};

private:
    static void forget()
    {
        ResetFtd2xxForTest();
        ResetUio88ForTest();
        UnloadD2XXLibrary();
        FtdiDeviceList().clear();
        FtdiDeviceCount() = 0;
    }
};

// The UIO88, box #1 ("ELV USB-I/O-Interface", D2XX index 6); its outputs are labelled DI0..DI7.
class Uio88Rig : public D2xxRig {
public:
    Uio88Rig() : D2xxRig(true)
    {
        auto device = NewObject<TUIO88>();
        device->BaseAddress = 1;
        device->PreferredSerial = "SN7";
        h = std::make_unique<DeviceHarness>(std::move(device));
    }
    void Set(Level level) override { SetBits(H(), Numbered("DI", 0, 8), PatternOf(level, 0x0F, 8)); }
    Writes Take() override { return fake.Take("FT_Write(6,02 6F"); }
    // An input turn and an output turn.
    void Exchange() override { H().Step(2); }
};

// The UDA 7, converter #1 (D2XX index 5): one channel per step, the first step of a run serves channel 2.
class Uda7Rig : public D2xxRig {
public:
    Uda7Rig()
    {
        auto device = NewObject<TUDA7>();
        device->BaseAddress = 1;
        h = std::make_unique<DeviceHarness>(std::move(device));
    }
    void Set(Level level) override { SetInputs(H(), Numbered("DA", 0, 8), ValueOf(level, 0, 2.55L, 2, 1)); }
    Writes Take() override { return fake.Take("FT_Write"); }
    // All eight channels.
    void Exchange() override { H().Step(8); }
};

// The CSI8 (D2XX index 3): the box answers every closing 04 with the inputs 0 and 04, which also acknowledges an
// output frame. Every byte is its own write; the output frames (01 "A" b b^64 04) are kept.
class Csi8Rig : public D2xxRig {
public:
    Csi8Rig()
    {
        fake.onWrite(3, std::string(1, '\x04'), std::string("\x00\x04", 2));
        auto device = NewObject<TELV_CSI8>();
        device->BaseAddress = 1;
        h = std::make_unique<DeviceHarness>(std::move(device));
    }
    void Absent(bool absent) override
    {
        D2xxRig::Absent(absent);
        if (!absent)
            fake.onWrite(3, std::string(1, '\x04'), std::string("\x00\x04", 2));
    }
    void Set(Level level) override { SetBits(H(), Numbered("OUT", 1, 8), PatternOf(level, 0x0F, 8)); }
    Writes Take() override
    {
        std::string bytes;
        for (const std::string& call : fake.Take("FT_Write(3,"))
            bytes += char(std::stoi(call.substr(call.find(',') + 1), nullptr, 16));
        Writes frames;
        for (std::size_t at = bytes.find("\x01" "A"); at != std::string::npos; at = bytes.find("\x01" "A", at + 2)) {
            const std::size_t end = bytes.find('\x04', at);
            if (end != std::string::npos)
                frames.push_back(Hex(bytes.substr(at, end - at + 1)));
        }
        return frames;
    }
    // An input phase and an output phase with their answers, 11 ms apart.
    void Exchange() override
    {
        for (int i = 0; i < 8; ++i) {
            env.clock.AdvanceMs(11);
            H().Step();
        }
    }
};

// The frames of the eight UDA 7 channels in the order one pass serves them (2..8, then 1) for one value byte.
Writes Uda7Pass(const std::string& value)
{
    Writes frames;
    for (int channel : {2, 3, 4, 5, 6, 7, 8, 1})
        frames.push_back("FT_Write(5,02 3" + std::to_string(channel) + " " + value + " 03)");
    return frames;
}

const Kind kKinds[] = {
    {.name = "IO88",
     .make = [] { return std::make_unique<Io88Rig>(); },
     .off = {"02 6F 00 03"},
     .on = {"02 6F FF 03"},
     .a = {"02 6F 0F 03"},
     .b = {"02 6F F0 03"}},
    {.name = "UIO88",
     .make = [] { return std::make_unique<Uio88Rig>(); },
     .off = {"FT_Write(6,02 6F 00 03)"},
     .on = {"FT_Write(6,02 6F FF 03)"},
     .a = {"FT_Write(6,02 6F 0F 03)"},
     .b = {"FT_Write(6,02 6F F0 03)"}},
    {.name = "UDA 7",
     .make = [] { return std::make_unique<Uda7Rig>(); },
     .off = Uda7Pass("00"),
     .on = Uda7Pass("FF"),
     .a = Uda7Pass("C8"),
     .b = Uda7Pass("64")},
    {.name = "CSI8",
     .make = [] { return std::make_unique<Csi8Rig>(); },
     .off = {"01 41 00 40 04"},
     .on = {"01 41 FF BF 04"},
     .a = {"01 41 0F 4F 04"},
     .b = {"01 41 F0 B0 04"}},
};

class ElvOutputRule : public ::testing::TestWithParam<Kind> {};

} // namespace

TEST_P(ElvOutputRule, HoldsInEveryRow)
{
    CheckOutputRule(GetParam());
}

INSTANTIATE_TEST_SUITE_P(ElvBoxes, ElvOutputRule, ::testing::ValuesIn(kKinds), KindTestName);
