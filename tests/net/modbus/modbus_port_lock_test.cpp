// Modbus requests take turns per connection, not program-wide: a silent TCP slave holds up only its own
// requests, a COM port carries one request at a time; the serial flow control is applied to the line; the
// RTU device checks a reply against the unit id it sent.

#include <gtest/gtest.h>

#include <chrono>

#include <termios.h>

#include "core/translation.h"
#include "io/io_services.h"
#include "io/serial/serial_test_support.h"
#include "modbus_peer.h"
#include "net/modbus/modbus_engine.h"
#include "net/modbus/modbus_rtu_device.h"
#include "net/modbus/register_modbus.h"
#include "platform/paths.h"
#include "support/device_harness.h"

using namespace mx;
using namespace mx::test;
using Steady = std::chrono::steady_clock;

namespace {

std::unique_ptr<TModbusRequest> readRegister(std::uint16_t port)
{
    auto r = std::make_unique<TModbusRequest>();
    r->FunctionIndex = 2; // READ HOLDING REGISTERS (03)
    r->StartAddress = 1;
    r->Device->Host = "127.0.0.1";
    r->Device->TcpPort = port;
    r->Device->ConnectTimeout = 2000;
    return r;
}

std::unique_ptr<TModbusRequest> serialRequest(int com, int responseMs)
{
    auto r = std::make_unique<TModbusRequest>();
    r->FunctionIndex = 2;
    r->ResponseTimeout = responseMs;
    r->Device->ConnType = ModbusConnRtu;
    r->Device->ComNumber = com;
    return r;
}

long long msSince(Steady::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Steady::now() - start).count();
}

struct Finished {
    AnsiString text;
    long long atMs = -1;
};

} // namespace

TEST(ModbusPortLock, ASilentTcpSlaveHoldsUpOnlyItsOwnRequests)
{
    ScopedLanguage english{kEnglish};
    ModbusSlave live;
    ASSERT_TRUE(live.StartTcp());
    SilentServer silent;
    ASSERT_TRUE(silent.Listen());

    auto dead = readRegister(silent.Port());
    dead->ResponseTimeout = 1500;
    auto good = readRegister(live.port);
    Finished deadDone, goodDone;
    const Steady::time_point start = Steady::now();
    auto a = StartModbusThread(*dead, [&](const AnsiString& text, TModbusRequest&) {
        deadDone = {text, msSince(start)};
    });
    ASSERT_TRUE(WaitUntil([&] { return silent.Reached(); })); // the dead host's request goes first
    auto b = StartModbusThread(*good, [&](const AnsiString& text, TModbusRequest&) {
        goodDone = {text, msSince(start)};
    });
    ASSERT_TRUE(WaitUntil([&] { return deadDone.atMs >= 0 && goodDone.atMs >= 0; }, 15000));
    EXPECT_EQ(goodDone.text, "1");
    EXPECT_LT(goodDone.atMs, 1200) << "the live slave answered without waiting for the dead one";
    EXPECT_EQ(deadDone.text.rfind("Error: No Response", 0), 0u) << deadDone.text;
    EXPECT_GE(deadDone.atMs, 1400);

    // Two requests to the one silent slave still take turns.
    auto first = readRegister(silent.Port());
    auto second = readRegister(silent.Port());
    first->ResponseTimeout = second->ResponseTimeout = 400;
    Finished one, two;
    const Steady::time_point again = Steady::now();
    auto c = StartModbusThread(*first, [&](const AnsiString& text, TModbusRequest&) { one = {text, msSince(again)}; });
    auto d = StartModbusThread(*second, [&](const AnsiString& text, TModbusRequest&) { two = {text, msSince(again)}; });
    ASSERT_TRUE(WaitUntil([&] { return one.atMs >= 0 && two.atMs >= 0; }, 15000));
    EXPECT_GE(std::max(one.atMs, two.atMs), 780);
    EXPECT_TRUE(WaitUntil([] { return ModbusWorkersRunning() == 0; }, 5000));
}

TEST(ModbusPortLock, AComPortCarriesOneRequestAtATime)
{
    ScopedLanguage english{kEnglish};
    ScopedComMap map;
    Pty pty; // nobody answers on the far end
    ASSERT_TRUE(pty.ok());
    ASSERT_TRUE(WriteComPortPath(41, pty.path()));
    auto first = serialRequest(41, 400);
    auto second = serialRequest(41, 400);
    Finished one, two;
    const Steady::time_point start = Steady::now();
    auto a = StartModbusThread(*first, [&](const AnsiString& text, TModbusRequest&) { one = {text, msSince(start)}; });
    auto b = StartModbusThread(*second, [&](const AnsiString& text, TModbusRequest&) { two = {text, msSince(start)}; });
    ASSERT_TRUE(WaitUntil([&] { return one.atMs >= 0 && two.atMs >= 0; }, 15000));
    // Each request had the port to itself for its whole time-out: both waited for a reply, one after the other.
    EXPECT_EQ(one.text.rfind("Error: No Response", 0), 0u) << one.text;
    EXPECT_EQ(two.text.rfind("Error: No Response", 0), 0u) << two.text;
    EXPECT_GE(std::max(one.atMs, two.atMs), 780);
    EXPECT_TRUE(WaitUntil([] { return ModbusWorkersRunning() == 0; }, 5000));
}

TEST(ModbusSerialLine, FlowControlReachesTheLine)
{
    ScopedComMap map;
    Pty pty;
    ASSERT_TRUE(pty.ok());
    ASSERT_TRUE(WriteComPortPath(42, pty.path()));
    struct Case {
        std::uint8_t flowIndex;
        bool handshake;
    };
    // "None", "RTS / CTS", "DTR / DSR" (Linux has no DTR/DSR handshake: the line runs without one).
    for (const Case c : {Case{0, false}, Case{1, true}, Case{2, false}, Case{1, true}}) {
        TModbusConnectData device;
        device.ConnType = ModbusConnRtu;
        device.ComNumber = 42;
        device.FlowIndex = c.flowIndex;
        device.Open();
        ASSERT_TRUE(device.IsOpen());
        termios t{};
        ASSERT_EQ(::tcgetattr(pty.master(), &t), 0);
        EXPECT_EQ((t.c_cflag & CRTSCTS) != 0, c.handshake) << int(c.flowIndex);
        device.Close();
    }
}

TEST(ModbusRtuDevice, AReplyIsCheckedAgainstTheUnitIdThatWasSent)
{
    BuildTranslationTable();
    RegisterModbusDevices();
    ClearSharedComPorts();
    ModbusSlave slave;
    ASSERT_TRUE(slave.StartSerial("rtu", 95));
    auto d = NewObject<TModbusRTU_ReadRegs>();
    d->StartAddress = 1;
    d->ChannelCount = 1;
    d->ResponseTimeout = 1000;
    d->ApplyConfig();
    d->SelectComPort(95);
    DeviceHarness h(std::move(d));
    h.Set(h.InputIndex("UID"), 1);
    h.SetLogic(h.InputIndex("|CLK"), false);
    for (int o = 0; o < h.Component().OutputCount; ++o)
        h.WireOutput(o);
    h.Start();
    h.SetLogic(h.InputIndex("|CLK"), true);
    h.Step();
    h.SetLogic(h.InputIndex("|CLK"), false);
    h.Step(); // the falling edge asks for a request
    h.Step(); // sent to unit 1
    ASSERT_EQ(h.Out("BSY"), kHigh);
    h.Set(h.InputIndex("UID"), 2); // the circuit moves on to the next slave while the reply is on its way
    ASSERT_TRUE(WaitUntil([&] {
        h.Step();
        return h.Out("BSY") == kLow;
    }));
    EXPECT_EQ(h.Out("ERR"), 0) << "the reply of unit 1 is the answer to the request sent to unit 1";
    EXPECT_EQ(h.Out("REG1"), 1);
    h.Stop();
    ClearSharedComPorts();
}
