/*
 * Runs the relay box and the digital module drivers against a fake D2XX library and compares the
 * library calls they make. A test sets pins, moves the fake clock, steps the devices and then
 * takes the recorded calls, so most checks cover what was called since the previous take. Answers
 * from the module are fed in by hand between steps. Blocks on the same module share its handle and
 * one pending request, so the order in which they start and step matters.
 */
#include <gtest/gtest.h>

#include <QBuffer>

#include "core/stream.h"
#include "core/translation.h"
#include "drivers/makers/ftdi/fake_d2xx.h"
#include "drivers/makers/tctec/tctec.h"
#include "io/device_helpers.h"
#include "platform/text.h"
#include "support/message_capture.h"

using namespace mx;
using namespace mx::test;

namespace {

constexpr int kRelay = 1; // D2XX indexes in the standard device table
constexpr int kTop16 = 2;

class Tctec : public D2xxFixture {
protected:
    void SetUp() override
    {
        D2xxFixture::SetUp();
        install("libftd2xx.so");
        fake.addStandardDevices();
    }
    // The blocks go first, while the library and the fixture's other parts they use are still in
    // place.
    void TearDown() override
    {
        blocks.clear();
        D2xxFixture::TearDown();
    }
    // Opens the property page, picks an entry by index and returns the list that was offered.
    // Index 0 is the entry for no device, so 1 is the first one found.
    std::vector<AnsiString> choose(DeviceHarness& h, int pick)
    {
        std::vector<AnsiString> items;
        PageRecorder pages;
        pages.fill = [&](TPropPage& page) {
            auto* row = PageRecorder::Find<TComboProp>(page, TranslateU("Gerät"));
            ASSERT_NE(row, nullptr);
            EXPECT_EQ(row->Width, 220);
            items = row->Items;
            row->ItemIndex = pick;
        };
        EXPECT_EQ(h.Component().EditProperties(), kPropOk);
        return items;
    }
    // A TOP16DIO block on module 1 in a function and channel.
    DeviceHarness& block(int function, int channel)
    {
        auto device = NewObject<TTop16>();
        device->FunctionIndex = function;
        device->Channel = channel;
        // The pins depend on function and channel, so they are rebuilt after both are set and
        // before the harness takes the device.
        device->RebuildPins();
        device->BaseAddress = 1;
        blocks.push_back(std::make_unique<DeviceHarness>(std::move(device)));
        // The vector holds pointers, so this reference stays valid when later blocks make the
        // vector grow.
        DeviceHarness& h = *blocks.back();
        for (int i = 0; i < h.Device().OutputCount; ++i)
            h.Set(i, 0);
        return h;
    }
    // The clock moves once per round, not once per block. Blocks then step in the order they were
    // made, which decides who gets a free module first.
    void stepAll(int n = 1)
    {
        for (int k = 0; k < n; ++k) {
            clock.AdvanceMs(11);
            for (auto& b : blocks)
                b->Step();
        }
    }
    std::vector<std::unique_ptr<DeviceHarness>> blocks;
};

} // namespace

// ---- Super-4

TEST_F(Tctec, Super4WritesTheInvertedRelayByteAfterASecondThenOnlyChanges)
{
    auto h = DeviceHarness::Make<TSuper4Rel>();
    EXPECT_EQ(choose(*h, 1), (std::vector<AnsiString>{Translate("Kein"), "TCTEC USB RELAY #1"}));
    for (int n = 1; n <= 4; ++n)
        h->Set(h->InputIndex(("REL" + std::to_string(n)).c_str()), n == 1 || n == 3 ? kHigh : kLow);
    // Throws away the calls made by the dialog, so the next check starts at the run.
    fake.Take();
    h->Start();
    // The dialog listed the devices; the count has not changed since.
    EXPECT_EQ(fake.Take("FT_"), (Calls{"FT_ListDevices(count)", "FT_Open(1)", "FT_ResetDevice(1)"}));
    clock.AdvanceMs(900);
    // At 900 ms the box is still within the second it gets after its reset, so nothing may be
    // written; 101 ms more passes that limit.
    h->Step();
    EXPECT_EQ(fake.Take(), Calls{});
    clock.AdvanceMs(101);
    h->Step();
    // A relay that is on clears its bit: relays 1 and 3 are bits 0 and 2, and 0xFF less 0x05 is
    // 0xFA. Adding relay 2 gives 0xF8.
    EXPECT_EQ(fake.Take(), (Calls{"FT_SetBitMode(1,255,1)", "FT_Write(1,FA)"})); // 250
    // Long enough for another write to be allowed, so the silence means that an unchanged state is
    // not sent again.
    clock.AdvanceMs(6);
    h->Step();
    EXPECT_EQ(fake.Take(), Calls{});
    h->Set(h->InputIndex("REL2"), kHigh);
    clock.AdvanceMs(6);
    h->Step();
    EXPECT_EQ(fake.Take(), (Calls{"FT_SetBitMode(1,255,1)", "FT_Write(1,F8)"}));
    h->Stop();
    EXPECT_EQ(fake.Take(), Calls{"FT_Close(1)"});

    // The next run writes its first state again, all off included.
    for (int n = 1; n <= 4; ++n)
        h->Set(h->InputIndex(("REL" + std::to_string(n)).c_str()), kLow);
    h->Start();
    clock.AdvanceMs(1001);
    h->Step();
    EXPECT_EQ(fake.Take("FT_Write"), Calls{"FT_Write(1,FF)"});
    h->Stop();
}

// A new box whose relays all stay off gets "all off" (every bit 1) at its first write, then nothing more.
TEST_F(Tctec, NewSuper4WithAllRelaysOffWritesThemOffInItsFirstRun)
{
    auto h = DeviceHarness::Make<TSuper4Rel>();
    choose(*h, 1);
    for (int n = 1; n <= 4; ++n)
        h->Set(h->InputIndex(("REL" + std::to_string(n)).c_str()), kLow);
    // The dialog's calls are dropped, and the run then has to send 0xFF although no relay has ever
    // changed.
    fake.Take();
    h->Start();
    clock.AdvanceMs(1001);
    h->Step();
    EXPECT_EQ(fake.Take("FT_Write"), Calls{"FT_Write(1,FF)"});
    clock.AdvanceMs(6);
    h->Step();
    EXPECT_EQ(fake.Take("FT_Write"), Calls{});
    h->Stop();
}

TEST_F(Tctec, MissingLibraryWarnsAtTheDialogAndAtRunStart)
{
    // The library is unloaded before its file is removed; otherwise the copy already loaded would
    // still serve the calls.
    UnloadD2XXLibrary();
    ASSERT_TRUE(QFile::remove(drivers.filePath("libftd2xx.so")));
    MessageCapture messages;
    auto h = DeviceHarness::Make<TSuper4Rel>();
    EXPECT_EQ(choose(*h, 0), std::vector<AnsiString>{Translate("Kein")});
    // The list could not offer the box, so the number is set by hand to make the run start look
    // for the library too.
    h->Device().BaseAddress = 1;
    h->Start();
    EXPECT_TRUE(h->Device().Inert);
    // Well past the first write's delay, so the empty call list at the end is not just a matter of
    // timing.
    clock.AdvanceMs(2000);
    h->Step();
    h->Stop();
    ASSERT_EQ(messages.messages().size(), 2u);
    for (const MessageRequest& m : messages.messages()) {
        EXPECT_EQ(m.text, AnsiToQ(DriverMissingText()));
        EXPECT_EQ(m.caption, QStringLiteral("Super-4"));
    }
    EXPECT_EQ(fake.Take(), Calls{});
}

// ---- TOP16DIO

TEST_F(Tctec, Top16CounterAddsAnswersAndResetsOnAFallingEdge)
{
    DeviceHarness& h = block(TTop16::kCounterIn, 1);
    // The block starts with its inputs at 0. The reset pin has to be high first, or there would be
    // no falling edge later.
    h.Set(h.InputIndex("|RST1"), kHigh);
    h.Start();
    // The descriptions are read to find the module, which is at index 2. The port is then set to
    // 115200 baud with 8 data bits, no parity and one stop bit, and both buffers are purged.
    EXPECT_EQ(fake.Take("FT_"),
              (Calls{"FT_ListDevices(count)", "FT_ListDevices(count)", "FT_ListDevices(0,desc)",
                     "FT_ListDevices(1,desc)", "FT_ListDevices(2,desc)", "FT_ListDevices(3,desc)",
                     "FT_ListDevices(4,desc)", "FT_ListDevices(5,desc)", "FT_ListDevices(6,desc)",
                     "FT_Open(2)", "FT_ResetDevice(2)",
                     "FT_SetFlowControl(2,0,0,0)", "FT_SetDataCharacteristics(2,8,0,0)",
                     "FT_SetTimeouts(2,150,150)", "FT_SetBaudRate(2,115200)", "FT_Purge(2,3)"}));
    clock.AdvanceMs(190);
    stepAll(); // the first request after 200 ms
    EXPECT_EQ(fake.Take(), Calls{"FT_Write(2,23 49 31 0D)"}); // "#I1" CR
    // The answer is hexadecimal: 0010 is 16. It holds the pulses to add, so the next answer, 0005,
    // makes 21.
    fake.feed(kTop16, "#0010\r");
    stepAll();
    EXPECT_EQ(fake.Take(), Calls{"FT_Read(2,6)"});
    EXPECT_EQ(h.Out("C1"), 16);
    stepAll();
    fake.feed(kTop16, "#0005\r");
    stepAll();
    EXPECT_EQ(h.Out("C1"), 21);

    stepAll(); // request
    h.Set(h.InputIndex("|RST1"), kLow);
    stepAll(); // no answer yet: the request is given up, the reset stays pending
    EXPECT_EQ(h.Out("C1"), 21);
    stepAll();
    // The 3 would make 24, but the reset still pending from the falling edge is applied after the
    // addition and leaves 0.
    fake.feed(kTop16, "#0003\r");
    stepAll();
    EXPECT_EQ(h.Out("C1"), 0); // added, then reset
    h.Stop();
}

TEST_F(Tctec, Top16CommandsPerFunction)
{
    struct Case {
        int function;
        int channel;
        Extended value; // on the block's first output pin (gain, PWM, digital state)
        const char* command;
    };
    // A digital command holds the state and then the mask of the channel in hex: channel 3 is bit
    // 2, so 0404 sets it and 0004 clears it. Digital input sends a mask of zero and so changes no
    // output. Gain 0 asks with Z and gain 9 with T, and the PWM value 200 is C8.
    const Case cases[] = {
        {TTop16::kDigitalIn, 5, 0, "#0000"},
        {TTop16::kDigitalOut, 3, kHigh, "#0404"},
        {TTop16::kDigitalOut, 3, kLow, "#0004"},
        {TTop16::kDigitalOut, 8, kHigh, "#8080"},
        {TTop16::kAnalogIn, 2, 0, "#Z2"},
        {TTop16::kAnalogIn, 2, 9, "#T2"},
        {TTop16::kPwmOut, 4, 200, "#P4C8"},
        {TTop16::kCounterIn, 7, kHigh, "#I7"},
    };
    for (const Case& c : cases) {
        auto device = NewObject<TTop16>();
        device->FunctionIndex = c.function;
        device->Channel = c.channel;
        device->RebuildPins();
        // Digital input has no output pin to set. On the analog function pin 0 is the measured
        // value, so the gain is pin 1.
        if (device->OutputCount > 0)
            device->Ports[0]->Pin(device->FunctionIndex == TTop16::kAnalogIn ? 1 : 0).SetValue(c.value);
        EXPECT_EQ(device->Command(), c.command) << c.function << "/" << c.channel;
    }
}

TEST_F(Tctec, Top16BlocksOfOneModuleTakeTurns)
{
    DeviceHarness& in = block(TTop16::kDigitalIn, 1);
    DeviceHarness& out = block(TTop16::kDigitalOut, 3);
    out.Set(out.InputIndex("DO3"), kHigh);
    in.Start();
    out.Start();
    EXPECT_EQ(fake.Take("FT_Open"), (Calls{"FT_Open(2)", "FT_Open(2)"})); // the second finds it open
    // With the 11 ms of the round this passes the 200 ms wait before the first request.
    clock.AdvanceMs(200);
    stepAll();
    EXPECT_EQ(fake.Take("FT_Write"), Calls{"FT_Write(2,23 30 30 30 30 0D)"}); // "#0000": the other waits
    stepAll(3);
    EXPECT_EQ(fake.Take("FT_Write"), Calls{}); // no answer yet: nobody sends
    // The input block steps first, reads this answer and gives up its turn; the output block steps
    // after it in the same round and can send at once.
    fake.feed(kTop16, "#0501\r");
    stepAll();
    EXPECT_EQ(in.Out("DI1"), kHigh);
    EXPECT_EQ(fake.Take("FT_Write"), Calls{"FT_Write(2,23 30 34 30 34 0D)"}); // "#0404", same step
    fake.feed(kTop16, "#0404\r");
    stepAll();
    EXPECT_TRUE(Top16Pending().empty());
    // The output is confirmed and unchanged, so it has nothing to send and the turn goes back to
    // the input block.
    stepAll();
    EXPECT_EQ(fake.Take("FT_Write"), Calls{"FT_Write(2,23 30 30 30 30 0D)"});

    // A digital request without an answer is given up after a second and sent again.
    stepAll(50);
    EXPECT_EQ(fake.Take("FT_Write"), Calls{});
    clock.AdvanceMs(1000);
    stepAll(2);
    EXPECT_EQ(fake.Take("FT_Write"), Calls{"FT_Write(2,23 30 30 30 30 0D)"});

    // The output block found the module already open, so its stop must not close the handle the
    // input block is still using.
    out.Stop();
    in.Stop();
    EXPECT_EQ(fake.Take("FT_Close"), Calls{"FT_Close(2)"}); // by the block that opened it
}

TEST_F(Tctec, Top16PwmIsSentAgainUntilConfirmed)
{
    DeviceHarness& h = block(TTop16::kPwmOut, 2);
    // 128 is 0x80, so the command is "#P280" and a CR.
    h.Set(h.InputIndex("PW2"), 128);
    h.Start();
    clock.AdvanceMs(200);
    stepAll(2); // send, then an empty read
    EXPECT_EQ(fake.Take("FT_Write"), Calls{"FT_Write(2,23 50 32 38 30 0D)"});
    stepAll(); // unconfirmed: again
    EXPECT_EQ(fake.Take("FT_Write"), Calls{"FT_Write(2,23 50 32 38 30 0D)"});
    // Once confirmed, the unchanged value is not sent again in the rounds that follow.
    fake.feed(kTop16, "#OK\r");
    stepAll(3);
    EXPECT_EQ(fake.Take("FT_Write"), Calls{});
    h.Stop();
}

TEST_F(Tctec, Top16PinsAndStream)
{
    struct Case {
        int function;
        const char* port;
        std::vector<AnsiString> outputs, inputs;
    };
    const Case cases[] = {
        {0, "Digital IN", {}, {"DI4"}},
        {1, "Digital OUT", {"DO4"}, {}},
        {2, "Analog IN", {"GS4"}, {"AI4"}},
        {3, "PWM OUT", {"PW4"}, {}},
        {4, "COUNTER IN", {"|RST4"}, {"C4"}},
    };
    for (const Case& c : cases) {
        auto d = NewObject<TTop16>();
        d->Channel = 4;
        d->FunctionIndex = c.function;
        QByteArray bytes;
        {
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            // The writer buffers up to 4096 bytes, so it has to be flushed before the bytes are
            // read back.
            TWriter writer(buffer, 4096);
            d->writeToStream(writer);
            writer.FlushBuffer();
        }
        auto e = NewObject<TTop16>();
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        TReader reader(buffer, 4096);
        // The second block is never given a function or channel by hand, so its port name and pin
        // labels show that reading also rebuilds the pins.
        e->readFromStream(reader);
        EXPECT_EQ(e->FunctionIndex, c.function);
        EXPECT_EQ(e->Ports[0]->Name, c.port);
        ASSERT_EQ(e->OutputCount, int(c.outputs.size())) << c.function;
        for (std::size_t i = 0; i < c.outputs.size(); ++i)
            EXPECT_EQ(e->GetOutputPinLabel(int(i)), c.outputs[i]);
        ASSERT_EQ(e->InputCount(), int(c.inputs.size()));
        for (std::size_t i = 0; i < c.inputs.size(); ++i)
            EXPECT_EQ(e->GetInputPinLabel(int(i)), c.inputs[i]);
    }
}
