/*
 * Checks the ME-4600 device: which codes its analogue inputs send, how outputs are limited and
 * written on change, what happens without the library, and how the dialog and the record treat
 * channels and directions. The run tests use a fixture with a fake library and compare its call
 * log; the dialog tests work without a library. Ports lie in a fixed order, analogue inputs first,
 * then analogue outputs, then four digital ports, and the tests rely on it. A direction changed
 * from code needs BuildFlatPinList() before a harness takes the device.
 */
#include <QBuffer>

#include "core/stream.h"
#include "core/translation.h"
#include "drivers/makers/meilhaus/me4600.h"
#include "io/pin_edit.h"
#include "me_fixture.h"
#include "support/message_capture.h"
#include "support/test_paths.h"

using namespace mx;
using namespace mx::test;

namespace {

class ME4600Run : public MeilhausFixture {
protected:
    FakeMe fake{mx::test::FakeLibPath("mx_fake_me4000")};
};


} // namespace

TEST_F(ME4600Run, InputCodesFollowThePinSettings)
{
    install(mx::test::FakeLibPath("mx_fake_me4000"), "ME4000");
    auto& d = make<TME4600>();
    d.BaseAddress = 1;
    // Passes the card number on to the ports, whose calls then carry 1 as their first argument.
    d.UpdatePorts();
    struct Case {
        int polarity, range, mode;
        const char* call;
    };
    // The range code falls from 0x20204 by 2 for polarity 1 and by 1 for range 1, so 1/1 gives
    // 0x20204 - 3 = 0x20201. Mode 1 raises the next code from 0x20301 to 0x20302.
    const Case cases[] = {
        {0, 0, 0, "AISingle(1,0,0x20204,0x20301,0x20401,0,0)"},
        {0, 1, 1, "AISingle(1,1,0x20203,0x20302,0x20401,0,0)"},
        {1, 0, 0, "AISingle(1,2,0x20202,0x20301,0x20401,0,0)"},
        {1, 1, 1, "AISingle(1,3,0x20201,0x20302,0x20401,0,0)"},
    };
    for (int i = 0; i < 4; ++i) {
        TPin& pin = d.Inputs().Pin(i);
        pin.DriverFlags[me4600::kPolarityByte] = std::uint8_t(cases[i].polarity);
        pin.DriverData[me4600::kRangeInt] = cases[i].range;
        pin.DriverFlags[me4600::kModeByte] = std::uint8_t(cases[i].mode);
    }
    fake.Set("ai2", 2500);
    h->Start();
    // Drops the calls of the run start, so the log holds a single step.
    fake.Take();
    h->Step();
    const Calls calls = fake.Take({"AISingle", "AIDigitToVolt"});
    // Each of the four channels makes two calls, the reading and its conversion to volts. Readings
    // are at the even places, and channel 2 converts at 2 * 2 + 1 = 5.
    ASSERT_EQ(calls.size(), 8u);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(calls[std::size_t(2 * i)], cases[i].call);
    // The conversion receives the same range code as the reading; with another one the voltage
    // would be wrong.
    EXPECT_EQ(calls[5], "AIDigitToVolt(2500,0x20202)");
    EXPECT_DOUBLE_EQ(double(out("AD2")), 2.5);
    h->Stop();

    // A stored setting outside 0/1 keeps the code of the last run.
    d.Inputs().Pin(0).DriverData[me4600::kRangeInt] = 7;
    h->Start();
    h->Step();
    EXPECT_EQ(fake.Take({"AISingle(1,0"}), (Calls{"AISingle(1,0,0x20204,0x20301,0x20401,0,0)"}));
    h->Stop();
}

TEST_F(ME4600Run, OutputsAreClampedIntoThePinAndWrittenOnChange)
{
    install(mx::test::FakeLibPath("mx_fake_me4000"), "ME4000");
    auto device = NewObject<TME4600>();
    // Port C must be an output before the harness is built, since C0 to C7 are driven as output
    // pins below.
    device->Digital(2).SetDirection(1);
    device->BuildFlatPinList();
    h = std::make_unique<DeviceHarness>(std::move(device));
    for (const char* pin : {"DA0", "DA1", "DA2", "DA3"})
        set(pin, 0);
    set("DA0", 12.5);
    set("DA1", 3.0);
    for (int n = 1; n < 8; ++n)
        set(("C" + std::to_string(n)).c_str(), 0);
    set("C0", kHigh);
    h->Start();
    // The third port, number 2, is configured with 0x40202 as output, the others with 0x40201 as
    // inputs.
    EXPECT_EQ(fake.Take({"DIOConfig"}), (Calls{"DIOConfig(0,0,0x40201)", "DIOConfig(0,1,0x40201)",
                                               "DIOConfig(0,2,0x40202)", "DIOConfig(0,3,0x40201)"}));
    h->Step();
    // The first step writes every channel; 12.5 goes out as 10 V and the pin holds 10.
    EXPECT_EQ(fake.Take({"AOVoltToDigit", "AOSingle", "DIOSetByte"}),
              (Calls{"AOVoltToDigit(10.000)", "AOSingle(0,0,0x30101,0,0,4095)", "AOVoltToDigit(3.000)",
                     "AOSingle(0,1,0x30101,0,0,2662)", "AOVoltToDigit(0.000)", "AOSingle(0,2,0x30101,0,0,2048)",
                     "AOVoltToDigit(0.000)", "AOSingle(0,3,0x30101,0,0,2048)", "DIOSetByte(0,2,1)"}));
    auto& dev = h->DeviceAs<TME4600>();
    // The limited value is written back into the pin. It therefore differs from the 12.5 the
    // circuit drives next time, which counts as a change.
    EXPECT_EQ(dev.Ports[1]->Pin(0).Value, 10.0L);
    // The circuit drives 12.5 again, so the 10 V write repeats; 3.0 is not written again.
    h->Step();
    EXPECT_EQ(fake.Take({"AOSingle", "DIOSetByte"}), (Calls{"AOSingle(0,0,0x30101,0,0,4095)"}));
    set("DA0", -11);
    h->Step();
    // The lower limit works the same way: -11 goes out as -10, and the three unchanged channels
    // are not converted.
    EXPECT_EQ(fake.Take({"AOVoltToDigit"}), (Calls{"AOVoltToDigit(-10.000)"}));
    h->Stop();

    // The next run writes every analogue output and the unchanged digital byte again.
    set("DA0", 1.0);
    h->Start();
    h->Step();
    // Four analogue channels and one digital output byte make five writes, so the values
    // remembered for comparison do not carry over from one run to the next.
    EXPECT_EQ(fake.Take({"AOSingle", "DIOSetByte"}).size(), 5u);
    h->Stop();
}

TEST_F(ME4600Run, WithoutTheLibraryTheDeviceIsInertButItsDialogOpens)
{
    MessageCapture messages;
    make<TME4600>();
    EXPECT_FALSE(ME4000Loaded());
    h->Start();
    h->Step(2);
    h->Stop();
    EXPECT_EQ(fake.Take(), Calls{});
    // The start reports the missing library once; the steps and the stop add nothing.
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages()[0].caption, QStringLiteral("ME4600"));

    PageRecorder pages;
    // The dialog opens and can be confirmed without the library, though it gives a message of its
    // own, the second one.
    EXPECT_EQ(h->Component().EditProperties(), kPropOk);
    EXPECT_EQ(pages.pages.size(), 1u);
    EXPECT_EQ(messages.messages().size(), 2u);

    // Installed later, the library is bound at the next run start and the digital ports are configured then.
    install(mx::test::FakeLibPath("mx_fake_me4000"), "ME4000");
    h->Start();
    EXPECT_EQ(fake.Take({"DIOConfig"}).size(), 4u);
    h->Stop();
    // Binding succeeded this time, so the count of messages stays at two.
    EXPECT_EQ(messages.messages().size(), 2u);
}

TEST(ME4600, DialogAppliesChannelsAndDirectionsAtOnceAndCancelRestores)
{
    TranslationTableScope table;
    ScopedLanguage english(kEnglish);
    MessageCapture messages;
    DeviceHarness h(NewObject<TME4600>());
    auto& d = h.DeviceAs<TME4600>();
    EXPECT_EQ(d.Inputs().GetPinCount(), 4);
    EXPECT_EQ(d.Digital(2).Name, "Port C (Input)");

    // Cancel comes first, so that the OK round starts from the same defaults and proves that
    // nothing was left over.
    for (int answer : {kPropCancel, kPropOk}) {
        PageRecorder pages;
        pages.answer = answer;
        pages.fill = [&](TPropPage& page) {
            auto* card = PageRecorder::Find<TComboProp>(page, "Card");
            auto* channels = PageRecorder::Find<TSpinProp>(page, "Channels");
            auto* portC = PageRecorder::Find<TComboProp>(page, "Port C");
            ASSERT_TRUE(card && channels && portC);
            EXPECT_EQ(card->Items[2], "Card #3");
            card->ItemIndex = 2;
            channels->SetValue(40); // the spin holds 1..32
            channels->Edited();
            portC->ItemIndex = 1;
            portC->Edited();
            // The pins panel shows the new layout while the dialog is open.
            EXPECT_EQ(d.Inputs().GetPinCount(), 32);
            EXPECT_EQ(d.Digital(2).Name, "Port C (Output)");
            EXPECT_TRUE(d.Digital(2).Pin(0).IsOutput);
            // Analogue inputs, analogue outputs and four digital ports make six.
            EXPECT_EQ(PinEditor().Ports().size(), 6u);
            // The pins panel describes an analogue input by its settings.
            PinEditor().SelectPort(0);
            PinEditor().ShowPin(1);
            EXPECT_EQ(PinEditor().CurrentRangeText(), "2.5 Volt, unipolar, single-ended");
            PinEditor().SelectPort(1);
            PinEditor().ShowPin(0);
            // Analogue outputs have no settings to describe, so the panel falls back on the
            // general range text.
            EXPECT_EQ(PinEditor().CurrentRangeText(), TPinEdit::RangeText(d.Ports[1]->Pin(0)));
        };
        EXPECT_EQ(h.Component().EditProperties(), answer);
        if (answer == kPropCancel) {
            EXPECT_EQ(d.Inputs().GetPinCount(), 4);
            EXPECT_EQ(d.Digital(2).Name, "Port C (Input)");
            EXPECT_EQ(d.BaseAddress, 0);
        }
    }
    // Cards are shown from 1 but stored from 0: index 2, "Card #3", gives 2.
    EXPECT_EQ(d.BaseAddress, 2);
    EXPECT_EQ(d.Inputs().GetPinCount(), 32);
    EXPECT_EQ(d.Digital(2).Direction, 1);
    // Port C turned into an output adds its eight pins to the four analogue ones.
    EXPECT_EQ(d.OutputCount, 4 + 8);
    // Fewer channels drop the highest; more come back with the first settings.
    d.Inputs().Pin(1).DriverData[me4600::kRangeInt] = 1;
    // Removing channel 1 discards its range setting, so the channel that comes back has index 0,
    // not the 1 set above.
    d.SetChannelCount(1);
    d.SetChannelCount(2);
    EXPECT_EQ(d.Inputs().Pin(1).DriverData[me4600::kRangeInt], 0);
}

TEST(ME4600, ChannelPageAndTextAndRecord)
{
    TranslationTableScope table;
    ScopedLanguage english(kEnglish);
    auto d = NewObject<TME4600>();
    TPin& pin = d->Inputs().Pin(3);
    EXPECT_EQ(pin.Name, "Channel 3");
    EXPECT_EQ(pin.Label, "AD3");
    EXPECT_EQ(me4600::ChannelText(pin), "2.5 Volt, unipolar, single-ended");
    // The callback takes the place of the user: it fills the rows and returns the dialog's answer.
    const int result = EditME4600Channel(pin, [](TPropPage& page) {
        EXPECT_EQ(page.Caption, "Channel 3");
        auto* range = PageRecorder::Find<TComboProp>(page, "Range");
        auto* polarity = PageRecorder::Find<TComboProp>(page, "Polarity");
        auto* mode = PageRecorder::Find<TComboProp>(page, "Mode");
        // An ASSERT returns without a value and cannot be used in a lambda that returns int. Hence
        // the EXPECT, followed by an explicit way out.
        EXPECT_TRUE(range && polarity && mode);
        if (!(range && polarity && mode))
            return kPropCancel;
        EXPECT_EQ(range->Items, (std::vector<AnsiString>{"2,5 V", "10 V"}));
        // Index 1 in all three rows turns the text into 10 V, bipolar and differential. The list
        // writes "2,5 V" with a comma, the description "2.5 Volt" with a point.
        range->ItemIndex = polarity->ItemIndex = mode->ItemIndex = 1;
        return kPropOk;
    });
    EXPECT_EQ(result, kPropOk);
    EXPECT_EQ(me4600::ChannelText(pin), "10 Volt, bipolar, differential");

    d->SetChannelCount(7);
    d->Digital(1).SetDirection(1);
    // Channel 3 lies within the seven kept channels, so its settings must survive the record, as
    // must the direction of port B and the name derived from it.
    auto copy = roundTrip(*d);
    EXPECT_EQ(copy->Inputs().GetPinCount(), 7);
    EXPECT_EQ(me4600::ChannelText(copy->Inputs().Pin(3)), "10 Volt, bipolar, differential");
    EXPECT_EQ(copy->Digital(1).Direction, 1);
    EXPECT_EQ(copy->Digital(1).Name, "Port B (Output)");
    EXPECT_TRUE(copy->Digital(1).Pin(7).IsOutput);
    EXPECT_EQ(copy->Praefix(), "ME4600-");
    EXPECT_EQ(copy->BiboName(), "Meilhaus\rME-4600");
    EXPECT_TRUE(copy->GeneralHelpTopic);
}
