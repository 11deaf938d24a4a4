/*
 * Runs the Open Layers device classes against a fake vendor library and compares the calls that
 * library logs with the expected text, in order. A test links the fake into a temporary drivers
 * folder, places a device in a harness, scripts the resolution, encoding and reading the fake will
 * answer, then starts, steps and stops the run. Taking the log also empties it, so each comparison
 * covers just the calls since the last one. The fixture replaces the drivers folder, the message
 * pump and the sleep hook, which are global, and puts them back afterwards.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "core/stream.h"
#include "core/translation.h"
#include "drivers/makers/openlayers/oldaapi_binding.h"
#include "drivers/makers/openlayers/openlayers.h"
#include "fake_call_log.h"
#include "io/io_services.h"
#include "io/pin_edit.h"
#include "platform/vendor_library.h"
#include "support/device_harness.h"
#include "support/message_capture.h"
#include "support/test_paths.h"

using namespace mx;
using namespace mx::test;

namespace {

using Calls = std::vector<std::string>;

class OpenLayersRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The folder starts empty, so no library can be found there until a test calls install().
        // The binding is reset after the folder changes, so nothing loaded for an earlier test is
        // carried over.
        ASSERT_TRUE(drivers.isValid());
        SetDriversFolder(drivers.path());
        ResetOpenLayersBindingForTest();
        previousPump = SetMessagePump([] {});
        // A requested wait moves the stepping clock forward by the same number of milliseconds
        // instead of blocking, so timed code sees time pass while the test runs at full speed.
        previousSleep = SetSleepHook([this](int ms) { clock.AdvanceMs(ms); });
    }
    void TearDown() override
    {
        // The device goes first, while the binding, the folder and the hooks it was run with are
        // still in place.
        h.reset();
        ResetOpenLayersBindingForTest();
        SetDriversFolder(QString());
        SetMessagePump(previousPump);
        SetSleepHook(previousSleep);
    }
    void install()
    {
        // The link gives the fake the file name the binding looks for in the drivers folder. Call
        // this before place(), because placing a device already enumerates the boards.
        ASSERT_TRUE(QFile::link(QString::fromUtf8(mx::test::FakeLibPath("mx_fake_oldaapi32")), drivers.filePath("libOldaapi32.so")));
    }
    // A device on board list place `board` (name taken from the list as a dialog OK does), in its component.
    template <class D> D& place(int board, std::function<void(D&)> setup = {})
    {
        // The channel count starts as the port's own pin count, and `setup` may override it, so
        // `setup` has to run before ApplyConfig turns the fields into pins and a board name.
        // Assigning `h` destroys the previous harness, so a reference returned by an earlier
        // place() is dangling after the next one.
        auto device = NewObject<D>();
        device->BaseEdit = board;
        device->ChannelCount = device->Port().PinCount();
        if (setup)
            setup(*device);
        device->ApplyConfig();
        h = std::make_unique<DeviceHarness>(std::move(device));
        // Gives each output a defined low level, so the first word of a run is predictable.
        for (int i = 0; i < h->Device().OutputCount; ++i)
            h->Set(i, kLow);
        return h->DeviceAs<D>();
    }
    void script(std::uint32_t resolution, std::uint32_t encoding, std::int32_t value, int channelRangeFails = 0)
    {
        // The symbol is cast to this exact signature; a change to the fake's function must be
        // repeated here, as the compiler can't compare the two.
        fake.Sym<void (*)(std::uint32_t, std::uint32_t, std::int32_t, int)>("FakeOlda_Set")(resolution, encoding, value,
                                                                                           channelRangeFails);
    }

    ScopedTranslationTable translations;
    QTemporaryDir drivers;
    SteppingClock clock;
    ScopedClock scoped{&clock};
    std::function<void()> previousPump;
    std::function<void(int)> previousSleep;
    MessageCapture messages;
    FakeCallLog fake{mx::test::FakeLibPath("mx_fake_oldaapi32"), "FakeOlda"};
    // Declared last and so destroyed first, before the log, the clock and the translations a
    // device may still use.
    std::unique_ptr<DeviceHarness> h;
};

} // namespace

TEST_F(OpenLayersRun, AnalogInputConfiguresItsRangesAndConvertsTwosComplement)
{
    install();
    auto& ad = place<TOpenLayer_AD>(2, [](TOpenLayer_AD& d) {
        d.ChannelCount = 2;
        d.SubsystemNumber = 1;
        d.ModeEdit = 1;
    });
    EXPECT_EQ(ad.BoardName, "DT9816(01)");
    // Finding the name takes one enumeration; the board itself is not opened before the run
    // starts.
    EXPECT_EQ(fake.Take(), Calls{"EnumBoards"});
    script(12, 201, 0);
    h->Start();
    // Each range is set, configured and only then read back, first for the subsystem and then for
    // each channel, because the range the library reports is the one used for scaling. In
    // GetDASS(2,0,1) the last number is the SubsystemNumber set above.
    EXPECT_EQ(fake.Take(), (Calls{"Initialize(DT9816(01))", "GetDASS(2,0,1)", "SetDataFlow(100,801)", "Config(100)",
                                  "GetResolution(100)", "GetEncoding(100)", "SetRange(100,10,-10)", "Config(100)",
                                  "GetRange(100)", "SetChannelType(100,101)", "GetChannelType(100)",
                                  "SetChannelRange(100,0,10,-10)", "Config(100)", "GetChannelRange(100,0)",
                                  "SetChannelRange(100,1,10,-10)", "Config(100)", "GetChannelRange(100,1)"}));
    // The channel ranges read back (-5..5) become the pins' ranges; raw 0..4095.
    EXPECT_EQ(double(ad.Port().Pin(1).Max), 5.0);
    EXPECT_EQ(ad.Port().Pin(1).RawMax, 4095);
    h->Step();
    EXPECT_EQ(fake.Take(), (Calls{"GetSingleValue(100,0,1)", "GetSingleValue(100,1,1)"}));
    // Two's complement 0 is offset code 2048, the middle of -5..5.
    EXPECT_NEAR(double(h->Out("AI0")), 0.0, 0.01);
    h->Stop();
    EXPECT_EQ(fake.Take(), (Calls{"ReleaseDASS(100)", "Terminate(2)"}));

    // Conversions by encoding and gain: code 0x0FFF in two's complement is -1 LSB; offset binary passes.
    struct Case {
        std::uint32_t encoding;
        std::int32_t value;
        Extended gain;
        double expected;
    };
    const Case cases[] = {{201, 0x0FFF, 1, -5.0 * 1 / 4095 * 1},
                          {200, 0x0FFF, 1, 5.0},
                          {200, 0, 1, -5.0},
                          {200, 4095, 10, 0.5}};
    for (const Case& c : cases) {
        script(12, c.encoding, c.value, 1); // channel ranges fail: the subsystem range (-10..10) is used
        // The gain is sent along with the read and the converted voltage is divided by it. It is
        // set between runs, before Start.
        ad.Port().Pin(0).Factor = c.gain;
        h->Start();
        // Drops the calls of the run start, so entry 0 below is the read of channel 0.
        fake.Take();
        EXPECT_EQ(double(ad.Port().Pin(0).Max), 10.0);
        h->Step();
        EXPECT_EQ(fake.Take()[0], "GetSingleValue(100,0," + std::to_string(int(c.gain)) + ")");
        // Repeats the conversion by hand. For encoding 201, 0x0FFF with bit 11 flipped is 2047,
        // and -10 + 20 * 2047 / 4095 is about -0.0024 V. For encoding 200, 4095 is full scale, 10
        // V, which a gain of 10 turns into 1 V.
        const double full = c.encoding == 200 ? c.value : ((c.value ^ 2048) & 4095);
        EXPECT_NEAR(double(h->Out("AI0")), (-10.0 + 20.0 * full / 4095) / double(c.gain), 1e-9)
            << c.encoding << " " << c.value;
        h->Stop();
    }
}

TEST_F(OpenLayersRun, OutputsSendTheFirstStepOfEveryRunThenChanges)
{
    install();
    place<TOpenLayer_DOUT>(1, [](TOpenLayer_DOUT& d) { d.PortIndex = 2; });
    script(12, 201, 0);
    fake.Take();
    h->Start();
    EXPECT_EQ(fake.Take(), (Calls{"Initialize(DT9812(00))", "GetDASS(1,3,0)", "SetDataFlow(103,801)", "Config(103)"}));
    // Two steps but one write: the second step finds the word unchanged and sends nothing.
    h->Step(2); // the first word of a run is always written
    EXPECT_EQ(fake.Take(), Calls{"PutSingleValue(103,0,2,1)"});
    // DO1 is bit 1, so the word becomes 2. The other 2 in the expected call is the port index.
    h->SetLogic(h->InputIndex("DO1"), true);
    h->Step(2);
    EXPECT_EQ(fake.Take(), Calls{"PutSingleValue(103,2,2,1)"});
    h->Stop();
    EXPECT_EQ(fake.Take(), (Calls{"ReleaseDASS(103)", "Terminate(1)"}));
    // Nothing changed while stopped, yet the word 2 must be sent again: what was written in the
    // last run does not count in a new one.
    h->Start();
    h->Step();
    EXPECT_EQ(fake.Take(), (Calls{"Initialize(DT9812(00))", "GetDASS(1,3,0)", "SetDataFlow(103,801)", "Config(103)",
                                  "PutSingleValue(103,2,2,1)"}));
    h->Stop();

    // D/A: the first step of every run writes each channel, later steps only changes; two's complement by XOR.
    place<TOpenLayer_DA>(1);
    // The 12 bits and encoding 201 scripted for the digital port are still in force for the D/A
    // values below.
    fake.Take();
    h->Set(h->InputIndex("AO0"), 0.0);
    h->Set(h->InputIndex("AO1"), 10.0);
    h->Start();
    fake.Take();
    h->Step();
    // The channel ranges read back are -5..5: 0 V is raw 2048, sent as 0; 10 V clamps to raw 4095, sent as 2047.
    EXPECT_EQ(fake.Take(), (Calls{"PutSingleValue(101,0,0,1)", "PutSingleValue(101,2047,1,1)"}));
    h->Step();
    EXPECT_EQ(fake.Take(), Calls{});
    h->Stop();
    h->Start();
    fake.Take();
    h->Step();
    EXPECT_EQ(fake.Take(), (Calls{"PutSingleValue(101,0,0,1)", "PutSingleValue(101,2047,1,1)"}));
    h->Set(h->InputIndex("AO0"), -5.0);
    h->Step();
    EXPECT_EQ(fake.Take(), Calls{"PutSingleValue(101,2048,0,1)"}); // raw 0, XOR 2048
    h->Stop();
}

// Sixteen lines: after a run that ended with all of them low, the next run's first word all high is written.
TEST_F(OpenLayersRun, SixteenLineOutputWritesTheFirstWordOfEveryRun)
{
    install();
    place<TOpenLayer_DOUT>(1, [](TOpenLayer_DOUT& d) { d.ChannelCount = 16; });
    // The loop below sets inputs 0 to 15, so the test must end here if the port did not grow to
    // sixteen pins.
    ASSERT_EQ(h->Component().InputCount, 16);
    script(12, 201, 0);
    // Empties the whole log and keeps the output writes, so a call after Stop covers the complete
    // run without listing its configuration.
    auto writes = [&] {
        Calls out;
        for (const std::string& call : fake.Take())
            if (call.starts_with("PutSingleValue"))
                out.push_back(call);
        return out;
    };
    h->Start();
    h->Step(2);
    h->Stop();
    EXPECT_EQ(writes(), Calls{"PutSingleValue(103,0,0,1)"});
    for (int i = 0; i < 16; ++i)
        h->SetLogic(i, true);
    h->Start();
    h->Step(2);
    h->Stop();
    // 65535 is all sixteen bits set. Every 16-bit value is a legal word here, so none is left over
    // to mean "nothing written yet".
    EXPECT_EQ(writes(), Calls{"PutSingleValue(103,65535,0,1)"});
}

TEST_F(OpenLayersRun, CounterCodesAndDigitalInput)
{
    install();
    place<TOpenLayer_CT>(1, [](TOpenLayer_CT& d) {
        const auto& lists = OpenLayerCounterLists();
        // Looks the rows up by text, so the test doesn't depend on their position. A text that is
        // not in the list would give the list's size as index, not an error.
        d.Settings[0] = int(std::find(lists[0].begin(), lists[0].end(), "Continuous pulse output") - lists[0].begin());
        d.Settings[1] = int(std::find(lists[1].begin(), lists[1].end(), "Extra 3") - lists[1].begin());
        d.Settings[6] = 3;
    });
    script(12, 201, 77);
    fake.Take();
    h->Start();
    // Frequency and pulse width are missing on purpose: they are output values and wait for the
    // first step.
    EXPECT_EQ(fake.Take(), (Calls{"Initialize(DT9812(00))", "GetDASS(1,5,0)", "SetCTMode(105,701)",
                                  "SetClockSource(105,404)", "SetGateType(105,500)", "SetCascadeMode(105,900)",
                                  "SetPulseType(105,600)", "SetMeasureStartEdge(105,750)",
                                  "SetMeasureStopEdge(105,753)", "Config(105)", "Start(105)"}));
    // The first step sets the frequency and the pulse width the circuit holds; later steps only changes.
    h->Set(h->InputIndex("FRQ"), 1000);
    h->Step();
    // Each changed value costs its own stop, set, configure and start, so two changes restart the
    // counter twice. The count is read last, after the restarts.
    EXPECT_EQ(fake.Take(), (Calls{"Stop(105)", "SetClockFrequency(105,1000)", "Config(105)", "Start(105)",
                                  "Stop(105)", "SetPulseWidth(105,0)", "Config(105)", "Start(105)",
                                  "ReadEvents(105)"}));
    h->Set(h->InputIndex("FRQ"), 2000);
    h->Step();
    EXPECT_EQ(fake.Take(), (Calls{"Stop(105)", "SetClockFrequency(105,2000)", "Config(105)", "Start(105)",
                                  "ReadEvents(105)"}));
    EXPECT_EQ(double(h->Out("CNT")), 77.0);
    h->Stop();
    EXPECT_EQ(fake.Take(), (Calls{"Stop(105)", "ReleaseDASS(105)", "Terminate(1)"}));

    place<TOpenLayer_DIN>(2, [](TOpenLayer_DIN& d) { d.PortIndex = 5; });
    // 0x81 has bits 0 and 7 set, so DI0 and DI7 read high and DI1 low. One read fetches the whole
    // port; the 5 in the call is the port index.
    script(12, 201, 0x81);
    h->Start();
    fake.Take();
    h->Step();
    EXPECT_EQ(fake.Take(), Calls{"GetSingleValue(102,5,1)"});
    EXPECT_GT(h->Out("DI0"), kThreshold);
    EXPECT_LT(h->Out("DI1"), kThreshold);
    EXPECT_GT(h->Out("DI7"), kThreshold);
    h->Stop();
}

TEST_F(OpenLayersRun, BoardOpensByStoredNameAndDialogRows)
{
    install();
    auto& din = place<TOpenLayer_DIN>(2);
    EXPECT_EQ(din.BoardName, "DT9816(01)");
    // Saved while the board is at list place 2. The swap below moves it to place 1, so a device
    // that kept only the place would open the other board.
    const QByteArray bytes = DeviceBytes(din);
    fake.Sym<void (*)()>("FakeOlda_SwapBoards")();
    auto copy = NewObject<TOpenLayer_DIN>();
    ReadDevice(*copy, bytes);
    EXPECT_EQ(DeviceBytes(*copy), bytes);
    h = std::make_unique<DeviceHarness>(std::move(copy));
    fake.Take();
    h->Start();
    EXPECT_EQ(fake.Take()[0], "Initialize(DT9816(01))"); // now at list place 1, opened by name
    h->Stop();

    // The dialog: board row, then the subsystem rows; the channel row sets the pin count at OK.
    PageRecorder pages;
    // Stands in for the user while the dialog is open. The list is in swapped order with "Kein" at
    // row 0, so row 1 is DT9816(01). A failed ASSERT leaves just this lambda, not the test.
    pages.fill = [](TPropPage& page) {
        auto* board = PageRecorder::Find<TComboProp>(page, TranslateU("Gerät"));
        ASSERT_NE(board, nullptr);
        EXPECT_EQ(board->Items, (std::vector<AnsiString>{Translate("Kein"), "DT9816(01)", "DT9812(00)"}));
        board->ItemIndex = 1;
        auto* channels = PageRecorder::Find<TSpinProp>(page, TranslateU("Kanäle"));
        ASSERT_NE(channels, nullptr);
        EXPECT_EQ(channels->Maximum, 16);
        channels->SetValue(3);
        ASSERT_NE(PageRecorder::Find<TComboProp>(page, "Port"), nullptr);
    };
    EXPECT_EQ(h->Component().EditProperties(), kPropOk);
    auto& device = h->DeviceAs<TOpenLayer_DIN>();
    EXPECT_EQ(device.BoardName, "DT9816(01)");
    EXPECT_EQ(device.Port().PinCount(), 3);
    EXPECT_TRUE(messages.empty());

    // A subsystem number or port index outside its range is refused.
    QByteArray bad = DeviceBytes(device);
    ASSERT_EQ(bad[bad.size() - 2], char(2)); // the port index, a one-byte Integer
    // The byte before the last marks a one-byte integer and the last one holds its value, so this
    // changes the port index to 6 and leaves the stream well formed.
    bad[bad.size() - 1] = char(6);
    auto broken = NewObject<TOpenLayer_DIN>();
    EXPECT_THROW(ReadDevice(*broken, bad), EStreamError);
}

TEST_F(OpenLayersRun, PinCountsGainPageAndMissingLibrary)
{
    // Without the library: one message per dialog, only "Kein" offered, the run does not start.
    auto& ad = place<TOpenLayer_AD>(0);
    {
        PageRecorder pages;
        pages.fill = [](TPropPage& page) {
            EXPECT_EQ(PageRecorder::Find<TComboProp>(page, TranslateU("Gerät"))->Items,
                      std::vector<AnsiString>{Translate("Kein")});
        };
        EXPECT_EQ(h->Component().EditProperties(), kPropOk);
    }
    // One message in total, so placing the device without a library reported nothing by itself.
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages()[0].caption, QStringLiteral("Data Translation"));
    h->Start();
    EXPECT_TRUE(ad.Inert);
    EXPECT_FALSE(ad.Running);
    h->Stop();
    EXPECT_EQ(messages.messages().size(), 2u);

    // SetPinCount frees the last pins and adds template pins back with value 0.
    TOpenLayerPort& port = ad.Port();
    // Marks pin 7 with a value that must be gone after the port shrinks to 3 pins and grows to 16:
    // the pin comes back new, not restored.
    port.Pin(7).SetValue(3);
    port.SetPinCount(3);
    EXPECT_EQ(port.PinCount(), 3);
    port.SetPinCount(16);
    ASSERT_EQ(port.PinCount(), 16);
    EXPECT_EQ(port.Pin(15).Name, "Analog IN 15");
    EXPECT_EQ(port.Pin(15).Label, "AI15");
    EXPECT_EQ(double(port.Pin(7).Value), 0.0);
    EXPECT_EQ(double(port.Pin(7).Min), -10.0);
    EXPECT_TRUE(port.Pin(7).Configurable);

    // The gain page: numbers are taken, anything else resets to 0..5 and gain 1.
    struct Case {
        const char* min;
        const char* max;
        const char* gain;
        double expectMin, expectMax, expectGain;
    };
    // Comma and point both work as decimal separator. One unreadable field discards all three, so
    // "-1", "x", "2" gives 0..5 and gain 1, not a minimum of -1. An empty gain counts as
    // unreadable.
    const Case cases[] = {{"-2,5", "2.5", "10", -2.5, 2.5, 10}, {"-1", "x", "2", 0, 5, 1}, {"-1", "1", "", 0, 5, 1}};
    for (const Case& c : cases) {
        TPin& pin = port.Pin(0);
        EXPECT_EQ(EditOpenLayerPinGain(pin, [&](TPropPage& page) {
                      auto* range = PageRecorder::Find<TRangeProp>(page, TranslateU("Bereich") + " [min/max]");
                      auto* gain = PageRecorder::Find<TEditProp>(page, TranslateU("Verstärkung"));
                      EXPECT_TRUE(range && gain);
                      EXPECT_FALSE(page.ShowPinBtn);
                      // ASSERT can't be used in a lambda that returns a value, so a missing row
                      // cancels the page here before its pointer is used.
                      if (!range || !gain)
                          return kPropCancel;
                      range->Text1 = c.min;
                      range->Text2 = c.max;
                      gain->Text = c.gain;
                      return kPropOk;
                  }),
                  kPropOk);
        EXPECT_EQ(double(pin.Min), c.expectMin) << c.min << c.max << c.gain;
        EXPECT_EQ(double(pin.Max), c.expectMax);
        EXPECT_EQ(double(pin.Factor), c.expectGain);
    }
}
