// The serial relay cards and the user-configured device on a pty, and the modem-line device on the simulated
// line backend (ptys have no modem lines).

#include <gtest/gtest.h>

#include "core/numtext.h"
#include "drivers/serial/com_direct.h"
#include "drivers/serial/serial_relay.h"
#include "drivers/serial/user_interface.h"
#include "io/io_services.h"
#include "platform/serial_lines.h"
#include "serial_drivers_support.h"

using namespace mx;
using namespace mx::test;

TEST(SerialRelay, InitFrameAndTheStateEveryRunThenChangedBytesOnce)
{
    EXPECT_EQ(RelayCardFrame(3, 1, 5), Bytes({3, 1, 5, 7}));
    EXPECT_EQ(RelayCardFrame(3, 42, 0xF0), Bytes({3, 42, 0xF0, 3 ^ 42 ^ 0xF0}));
    auto sleep = SetSleepHook([](int) {});
    PtyDevice<TSerRelais> p;
    ASSERT_TRUE(p.ok);
    DeviceHarness& h = *p.h;
    for (int i = 0; i < 8; ++i)
        h.SetLogic(i, i == 0 || i == 2);
    h.Start();
    EXPECT_EQ(p.dev().SharedComPort()->BaudRate(), TBaudRate::br19200);
    h.Step(3);
    EXPECT_EQ(p.sent(8), Bytes({1, 1, 0, 0, 3, 1, 5, 7}));
    h.Stop();
    h.Start(); // the card may have been switched meanwhile: the state goes out again
    EXPECT_EQ(p.sent(4), Bytes({1, 1, 0, 0}));
    h.Step(3);
    EXPECT_EQ(p.sent(4), Bytes({3, 1, 5, 7}));
    h.Set(2, kLow);
    h.Step();
    EXPECT_EQ(p.sent(4), Bytes({3, 1, 1, 3}));
    h.Stop();
    SetSleepHook(sleep);
}

TEST(SerialRelay, WithoutAnOpenPortTheStateWaits)
{
    auto sleep = SetSleepHook([](int) {});
    ScopedComMap map;
    map.mapMissing(2);
    auto device = NewObject<TSerRelais>();
    device->SelectComPort(2);
    DeviceHarness h(std::move(device));
    for (int i = 0; i < 8; ++i)
        h.SetLogic(i, i == 1);
    h.Start();
    h.Step();
    h.Stop();
    auto& port = static_cast<TSerRelaisOutPort&>(*h.Device().Ports[0]);
    EXPECT_FALSE(port.Sent.Known());
    SetSleepHook(sleep);
    ClearSharedComPorts();
}

TEST(ComDirect, LinesFollowThePinsAndInputsAreRead)
{
    ScopedComMap map;
    ScopedSimulatedLines lines;
    Pty pty;
    ASSERT_TRUE(pty.ok());
    ASSERT_TRUE(map.map(3, pty.path()));
    auto device = NewObject<TCOM_D>();
    device->BaseAddress = 3;
    device->UpdatePorts();
    DeviceHarness h(std::move(device));
    ASSERT_EQ(h.Component().InputCount, 3);
    ASSERT_EQ(h.Component().OutputCount, 4);
    h.SetLogic(0, true);  // DTR
    h.SetLogic(1, false); // RTS
    h.SetLogic(2, true);  // TXD: break
    lines.lines().SetInputs(kModemCts | kModemRlsd);
    h.Start();
    EXPECT_TRUE(h.DeviceAs<TCOM_D>().PortOpen());
    h.Step();
    EXPECT_EQ(lines.lines().CurrentOutputs(), (SimulatedSerialLines::Outputs{true, false, true}));
    EXPECT_EQ(h.Out("CTS"), kHigh);
    EXPECT_EQ(h.Out("DSR"), kLow);
    EXPECT_EQ(h.Out("RI"), kLow);
    EXPECT_EQ(h.Out("DCD"), kHigh);
    lines.lines().SetReadable(false); // unreadable lines: the inputs keep their values
    h.Step();
    EXPECT_EQ(h.Out("CTS"), kHigh);
    h.Stop();
    EXPECT_FALSE(h.DeviceAs<TCOM_D>().PortOpen());

    // A missing port: no lines, no failure.
    map.mapMissing(4);
    h.Device().BaseAddress = 4;
    h.Device().UpdatePorts();
    h.Start();
    h.Step();
    EXPECT_FALSE(h.DeviceAs<TCOM_D>().PortOpen());
    EXPECT_FALSE(h.Device().Failed);
    h.Stop();
}

TEST(UserInterface, LinesSplitIntoChannels)
{
    ScopedNumberLocale c(QLocale::c());
    PtyDevice<TUserInterface> p(4, [](TUserInterface& d) {
        d.DataPort().SetChannelCount(3);
        d.DataPort().Separator = ";";
        d.BuildFlatPinList();
    });
    ASSERT_TRUE(p.ok);
    DeviceHarness& h = *p.h;
    ASSERT_EQ(h.Component().OutputCount, 3);
    h.Start();
    h.Step();
    // A line split across reads; CR LF is one line end.
    p.pty.send(" 1.5;2");
    ASSERT_TRUE(p.waitQueued(6));
    h.Step();
    EXPECT_EQ(h.Out("CH1"), 0);
    p.pty.send(";x\r\n");
    ASSERT_TRUE(p.waitQueued(4));
    h.Step();
    EXPECT_EQ(h.Out("CH1"), 1.5L);
    EXPECT_EQ(h.Out("CH2"), 2.0L);
    EXPECT_EQ(h.Out("CH3"), kOutOfRangeValue);
    // Fewer fields: the other channels become 0; more: the extra ones are ignored.
    p.pty.send("7\n1;2;3;4\r");
    ASSERT_TRUE(p.waitQueued(10));
    h.Step();
    EXPECT_EQ(h.Out("CH1"), 1.0L);
    EXPECT_EQ(h.Out("CH3"), 3.0L);
    // A line without an end is cut at its limit and read as a line.
    const std::string longLine = std::string(kUserLineLimit - 1, ' ') + "9";
    for (std::size_t at = 0; at < longLine.size(); at += 2000) {
        p.pty.send(longLine.substr(at, 2000));
        ASSERT_TRUE(p.waitQueued(int(std::min<std::size_t>(2000, longLine.size() - at))));
        h.Step();
    }
    EXPECT_EQ(h.Out("CH1"), 9.0L);
    EXPECT_EQ(h.Out("CH2"), 0);
    EXPECT_TRUE(h.DeviceAs<TUserInterface>().DataPort().Line.empty());
    h.Stop();
}

TEST(UserInterface, LineOptionsAtRunStart)
{
    ScopedSimulatedLines lines;
    PtyDevice<TUserInterface> p(4, [](TUserInterface& d) {
        d.DataPort().DtrOption = TUserInterfacePort::High;
        d.DataPort().RtsOption = TUserInterfacePort::Leave;
    });
    ASSERT_TRUE(p.ok);
    lines.lines().SetRts(true);
    p.h->Start();
    EXPECT_TRUE(lines.lines().CurrentOutputs().dtr);
    EXPECT_TRUE(lines.lines().CurrentOutputs().rts); // "---" leaves the line as it is
    p.h->Stop();
}
