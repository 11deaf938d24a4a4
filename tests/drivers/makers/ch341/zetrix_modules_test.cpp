/*
 * Runs the DAC, relay, Vanta9, ADC and PT100 modules against fake libraries and checks the exact
 * calls they make. A test sets input pins or queues converter readings, steps the harness, and
 * takes the fresh log entries; each Take consumes what it has seen, so the order of steps and
 * checks matters. Pure helpers such as the bit stream encoder, the data word map and the
 * temperature formula are tested without a run. The last tests cover a missing library and the pin
 * page.
 */
#include <gtest/gtest.h>

#include <cmath>

#include <QTemporaryDir>

#include "ch341_fixture.h"
#include "core/translation.h"
#include "drivers/makers/ch341/vanta9.h"
#include "drivers/makers/ch341/zetrix_adc.h"
#include "drivers/makers/ch341/zetrix_outputs.h"
#include "io/pin_edit.h"
#include "support/test_paths.h"

using namespace mx;
using namespace mx::test;

namespace {

using Dac = CH341Run<TZetrix_DAC>;
using Tresk = CH341Run<TZetrix_Tresk>;
using Adc = CH341Run<TZetrix_ADC>;
using Pt100 = CH341Run<TZetrix_ADC_PT100>;

class Vanta9Run : public CH341Run<TUSBVanta9> {
protected:
    // Comes in addition to the fake inherited from the fixture, so a test can show that one
    // library is called and the other is left alone.
    FakeCH341 vanta{mx::test::FakeLibPath("mx_fake_vanta9")};
};

} // namespace

// ---- DAC

TEST_F(Dac, OneVoltGivesTheDocumentedBitStreamAndOnlyChangesAreWritten)
{
    install();
    device().BaseAddress = 4;
    set("A", 1.0);
    set("B", 0);
    h->Start();
    // Starting a run opens the device and sets the lines up, but no channel value goes out before
    // the first step.
    EXPECT_EQ(fake.Take(), (Calls{"OpenDevice(4)", "Set_D5_D0(4,0x3f,0x1)"}));
    h->Step(2);
    Calls calls = fake.Take();
    ASSERT_EQ(calls.size(), 1u);
    const std::vector<int> stream = LoggedBytes(calls[0]);
    // Each channel takes 50 bytes: channel A starts at 0 and channel B at 50. Two steps produced a
    // single stream, because nothing changed before the second.
    ASSERT_EQ(stream.size(), 100u);
    EXPECT_EQ(DecodeDacWord(stream, 0), 16000); // channel byte 0, then 1000 × 16
    EXPECT_EQ(DecodeDacWord(stream, 50), 0x210000);

    set("B", 4.095);
    h->Step();
    calls = fake.Take();
    ASSERT_EQ(calls.size(), 1u);
    // 4.095 V becomes 4095, and × 16 gives 0xFFF0 under the channel byte 0x21: 0x21FFF0 in all.
    EXPECT_EQ(DecodeDacWord(LoggedBytes(calls[0]), 50), 0x210000 + 4095 * 16);
    h->Stop();
    EXPECT_EQ(fake.Take(), Calls{"CloseDevice(4)"});

    // Every run writes both channels at its first step.
    h->Start();
    h->Step();
    EXPECT_EQ(fake.Take("BitStreamSPI").size(), 1u);
    h->Stop();
}

TEST(DacBitStream, EncodesEachBitAsAClockedPair)
{
    std::vector<std::uint8_t> out;
    // The highest and the lowest of the 24 bits are set, which tests both ends of the stream. Bit
    // n from the top occupies bytes 1 + 2n and 2 + 2n, so the last one (n = 23) lands in 47 and
    // 48. A set bit gives 0x10 then 0x14, a clear bit 0x00 then 0x04.
    BuildDacBitStream(0x800001, out);
    ASSERT_EQ(out.size(), 50u);
    EXPECT_EQ(out[1], 0x10);
    EXPECT_EQ(out[2], 0x14);
    EXPECT_EQ(out[3], 0x00);
    EXPECT_EQ(out[4], 0x04);
    EXPECT_EQ(out[47], 0x10);
    EXPECT_EQ(out[48], 0x14);
}

// ---- Tresk

TEST_F(Tresk, RelayByteIsShiftedInWithPausesAtEveryRunsFirstStepThenOnChange)
{
    install();
    for (int n = 1; n <= 8; ++n)
        set(("REL" + std::to_string(n)).c_str(), kLow);
    h->Start();
    EXPECT_EQ(fake.Take(), Calls{"OpenDevice(0)"});
    h->Step(2);
    // 29 calls: two to begin with, three for each of the eight bits, and three to finish.
    EXPECT_EQ(fake.Take().size(), 29u) << "the first step writes the relays, all off";
    set("REL1", kHigh);
    // Forgets the pauses of the first write, so only those of the next one are counted.
    sleeps.clear();
    h->Step();
    // Bits go out from 7 down to 0, each as three calls in which 0x08 is raised and lowered. With
    // REL1 as bit 0, the value 0x20 appears only in the last group, followed by the closing pulse
    // on 0x01.
    Calls expected = {"SetOutput(0,0x3f,0x3f,0x0)", "SetOutput(0,0x3f,0x3f,0x0)"};
    for (int bit = 7; bit >= 1; --bit)
        for (const char* d : {"0x0", "0x8", "0x0"})
            expected.push_back(std::string("SetOutput(0,0x3f,0x3f,") + d + ")");
    for (const char* d : {"0x20", "0x28", "0x20", "0x0", "0x1", "0x0"})
        expected.push_back(std::string("SetOutput(0,0x3f,0x3f,") + d + ")");
    EXPECT_EQ(fake.Take(), expected);
    EXPECT_EQ(sleeps, std::vector<int>(9, 5)); // about 45 ms
    h->Step();
    EXPECT_EQ(fake.Take(), Calls{});
    h->Stop();

    // The board keeps what the last run wrote, but the next run writes its first byte all the same.
    h->Start();
    h->Step();
    // The prefix leaves out the OpenDevice entry. REL1 is still high, so the same sequence is
    // expected again.
    EXPECT_EQ(fake.Take("SetOutput"), expected);
    set("REL1", kLow);
    h->Step();
    EXPECT_EQ(fake.Take("SetOutput").size(), 29u);
    h->Step();
    EXPECT_EQ(fake.Take("SetOutput"), Calls{});
    h->Stop();
}

// ---- Vanta9

TEST_F(Vanta9Run, OutputWordMapsOntoTheDataLinesAndTheFirstStepAlwaysWrites)
{
    // The fake is installed under the file name that this module loads.
    install(mx::test::FakeLibPath("mx_fake_vanta9"), "libUVanta9DLL.so");
    for (int i = 0; i < 9; ++i)
        set(("OUT" + std::to_string(i)).c_str(), kLow);
    h->Start();
    EXPECT_FALSE(device().Inert);
    h->Step();
    EXPECT_EQ(vanta.Take(), (Calls{"OpenDevice(0)", "SetOutput(0,0xffffffff,0xffffffff,0x0)"}));
    // Remembered because the steps below write nothing, yet must still pause.
    const int idle = h->idleSteps;
    h->Step(2);
    EXPECT_EQ(vanta.Take(), Calls{});
    EXPECT_GT(h->idleSteps, idle); // the 1 ms pause of every step
    for (int i = 0; i < 9; ++i)
        set(("OUT" + std::to_string(i)).c_str(), kHigh);
    h->Step();
    EXPECT_EQ(vanta.Take(), Calls{"SetOutput(0,0xffffffff,0xffffffff,0x3ef00)"});
    h->Stop();
    EXPECT_EQ(vanta.Take(), Calls{"CloseDevice(0)"});
    EXPECT_EQ(fake.Take(), Calls{}); // the CH341 library is not this module's

    h->Start();
    h->Step();
    EXPECT_EQ(vanta.Take("SetOutput"), Calls{"SetOutput(0,0xffffffff,0xffffffff,0x3ef00)"});
    h->Stop();

    // A run that stopped before its first step still leaves the next run's first step writing.
    for (int i = 0; i < 9; ++i)
        set(("OUT" + std::to_string(i)).c_str(), kLow);
    h->Start();
    h->Step();
    h->Stop();
    h->Start();
    h->Stop();
    // Empties the log of the earlier runs, so that only the last run's write is compared.
    vanta.Take();
    h->Start();
    h->Step();
    EXPECT_EQ(vanta.Take("SetOutput"), Calls{"SetOutput(0,0xffffffff,0xffffffff,0x0)"});
    h->Stop();
}

// The map is neither a plain shift nor contiguous: OUT0 goes to bit 10, OUT5 to bit 8 and OUT8 to
// bit 17. All nine together fill bits 8 to 11 and 13 to 17, which leaves bit 12 clear.
TEST(Vanta9Word, BitMap)
{
    EXPECT_EQ(Vanta9DataWord(0x001), 0x400u);
    EXPECT_EQ(Vanta9DataWord(0x100), 0x20000u);
    EXPECT_EQ(Vanta9DataWord(0x1FF), 0x3EF00u);
    EXPECT_EQ(Vanta9DataWord(0x020), 0x100u);
}

TEST_F(Vanta9Run, MissingLibraryNamesTheDevice)
{
    install(); // only the CH341 library: not the one this module needs
    h->Start();
    EXPECT_TRUE(device().Inert);
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages()[0].caption, QStringLiteral("USB-Vanta9"));
    h->Step();
    h->Stop();
    EXPECT_EQ(fake.Take(), Calls{});
}

// ---- ADC

namespace {

// Disables every channel before enabling those listed, so flags set earlier in a test do not
// linger. An empty list leaves all channels off.
void enableOnly(TIOPort& port, std::initializer_list<int> channels)
{
    for (auto& pin : port.Pins)
        pin->DriverData[zadc::dataDisabled] = 1;
    for (int c : channels)
        port.Pin(c).DriverData[zadc::dataDisabled] = 0;
}

} // namespace

TEST_F(Adc, SingleEndedChannelSwitchesRangeUpAndBack)
{
    install();
    enableOnly(*device().Port, {0});
    h->Start();
    EXPECT_EQ(fake.Take(), (Calls{"OpenDevice(0)", "SetStream(0,2)"}));
    // Readings are queued before the step, because the fake hands them out within the request
    // itself.
    fake.Conversion(1600);
    h->Step();
    // 1600 in mode 0 switches to mode 8 and requests the channel again in its new mode.
    EXPECT_EQ(fake.Take(), (Calls{"StreamI2C(0,2:10 80,2)", "StreamI2C(0,2:10 88,2)"}));
    EXPECT_DOUBLE_EQ(double(out("CH0")), 1.6);
    EXPECT_EQ(device().Port->Mode[0], 8);
    h->Step(); // the scan passes the disabled channels and wraps: no request
    EXPECT_EQ(fake.Take(), Calls{});
    // A reading of 400 in mode 8 is small enough to return to mode 0, and the channel is again
    // requested at once in its new mode.
    fake.Conversion(400);
    h->Step();
    EXPECT_EQ(fake.Take(), (Calls{"StreamI2C(0,2:10 88,2)", "StreamI2C(0,2:10 80,2)"}));
    EXPECT_EQ(device().Port->Mode[0], 0);
    EXPECT_DOUBLE_EQ(double(out("CH0")), 0.4);
    h->Stop();
}

TEST_F(Adc, ReadingBelongsToTheChannelRequestedBefore)
{
    install();
    enableOnly(*device().Port, {0, 2});
    h->Start();
    fake.Take();
    // The answer 100 arrives with the first request. The request for channel 2 brings 200, which
    // is credited to channel 0, and the next request for channel 0 brings 300 for channel 2.
    for (int v : {100, 200, 300})
        fake.Conversion(v);
    h->Step(4); // requests 0, 2, (wrap), 0
    EXPECT_EQ(fake.Take("StreamI2C"),
              (Calls{"StreamI2C(0,2:10 80,2)", "StreamI2C(0,2:10 90,2)", "StreamI2C(0,2:10 80,2)"}));
    EXPECT_EQ(device().Port->Reading[0], 200); // answered while channel 2 was requested
    EXPECT_EQ(device().Port->Reading[2], 300);
    EXPECT_DOUBLE_EQ(double(out("CH0")), 0.2);
    h->Stop();
}

TEST_F(Adc, FoldedAndDifferentialReadings)
{
    install();
    TZetrix_ADC_Port& port = *device().Port;
    enableOnly(port, {0});
    h->Start();
    // 0x900 has bit 0x800 set; the remaining 0x100 is 256, and 256 - 2047 = -1791.
    fake.Conversion(0x900); // mode 0: (0x100) - 2047
    h->Step();
    EXPECT_EQ(port.Reading[0], -1791);
    EXPECT_EQ(port.Mode[0], 0);
    h->Stop();

    enableOnly(port, {8});
    // The previous run left its scan position behind. Setting both fields makes the first answer
    // count for channel 8.
    port.Current = 8;
    port.ScanPos = 0;
    h->Start();
    fake.Take();
    // 447 - 2047 = -1600. For a differential channel this changes the range and also swaps the
    // polarity, so the second request carries 0x40 + 0x08 = 0x48.
    fake.Conversion(0x800 | 447); // -1600
    h->Step();
    EXPECT_EQ(port.Reading[8], -1600);
    EXPECT_EQ(port.Mode[8], 8);
    EXPECT_EQ(port.Polarity[0], 0x40);
    EXPECT_EQ(fake.Take(), (Calls{"StreamI2C(0,2:10 00,2)", "StreamI2C(0,2:10 48,2)"}));
    h->Step(); // wrap
    // With the polarity swapped, a positive 1200 stands for -1200 on the original pair.
    fake.Conversion(1200);
    h->Step();
    EXPECT_EQ(port.Reading[8], -1200); // stored negated
    EXPECT_DOUBLE_EQ(double(out("DIF01")), -1.2);
    h->Stop();
}

TEST_F(Adc, AllChannelsDisabledRequestNothingAndTheDelayPacesRequests)
{
    install();
    enableOnly(*device().Port, {});
    h->Start();
    fake.Take();
    h->Step(3);
    EXPECT_EQ(fake.Take(), Calls{});
    EXPECT_EQ(device().Port->ScanPos, 0);
    h->Stop();

    enableOnly(*device().Port, {0, 1, 2, 3});
    device().RequestDelay = 1000;
    // Moves the clock on by a full delay, so that the first request of the run is due at once.
    clock.AdvanceMs(1000);
    h->Start();
    // The clock stands still during these three steps, so only the first may send a request.
    h->Step(3);
    EXPECT_EQ(fake.Take("StreamI2C").size(), 1u);
    clock.AdvanceMs(1000);
    h->Step();
    EXPECT_EQ(fake.Take("StreamI2C").size(), 1u);
    h->Stop();
}

TEST_F(Adc, PinPageDisablesAChannelAndOptionsAreOffered)
{
    BuildTranslationTable();
    install();
    PageRecorder pages;
    int pinPages = 0;
    // Called for two pages: the device page, and the pin page that ConfigureCurrent opens from
    // inside the first call. The caption tells them apart.
    pages.fill = [&](TPropPage& p) {
        if (p.Caption == "USB ADC") {
            EXPECT_NE(PageRecorder::Find<TSpinProp>(p, "REFCMP [mV]"), nullptr);
            PageRecorder::Find<TSpinProp>(p, "Request Delay [ms]")->Value = 25;
            PinEditor().SelectPort(0);
            PinEditor().ShowPin(3);
            PinEditor().ConfigureCurrent();
            return;
        }
        ++pinPages;
        EXPECT_EQ(p.Caption, "Single ended CH3");
        // The shunt resistance is offered for PT100 pins only.
        EXPECT_EQ(PageRecorder::Find<TSpinProp>(p, "R shunt [OHM]"), nullptr);
        PageRecorder::Find<TCheckProp>(p, TranslateU("Kanal deaktivieren"))->Checked = true;
    };
    EXPECT_EQ(h->Component().EditProperties(), kPropOk);
    // Shows that the nested page really opened; otherwise the checks inside the callback would be
    // skipped unnoticed.
    EXPECT_EQ(pinPages, 1);
    EXPECT_EQ(device().RequestDelay, 25);
    EXPECT_EQ(device().Port->Pin(3).DriverData[zadc::dataDisabled], 1);
}

// ---- PT100

TEST(Pt100Temperature, Formula)
{
    // The sensor resistance is (high - low) / low × shunt, for example (23851 - 10000) / 10000 ×
    // 100 = 138.51 Ω. A low reading of 0 cannot be divided by, and 10000 is returned in place of a
    // temperature.
    struct Case {
        std::int32_t high, low;
        Extended shunt, celsius;
    } const cases[] = {
        {2000, 1000, 100, 0},         // R = 100 Ω
        {23851, 10000, 100, 100.03},  // R = 138.51 Ω
        {1000, 0, 100, 10000},        // no reading
        {1000, 100, 100, 10000},      // R = 900 Ω: beyond the curve
    };
    for (const Case& c : cases)
        EXPECT_NEAR(double(ZetrixPt100Temperature(c.high, c.low, c.shunt)), double(c.celsius), 0.02)
            << c.high << "/" << c.low;
}

TEST_F(Pt100, ZeroDegreesWhenTheSensorReadsTwiceTheShunt)
{
    install();
    TZetrix_ADC_PT100_Port& port = *device().Port;
    // With this shunt and readings of 1000 and 500, the sensor comes to (1000 - 500) / 500 × 100 =
    // 100 Ω, which is 0 °C.
    port.Pin(0).DriverData[zadc::dataShunt] = 100;
    h->Start();
    fake.Take();
    // One late: the k-th answer belongs to the channel requested before. Even channels read 1000, odd 500.
    for (int v : {1000, 1000, 500, 1000, 500, 1000, 500, 1000, 500, 1000, 500, 1000})
        fake.Conversion(v);
    // One step runs a whole series of acquisitions here, unlike the plain ADC with its single
    // channel per step.
    h->Step();
    EXPECT_EQ(fake.Take("StreamI2C").size(), 12u); // 13 acquisitions, one of them the wrap
    EXPECT_NEAR(double(port.Pin(0).Value), 0.0, 1e-6);
    EXPECT_TRUE(port.Pin(0).Configurable);
    EXPECT_EQ(port.Pin(0).HistoryDepth, 99);
    EXPECT_EQ(port.Pin(2).Value, 10000); // its low channel was not read yet
    h->Stop();
}

TEST(Pt100Layout, PinsAndDefaults)
{
    auto d = NewObject<TZetrix_ADC_PT100>();
    ASSERT_EQ(d->Port->Pins.size(), 4u);
    // The literal is split because a hexadecimal escape takes in every hex digit that follows, and
    // the C would become part of it.
    EXPECT_EQ(d->Port->Pin(0).Name, "T1 [\xB0" "C] (CH0,CH1)");
    EXPECT_EQ(d->Port->Pin(3).Label, "T4");
    EXPECT_EQ(d->Port->Pin(3).DriverFlags[2], 2);
    EXPECT_EQ(d->Port->Pin(3).DriverData[zadc::dataShunt], 220);
    EXPECT_EQ(d->Reference, 700);
    auto a = NewObject<TZetrix_ADC>();
    EXPECT_EQ(a->Port->Pin(8).Name, "Differential CH0-CH1");
    EXPECT_EQ(a->Port->Pin(11).Label, "DIF67");
    EXPECT_EQ(a->Reference, 4095);
}

// ---- missing library

TEST(ZetrixModules, MissingLibraryNamesEachModuleAtRunStartAndPage)
{
    QTemporaryDir empty;
    SetDriversFolder(empty.path());
    // Keeps this test independent of a library that an earlier one has bound.
    ResetCH341BindingForTest();
    MessageCapture messages;
    PageRecorder pages;
    struct Case {
        std::unique_ptr<TIOInterface> device;
        // The PT100 caption has no space before its parenthesis, unlike the device's Name.
        const char* caption;
    };
    Case cases[] = {{NewObject<TZetrix_DAC>(), "USB DAC"},
                    {NewObject<TZetrix_ADC>(), "USB ADC"},
                    {NewObject<TZetrix_ADC_PT100>(), "USB ADC(PT100)"},
                    {NewObject<TZetrix_Tresk>(), "USB Tresk"}};
    for (Case& c : cases) {
        SCOPED_TRACE(c.caption);
        DeviceHarness h(std::move(c.device));
        h.Start();
        EXPECT_TRUE(h.Device().Inert);
        h.Step();
        h.Stop();
        EXPECT_EQ(h.Component().EditProperties(), kPropOk); // the page still opens
        // One message comes from the start of the run and one from opening the page.
        ASSERT_EQ(messages.messages().size(), 2u);
        for (const auto& m : messages.messages())
            EXPECT_EQ(m.caption, QString::fromLatin1(c.caption));
        messages.clear();
    }
    SetDriversFolder(QString());
}

TEST(ZetrixPins, Pt100PageSetsTheShuntOnOkOnly)
{
    TPin pin;
    pin.Name = "T1";
    pin.DriverData[zadc::dataShunt] = 220;
    // Opens the pin page with a callback that enters 100 and then closes it with the given answer,
    // so the same input is tried with Cancel and with OK.
    const auto edit = [&](int answer) {
        return EditZetrixAdcPin(pin, true, [answer](TPropPage& p) {
            EXPECT_EQ(p.Caption, "T1");
            EXPECT_FALSE(p.ShowPinBtn);
            PageRecorder::Find<TSpinProp>(p, "R shunt [OHM]")->Value = 100;
            return answer;
        });
    };
    EXPECT_EQ(edit(kPropCancel), kPropCancel);
    EXPECT_EQ(pin.DriverData[zadc::dataShunt], 220);
    EXPECT_EQ(edit(kPropOk), kPropOk);
    EXPECT_EQ(pin.DriverData[zadc::dataShunt], 100);
}
