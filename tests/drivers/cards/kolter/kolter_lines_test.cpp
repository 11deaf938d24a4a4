// The VModul boxes and the mini USB modules on the simulated modem lines, with a model of the boxes' shift
// registers. On the USB boxes the clock is a zero byte written to the port: a pty stands in for the port and
// the model counts the bytes that reach it.

#include <gtest/gtest.h>

#include <termios.h>

#include "drivers/cards/kolter/kolter_usb.h"
#include "drivers/cards/kolter/register_kolter.h"
#include "drivers/cards/kolter/vmodul.h"
#include "io/io_services.h"
#include "io/serial/serial_test_support.h"
#include "platform/ini_file.h"
#include "shift_box.h"
#include "support/device_harness.h"
#include "support/message_capture.h"

using namespace mx;
using namespace mx::test;

namespace {

// Shared ground for the line tests: device classes are registered before a test runs, and the
// shared COM port objects are dropped after it, so a module on COM 8 in one test does not leave
// its port object to the next.
class KolterLines : public ::testing::Test {
protected:
    void SetUp() override { RegisterKolterDevices(); }
    void TearDown() override { ClearSharedComPorts(); }

    // For the boxes that open a port of their own. UpdatePorts has to follow the change of
    // BaseAddress, because the device's port objects carry their own copy of the number.
    template <class D> std::unique_ptr<DeviceHarness> onCom(int com)
    {
        auto h = DeviceHarness::Make<D>();
        h->Device().BaseAddress = com;
        h->Device().UpdatePorts();
        return h;
    }
    // For the mini modules, which work through a shared port object: the port is selected on the
    // bare device before the harness takes ownership of it.
    template <class D> static std::unique_ptr<DeviceHarness> sharedOnCom(int com)
    {
        auto d = NewObject<D>();
        d->SelectComPort(com);
        d->UpdatePorts();
        return std::make_unique<DeviceHarness>(std::move(d));
    }
    // Bit i drives the input named prefix plus (first + i). With prefix "R" and first 1, the word
    // 0x8001 raises R1 and R16 and lowers the fourteen between them.
    static void setWord(DeviceHarness& h, const char* prefix, int first, std::uint16_t word, int count = 16)
    {
        for (int i = 0; i < count; ++i)
            h.SetLogic(h.InputIndex(prefix + std::to_string(first + i)), ((word >> i) & 1) != 0);
    }
    // The reverse of setWord: an output above 2.5 sets its bit, which splits the 0 and 5 that the
    // digital outputs deliver.
    std::uint16_t readWord(DeviceHarness& h, const char* prefix, int first, int count = 16)
    {
        std::uint16_t w = 0;
        for (int i = 0; i < count; ++i)
            if (h.Out(prefix + std::to_string(first + i)) > 2.5L)
                w = std::uint16_t(w | (1u << i));
        return w;
    }

    // Must stay declared ahead of scopedClock, which holds its address: members are built in this
    // order and destroyed in reverse.
    SteppingClock clock;
    ScopedClock scopedClock{&clock};
    MessageCapture messages;
};

// The pauses of one box reset, in order: a single 5, then eight of 3. The properties page test
// finds eight RTS pulses beside this same list.
const std::vector<int> kResetSleeps = {5, 3, 3, 3, 3, 3, 3, 3, 3};

} // namespace

// ---- VModul-I/O

TEST_F(KolterLines, VModulSendsEachNewWordOnceInsideOneRtsFrame)
{
    struct Case {
        bool usb;
        int com;
    };
    for (const Case c : {Case{false, 3}, Case{true, 12}}) {
        ShiftBox box;
        box.breakClocks = !c.usb;
        BoxWire wire(box, c.com);
        ASSERT_TRUE(wire.ok);
        auto h = c.usb ? onCom<TVModulUSB>(c.com) : onCom<TVModul>(c.com);
        // 0x8001 reads the same from either end, so it says nothing about bit order. The later
        // 0x0001 does: shifted out the wrong way round it would arrive as 0x8000.
        setWord(*h, "R", 1, 0x8001);
        h->Start();
        // Starting a run resets the USB box, which shows as the reset pauses; the RS-232 box
        // starts without any pause.
        EXPECT_EQ(wire.sleeps, c.usb ? kResetSleeps : std::vector<int>{}) << c.usb;
        h->Step();
        // The USB clock bytes travel through a pty, so the model has to catch up before its frames
        // are looked at.
        wire.drain();
        ASSERT_EQ(box.frames.size(), 1u) << c.usb;
        EXPECT_EQ(box.frames[0].size(), 16u);
        EXPECT_EQ(box.Words(), std::vector<std::uint16_t>{0x8001});
        h->Step(3);
        EXPECT_EQ(box.frames.size(), 1u); // no change, nothing sent
        setWord(*h, "R", 1, 0x0001);
        h->Step();
        wire.drain();
        EXPECT_EQ(box.Words(), (std::vector<std::uint16_t>{0x8001, 0x0001}));
        h->Stop();
        // The next run sends its first word even when it equals the last one sent.
        h->Start();
        h->Step();
        wire.drain();
        EXPECT_EQ(box.Words(), (std::vector<std::uint16_t>{0x8001, 0x0001, 0x0001}));
        if (c.usb) {
            // Each byte that reached the port counted as one clock, so the driver wrote nothing
            // there except clock bytes.
            EXPECT_EQ(wire.bytes, box.clocks);
            // The settings have to be read during the run, since Stop closes the port and Handle()
            // is null from then on.
            const SerialSettings s = h->DeviceAs<TVModul>().Handle()->Settings();
            EXPECT_EQ(s.baudRate, 256000u);
            EXPECT_EQ(s.dataBits, 7);
            EXPECT_EQ(s.parity, SerialParity::None);
        }
        h->Stop();
        EXPECT_EQ(h->DeviceAs<TVModul>().Handle(), nullptr);
    }
}

TEST_F(KolterLines, VModulReadsItsInputsPacedByTheTickCount)
{
    struct Case {
        bool usb;
        int paceMs;
        std::uint16_t inputs;
    };
    for (const Case c : {Case{false, 10, 0xA5C3}, Case{true, 15, 0xFFFF}}) {
        ShiftBox box;
        box.breakClocks = !c.usb;
        box.answer = c.inputs;
        BoxWire wire(box, 4);
        ASSERT_TRUE(wire.ok);
        auto h = c.usb ? onCom<TxcomUSB>(4) : onCom<TVModul>(4);
        setWord(*h, c.usb ? "O" : "R", 1, 0);
        const char* in = "I";
        h->Start();
        h->Step();
        EXPECT_EQ(box.loads, 1) << c.usb;
        EXPECT_EQ(readWord(*h, in, 1), c.inputs) << c.usb;
        // The inputs change right after the first read, so a read that came too early would show
        // in the pins as well as in the load count.
        box.answer = 0;
        // Exactly the pacing time after the last read: no read; one millisecond more: the next read.
        auto& port = static_cast<TVModulInPort&>(*h->Device().Ports[1]);
        // Holds the clock still, so the two steps below run at exactly the tick set here. For the
        // RS-232 box that is LastTick + 10.
        clock.stepUs = 0;
        clock.tick = port.LastTick + std::uint32_t(c.paceMs);
        h->Step(2);
        EXPECT_EQ(box.loads, 1) << c.usb;
        // The pacing is a strict "more than": at LastTick + 10 the box is left alone, at LastTick
        // + 11 it is read. The two steps then give one load, as the second falls inside the new
        // pacing time.
        clock.tick += 1;
        clock.stepUs = 100;
        h->Step(2);
        EXPECT_EQ(box.loads, 2) << c.usb;
        EXPECT_EQ(readWord(*h, in, 1), 0);
        h->Stop();
    }
}

TEST_F(KolterLines, VModulWithoutPortNeverTouchesLinesAndReadsZero)
{
    ShiftBox box;
    // The model would answer all ones, so a zero on the pins cannot have come from the box.
    box.answer = 0xFFFF;
    BoxWire wire(box, 2);
    auto idle = onCom<TVModul>(0);
    auto missing = onCom<TVModulUSB>(7); // COM 7 maps to no device
    // Neither device may fail or complain without a port: the run goes on, the inputs read 0, and
    // no message is raised.
    for (auto* h : {idle.get(), missing.get()}) {
        setWord(*h, "R", 1, 0x1234);
        h->Start();
        h->Step(3);
        EXPECT_EQ(readWord(*h, "I", 1), 0);
        h->Stop();
    }
    EXPECT_TRUE(wire.lines().OutputLog().empty());
    EXPECT_TRUE(messages.empty());
}

TEST_F(KolterLines, VModulPageOpensThePortOnceAndSavesTheComNumber)
{
    ShiftBox box;
    box.breakClocks = false;
    BoxWire wire(box, 5);
    auto h = onCom<TVModulUSB>(0);
    PageRecorder pages;
    // Runs while the page is up and picks entry 5 of the COM list; the list index is the COM
    // number itself, as the BaseAddress check shows.
    pages.fill = [](TPropPage& page) { PageRecorder::Find<TComboProp>(page, "COM")->ItemIndex = 5; };
    ASSERT_EQ(h->Component().EditProperties(), kPropOk);
    EXPECT_EQ(h->Device().BaseAddress, 5);
    EXPECT_EQ(wire.sleeps, kResetSleeps); // opened, set up and reset outside a run
    int rtsPulses = 0;
    bool rts = false;
    for (const auto& o : wire.lines().OutputLog()) {
        EXPECT_FALSE(o.dtr || o.brk);
        // Counts rising edges: an entry adds one when RTS is on and was off in the entry before.
        // States off, on, on, off, on would give 2.
        rtsPulses += o.rts && !rts;
        rts = o.rts;
    }
    EXPECT_EQ(rtsPulses, 8);
    // The page must give the port back when it closes, so the lines are detached and no handle is
    // left over.
    EXPECT_FALSE(wire.lines().Attached());
    EXPECT_EQ(h->DeviceAs<TVModul>().Handle(), nullptr);

    QTemporaryDir dir;
    IniFile ini(dir.filePath("HARDWARE.INI"));
    h->Device().SaveConnection(ini, "Dev1");
    EXPECT_EQ(ini.ReadString("Dev1", "COM"), "5");
    EXPECT_EQ(ini.ReadString("Dev1", "Name"), "VModul-I/O-USB");
    auto other = NewObject<TVModulUSB>();
    other->LoadConnection(ini, "Dev1");
    // Checked on a port and not on the device: LoadConnection must pass the number down to the
    // ports, as no UpdatePorts call is made here.
    EXPECT_EQ(other->Ports[1]->BaseAddress, 5);
}

// ---- VModul A/D

TEST_F(KolterLines, VModulADRequestsChannelsFromOneAndReadsResults)
{
    struct Case {
        bool usb;
        std::uint16_t box; // what the box shifts out
        std::uint16_t raw; // what the pin gets
    };
    for (const Case c : {Case{false, 0x1234, 0x1234}, Case{true, 0x1234, 0x1234}, Case{false, 0xFFFF, 0xFFFF},
                         Case{true, 0x0000, 0x0000}}) {
        ShiftBox box;
        box.breakClocks = !c.usb;
        // The USB box is modelled with inverted data, yet the pin must get the same value as on
        // RS-232, so the driver has to turn the bits back.
        box.invert = c.usb;
        std::vector<std::uint16_t> requested;
        box.onFrame = [&](std::uint16_t word, std::size_t bits) {
            EXPECT_EQ(bits, 8u);
            requested.push_back(word);
            // Each channel gets its own answer: with 0x1234, channel 1 returns 0x1234 and channel
            // 16 returns 0x1243. Starting from 0xFFFF the sum wraps at 16 bits, so channel 16
            // returns 0x000E; the check on pin 15 wraps the same way.
            box.answer = std::uint16_t(c.box + word - 1);
        };
        BoxWire wire(box, 6);
        ASSERT_TRUE(wire.ok);
        auto h = c.usb ? onCom<TVModulADUSB>(6) : onCom<TVModulAD>(6);
        h->Start();
        std::vector<int> sleeps = kResetSleeps;
        if (c.usb) // reset once more after the line was set
            sleeps.insert(sleeps.end(), kResetSleeps.begin(), kResetSleeps.end());
        EXPECT_EQ(wire.sleeps, sleeps);
        // A channel takes two actions, one to send its number and one to fetch the result, so 32
        // actions cover the 16 channels once and bring Channel back to 0.
        for (int action = 0; action < 32; ++action) {
            clock.AdvanceMs(9);
            h->Step();
            h->Step(); // within 9 ms of the last action: nothing
        }
        std::vector<std::uint16_t> channels(16);
        for (int i = 0; i < 16; ++i)
            channels[std::size_t(i)] = std::uint16_t(i + 1);
        EXPECT_EQ(requested, channels) << c.usb;
        auto& port = h->DeviceAs<TVModulAD>().Analog();
        EXPECT_EQ(port.Pin(0).GetRawValue(), c.raw) << c.usb;
        EXPECT_EQ(port.Pin(15).GetRawValue(), std::uint16_t(c.raw + 15)) << c.usb;
        EXPECT_EQ(port.Channel, 0);
        h->Stop();
    }
}

TEST_F(KolterLines, VModulADClosedPortReadsZeroOnRs232AndFullScaleOnUsb)
{
    for (bool usb : {false, true}) {
        ScopedComMap map;
        ASSERT_TRUE(map.mapMissing(9));
        auto h = usb ? onCom<TVModulADUSB>(9) : onCom<TVModulAD>(9);
        h->Start();
        clock.AdvanceMs(20);
        // The first step is the request for channel 1 and the second, 20 ms later, fetches its
        // result, so both are needed before pin 0 is set.
        h->Step();
        clock.AdvanceMs(20);
        h->Step();
        // A closed port yields zero bits. The USB kind inverts what it reads, which turns that 0
        // into 65535.
        EXPECT_EQ(h->DeviceAs<TVModulAD>().Analog().Pin(0).GetRawValue(), usb ? 65535 : 0) << usb;
        h->Stop();
    }
}

TEST_F(KolterLines, VModulADRecordsKeepTheStoredRange)
{
    struct Case {
        int range;
        Extended min, max;
    };
    for (const Case c : {Case{3, 0, 5}, Case{5, 0, 25}, Case{0, -10, 10}}) {
        auto d = NewObject<TMini_AD>();
        d->RangeCode = c.range;
        d->BaseAddress = 4;
        ASSERT_EQ(d->Analog().Pins.size(), 1u);
        const QByteArray bytes = DeviceBytes(*d);
        EXPECT_EQ(bytes.at(0), 2); // the range code in front of the device block
        auto copy = NewObject<TMini_AD>();
        ReadDevice(*copy, bytes);
        EXPECT_EQ(copy->RangeCode, c.range);
        EXPECT_EQ(copy->BaseAddress, 4);
        // The test sets just the range code and no pin limits, so the limits must follow from the
        // code: 3 gives 0 to 5, 5 gives 0 to 25, 0 gives -10 to 10.
        EXPECT_EQ(copy->Analog().Pin(0).Min, c.min);
        EXPECT_EQ(copy->Analog().Pin(0).Max, c.max);
        EXPECT_EQ(copy->Analog().Pin(0).Label, "A");
    }
}

// ---- mini USB modules

TEST_F(KolterLines, BitBangShiftsCountPlusOneBitsAndServesPortsInTurn)
{
    ShiftBox box;
    // Bit 0 is clear and bit 1 is set, so O1 must read 0 and O2 must read 5.
    box.answer = 0x0002;
    BoxWire wire(box, 8);
    ASSERT_TRUE(wire.ok);
    auto h = sharedOnCom<TMini_IO>(8);
    h->SetLogic(h->InputIndex("R1"), true);
    h->SetLogic(h->InputIndex("R2"), false);
    h->Start();
    EXPECT_EQ(wire.sleeps, kResetSleeps);
    auto& in = static_cast<TKolterUSBPort&>(*h->Device().Ports[1]);
    // The second port (inputs) first, then the relays.
    h->Step();
    EXPECT_TRUE(box.frames.empty());
    EXPECT_EQ(box.loads, 1);
    EXPECT_EQ(double(h->Out("O2")), 5.0);
    EXPECT_EQ(double(h->Out("O1")), 0.0);
    h->Step();
    ASSERT_EQ(box.frames.size(), 1u);
    EXPECT_EQ(box.frames[0], (std::vector<bool>{true, false}));
    h->Step(4);
    EXPECT_EQ(box.frames.size(), 1u); // unchanged relays are not sent again
    // One port is served per step in turn, so of these four steps two go to the inputs: one load
    // before them, three after.
    EXPECT_EQ(box.loads, 3);

    box.frames.clear();
    // A count of 3 clocks out four bits, lowest first: 0x0005 leaves as 1, 0, 1, 0. Highest first
    // it would be 0, 1, 0, 1.
    in.ShiftOut(0x0005, 3);
    EXPECT_EQ(box.frames, (std::vector<std::vector<bool>>{{true, false, true, false}}));
    box.answer = 0x0003;
    EXPECT_EQ(in.ShiftIn(1), 3);
    h->Stop();
    EXPECT_EQ(in.ShiftIn(1), 0); // the shared port is closed
}

TEST_F(KolterLines, MiniCounterReadsTwoWordsAndResetsOnFallingEdges)
{
    ShiftBox box;
    // The answer depends on the word sent last, which tells the two halves of the count apart: 2
    // after 0x8000, otherwise 1.
    box.onFrame = [&](std::uint16_t word, std::size_t) { box.answer = word == 0x8000 ? 0x0002 : 0x0001; };
    BoxWire wire(box, 8);
    ASSERT_TRUE(wire.ok);
    auto h = sharedOnCom<TMini_Counter>(8);
    const int reset = h->InputIndex("RST");
    h->SetLogic(reset, true);
    h->Start();
    h->Step(); // the reset port first: a rising edge sends nothing
    EXPECT_TRUE(box.frames.empty());
    h->Step();
    // The word read after 0x8000 is the high half: 2 * 65536 + 1 = 131073. With the halves swapped
    // it would be 65538.
    EXPECT_EQ(double(h->Out("Z")), 131073.0);
    EXPECT_EQ(box.Words(), (std::vector<std::uint16_t>{0x0000, 0x8000}));
    box.frames.clear();
    h->SetLogic(reset, false);
    h->Step();
    // The falling edge sends 0x6000 and then 0x0000 within the same step, so the reset does not
    // stay applied.
    EXPECT_EQ(box.Words(), (std::vector<std::uint16_t>{0x6000, 0x0000}));
    EXPECT_EQ(box.frames[0].size(), 16u);
    h->Stop();
}

TEST_F(KolterLines, MiniOutputsSendTheirFirstValueEveryRun)
{
    struct Case {
        const char* name;
        // A factory, so that the device is built inside the loop, once the wire of its own case
        // exists.
        std::function<std::unique_ptr<DeviceHarness>()> make;
        std::function<void(DeviceHarness&)> set;
        std::uint16_t word;
        std::size_t bits;
    };
    // The DAC word is inverted over -10 to 10 V: 5 V is 0.75 * 65535, cut to 49151, and 65535 -
    // 49151 = 16384. So 10 V gives 0 and -10 V gives 65535.
    const Case cases[] = {
        {"DAC +5 V", [] { return sharedOnCom<TMini_DAC>(8); },
         [](DeviceHarness& h) { h.Set(h.InputIndex("DAC"), 5); }, 16384, 16},
        {"DAC +10 V", [] { return sharedOnCom<TMini_DAC>(8); },
         [](DeviceHarness& h) { h.Set(h.InputIndex("DAC"), 10); }, 0, 16},
        {"DAC -10 V", [] { return sharedOnCom<TMini_DAC>(8); },
         [](DeviceHarness& h) { h.Set(h.InputIndex("DAC"), -10); }, 65535, 16},
        {"Proto all high", [] { return sharedOnCom<TMini_Proto>(8); },
         [](DeviceHarness& h) { setWord(h, "O", 0, 0xFFFF); }, 0xFFFF, 16},
        {"Opto-4 out", [] { return sharedOnCom<TOpto4Out>(8); },
         [](DeviceHarness& h) { setWord(h, "O", 1, 0x9, 4); }, 0x9, 4},
    };
    for (const Case& c : cases) {
        ShiftBox box;
        BoxWire wire(box, 8);
        ASSERT_TRUE(wire.ok);
        auto h = c.make();
        c.set(*h);
        for (int run = 0; run < 2; ++run) {
            h->Start();
            // Four steps leave room for a module whose outputs wait their turn behind another
            // port, and would also expose a value sent twice.
            h->Step(4);
            h->Stop();
        }
        // Two runs with an unchanged input give two frames: the last sent value holds back repeats
        // within a run but must be forgotten between runs.
        ASSERT_EQ(box.frames.size(), 2u) << c.name;
        EXPECT_EQ(box.frames[1].size(), c.bits) << c.name;
        EXPECT_EQ(box.Words(), (std::vector<std::uint16_t>{c.word, c.word})) << c.name;
        // The next case uses COM 8 again with a new wire, and TearDown comes only after the whole
        // loop.
        ClearSharedComPorts();
    }
}

TEST_F(KolterLines, MiniInputsReadEveryStep)
{
    ShiftBox box;
    BoxWire wire(box, 8);
    ASSERT_TRUE(wire.ok);
    auto opto = sharedOnCom<TOpto4In>(8);
    // 10 is binary 1010, so O2 and O4 are high; the 5 that follows swaps all four pins, and a
    // single step must be enough to show it.
    box.answer = 10;
    opto->Start();
    opto->Step();
    EXPECT_EQ(readWord(*opto, "O", 1, 4), 10);
    box.answer = 5;
    opto->Step();
    EXPECT_EQ(readWord(*opto, "O", 1, 4), 5);
    opto->Stop();
    ClearSharedComPorts();

    auto proto = sharedOnCom<TMini_Proto>(8);
    box.answer = 0xBEEF;
    proto->Start();
    proto->Step(); // the inputs are the second port
    EXPECT_EQ(readWord(*proto, "I", 0), 0xBEEF);
    proto->Stop();
}

TEST_F(KolterLines, MiniModuleRecordsCarryTheComByteAndTheFixedLine)
{
    ShiftBox box;
    BoxWire wire(box, 7);
    ASSERT_TRUE(wire.ok);
    auto d = NewObject<TMini_Counter>();
    d->SelectComPort(7);
    const QByteArray bytes = DeviceBytes(*d);
    // The COM number is the last byte of the record, behind the device data.
    EXPECT_EQ(bytes.back(), 7);
    auto copy = NewObject<TMini_Counter>();
    ReadDevice(*copy, bytes);
    EXPECT_EQ(copy->ComNumber(), 7);
    DeviceHarness h(std::move(copy));
    h.Start();
    // The shared port is reached through the serial interface, and before Stop, while it is open.
    // The test sets no line settings itself, so the 256000 baud and 7 data bits come from the
    // module.
    auto& port = dynamic_cast<TSerialInterface&>(h.Device()).SharedComPort()->Native();
    ASSERT_TRUE(port.IsOpen());
    EXPECT_EQ(port.Settings().baudRate, 256000u);
    EXPECT_EQ(port.Settings().dataBits, 7);
    h.Stop();
}
