// ELV IO88 on a COM port (a pty with a responder thread) and UIO88 through the box maker's D2XX library.

#include <gtest/gtest.h>

#include <QBuffer>

#include "core/stream.h"
#include "core/translation.h"
#include "drivers/makers/elv/io88.h"
#include "drivers/makers/ftdi/fake_d2xx.h"
#include "io/serial/serial_test_support.h"
#include "platform/ini_file.h"
#include "support/message_capture.h"

using namespace mx;
using namespace mx::test;

namespace {

// Exercises one frame format over two transports: a pty answered by another thread, and the fake
// D2XX library. An input request is 02 49 03, its answer carries one data byte, and outputs travel
// as 02 6F data 03. A running device alternates an input turn and an output turn, one per step,
// and sends outputs only when they changed or the run is new. The serial tests have to pump and
// poll because the answer comes at its own time. The USB tests can count steps exactly, since the
// scripted reply is queued by the write itself.
const std::string kRequest = Bytes({0x02, 0x49, 0x03});

// Packs the pins into one byte with DI0 as bit 0: DI0 and DI1 high give 0x03.
std::uint8_t inputs(DeviceHarness& h)
{
    std::uint8_t bits = 0;
    for (int n = 0; n < 8; ++n)
        if (h.Out(h.OutputIndex(("DI" + std::to_string(n)).c_str())) > kThreshold)
            bits |= std::uint8_t(1u << n);
    return bits;
}

// Steps until the inputs read `bits` (the responder answers on its own thread).
bool stepUntilInputs(DeviceHarness& h, std::uint8_t bits, int maxSteps = 400)
{
    // The inputs are compared before each step, so no step is taken once they match. With the
    // default of 400 rounds and 2 ms of pumping in each, the wait lasts about 0.8 s before it
    // gives up.
    for (int i = 0; i < maxSteps; ++i) {
        if (inputs(h) == bits)
            return true;
        h.Step();
        PumpFor(std::chrono::milliseconds(2));
    }
    return inputs(h) == bits;
}

std::size_t occurrences(const std::string& text, const std::string& part)
{
    std::size_t n = 0;
    // The search resumes one byte after each hit, so overlapping matches would count as well.
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++n;
    return n;
}

} // namespace

TEST(Io88Frames, OutputEscapesAndReplyCheck)
{
    struct Out {
        int data;
        std::string bytes;
    };
    // The data bytes 02, 03 and 05 go out as 05 followed by the value plus 0x10, so 03 becomes 05
    // 13 and cannot be taken for the end of the frame. The neighbour 04 passes unchanged.
    const Out outs[] = {
        {0x02, Bytes({0x02, 0x6F, 0x05, 0x12, 0x03})},
        {0x03, Bytes({0x02, 0x6F, 0x05, 0x13, 0x03})},
        {0x05, Bytes({0x02, 0x6F, 0x05, 0x15, 0x03})},
        {0x04, Bytes({0x02, 0x6F, 0x04, 0x03})},
        {0xFF, Bytes({0x02, 0x6F, 0xFF, 0x03})},
    };
    for (const Out& o : outs)
        EXPECT_EQ(Io88OutputFrame(std::uint8_t(o.data)), o.bytes) << o.data;

    struct In {
        std::string bytes;
        bool done, good;
        int data;
    };
    // The first reply undoes the escape, 05 13 giving 03. An escaped 0x14 still makes a good
    // reply, with data 0. A wrong first or second byte completes the reply but marks it as not
    // good, and without the closing 03 it stays open.
    const In ins[] = {
        {Bytes({0x02, 0x49, 0x05, 0x13, 0x03}), true, true, 0x03},
        {Bytes({0x02, 0x49, 0x05, 0x14, 0x03}), true, true, 0x00},
        {Bytes({0x02, 0x49, 0x81, 0x03}), true, true, 0x81},
        {Bytes({0x02, 0x58, 0x81, 0x03}), true, false, 0},
        {Bytes({0x07, 0x49, 0x81, 0x03}), true, false, 0},
        {Bytes({0x02, 0x49, 0x81}), false, false, 0},
    };
    for (const In& c : ins) {
        Io88Reply reply;
        bool done = false;
        // Only the result of the last byte is kept, since a reply can complete only on its end
        // byte.
        for (char b : c.bytes)
            done = reply.Add(std::uint8_t(b));
        EXPECT_EQ(done, c.done);
        if (c.done) {
            EXPECT_EQ(reply.Good, c.good);
            // The buffer is emptied after good and bad replies alike, so the same object can take
            // the next one.
            EXPECT_TRUE(reply.Buffer.empty());
        }
        if (c.good) {
            EXPECT_EQ(reply.Data, c.data);
        }
    }
    // Without its end, a reply is given up at the longest frame, so the next frame reads cleanly.
    Io88Reply reply;
    // The longest valid reply has five bytes, 02 49 05 xx 03. The fifth byte here is not the end,
    // so the buffer is cleared while Add still reports false.
    for (char b : Bytes({0x02, 0x49, 0x07, 0x07, 0x07}))
        EXPECT_FALSE(reply.Add(std::uint8_t(b)));
    EXPECT_TRUE(reply.Buffer.empty());
    for (char b : Bytes({0x02, 0x49, 0x04}))
        reply.Add(std::uint8_t(b));
    EXPECT_TRUE(reply.Add(0x03));
    EXPECT_TRUE(reply.Good);
    EXPECT_EQ(reply.Data, 0x04);
}

// ---- serial box

class Io88Serial : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(sim.pty.ok());
        // The mapping is made before the port is selected, so that COM 3 leads to the pty.
        ASSERT_TRUE(map.map(3, sim.pty.path()));
        // The default answer is the escaped 03, so DI0 and DI1 read high.
        sim.setReply(Bytes({0x02, 0x49, 0x05, 0x13, 0x03}));
        auto device = NewObject<TIO88>();
        device->SelectComPort(3);
        h = std::make_unique<DeviceHarness>(std::move(device));
        for (int n = 0; n < 8; ++n)
            h->Set(h->InputIndex(("DO" + std::to_string(n)).c_str()), 0);
    }
    void TearDown() override
    {
        // The device goes before the shared ports are cleared, so none is left using them.
        h.reset();
        ClearSharedComPorts();
    }
    // The port map and the simulator are declared before the harness and so outlive it on
    // destruction.
    ScopedComMap map;
    InstrumentSim sim{kRequest};
    std::unique_ptr<DeviceHarness> h;
};

TEST_F(Io88Serial, SwitchesOutputsReadsInputsAndSendsOutputsAgainEveryRun)
{
    h->Set(h->InputIndex("DO1"), kHigh); // data 0x02, escaped
    h->Start();
    h->Step();
    // The input turn comes first.
    ASSERT_TRUE(PumpUntil([&] { return sim.requests() >= 1; }));
    EXPECT_EQ(sim.received().substr(0, 3), kRequest);
    // Waiting for the answer first means the input turn is finished before the output frames are
    // counted.
    ASSERT_TRUE(stepUntilInputs(*h, 0x03));
    const std::string frame = Bytes({0x02, 0x6F, 0x05, 0x12, 0x03});
    h->Step(4); // two output turns
    PumpUntil([&] { return occurrences(sim.received(), frame) >= 1; });
    // The extra time lets a wrongly repeated frame arrive; without it the count of exactly one
    // would prove little.
    PumpFor(std::chrono::milliseconds(20));
    EXPECT_EQ(occurrences(sim.received(), frame), 1u); // unchanged outputs are not sent again
    h->Stop();

    h->Start();
    h->Step(4);
    // The simulator keeps its record across runs, so the count is two: one frame from each run.
    PumpUntil([&] { return occurrences(sim.received(), frame) == 2; });
    EXPECT_EQ(occurrences(sim.received(), frame), 2u); // the first output turn of a run always sends
    // DO1 is still high, so DO1 and DO2 give 0x06, which needs no escape.
    h->Set(h->InputIndex("DO2"), kHigh);
    h->Step(4);
    EXPECT_TRUE(PumpUntil([&] { return sim.received().find(Bytes({0x02, 0x6F, 0x06, 0x03})) != std::string::npos; }));
    h->Stop();
}

TEST_F(Io88Serial, AReplyWithoutEndIsDroppedAndTheBoxIsReadAgain)
{
    // Eight bytes without a 03 exceed the longest reply, so the device has to drop them while it
    // keeps polling.
    sim.setReply(Bytes({0x02, 0x49, 0x07, 0x07, 0x07, 0x07, 0x07, 0x07}));
    h->Start();
    h->Step(20);
    PumpFor(std::chrono::milliseconds(20));
    EXPECT_EQ(inputs(*h), 0x00);
    sim.setReply(Bytes({0x02, 0x49, 0x04, 0x03}));
    // Polls over many steps instead of counting on the very next answer, as bytes of the endless
    // reply may still be under way.
    EXPECT_TRUE(stepUntilInputs(*h, 0x04));
    EXPECT_FALSE(h->Device().Failed);
    h->Stop();
}

TEST(Io88, LayoutAndStream)
{
    ScopedLanguage english(kEnglish);
    auto d = NewObject<TIO88>();
    EXPECT_EQ(d->Name, "ELV-IO88");
    EXPECT_EQ(d->BiboName(), "ELV - IO88");
    EXPECT_TRUE(d->GeneralHelpTopic);
    EXPECT_EQ(d->Ports[0]->Name, "Digital outputs");
    EXPECT_EQ(d->Ports[1]->Name, "Digital inputs");
    EXPECT_EQ(d->OutputCount, 8);
    EXPECT_EQ(d->GetOutputPinLabel(7), "DO7");
    EXPECT_EQ(d->GetInputPinLabel(0), "DI0");

    // The stream ends with one raw byte, the COM number.
    ScopedComMap map;
    d->SelectComPort(7);
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        TWriter writer(buffer, 4096);
        d->writeToStream(writer);
        // The writer holds its data in its own buffer, so it must be flushed before the bytes are
        // looked at.
        writer.FlushBuffer();
    }
    ASSERT_FALSE(bytes.isEmpty());
    EXPECT_EQ(std::uint8_t(bytes.back()), 7);
    // Reading into a new object shows that the number comes from the stream and not from the
    // earlier selection.
    auto e = NewObject<TIO88>();
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        TReader reader(buffer, 4096);
        e->readFromStream(reader);
    }
    EXPECT_EQ(e->ComNumber(), 7);
    ClearSharedComPorts();
}

// ---- USB box

namespace {

constexpr int kBox1 = 6; // "ELV USB-I/O-Interface", serial SN7
constexpr int kBox2 = 7; // a second one, serial SN8

class Uio88 : public D2xxFixture {
protected:
    void SetUp() override
    {
        D2xxFixture::SetUp();
        // Called before and after each test, so that driver state kept outside the device does not
        // pass from one test to the next.
        ResetUio88ForTest();
        fake.addStandardDevices();
        // Two boxes share one description, so only the serial number tells them apart.
        fake.addDevice("ELV USB-I/O-Interface", "SN8");
        h = DeviceHarness::Make<TUIO88>();
        // The labels DI0 to DI7 exist on both sides of this device: InputIndex finds the pins that
        // drive the box's outputs, OutputIndex those that show its inputs.
        for (int n = 0; n < 8; ++n)
            h->Set(h->InputIndex(("DI" + std::to_string(n)).c_str()), 0);
    }
    void TearDown() override
    {
        h.reset();
        ResetUio88ForTest();
        D2xxFixture::TearDown();
    }
    TUIO88& device() { return h->DeviceAs<TUIO88>(); }
    // Picks a row on the device page and returns the items it listed. If the row is missing the
    // list stays empty, so the caller's comparison fails too.
    std::vector<AnsiString> choose(int pick)
    {
        std::vector<AnsiString> items;
        PageRecorder pages;
        pages.fill = [&](TPropPage& page) {
            auto* row = PageRecorder::Find<TComboProp>(page, TranslateU("Gerät"));
            ASSERT_NE(row, nullptr);
            items = row->Items;
            row->ItemIndex = pick;
        };
        EXPECT_EQ(h->Component().EditProperties(), kPropOk);
        return items;
    }
    std::unique_ptr<DeviceHarness> h;
};

} // namespace

TEST_F(Uio88, ListsBySerialOpensTheChosenBoxAndTakesOneReplyBytePerInputTurn)
{
    install("libUIO88.so");
    EXPECT_EQ(choose(2), (std::vector<AnsiString>{Translate("Kein"), "ELV - UIO88 #1", "ELV - UIO88 #2"}));
    EXPECT_EQ(device().BaseAddress, 2);
    EXPECT_EQ(device().PreferredSerial, "SN8");
    fake.onWrite(kBox2, kRequest, Bytes({0x02, 0x49, 0x05, 0x13, 0x03}));
    fake.Take();

    h->Start();
    // The serial is read only for the two entries whose description matches, indexes 6 and 7. The
    // box is then opened by its serial, while the later calls show its index 7.
    EXPECT_EQ(fake.Take(),
              (Calls{"FT_Purge(-,1)", "FT_Purge(-,2)", "FT_ListDevices(count)", "FT_ListDevices(0,desc)",
                     "FT_ListDevices(1,desc)", "FT_ListDevices(2,desc)", "FT_ListDevices(3,desc)",
                     "FT_ListDevices(4,desc)", "FT_ListDevices(5,desc)", "FT_ListDevices(6,desc)",
                     "FT_ListDevices(6,serial)", "FT_ListDevices(7,desc)", "FT_ListDevices(7,serial)",
                     "FT_OpenEx(SN8,1)", "FT_SetBaudRate(7,9600)", "FT_SetDataCharacteristics(7,8,0,2)",
                     "FT_SetFlowControl(7,0,17,19)", "FT_SetChars(7,0,0,0,0)", "FT_SetTimeouts(7,1,0)"}));
    h->Step(2);
    // Input turn first; the first output byte of the run goes out although it is 0.
    EXPECT_EQ(fake.Take(), (Calls{"FT_Purge(7,1)", "FT_Write(7,02 49 03)", "FT_Write(7,02 6F 00 03)"}));
    // Eight steps hold four input turns, each reading one byte. Four of the five reply bytes are
    // in, so the inputs must still read 0.
    h->Step(8);
    EXPECT_EQ(fake.Take("FT_Read").size(), 4u);
    EXPECT_EQ(inputs(*h), 0x00);
    // The fifth byte is the closing 03; the escaped 05 13 now shows as 0x03.
    h->Step();
    EXPECT_EQ(inputs(*h), 0x03);
    // An output turn with nothing to send, then the input turn with the new request.
    h->Step(2);
    EXPECT_EQ(fake.Take("FT_Write"), Calls{"FT_Write(7,02 49 03)"}); // the next request; outputs unchanged
    // DI2 is bit 2, so the data byte is 04.
    h->Set(h->InputIndex("DI2"), kHigh);
    h->Step(2);
    EXPECT_EQ(fake.Take("FT_Write"), Calls{"FT_Write(7,02 6F 04 03)"});
    h->Stop();
    EXPECT_EQ(fake.Take("FT_Close"), Calls{"FT_Close(7)"});

    // The next run sends the outputs again.
    h->Start();
    // The first run took 15 steps, an odd number, and therefore ended on an input turn.
    h->Step(2);
    // The turn goes on from where the last run left it: this run starts with the outputs.
    EXPECT_EQ(fake.Take("FT_Write"), (Calls{"FT_Write(7,02 6F 04 03)", "FT_Write(7,02 49 03)"}));
    h->Stop();
}

TEST_F(Uio88, PreferredSerialFirstThenTheDeviceNumber)
{
    install("libUIO88.so");
    struct Case {
        const char* preferred;
        int number;
        Calls opens;
        const char* after;
    };
    const Case cases[] = {
        {"SN7", 2, {"FT_OpenEx(SN7,1)"}, "SN7"},                     // present: wins over the number
        {"GONE", 2, {"FT_OpenEx(GONE,1)", "FT_OpenEx(SN8,1)"}, "SN8"}, // absent: the number's box
        {"GONE", 3, {"FT_OpenEx(GONE,1)"}, "GONE"},                   // no such number either
    };
    for (const Case& c : cases) {
        device().PreferredSerial = c.preferred;
        device().BaseAddress = c.number;
        // Empties the log, so that only the opens of this start are compared.
        fake.Take();
        h->Start();
        EXPECT_EQ(fake.Take("FT_OpenEx"), c.opens) << c.preferred;
        // When the fallback opens a box, its serial replaces the preferred one. When nothing can
        // be opened, the old preference is kept for a later run.
        EXPECT_EQ(device().PreferredSerial, c.after);
        h->Stop();
    }
}

TEST_F(Uio88, ABadReplyAsksAgainAtTheNextTurn)
{
    install("libUIO88.so");
    device().BaseAddress = 1;
    device().PreferredSerial = "SN7";
    // The second byte is 58 instead of 49: the reply is complete but not accepted, so its data
    // byte 01 must not reach the inputs.
    fake.onWrite(kBox1, kRequest, Bytes({0x02, 0x58, 0x01, 0x03}));
    h->Start();
    // Eleven steps make six input turns and five output turns.
    h->Step(11); // request, 4 bytes read on input turns 2..5, the request again on turn 6
    // The longer prefix picks out the input requests and leaves the output frame aside.
    EXPECT_EQ(fake.Take("FT_Write(6,02 49"), (Calls{"FT_Write(6,02 49 03)", "FT_Write(6,02 49 03)"}));
    EXPECT_EQ(inputs(*h), 0x00);
    h->Stop();
}

TEST_F(Uio88, WithoutTheLibraryNoBoxIsListedAndNothingIsSaid)
{
    MessageCapture messages;
    // No library is installed in this test, so only the "no device" entry can appear.
    EXPECT_EQ(choose(0), std::vector<AnsiString>{Translate("Kein")});
    device().BaseAddress = 1;
    h->Start();
    EXPECT_TRUE(device().Inert);
    h->Step(4);
    h->Stop();
    // Unlike the UAD 8 and the UDA 7, this device goes inert without showing a message.
    EXPECT_TRUE(messages.empty());
    EXPECT_EQ(fake.Take(), Calls{});
}

TEST_F(Uio88, StreamAndConnectionKeys)
{
    device().PreferredSerial = "SN42";
    device().BaseAddress = 3;
    QTemporaryDir dir;
    IniFile ini(dir.filePath("c.ini"));
    device().SaveConnection(ini, "1.UIO88-1");
    EXPECT_EQ(ini.ReadString("1.UIO88-1", "Name"), QStringLiteral("ELV-UIO88"));
    // The number is padded to four digits.
    EXPECT_EQ(ini.ReadString("1.UIO88-1", "Device"), QStringLiteral("0003"));
    // Settings are found again by this exact key, so its spelling is part of the file format.
    EXPECT_EQ(ini.ReadString("1.UIO88-1", "Prefered_SerialNo"), QStringLiteral("SN42"));
    // A new object starts without these values, so what it holds afterwards was read from the
    // file.
    auto e = NewObject<TUIO88>();
    e->LoadConnection(ini, "1.UIO88-1");
    EXPECT_EQ(e->BaseAddress, 3);
    EXPECT_EQ(e->PreferredSerial, "SN42");

    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        TWriter writer(buffer, 4096);
        device().writeToStream(writer);
        // Moves the writer's data into the byte array before it is read back below.
        writer.FlushBuffer();
    }
    auto f = NewObject<TUIO88>();
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    TReader reader(buffer, 4096);
    f->readFromStream(reader);
    // The stream carries the serial as well as the number, so both ways of finding the box survive
    // saving.
    EXPECT_EQ(f->PreferredSerial, "SN42");
    EXPECT_EQ(f->BaseAddress, 3);
}
