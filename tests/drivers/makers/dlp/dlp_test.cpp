// DLP-IO8 and DLP-IOR4 against peers on ptys: command letters per channel, the rotation, conversions, a
// late answer, relays sent on change only, the channel page and the records.

#include <gtest/gtest.h>

#include "core/property_page.h"
#include "core/translation.h"
#include "drivers/serial/serial_drivers_support.h"
#include "drivers/makers/dlp/dlp.h"
#include "drivers/makers/record_roundtrip.h"
#include "platform/clock.h"

using namespace mx;
using namespace mx::test;

namespace {

// The index counts from 0 while the captions count from 1, so Channel(d, 3) is the pin the tests
// read or drive as "CH4".
TPin& Channel(TDLP_IO8& d, int n)
{
    return d.Ports[0]->Pin(n);
}

// Row captions are told apart only through the translation table.
struct TableScope {
    // This initialiser runs before the constructor body, so it records whether a table existed
    // beforehand. The destructor then frees only a table built here and leaves one that belongs to
    // somebody else alone.
    bool had = TranslationTableBuilt();
    TableScope()
    {
        if (!had)
            BuildTranslationTable();
    }
    ~TableScope()
    {
        if (!had)
            FreeTranslationTable();
    }
};

} // namespace

TEST(DlpConversions, AnalogueAndTemperatures)
{
    // The high byte comes first: 3 * 256 + 255 = 1023 is full scale, 5 V. The next check is a
    // single step of that scale.
    EXPECT_NEAR(double(DlpAnalogValue(3, 255)), 5.0, 1e-12);
    EXPECT_NEAR(double(DlpAnalogValue(0, 1)), 5.0 / 1023, 1e-12);
    struct Case {
        std::uint8_t low, high;
        int sensor, unit;
        double value;
    };
    // Here the low byte comes first. 80 + 1 * 256 = 336 sixteenths of a degree make 21.0 °C for
    // sensor 2, which units 1 and 2 turn into 69.8 °F and 294.15 K. Sensors 0 and 1 count half
    // degrees in a signed 16-bit value: 255, 255 is -1 and gives -0.5, and 50 gives 25.0.
    const Case cases[] = {
        {80, 1, 2, 0, 21.0},  {80, 1, 2, 1, 69.8},   {80, 1, 2, 2, 294.15},
        {255, 255, 0, 0, -0.5}, {255, 255, 1, 0, -0.5}, {50, 0, 0, 0, 25.0},
    };
    for (const auto& c : cases)
        EXPECT_NEAR(double(DlpTemperature(c.low, c.high, c.sensor, c.unit)), c.value, 1e-9)
            << int(c.low) << "," << int(c.high) << " sensor " << c.sensor << " unit " << c.unit;
}

TEST(DlpIo8, RotationWithCommandLettersAndAnswers)
{
    // Channel 0 is left in its default mode, analogue, so the rotation meets an analogue input, a
    // temperature, a digital input, a digital output and four disabled channels.
    PtyDevice<TDLP_IO8> p(4, [](TDLP_IO8& d) {
        SetDlpChannelMode(Channel(d, 1), DlpMode::Temperature);
        DlpSensorSetting(Channel(d, 1)) = int(DlpSensor::DS18B20);
        SetDlpChannelMode(Channel(d, 2), DlpMode::Digital);
        SetDlpChannelMode(Channel(d, 3), DlpMode::Digital);
        Channel(d, 3).IsOutput = true;
        for (int n = 4; n < 8; ++n)
            DlpDisabledSetting(Channel(d, n)) = 1;
        d.BuildFlatPinList();
    });
    ASSERT_TRUE(p.ok);
    DeviceHarness& h = *p.h;
    h.Start();
    EXPECT_EQ(p.dev().SharedComPort()->BaudRate(), TBaudRate::br115200);
    EXPECT_EQ(p.sent(1), "\\");
    // The bytes must have arrived in the receive queue before the block steps; otherwise the step
    // could find no answer and the check after it would depend on timing.
    const auto answer = [&](const std::string& bytes) {
        p.pty.send(bytes);
        ASSERT_TRUE(p.waitQueued(int(bytes.size())));
        h.Step();
    };
    // An input channel takes two steps here: one sends its letter, the next, inside answer(),
    // reads the reply and sets the output.
    h.Step();
    EXPECT_EQ(p.sent(1), "Z");
    answer(Bytes({3, 255}));
    EXPECT_NEAR(double(h.Out("CH1")), 5.0, 1e-12);
    h.Step();
    EXPECT_EQ(p.sent(1), "0");
    answer(Bytes({80, 1}));
    EXPECT_NEAR(double(h.Out("CH2")), 21.0, 1e-12);
    h.Step();
    EXPECT_EQ(p.sent(1), "D");
    answer(Bytes({1}));
    EXPECT_EQ(h.Out("CH3"), kHigh);
    // The level is set before the channel's turn. An output expects no reply, so one step is
    // enough and the rotation moves straight on.
    h.SetLogic(h.InputIndex("CH4"), true);
    h.Step();
    EXPECT_EQ(p.sent(1), "4");
    h.Step(4); // four disabled channels: nothing sent
    EXPECT_EQ(h.Out("CH5"), 0);
    EXPECT_EQ(p.sent(0), "");
    h.Step();
    EXPECT_EQ(p.sent(1), "Z"); // round again
    h.Stop();
}

// An answer that comes late, long after its request, is its own channel's: the rotation waits for it, and the
// next channel's request goes out only then.
TEST(DlpIo8, ALateAnswerStaysWithItsChannel)
{
    FakeClock clock;
    // The inner block destroys the device while the fake clock is still installed; only then is
    // the previous clock put back.
    Clock* previous = SetClock(&clock);
    {
        PtyDevice<TDLP_IO8> p(4, [](TDLP_IO8& d) {
            for (int n = 2; n < 8; ++n)
                DlpDisabledSetting(Channel(d, n)) = 1;
            d.BuildFlatPinList();
        });
        ASSERT_TRUE(p.ok);
        DeviceHarness& h = *p.h;
        h.Start();
        // Takes the run-start byte out of the way so that the next read sees only the channel
        // request.
        p.sent(1);
        h.Step();
        EXPECT_EQ(p.sent(1), "Z"); // channel 1
        clock.AdvanceMs(1500);
        h.Step(3);
        EXPECT_EQ(p.sent(0), ""); // still waiting for channel 1
        p.pty.send(Bytes({3, 255})); // 5.0 V, late
        ASSERT_TRUE(p.waitQueued(2));
        h.Step();
        EXPECT_NEAR(double(h.Out("CH1")), 5.0, 1e-12);
        h.Step();
        EXPECT_EQ(p.sent(1), "X"); // channel 2
        p.pty.send(Bytes({0, 0}));
        ASSERT_TRUE(p.waitQueued(2));
        h.Step();
        EXPECT_EQ(h.Out("CH2"), 0.0L);
        EXPECT_NEAR(double(h.Out("CH1")), 5.0, 1e-12);
        h.Stop();
    }
    SetClock(previous);
}

TEST(DlpIor4, RelaysSendTheirStateInEveryRunsFirstRoundThenOnlyChanges)
{
    PtyDevice<TDLP_IOR4> p;
    ASSERT_TRUE(p.ok);
    DeviceHarness& h = *p.h;
    for (int i = 0; i < 4; ++i)
        h.SetLogic(i, false); // unwired inputs read HIGH
    h.Start();
    EXPECT_EQ(p.dev().SharedComPort()->BaudRate(), TBaudRate::br9600);
    // One relay is served per step, so four steps are one full round.
    h.Step(4);
    EXPECT_EQ(p.sent(4), "QWER"); // all LOW, each relay once
    h.Step(4);
    EXPECT_EQ(p.sent(0), "");
    h.SetLogic(h.InputIndex("RL2"), true);
    h.SetLogic(h.InputIndex("RL4"), true);
    h.Step(4);
    EXPECT_EQ(p.sent(2), "24");
    h.Stop();
    // The inputs keep their levels over the stop, RL2 and RL4 HIGH, so the first round of the new
    // run repeats all four states although none has changed.
    h.Start();
    h.Step(4);
    EXPECT_EQ(p.sent(4), "Q2E4"); // the box may have been switched meanwhile
    h.SetLogic(h.InputIndex("RL2"), false);
    h.Step(4);
    EXPECT_EQ(p.sent(1), "W");
    h.Stop();
}

TEST(DlpIo8, ChannelPageAndRecord)
{
    ScopedComMap map;
    // The page's rows are looked up by translated caption, so the table has to exist before the
    // page is opened.
    TableScope table;
    auto d = NewObject<TDLP_IO8>();
    TPin& pin = Channel(*d, 2);
    const int result = EditDlpChannel(pin, [](TPropPage& page) {
        auto* mode = PageRecorder::Find<TComboProp>(page, Translate("Modus"));
        auto* direction = PageRecorder::Find<TComboProp>(page, Translate("Richtung"));
        auto* sensor = PageRecorder::Find<TComboProp>(page, Translate("Sensor"));
        EXPECT_FALSE(direction->Enabled);
        EXPECT_FALSE(sensor->Enabled);
        mode->ItemIndex = 1;
        // The test calls the handler itself after setting the index, as a user's choice would; it
        // is what enables the rows belonging to the new mode.
        mode->OnChange(*mode);
        EXPECT_TRUE(direction->Enabled);
        direction->ItemIndex = 1;
        return 1;
    });
    EXPECT_EQ(result, 1);
    EXPECT_EQ(DlpChannelMode(pin), DlpMode::Digital);
    EXPECT_TRUE(pin.IsOutput);
    // A temperature channel is never an output.
    EditDlpChannel(pin, [](TPropPage& page) {
        auto* mode = PageRecorder::Find<TComboProp>(page, Translate("Modus"));
        mode->ItemIndex = 2;
        mode->OnChange(*mode);
        auto* unit = PageRecorder::Find<TComboProp>(page, Translate("Einheit"));
        EXPECT_TRUE(unit->Enabled);
        unit->ItemIndex = 1;
        return 1;
    });
    EXPECT_EQ(DlpChannelMode(pin), DlpMode::Temperature);
    EXPECT_FALSE(pin.IsOutput);

    d->SelectComPort(11);
    // The pin was left as a temperature channel with unit 1, so the record has to carry settings
    // that differ from a new block's defaults.
    const auto back = ReadDeviceRecord<TDLP_IO8>(DeviceRecord(*d));
    EXPECT_EQ(back->ComNumber(), 11);
    EXPECT_EQ(DlpChannelMode(Channel(*back, 2)), DlpMode::Temperature);
    EXPECT_EQ(DlpUnitSetting(Channel(*back, 2)), 1);
    ClearSharedComPorts();
}
