// The PSP supply's frames, the IBP device's request cycle and the BK 1856D counter on ptys.

#include <gtest/gtest.h>

#include "drivers/instruments/supplies/ibp_bk1856d.h"
#include "drivers/instruments/supplies/psp_supply.h"
#include "drivers/serial/serial_drivers_support.h"
#include "io/io_services.h"
#include "supplies_support.h"

using namespace mx;
using namespace mx::test;

namespace {

// Joins by std::string lengths, so the zero bytes inside frames survive; a C string would end at
// the first one.
std::string frames(std::initializer_list<std::string> list)
{
    std::string s;
    for (const auto& f : list)
        s += f;
    return s;
}

// Queues the supply's reply frames so the next step reads them.
void reply(PtyDevice<TPSVC>& p, const std::string& bytes)
{
    p.pty.send(bytes);
    // A failed ASSERT leaves only this helper, not the calling test, which then runs on with its
    // next step.
    ASSERT_TRUE(p.waitQueued(int(bytes.size())));
}

} // namespace

// Walks one run through its states: silent supply, first answer, full command sequence, read-back,
// and the timeout back to silence. Each step depends on the replies queued before it, so the order
// of the blocks matters.
TEST(PspSupply, SilentThenAnsweringSupplyAndScaledSettings)
{
    FastWaits waits;
    PtyDevice<TPSVC> p;
    ASSERT_TRUE(p.ok);
    DeviceHarness& h = *p.h;
    for (const char* name : {"U", "I", "DEV", "ERR", "TP"})
        h.WireOutput(h.OutputIndex(name));
    h.Set(h.InputIndex("UO"), 12.34L);
    h.Set(h.InputIndex("UM"), 30);
    h.Set(h.InputIndex("IM"), 7);
    h.SetLogic(h.InputIndex("LCK"), true);
    h.SetLogic(h.InputIndex("OE"), false);
    h.Start();
    EXPECT_EQ(p.dev().SharedComPort()->BaudRate(), TBaudRate::br2400);
    h.Step(); // nobody answered yet: only the type query
    EXPECT_EQ(p.sent(3), PspFrame(0xB2, 0));

    // The type sits in the high byte, so 0x0200 is type 2. The step that reads it still sends only
    // the type query; the settings follow one step later.
    reply(p, PspFrame(0xB2, 0x0200));
    h.Step();
    EXPECT_EQ(p.sent(3), PspFrame(0xB2, 0));
    EXPECT_EQ(h.Out("DEV"), 2);
    EXPECT_EQ(h.Out("ERR"), 0);

    h.Step(); // type 2: the whole sequence, the output switch forced at the run's first full step
    // Nine frames of three bytes. UM 30 is cut to 20 and sent as 400, which is 20 counts per volt;
    // UO 12.34 at 200 counts per volt is 2468, or 0x09A4.
    EXPECT_EQ(p.sent(27), frames({PspFrame(0xB2, 0), PspFrame(0xB0, 0x100), PspFrame(0xAE, 0), PspFrame(0xAF, 0),
                                  PspFrame(0xB1, 0), PspFrame(0xAD, 400), PspFrame(0xAC, 350),
                                  Bytes({0xAA, 0x09, 0xA4}), PspFrame(0xAB, 0)}));
    // Read-back uses the type 2 scales: 2468 / 200 gives 12.34 and 1000 / 500 gives 2. The last
    // frame reports type 4, which must not replace the known type.
    reply(p, frames({PspFrame(0xAE, 2468), PspFrame(0xAF, 1000), PspFrame(0xB1, 0x100), PspFrame(0x99, 1),
                     PspFrame(0xB2, 0x0400)}));
    h.Set(h.InputIndex("UM"), 25);
    h.Step();
    // The output switch is unchanged now; U max is limited to the type's 20 V.
    EXPECT_EQ(p.sent(24).substr(15, 3), PspFrame(0xAD, 400));
    EXPECT_NEAR(double(h.Out("U")), 12.34, 1e-12);
    EXPECT_EQ(h.Out("I"), 2);
    EXPECT_EQ(h.Out("TP"), kHigh);
    EXPECT_EQ(h.Out("DEV"), 2); // a type outside 1..3 keeps the old one

    // Ten steps without a reply: ERROR, zeroed read-back, only the type query.
    h.Step(9);
    EXPECT_EQ(h.Out("ERR"), 0);
    // Drains the nine silent steps, eight frames of three bytes each, so that the next check sees
    // the tenth step alone.
    p.sent(24 * 9);
    h.Step();
    EXPECT_EQ(h.Out("ERR"), kHigh);
    EXPECT_EQ(p.sent(3), PspFrame(0xB2, 0)); // the step that ran out still sends the type query only
    h.Step();
    EXPECT_EQ(h.Out("U"), 0);
    EXPECT_EQ(h.Out("DEV"), 0);
    EXPECT_EQ(p.sent(3), PspFrame(0xB2, 0));
    h.Stop();
}

// The same raw numbers mean different currents per type: here 500 counts read back as 0.5, while
// type 2 turned 1000 counts into 2.
TEST(PspSupply, ReadBackScalesByTypeOne)
{
    FastWaits waits;
    PtyDevice<TPSVC> p;
    ASSERT_TRUE(p.ok);
    DeviceHarness& h = *p.h;
    h.WireOutput(h.OutputIndex("I"));
    h.Set(h.InputIndex("IM"), 7);
    h.Start();
    reply(p, frames({PspFrame(0xB2, 0x0100), PspFrame(0xAF, 0x01F4)}));
    h.Step();
    EXPECT_EQ(h.Out("I"), 0.5L);
    p.sent(3);
    h.Step();
    const std::string sent = p.sent(27);
    // The limit is scaled apart from the read-back, at 100 counts per ampere, so 500 stands for 5
    // and the requested 7 has been cut to that.
    EXPECT_NE(sent.find(PspFrame(0xAC, 500)), std::string::npos);
    h.Stop();
}

TEST(PspSupply, StopSequenceOnAFreshPortAndClosedPort)
{
    FastWaits waits;
    {
        PtyDevice<TPSVC> p;
        ASSERT_TRUE(p.ok);
        p.dev().AutoOff = true;
        p.h->Start();
        p.h->Stop();
        // With AutoOff set, a stop sends output off twice and then key lock off twice, even though
        // no step ever ran.
        EXPECT_EQ(p.sent(12), frames({PspFrame(0xAB, 0), PspFrame(0xAB, 0), PspFrame(0xB0, 0), PspFrame(0xB0, 0)}));
        // No output state may count as known after the stop, or an equal value in the next run
        // could be taken as already sent.
        EXPECT_FALSE(p.dev().SetPort().Output.Known());
        int stopSleeps = 0;
        // Only sleeps of 100 ms or more are summed, which keeps short polling waits out of the
        // total.
        for (int ms : waits.slept)
            stopSleeps += ms >= 100 ? ms : 0;
        EXPECT_EQ(stopSleeps, 1000);
        // The option and the COM number come back from the record.
        const QByteArray bytes = DeviceBytes(p.dev());
        auto copy = NewObject<TPSVC>();
        ReadDevice(*copy, bytes);
        EXPECT_TRUE(copy->AutoOff);
        EXPECT_EQ(copy->ComNumber(), 4);
    }
    ScopedComMap map;
    map.mapMissing(3);
    // A port that cannot be opened raises ERR in the first step, without the ten silent steps an
    // open port is given.
    auto device = NewObject<TPSVC>();
    device->SelectComPort(3);
    DeviceHarness h(std::move(device));
    h.WireOutput(h.OutputIndex("ERR"));
    h.Start();
    h.Step();
    EXPECT_EQ(h.Out("ERR"), kHigh);
    h.Stop();
    ClearSharedComPorts();
}

TEST(IbpDevice, RequestReplyCycleAndRestartAfterSilence)
{
    FastWaits waits(true);
    // The new channel count changes the pins, so the flat list is rebuilt for the lookups of CH1
    // to CH3 below.
    PtyDevice<TIBP> p(4, [](TIBP& d) {
        d.ChannelPort().SetChannelCount(3);
        d.BuildFlatPinList();
    });
    ASSERT_TRUE(p.ok);
    DeviceHarness& h = *p.h;
    for (const char* name : {"CH1", "CH2", "CH3"})
        h.WireOutput(h.OutputIndex(name));
    h.Start();
    EXPECT_TRUE(p.dev().ChannelPort().WatchdogActive());
    EXPECT_EQ(p.sent(7), "HDMCMO\r");
    // Values are split at the slash: a missing third one reads 0, a unit after the number is
    // ignored, and a fourth value is dropped.
    const std::pair<std::string, std::vector<Extended>> cases[] = {
        {"1.5/2.5\r\n", {1.5L, 2.5L, 0}},
        {"12.3 V / -4\n", {12.3L, -4, 0}},
        {"1/2/3/4\n", {1, 2, 3}},
    };
    for (const auto& [line, values] : cases) {
        // One step sends the request and the step after the reply takes it, so every line needs
        // two steps.
        h.Step();
        EXPECT_EQ(p.sent(4), "hdm\r");
        p.pty.send(line);
        p.waitQueued(int(line.size()));
        h.Step();
        for (int i = 0; i < 3; ++i)
            EXPECT_NEAR(double(h.Out(("CH" + std::to_string(i + 1)).c_str())), double(values[std::size_t(i)]), 1e-9)
                << line;
    }
    // The ticks are called directly, so no real time passes. Five without a reply switch the
    // device off and on again, repeating the start command.
    for (int n = 0; n < 5; ++n)
        p.dev().ChannelPort().WatchdogTick();
    EXPECT_EQ(p.sent(14), "HDMCMF\rHDMCMO\r");
    waits.farEnd = p.pty.master();
    h.Stop();
    waits.farEnd = -1;
    EXPECT_EQ(p.sent(7), "HDMCMF\r");
    EXPECT_FALSE(p.dev().ChannelPort().WatchdogActive());

    const QByteArray bytes = DeviceBytes(p.dev());
    // The copy never gets a channel count of its own, so its three pins can only come from the
    // record.
    auto copy = NewObject<TIBP>();
    ReadDevice(*copy, bytes);
    EXPECT_EQ(copy->ChannelPort().Pins.size(), 3u);
    EXPECT_EQ(copy->ComNumber(), 4);
}

TEST(Bk1856d, UnitsScaleTheValue)
{
    // Case matters in the unit: "mHz" divides by a thousand, so 250 becomes 0.25, while "MHz"
    // multiplies by a million. The tolerance is relative because the values run from 3.2e-6 to
    // 2e9.
    const std::tuple<const char*, const char*, Extended> cases[] = {
        {"12.345    ", "kHz ", 12345}, {"1.5       ", "MHz ", 1.5e6L}, {"250       ", "mHz ", 0.25L},
        {"3.2       ", "us  ", 3.2e-6L}, {"50.0      ", "Hz  ", 50}, {"2         ", "GHz ", 2e9L}};
    for (const auto& [data, unit, value] : cases)
        EXPECT_NEAR(double(Bk1856dValue(data, unit)), double(value), double(value) * 1e-12) << unit;
}

// Settings are held back while RM is low and all go out once it rises; after that only changed
// ones are sent, followed by the display request.
TEST(Bk1856d, RemoteModeGateHoldAndReadings)
{
    FastWaits waits;
    PtyDevice<TBK1856D> p;
    ASSERT_TRUE(p.ok);
    DeviceHarness& h = *p.h;
    h.WireOutput(h.OutputIndex("V"));
    h.WireOutput(h.OutputIndex("$D"));
    h.WireOutput(h.OutputIndex("$U"));
    h.Set(h.InputIndex("MOD"), 3);
    h.Set(h.InputIndex("GT"), 2);
    h.SetLogic(h.InputIndex("RM"), false);
    h.SetLogic(h.InputIndex("/HLD"), false);
    h.Start();
    h.Step(2);
    // The first step puts the counter to local; remote off, then only the display request.
    EXPECT_EQ(p.sent(9), "R0\rD0\rD0\r");
    h.SetLogic(h.InputIndex("RM"), true);
    // The mode is rounded and sent one higher: 1.6 becomes 2 and goes out as F3. GT has not
    // changed since the start but is sent now, as remote mode has just begun.
    h.Set(h.InputIndex("MOD"), 1.6L);
    h.Step();
    EXPECT_EQ(p.sent(15), "R1\rF3\rG2\rH1\rD0\r");
    // Mode 7 is limited to 4, hence F5. The hold input is active low, so raising it sends H0.
    h.Set(h.InputIndex("MOD"), 7);
    h.SetLogic(h.InputIndex("/HLD"), true);
    h.Step();
    EXPECT_EQ(p.sent(9), "F5\rH0\rD0\r");

    // A reading is ten characters of value, four of unit and a CR, 15 in all; both texts keep
    // their padding on the outputs.
    p.pty.send("12.345    kHz \r");
    p.waitQueued(15);
    h.Step();
    EXPECT_EQ(h.Out("V"), 12345);
    EXPECT_EQ(h.OutText(h.OutputIndex("$D")), "12.345    ");
    EXPECT_EQ(h.OutText(h.OutputIndex("$U")), "kHz ");
    h.Stop();
}

TEST(Bk1856d, ANoisyLineWithoutCrIsDroppedAtItsBound)
{
    FastWaits waits;
    PtyDevice<TBK1856D> p;
    ASSERT_TRUE(p.ok);
    DeviceHarness& h = *p.h;
    h.WireOutput(h.OutputIndex("V"));
    h.SetLogic(h.InputIndex("RM"), false);
    h.Start();
    // The cast is to a reference, so a different port order throws here instead of giving a null
    // pointer.
    auto& data = dynamic_cast<TDataPort&>(*p.dev().Ports[1]);
    // Four bounds' worth of bytes without CR: the reading text never outgrows one bound.
    for (int part = 0; part < 4; ++part) {
        // Each part is exactly one bound long, so every step must drop once, which makes four
        // drops in total.
        const std::string noise(kBk1856dLineBound, '7');
        p.pty.send(noise);
        ASSERT_TRUE(p.waitQueued(int(noise.size())));
        h.Step();
        EXPECT_LT(data.Received.size(), kBk1856dLineBound);
    }
    EXPECT_EQ(data.ReceiveDrops, 4u);
    EXPECT_NE(h.Component().GetInfoText().find(": 4"), AnsiString::npos);
    // The next reading after the noise is taken whole.
    p.pty.send("\r12.345    kHz \r");
    // The leading CR ends whatever noise is still held, so the 15 characters after it form a line
    // of their own; 16 bytes must be queued.
    ASSERT_TRUE(p.waitQueued(16));
    h.Step();
    EXPECT_EQ(h.Out("V"), 12345);
    h.Stop();
}
