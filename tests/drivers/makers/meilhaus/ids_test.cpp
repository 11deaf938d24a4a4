/*
 * Runs TIDSInterface through its property dialog and simulated runs against a fake library that
 * logs the calls it receives and returns scripted channel values. The tests pick a device and
 * subdevice with configure(), which leaves the device in a fresh harness, then set pins, start,
 * step and compare the log with exact call strings. Scripted inputs are keyed by device, subdevice
 * and channel, so "in0_2_20" feeds channel 20 of subdevice 2 on device 0. The library must be
 * installed before the dialog opens, since the dialog is refused without it.
 */
#include <QBuffer>

#include "core/stream.h"
#include "core/translation.h"
#include "drivers/makers/meilhaus/ids.h"
#include "io/pin_edit.h"
#include "me_fixture.h"
#include "support/message_capture.h"
#include "support/test_paths.h"

using namespace mx;
using namespace mx::test;

namespace {

class IDSRun : public MeilhausFixture {
protected:
    TranslationTableScope table;

    // A device set up in its dialog: library device `device`, subdevice `sub`, then `more` on the same page.
    TIDSInterface& configure(int device, int sub, const std::function<void(TPropPage&)>& more = {})
    {
        make<TIDSInterface>();
        PageRecorder pages;
        pages.fill = [&](TPropPage& page) {
            // The recorder calls fill for every page that opens, including pin pages opened from
            // within the device page. Captions other than "Meilhaus IDS" or "IDS ..." are
            // therefore passed on to onPinPage, and the device rows are not looked up there.
            if (page.Caption != "Meilhaus IDS" && page.Caption.rfind("IDS ", 0) != 0) {
                if (onPinPage)
                    onPinPage(page);
                return;
            }
            auto* dev = PageRecorder::Find<TComboProp>(page, "Device");
            auto* subdevice = PageRecorder::Find<TComboProp>(page, "Subdevice");
            ASSERT_TRUE(dev && subdevice);
            // Entry 0 of the list is "NONE", so library device 0 sits at index 1 and DeviceChoice
            // ends up one higher than the device number in the calls.
            dev->ItemIndex = device + 1;
            dev->Edited();
            subdevice->ItemIndex = sub;
            subdevice->Edited();
            if (more)
                more(page);
        };
        EXPECT_EQ(h->Component().EditProperties(), kPropOk);
        // The component takes the device's new pins.
        auto device_ = std::unique_ptr<TIOInterface>(h->Component().Device.release());
        // The device was released from the old component first, so replacing the harness does not
        // destroy it. The returned reference is valid until `h` is replaced again by make() or
        // another configure().
        h = std::make_unique<DeviceHarness>(std::move(device_));
        return h->DeviceAs<TIDSInterface>();
    }

    FakeMe fake{mx::test::FakeLibPath("mx_fake_meids")};
    std::function<void(TPropPage&)> onPinPage;
};

// rfind with start position 0 can match at the beginning only, so this counts the calls that start
// with the prefix. Include the bracket when it matters: "Single(" leaves out "SingleConfig(".
int count(const Calls& calls, const std::string& prefix)
{
    return int(std::count_if(calls.begin(), calls.end(), [&](const std::string& c) { return c.rfind(prefix, 0) == 0; }));
}

} // namespace

TEST_F(IDSRun, DigitalIoPer16DirectionsSplitThePins)
{
    install(mx::test::FakeLibPath("mx_fake_meids"), "meIDSmain");
    // Subdevice 2 has 32 digital channels whose direction is set in two groups of 16. The first
    // group becomes output and the second input, which must show in the pins, the labels and the
    // configuration calls.
    auto& d = configure(0, 2, [](TPropPage& page) {
        EXPECT_EQ(page.Caption, "IDS DEVICE 0: ME-4680");
        auto* dir0 = PageRecorder::Find<TComboProp>(page, "DIR  0..15");
        auto* dir1 = PageRecorder::Find<TComboProp>(page, "DIR 16..31");
        ASSERT_TRUE(dir0 && dir1);
        EXPECT_TRUE(dir0->Shown && dir1->Shown);
        // Index 1 means output and index 0 input. There is no Edited() call here; the choice is
        // taken over when the dialog closes with OK.
        dir0->ItemIndex = 1;
        dir1->ItemIndex = 0;
        EXPECT_EQ(page.PinBtnEnabled, true);
    });
    EXPECT_EQ(fake.Take({"Open"}), (Calls{"Open(0)"}));
    EXPECT_EQ(d.Port().Name, "SUBDEVICE 2: DIGITAL I/O");
    ASSERT_EQ(d.Port().GetPinCount(), 32);
    for (int k = 0; k < 32; ++k)
        EXPECT_EQ(d.Port().Pin(k).IsOutput, k < 16) << k;
    EXPECT_EQ(d.OutputCount, 16);
    EXPECT_EQ(d.GetOutputPinLabel(0), "D0");
    // Inputs are numbered among themselves: the first input pin is channel 16, hence "D16" at
    // index 0.
    EXPECT_EQ(d.GetInputPinLabel(0), "D16");

    for (int k = 0; k < 16; ++k)
        set(("D" + std::to_string(k)).c_str(), k == 3 ? kHigh : kLow);
    fake.Set("in0_2_20", 1);
    h->Start();
    const Calls config = fake.Take({"SingleConfig"});
    ASSERT_EQ(config.size(), 32u);
    // One call is made per pin, but the third number is the direction group: pin 0 gives 0 and pin
    // 16 gives 16 / 16 = 1. The output group is configured with 0xD0002, the input group with
    // 0xD0001.
    EXPECT_EQ(config[0], "SingleConfig(0,2,0,0xD0002,0x0,0x0,0x0,0,0)");
    EXPECT_EQ(config[16], "SingleConfig(0,2,1,0xD0001,0x0,0x0,0x0,0,0)");
    h->Step();
    // A PCI device exchanges every channel in one call.
    const Calls calls = fake.Take({"Single("});
    ASSERT_EQ(calls.size(), 1u);
    // The call covers 32 entries while the log spells out the first four. D3 is the one output set
    // high, so the fourth entry carries the value 1.
    EXPECT_EQ(calls[0], "Single(32,0) [0,2,0,out,0,1] [0,2,1,out,0,1] [0,2,2,out,0,1] [0,2,3,out,1,1]");
    EXPECT_EQ(out("D20"), kHigh);
    EXPECT_EQ(out("D21"), kLow);
    h->Stop();
}

TEST_F(IDSRun, AnalogueInputsRangesAndDifferentialRemap)
{
    install(mx::test::FakeLibPath("mx_fake_meids"), "meIDSmain");
    int pinPages = 0;
    // configure() runs this for the pin pages. The counter proves that both pages really opened,
    // as the expectations inside would otherwise be skipped unnoticed.
    onPinPage = [&](TPropPage& page) {
        ++pinPages;
        auto* range = PageRecorder::Find<TComboProp>(page, Translate("Bereich"));
        ASSERT_NE(range, nullptr);
        EXPECT_EQ(range->Items.size(), 4u);
        EXPECT_EQ(range->Items[0], "-10.00V ... 10.00V");
        auto* mode = PageRecorder::Find<TComboProp>(page, Translate("Modus"));
        if (page.Caption == "ANALOG IN 3") {
            // Channel 3 lies in the first half of the 16 channels, so it can be switched to
            // differential; channel 9 cannot.
            ASSERT_NE(mode, nullptr);
            range->ItemIndex = 3;
            mode->ItemIndex = 1;
        } else {
            EXPECT_EQ(mode, nullptr) << page.Caption; // the second half has no mode
            range->ItemIndex = 1;
        }
    };
    auto& d = configure(0, 1, [](TPropPage&) {
        EXPECT_EQ(PinEditor().PinCount(), 16);
        // Each call opens a pin page on top of the device page that is still open, so fill is
        // entered again before this callback returns.
        PinEditor().ConfigurePin(3);
        PinEditor().ConfigurePin(9);
    });
    EXPECT_EQ(pinPages, 2);
    TPin& ch3 = d.Port().Pin(3);
    // After the dialog the pin still holds the index as chosen, 3, with a maximum of 5 V. The
    // change to index 2 comes at the run start and is checked further down.
    EXPECT_EQ(ch3.DriverData[ids::kRangeInt], 3);
    EXPECT_EQ(ch3.Max, 5.0L);
    EXPECT_EQ(ch3.DriverFlags[ids::kModeByte], 1);

    fake.Set("in0_1_9", 65535);
    h->Start();
    const Calls config = fake.Take({"SingleConfig"});
    ASSERT_EQ(config.size(), 16u);
    // Channel 3 differential: range index 3 becomes 2, reference differential.
    EXPECT_EQ(config[3], "SingleConfig(0,1,3,0x2,0x50002,0x70001,0x80001,0,0)");
    // Channel 9 stays single-ended: it keeps index 1 and gets 0x50001 where the differential
    // channel has 0x50002.
    EXPECT_EQ(config[9], "SingleConfig(0,1,9,0x1,0x50001,0x70001,0x80001,0,0)");
    // The remapped index is stored back in the pin, and the limits follow it: the minimum is now
    // -5 V, so readings are scaled with the range the card really uses.
    EXPECT_EQ(ch3.DriverData[ids::kRangeInt], 2);
    EXPECT_EQ(ch3.Min, -5.0L);
    h->Step();
    // The raw value 65535 is the top of the range, 10 V for channel 9. Channel 0 has no scripted
    // value and reads 0, the bottom of its range, -10 V.
    EXPECT_DOUBLE_EQ(double(out("AI9")), 10.0);
    EXPECT_DOUBLE_EQ(double(out("AI0")), -10.0);
    h->Stop();
}

TEST_F(IDSRun, AnalogueOutputsGoOutAsRawValues)
{
    install(mx::test::FakeLibPath("mx_fake_meids"), "meIDSmain");
    configure(0, 0);
    set("AO0", 10.0);
    set("AO1", 0);
    set("AO2", -10.0);
    set("AO3", 20.0);
    h->Start();
    EXPECT_EQ(fake.Take({"SingleConfig"}).front(), "SingleConfig(0,0,0,0x0,0x60001,0x70001,0x80001,0,0)");
    h->Step();
    // The span of 20 V maps to 0..65535: 0 V gives 10 / 20 * 65535 = 32767.5, sent as 32768. The
    // 20 V on AO3 exceed the range and are limited to 65535.
    EXPECT_EQ(fake.Take({"Single("}),
              (Calls{"Single(4,0) [0,0,0,out,65535,0] [0,0,1,out,32768,0] [0,0,2,out,0,0] [0,0,3,out,65535,0]"}));
    h->Stop();
}

TEST_F(IDSRun, CounterLoadsAndResetsOnFallingEdges)
{
    install(mx::test::FakeLibPath("mx_fake_meids"), "meIDSmain");
    // Subdevice 5 is a counter with one channel. Its loads and resets are triggered by the change
    // from high to low, so both control pins start high and are lowered one after the other.
    auto& d = configure(0, 5, [](TPropPage& page) {
        auto* clock = PageRecorder::Find<TComboProp>(page, "Clock source");
        ASSERT_NE(clock, nullptr);
        EXPECT_TRUE(clock->Shown);
        EXPECT_EQ(clock->Items, (std::vector<AnsiString>{"EXTERNAL", "INTERNAL 1MHz", "INTERNAL 10MHz", "PREVIOUS"}));
        clock->ItemIndex = 2;
        clock->Edited();
        PageRecorder::Find<TComboProp>(page, "Mode")->ItemIndex = 0;
    });
    // Index 2, "INTERNAL 10MHz", is stored as the library code 0x40003, which reappears in the
    // configuration call at the run start.
    EXPECT_EQ(d.ClockCode, 0x40003);
    EXPECT_EQ(d.GetOutputPinLabel(1), "|LD"); // outputs first: CW, /LOAD, /RESET
    // Counter mode: the second "Mode" row.
    d.CounterMode = 3;
    set("CW", 70000);
    set("|LD", kHigh);
    set("|RST", kHigh);
    fake.Set("in0_5_0", 1234);
    h->Start();
    EXPECT_EQ(fake.Take({"SingleConfig"}), (Calls{"SingleConfig(0,5,0,0xE0004,0x40003,0x70001,0x0,0,0)"}));
    // With both control pins high there is no edge, so these steps just read the count.
    h->Step(2);
    EXPECT_EQ(out("CR"), 1234);
    fake.Take();
    set("|LD", kLow);
    h->Step();
    // The start value goes out with its low 16 bits, not limited: 70000 - 65536 = 4464. The step
    // that loads does not read the count.
    EXPECT_EQ(fake.Take(), (Calls{"Single(1,0) [0,5,0,out,4464,0]"}));
    set("|RST", kLow);
    h->Step();
    // /LOAD is still low and has no new edge, so 70000 is not loaded again. A reset is followed by
    // writing 65535 to the counter.
    EXPECT_EQ(fake.Take(), (Calls{"ResetSubdevice(0,5,0)", "Single(1,0) [0,5,0,out,65535,0]"}));
    h->Step();
    // Both pins stay low without a further edge, and the device returns to reading.
    EXPECT_EQ(fake.Take(), (Calls{"Single(1,0) [0,5,0,in,1234,0]"}));
    h->Stop();
}

TEST_F(IDSRun, UsbExchangesPerChannelWithPausesPciInBlocksOf32)
{
    install(mx::test::FakeLibPath("mx_fake_meids"), "meIDSmain");
    configure(1, 0);
    clock.stepUs = 10; // a 0.1 ms pause takes several passes
    h->Start();
    // Empties the log, so the configuration calls of the start do not mix with those of the step.
    fake.Take();
    h->Step();
    // Steps that arrive during the pauses return at once: exactly one call per channel.
    const Calls usb = fake.Take({"Single("});
    // Eight channels give eight calls with one entry each; the last one is for channel 7.
    EXPECT_EQ(usb.size(), 8u);
    EXPECT_EQ(usb[7], "Single(1,0) [1,0,7,in,0,0]");
    // The harness could step the circuit while the device was pausing, which shows that the pauses
    // do not block the simulation.
    EXPECT_GT(h->idleSteps, 0);
    h->Stop();

    configure(0, 7);
    h->Start();
    h->Step();
    // Subdevice 7 has 40 channels, more than the 32 that fit into one call. The run is repeated
    // below to look at both blocks.
    EXPECT_EQ(count(fake.Take(), "Single("), 2);
    h->Stop();
    // 40 channels: 32 then 8, never past the list's end.
    h->Start();
    h->Step();
    const Calls pci = fake.Take({"Single("});
    ASSERT_EQ(pci.size(), 2u);
    EXPECT_EQ(pci[0].rfind("Single(32,0) [0,7,0,", 0), 0u);
    // The second block starts at channel 32 and holds the remaining 40 - 32 = 8 entries.
    EXPECT_EQ(pci[1].rfind("Single(8,0) [0,7,32,", 0), 0u);
    h->Stop();
}

TEST_F(IDSRun, SubdeviceListAndSubdevicesWithoutExchange)
{
    install(mx::test::FakeLibPath("mx_fake_meids"), "meIDSmain");
    std::vector<AnsiString> items;
    // Subdevice 6 is an interrupt subdevice. It can be chosen, but its port is named as not
    // supported and nothing is exchanged.
    auto& d = configure(0, 6, [&](TPropPage& page) {
        items = PageRecorder::Find<TComboProp>(page, "Subdevice")->Items;
        EXPECT_FALSE(PageRecorder::Find<TComboProp>(page, "Clock source")->Shown);
    });
    ASSERT_EQ(items.size(), 9u);
    EXPECT_EQ(items[0], "SUBDEVICE 0: DAC OUT; CHANNELS: 4");
    EXPECT_EQ(items[5], "SUBDEVICE 5: COUNTER; CHANNELS: 1");
    EXPECT_EQ(items[6], "SUBDEVICE 6; IRQ");
    EXPECT_EQ(items[8], "SUBDEVICE 8; UNKNOWN; CHANNELS: 2");
    EXPECT_EQ(d.Port().Name, "SUBDEVICE 6; NOT SUPPORTED");
    h->Start();
    h->Step(2);
    h->Stop();
    // Without a bracket the filter covers "SingleConfig(" as well as "Single(", so neither
    // configuration nor exchange may occur.
    EXPECT_EQ(fake.Take({"Single"}), Calls{});

    // "NONE": the page greys its pins button and the device does nothing.
    auto& none = make<TIDSInterface>();
    PageRecorder pages;
    pages.fill = [](TPropPage& page) {
        EXPECT_EQ(page.Caption, "Meilhaus IDS");
        EXPECT_FALSE(page.PinBtnEnabled);
    };
    EXPECT_EQ(h->Component().EditProperties(), kPropOk);
    EXPECT_EQ(none.DeviceChoice, 0);
    h->Start();
    h->Step();
    h->Stop();
    EXPECT_EQ(fake.Take({"Single"}), Calls{});
}

// The subdevice chosen on the page passes through the ADC, which has none of the DAC's outputs, and back: the
// outputs keep the descriptions typed for them, after OK and after Abbrechen.
TEST_F(IDSRun, ASubdeviceInBetweenTakesNoDescriptionFromTheOneAfterIt)
{
    install(mx::test::FakeLibPath("mx_fake_meids"), "meIDSmain");
    // Both answers have to end alike, though by different routes: OK keeps the ports rebuilt on
    // the page, while Cancel brings back the state from before the dialog. Each round starts with
    // a newly configured device.
    for (const int answer : {kPropOk, kPropCancel}) {
        SCOPED_TRACE(answer == kPropOk ? "OK" : "Abbrechen");
        TIDSInterface& d = configure(0, 0);
        ASSERT_EQ(d.Port().Pins.size(), 4u);
        // Name is the description the user can type; Label is the fixed channel text. Rebuilding
        // the port changes labels at once, so the description has to be carried over separately.
        d.Port().Pin(2).Name = "Ventil";
        PageRecorder pages;
        pages.answer = answer;
        pages.fill = [&](TPropPage& page) {
            auto* subdevice = PageRecorder::Find<TComboProp>(page, "Subdevice");
            ASSERT_NE(subdevice, nullptr);
            subdevice->ItemIndex = 1;
            subdevice->Edited();
            // The switch is effective while the page is open: pin 2 now belongs to an analogue
            // input.
            EXPECT_EQ(d.Port().Pin(2).Label, "AI2");
            subdevice->ItemIndex = 0;
            subdevice->Edited();
        };
        EXPECT_EQ(h->Component().EditProperties(), answer);
        ASSERT_EQ(d.Port().Pins.size(), 4u);
        EXPECT_EQ(d.Port().Pin(2).Label, "AO2");
        EXPECT_EQ(d.Port().Pin(2).Name, "Ventil");
    }
}

TEST_F(IDSRun, MissingLibraryAndMissingEntryPoints)
{
    MessageCapture messages;
    make<TIDSInterface>();
    {
        PageRecorder pages;
        // Without the library the dialog returns Cancel before a page is shown, and one message
        // tells the user why.
        EXPECT_EQ(h->Component().EditProperties(), kPropCancel);
        EXPECT_TRUE(pages.pages.empty());
    }
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages()[0].caption, QStringLiteral("Meilhaus IDS (meIDSmain.dll)"));
    h->Start();
    h->Step();
    h->Stop();
    // The run start added the second message; Step and Stop stay silent.
    EXPECT_EQ(messages.messages().size(), 2u);

    // A library without meOpen and meIOSingle: configured, never exchanged, nothing fails.
    FakeMe partial(mx::test::FakeLibPath("mx_fake_meids_partial"));
    install(mx::test::FakeLibPath("mx_fake_meids_partial"), "meIDSmain");
    messages.clear();
    configure(0, 2);
    h->Start();
    h->Step(2);
    h->Stop();
    EXPECT_FALSE(h->Device().Failed);
    const Calls calls = partial.Take();
    // Configuration needs neither of the two absent functions, so all 32 channels are still
    // configured.
    EXPECT_EQ(count(calls, "SingleConfig"), 32);
    EXPECT_EQ(count(calls, "Single("), 0);
    EXPECT_EQ(count(calls, "Open"), 0);
    EXPECT_TRUE(messages.empty());
}

TEST_F(IDSRun, RecordKeepsTheSixteenFieldsAndConfiguresNothing)
{
    install(mx::test::FakeLibPath("mx_fake_meids"), "meIDSmain");
    auto& d = configure(0, 1);
    // These values differ from one another and are set directly, so a field that is skipped or
    // swapped in the record shows up below.
    d.Reserved = 77;
    d.Dir = {1, 0, 1, 0};
    d.OutputMode = 2;
    // Changes the stored index alone. The limits of the pin are not recalculated here, and Min
    // stays at -10 V until a run starts.
    d.Port().Pin(0).DriverData[ids::kRangeInt] = 2;
    d.BuildFlatPinList();
    const auto record = [](TIDSInterface& device) {
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        TWriter writer(buffer, 4096);
        device.writeToStream(writer);
        // The writer collects up to 4096 bytes of its own; without the flush the array could be
        // returned incomplete.
        writer.FlushBuffer();
        return bytes;
    };
    const QByteArray bytes = record(d);
    // Sixteen Integers lead the record: the device choice first.
    EXPECT_EQ(std::uint8_t(bytes[0]), 2); // one-byte integer tag
    // DeviceChoice is 1 for library device 0, because 0 stands for "NONE".
    EXPECT_EQ(std::uint8_t(bytes[1]), 1);
    // Clears the calls made so far, so that anything logged later comes from reading the record.
    fake.Take();
    auto copy = NewObject<TIDSInterface>();
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    TReader reader(buffer, 4096);
    copy->readFromStream(reader);
    EXPECT_EQ(copy->DeviceChoice, 1);
    EXPECT_EQ(copy->Subdevice, 1);
    EXPECT_EQ(copy->Reserved, 77);
    EXPECT_EQ(copy->Dir, (std::array<std::int32_t, 4>{1, 0, 1, 0}));
    EXPECT_EQ(copy->OutputMode, 2);
    EXPECT_EQ(copy->ClockCode, 0x40004);
    EXPECT_EQ(copy->Port().GetPinCount(), 16);
    // Read while the library is bound: nothing is configured, and the record reads back as it was written.
    EXPECT_EQ(copy->Port().Pin(0).Min, -10.0L);
    EXPECT_TRUE(fake.Take({"SingleConfig"}).empty());
    // Compared as hex text, so a difference is readable in the test output.
    EXPECT_EQ(record(*copy).toHex().toStdString(), bytes.toHex().toStdString());
    // The run start configures the channels, each with its range.
    copy->SimStart();
    EXPECT_EQ(fake.Take({"SingleConfig"}).size(), 16u);
    EXPECT_EQ(copy->Port().Pin(0).Min, -5.0L);
    copy->SimStop();
}
