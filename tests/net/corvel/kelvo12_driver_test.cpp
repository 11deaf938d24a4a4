// The Kelvo12 drivers: the USB module on a pty and the network module on loopback UDP, with good, short,
// CR-less and "ERR" status replies, written and prohibited outputs, the auto-upload at run start, the 20 s
// back-off and the stored records.

#include <gtest/gtest.h>

#include <QBuffer>

#include "core/stream.h"
#include "net/corvel/corvel_fixture.h"
#include "net/corvel/corvel_sim.h"
#include "net/corvel/kelvo12.h"
#include "net/corvel/kelvo12_sim.h"
#include "support/device_harness.h"

using namespace mx;
using namespace mx::test;

namespace {

// Drives both Kelvo12 drivers through DeviceHarness against simulated modules and checks the
// frames sent and the pin values that come back. A status exchange takes two steps: the first
// sends a 21-byte "B" frame carrying the output levels, the second takes in the reply. The
// simulators record frames on their own side, so a test waits for the frame before it reads the
// list or steps on to the reply. Settings such as AutoUpload and ProhibitWrite are set while the
// device is stopped, since the upload runs inside Start.
void expectInputs(DeviceHarness& h, const std::vector<std::pair<const char*, Extended>>& pins)
{
    for (const auto& [name, value] : pins)
        EXPECT_EQ(h.Out(name), value) << name;
}

} // namespace

TEST(Kelvo12Driver, PortsPinsAndValueRule)
{
    auto h = DeviceHarness::Make<TZetrix_Kelvo12NET>();
    TIOInterface& d = h->Device();
    ASSERT_EQ(d.Ports.size(), 4u);
    const char* const names[] = {"Read B", "Read C", "Digital Out B", "Digital Out C"};
    for (int p = 0; p < 4; ++p)
        EXPECT_EQ(d.Ports[std::size_t(p)]->Name, names[p]);
    EXPECT_EQ(d.Ports[0]->Pins[5]->Name, "Read B5");
    EXPECT_EQ(d.Ports[1]->Pins[0]->Label, "C0");
    EXPECT_EQ(d.Ports[3]->Pins[2]->Label, "DC2");
    EXPECT_EQ(d.Ports[2]->Pins[0]->Name, "Digital Out B0");
    EXPECT_EQ(d.Ports[2]->Pins[0]->DriverFlags[2], 1);
    // The digital outputs of the module are inputs of the component: six B and six C pins, the
    // same twelve that fill the level positions of a "B" frame.
    EXPECT_EQ(h->Component().InputCount, 12);

    // Padding blanks and a trailing \x03 do not disturb the value; ERR maps to 1.0e12, which keeps
    // it apart from a real 0, while an empty text does give 0.
    const std::pair<const char*, Extended> rule[] = {
        {"ON    ", 5.0}, {"EIN", 5.0}, {"OFF", 0.0}, {"AUS", 0.0}, {"ERR", 1.0e12L}, {"21.5\x03", 21.5L},
        {"-3.25", -3.25L}, {"", 0.0},
    };
    for (const auto& [text, value] : rule) {
        TChannelData c(0);
        c.ValueText = text;
        EXPECT_EQ(Kelvo12PinValue(c), value) << text;
    }
    // The conversion also rewrites the text it is given, so a second look at ValueText sees
    // "false" and no longer "OFF".
    TChannelData stored(0);
    stored.ValueText = "OFF";
    Kelvo12PinValue(stored);
    EXPECT_EQ(stored.ValueText, "false");
}

TEST(Kelvo12Driver, RecordsFollowTheFrameworkPart)
{
    auto net = NewObject<TZetrix_Kelvo12NET>();
    net->Host = "10.1.2.3";
    net->UdpPort = 5000;
    net->RequestDelay = 300;
    // Both flags differ from what a new network driver starts with, so reading them back as false
    // shows that they came from the stream.
    net->AutoUpload = false;
    net->ProhibitWrite = false;
    net->Config.Channels[4].Name = "Boiler";
    QBuffer whole, tail;
    whole.open(QIODevice::WriteOnly);
    tail.open(QIODevice::WriteOnly);
    {
        TWriter w(whole, 4096);
        net->writeToStream(w);
        // Builds the expected end of the record by hand: host, port, delay, configuration, then
        // the two flags. Changing this order or a width in the driver breaks the comparison below.
        TWriter t(tail, 4096);
        t.WriteString("10.1.2.3");
        t.WriteInteger(std::int32_t(5000));
        t.WriteInteger(std::int32_t(300));
        TKelvo12Config copy;
        copy.CopyFrom(net->Config);
        copy.SaveToStream(t);
        t.WriteBoolean(false);
        t.WriteBoolean(false);
    }
    // Only the end is compared, because the framework writes its own part in front of the driver's
    // fields.
    EXPECT_TRUE(whole.data().endsWith(tail.data()));
    auto back = NewObject<TZetrix_Kelvo12NET>();
    QBuffer in(&whole.buffer());
    in.open(QIODevice::ReadOnly);
    {
        TReader r(in, 4096);
        back->readFromStream(r);
    }
    EXPECT_EQ(back->Host, "10.1.2.3");
    EXPECT_EQ(back->UdpPort, 5000);
    EXPECT_EQ(back->RequestDelay, 300);
    EXPECT_FALSE(back->AutoUpload);
    EXPECT_FALSE(back->ProhibitWrite);
    EXPECT_EQ(back->Config.Channels[4].Name, "Boiler");

    auto usb = NewObject<TZetrix_Kelvo12>();
    EXPECT_EQ(usb->RequestDelay, 0);
    EXPECT_TRUE(usb->AutoUpload);
    usb->RequestDelay = 40;
    usb->Config.Channels[1].Mode = kModeDigitalIn;
    QBuffer u;
    u.open(QIODevice::WriteOnly);
    {
        TWriter w(u, 4096);
        usb->writeToStream(w);
    }
    auto usbBack = NewObject<TZetrix_Kelvo12>();
    QBuffer ui(&u.buffer());
    ui.open(QIODevice::ReadOnly);
    {
        TReader r(ui, 4096);
        usbBack->readFromStream(r);
    }
    EXPECT_EQ(usbBack->RequestDelay, 40);
    EXPECT_EQ(usbBack->Config.Channels[1].Mode, kModeDigitalIn);
}

// ---- USB ----------------------------------------------------------------------------------------------------

TEST_F(CorvelTest, UsbDriverUploadsThenPollsAndDropsBadReplies)
{
    Pty pty;
    ASSERT_TRUE(pty.ok());
    ASSERT_TRUE(com.map(3, pty.path()));
    Kelvo12UsbSim module(pty);
    module.setStatusReply(Kelvo12Reply({"21.5\x03", "ON", "OFF", "EIN", "AUS", "ERR", "1.25"}));
    auto h = DeviceHarness::Make<TZetrix_Kelvo12>();
    AllInputsLow(*h);
    auto& dev = h->DeviceAs<TZetrix_Kelvo12>();
    // Port 3 was mapped to the pty above, so the driver opens the simulated module.
    dev.SelectComPort(3);
    h->SetLogic(h->InputIndex("DB0"), true);
    h->SetLogic(h->InputIndex("DC5"), true);
    h->Start();
    // Auto-upload to RAM: 25 frames, each answered.
    ASSERT_EQ(module.frames().size(), 25u);
    EXPECT_EQ(module.frames().front()[0], 'I');
    EXPECT_EQ(module.frames().back()[0], '^');
    // Drops the upload frames, so that the counts and indexes below start at the first status
    // request.
    module.clear();

    h->Step(); // request
    ASSERT_TRUE(module.waitFrames(1));
    // Position 0 after the "B" is DB0 and position 11 is DC5, the two outputs set high; eight
    // dashes fill the frame up to 21 characters.
    EXPECT_EQ(module.frames()[0], "B100000000001--------");
    h->Step(); // reply
    // The first six records belong to B0 to B5, so the seventh, "1.25", arrives at C0.
    expectInputs(*h, {{"B0", 21.5L}, {"B1", 5.0}, {"B2", 0.0}, {"B3", 5.0}, {"B4", 0.0}, {"B5", 1.0e12L},
                      {"C0", 1.25L}});

    // Cut and CR-less replies are dropped: the pins keep their values.
    std::string noCr = Kelvo12Reply({"7"});
    // Sixteen records of 14 bytes take up 224 bytes, so index 224 is the CR; the length stays 226
    // and only the terminator is wrong.
    noCr[224] = 'x';
    // The first case loses one byte and is 225 long. Had either reply been accepted, B0 would read
    // 7.
    for (const std::string& bad : {Kelvo12Reply({"7"}).substr(1), noCr}) {
        module.setStatusReply(bad);
        h->Step();
        h->Step();
        EXPECT_EQ(h->Out("B0"), 21.5L);
    }
    h->Stop();
}

TEST_F(CorvelTest, UsbDriverWithoutAutoUploadAndAnUnansweredRequest)
{
    Pty pty;
    ASSERT_TRUE(pty.ok());
    ASSERT_TRUE(com.map(3, pty.path()));
    Kelvo12UsbSim module(pty);
    module.setStatusReply(Kelvo12Reply({"3"}));
    auto h = DeviceHarness::Make<TZetrix_Kelvo12>();
    AllInputsLow(*h);
    auto& dev = h->DeviceAs<TZetrix_Kelvo12>();
    dev.SelectComPort(3);
    dev.AutoUpload = false;
    h->Start();
    h->Step();
    ASSERT_TRUE(module.waitFrames(1));
    h->Step();
    // A single frame, and a "B" one, shows that Start sent no upload.
    ASSERT_EQ(module.frames().size(), 1u);
    EXPECT_EQ(module.frames()[0][0], 'B');
    EXPECT_EQ(h->Out("B0"), 3.0);

    // An unanswered request times out and costs the next request period: that send is refused.
    module.answerLimit = 1;
    h->Step();
    ASSERT_TRUE(module.waitFrames(2));
    h->Step(); // waits 2000 ms for the answer
    EXPECT_TRUE(dev.Config.Aborted);
    // This step clears Aborted but sends nothing, so the count stays at 2; the step after it sends
    // the third frame.
    h->Step();
    EXPECT_FALSE(dev.Config.Aborted);
    EXPECT_EQ(module.frames().size(), 2u);
    h->Step();
    EXPECT_TRUE(module.waitFrames(3));
    h->Stop();
}

// ---- network ------------------------------------------------------------------------------------------------

class Kelvo12NetTest : public CorvelTest {
protected:
    void SetUp() override
    {
        CorvelTest::SetUp();
        ASSERT_TRUE(sim.ok());
        sim.setReply(Kelvo12Reply({"OFF", "12.5\x03", "ERR"}));
        h = DeviceHarness::Make<TZetrix_Kelvo12NET>();
        AllInputsLow(*h);
        dev().Host = "127.0.49.8";
        dev().RequestDelay = 0;
        // Keeps the wait for a silent module short in real time.
        dev().Client.ReceiveTimeout = 300;
    }
    TZetrix_Kelvo12NET& dev() { return h->DeviceAs<TZetrix_Kelvo12NET>(); }

    // Declared before the harness and therefore destroyed after it, so the module outlives the
    // device that talks to it.
    CorvelSim sim{"127.0.49.8", kCorvelPort, 1, "Kelvo"};
    std::unique_ptr<DeviceHarness> h;
};

TEST_F(Kelvo12NetTest, ProhibitedWritingLeavesEveryOutputUnchanged)
{
    h->SetLogic(h->InputIndex("DB1"), true);
    dev().AutoUpload = false;
    h->Start();
    h->Step();
    ASSERT_TRUE(sim.waitRequests(1));
    h->Step();
    // With writing prohibited, an "x" stands in each of the twelve level positions, even for DB1,
    // which is high. The 226 equals the full reply length, 16 * 14 + 2.
    EXPECT_EQ(sim.requests()[0].first, "Bxxxxxxxxxxxx--------");
    EXPECT_EQ(sim.requests()[0].second, 226);
    // Reading goes on as usual while writing is prohibited.
    expectInputs(*h, {{"B0", 0.0}, {"B1", 12.5L}, {"B2", 1.0e12L}});
    h->Stop();

    dev().ProhibitWrite = false;
    sim.clear();
    h->Start();
    h->Step();
    ASSERT_TRUE(sim.waitRequests(1));
    // DB1 is still high from before the restart, so the second position now carries a 1 and the
    // other outputs are sent as 0.
    EXPECT_EQ(sim.requests()[0].first, "B010000000000--------");
    h->Step();
    h->Stop();
}

TEST_F(Kelvo12NetTest, AutoUploadThenSilentModuleBacksOffTwentySeconds)
{
    // The fake clock is in place before Start, so delays and back-off pass only through AdvanceMs.
    FakeClock clock;
    ScopedClock scoped(&clock);
    dev().RequestDelay = 500;
    h->Start();
    ASSERT_EQ(sim.requests().size(), 25u); // the upload
    sim.clear();
    sim.silent = true;
    clock.AdvanceMs(500);
    h->Step(); // request
    ASSERT_TRUE(sim.waitRequests(1));
    h->Step(); // no reply
    clock.AdvanceMs(500);
    h->Step(); // refused: the exchange failed, so the back-off starts
    EXPECT_EQ(dev().BackOff, kCorvelBackOffMs);
    // Unlike in the USB test, the refused step leaves a back-off behind, and Aborted is already
    // cleared.
    EXPECT_FALSE(dev().Config.Aborted);
    clock.AdvanceMs(20000);
    h->Step();
    // 20000 ms after the refusal is still too early: the count stays at the one unanswered
    // request. Another 600 ms, 20600 in total, lets the next one out.
    EXPECT_EQ(sim.requests().size(), 1u);
    sim.silent = false;
    clock.AdvanceMs(600);
    h->Step();
    ASSERT_TRUE(sim.waitRequests(2));
    h->Step();
    // A good reply ends the back-off, so 600 ms, just over the 500 ms delay, is enough for the
    // request after it.
    EXPECT_EQ(dev().BackOff, 0);
    EXPECT_EQ(h->Out("B1"), 12.5L);

    // A reply without its CR is dropped.
    std::string noCr = Kelvo12Reply({"1", "1"});
    noCr[224] = '!';
    sim.setReply(noCr);
    clock.AdvanceMs(600);
    h->Step();
    ASSERT_TRUE(sim.waitRequests(3));
    h->Step();
    // Accepting the reply would have set B1 to 1.
    EXPECT_EQ(h->Out("B1"), 12.5L);
    h->Stop();
}
