#include <gtest/gtest.h>

#include <QBuffer>

#include "core/property_page.h"
#include "core/stream.h"
#include "core/translation.h"
#include "drivers/instruments/serial_devices/hygrosens.h"
#include "drivers/instruments/serial_devices/lcr4080.h"
#include "drivers/instruments/serial_devices/register_serial_instruments.h"
#include "drivers/instruments/serial_devices/single_port_instruments.h"
#include "drivers/instruments/serial_devices/weather_sensor.h"
#include "io/serial/serial_test_support.h"
#include "platform/mm_timer.h"
#include "support/device_harness.h"

namespace mx {
namespace {

using test::DeviceHarness;
using test::InstrumentSim;
using test::PumpUntil;
using test::ScopedComMap;

// Devices on COM 3 (and COM 4) played by ptys; the clock moves 1 ms on every counter read.
class SerialInstrumentTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterSerialInstrumentDevices();
        ClearSharedComPorts();
        clock.stepUs = 1000;
    }
    void TearDown() override { ClearSharedComPorts(); }

    template <class D> static std::unique_ptr<D> On(int com)
    {
        auto device = NewObject<D>();
        device->SelectComPort(com);
        return device;
    }
    // Waits until the device's port holds at least n bytes.
    static bool Queued(TSerialInterface& d, int n)
    {
        return PumpUntil([&] { return d.SharedComPort()->InQueCount() >= n; });
    }

    ScopedLanguage english{kEnglish};
    ManualMMTimerBackend timers;
    ScopedMMTimerBackend useTimers{timers};
    test::SteppingClock clock;
    ScopedClock useClock{&clock};
    ScopedComMap map;
};

// ---- LCR 4080 ----

// C mode, D secondary, 1 kHz, parallel, auto; main 01234 range 0; sub range 9 (overload); D 0500 range 1;
// Q 1234 range 2; SET FUSE HOLD, value type "S", REL "R", LIMITS, TOL "T", BACKLIGHT, ADAPTER, LOW BAT.
const std::string kLcrReply = "CDAPA012340" "12349" " " "05001" "12342" "SFHSRLTBAB" "\r\n";

TEST_F(SerialInstrumentTest, Lcr4080AsksEachStepAndSpreadsTheReply)
{
    ASSERT_EQ(kLcrReply.size(), 39u);
    InstrumentSim sim("N\r\n");
    ASSERT_TRUE(map.map(3, sim.pty.path()));
    // More than 100 bytes in one step: the whole text is decoded from position 1 and dropped.
    sim.setReply(kLcrReply + std::string(90, 'x'));
    DeviceHarness h(On<TLCR4080>(3));
    auto& dev = h.DeviceAs<TLCR4080>();
    h.Start();
    h.Step(); // the request
    ASSERT_TRUE(Queued(dev, 129));
    sim.setSilent(true); // from here on the meter does not answer
    h.Step();
    EXPECT_NEAR(double(h.Out("MV")), 123.4e-12, 1e-20);
    EXPECT_EQ(h.Out("MOL"), 0.0L);
    EXPECT_EQ(h.Out("C"), 5.0L);
    EXPECT_EQ(h.Out("L"), 0.0L);
    EXPECT_NEAR(double(h.Out("SV")), 0.1234, 1e-12);
    EXPECT_EQ(h.Out("SOL"), 5.0L);
    EXPECT_NEAR(double(h.Out("DV")), 50.0, 1e-12);
    EXPECT_NEAR(double(h.Out("QV")), 12.34, 1e-12);
    EXPECT_EQ(h.Out("VT"), 83.0L);
    EXPECT_EQ(h.Out("TOL"), 84.0L);
    for (const char* on : {"A/B", "P/S", "A/M", "SET", "FUSE", "HOLD", "LIM", "BKL", "AI", "BAT"})
        EXPECT_EQ(h.Out(on), 5.0L) << on;

    // The next step asks again; a silent meter is asked again 2000 ms after the last request.
    h.Step();
    ASSERT_TRUE(PumpUntil([&] { return sim.requests() >= 2 && sim.idle(); }));
    const int asked = sim.requests();
    h.Step(2);
    test::PumpFor(std::chrono::milliseconds(30));
    EXPECT_EQ(sim.requests(), asked);
    clock.AdvanceMs(2100);
    h.Step();
    h.Step();
    EXPECT_TRUE(PumpUntil([&] { return sim.requests() == asked + 1; }));
    EXPECT_EQ(h.Out("VT"), 83.0L); // pins keep their last values
    h.Stop();
}

TEST(Lcr4080Decoding, PointAndFactorByFrequencyModeAndRange)
{
    struct Case {
        const char* what;
        std::string head; // positions 1 to 5
        std::string main; // 6 to 11
        double value;
    };
    const Case cases[] = {
        {"1 kHz, C, range 0", "CDAPA", "012340", 123.4e-12},
        {"1 kHz, C, range 4", "CDAPA", "012344", 1.234e-6},
        {"120 Hz, L, range 6: no point, factor 1", "LQBPA", "012346", 1234},
        {"1 kHz, R, range 3: kiloohm", "RQAPA", "012343", 1234},
        {"120 Hz, C, range 6", "CDBPA", "012346", 0.001234},
        {"other frequency: point before the first digit", "CDXPA", "012340", 0.01234},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const AnsiString reply = c.head + c.main + kLcrReply.substr(11);
        EXPECT_NEAR(DecodeLcr4080(reply).main, c.value, std::abs(c.value) * 1e-12);
    }
}

// ---- single-port instruments ----

TEST_F(SerialInstrumentTest, An80FramesByCode)
{
    test::Pty pty;
    ASSERT_TRUE(map.map(3, pty.path()));
    DeviceHarness h(On<TAN80>(3));
    auto& dev = h.DeviceAs<TAN80>();
    h.Start();
    pty.send("\x02" "AB" "09" "0" "2" "100001234" "\r"); // 17: dropped at its end
    ASSERT_TRUE(Queued(dev, 17));
    h.Step();
    EXPECT_EQ(h.Out("V"), 0.0L);
    for (const auto& [frame, pin, value, unitPin, unit] :
         {std::tuple{"\x02" "AB" "09" "0" "2" "00001234" "\r", "V", 12.34, "U", 3.0},
          std::tuple{"\x02" "AB" "01" "1" "3" "00012345" "\r", "T", -12.345, "\xB0" "C/F", 5.0},
          std::tuple{"\x02" "AB" "12" "0" "4" "00123456" "\r", "V", 12.3456, "U", 1.0}}) {
        SCOPED_TRACE(frame);
        pty.send(frame);
        ASSERT_TRUE(Queued(dev, 16));
        h.Step();
        EXPECT_NEAR(double(h.Out(pin)), value, 1e-9);
        EXPECT_EQ(double(h.Out(unitPin)), unit);
    }
    // A value field that is not a number changes nothing.
    pty.send("\x02" "AB" "09" "0" "2" "000012x4" "\r");
    ASSERT_TRUE(Queued(dev, 16));
    h.Step();
    EXPECT_NEAR(double(h.Out("V")), 12.3456, 1e-9);
    h.Stop();
}

TEST_F(SerialInstrumentTest, Ir365EndsItsFrameOnlyAfter14Nibbles)
{
    test::Pty pty;
    ASSERT_TRUE(map.map(3, pty.path()));
    DeviceHarness h(On<TIR365RF>(3));
    auto& dev = h.DeviceAs<TIR365RF>();
    h.Start();
    // N2 = 3 (mode), N5 N6 = 1 2, N7 N8 = 0 1, N10 = 5: -(2 + 16 + 256) / 10, Fahrenheit bit set.
    // The fifth byte is 0xE1: an end mark before 14 nibbles does not end the frame.
    const std::string frame = {'\x10', '\x13', '\x10', '\x10', '\xE1', '\x12', '\x10', '\x11',
                               '\x10', '\x15', '\x10', '\x10', '\x10', '\xE0'};
    pty.send(frame);
    ASSERT_TRUE(Queued(dev, 14));
    h.Step();
    EXPECT_NEAR(double(h.Out("T")), -27.4, 1e-12);
    EXPECT_EQ(h.Out("C/F"), 5.0L);
    EXPECT_EQ(h.Out("MOD"), 3.0L);
    h.Stop();
}

TEST_F(SerialInstrumentTest, P500PollsOnceASecondAndReadsOneCharacterPerStep)
{
    test::Pty pty;
    ASSERT_TRUE(map.map(3, pty.path()));
    DeviceHarness h(On<TP500>(3));
    auto& dev = h.DeviceAs<TP500>();
    h.Start();
    timers.AdvanceMs(1000);
    EXPECT_EQ(pty.receive(1), "A");
    const std::string line = "  +23.45C\n";
    pty.send(line);
    ASSERT_TRUE(Queued(dev, int(line.size())));
    h.Step(int(line.size()) - 1);
    EXPECT_EQ(h.Out("T1"), 0.0L);
    h.Step();
    EXPECT_NEAR(double(h.Out("T1")), 23.45, 1e-12);
    h.Stop();
    timers.AdvanceMs(1000);
    EXPECT_EQ(pty.receive(1, std::chrono::milliseconds(50)), ""); // the poll stops with the run
}

TEST_F(SerialInstrumentTest, Mxg9810aAsksWithDAndTakes23CharacterLines)
{
    // The counter reads right after asking, so an instant answer would be read in part by that same step. The
    // test answers once the question is out: the whole answer waits for the next read however threads run.
    InstrumentSim sim("D");
    sim.setSilent(true);
    ASSERT_TRUE(map.map(3, sim.pty.path()));
    DeviceHarness h(On<TVoltcraft_MXG9810A>(3));
    auto& dev = h.DeviceAs<TVoltcraft_MXG9810A>();
    h.Start();
    h.Step();
    ASSERT_TRUE(PumpUntil([&] { return sim.requests() == 1 && sim.idle(); }));
    sim.pty.send("short\r    1.2345MHzA 10FRQHA \r");
    ASSERT_TRUE(Queued(dev, 30));
    clock.AdvanceMs(250);
    h.Step();
    EXPECT_NEAR(double(h.Out("FRQ")), 1.2345e6, 1e-6);
    EXPECT_EQ(h.Out("GT"), 10.0L);
    EXPECT_EQ(h.Out("A/B"), 5.0L);
    EXPECT_EQ(h.Out("HLD"), 5.0L);
    EXPECT_EQ(h.Out("ATT"), 5.0L);
    // The answer cleared the request: the next step asks again.
    h.Step();
    EXPECT_TRUE(PumpUntil([&] { return sim.requests() == 2; }));
    h.Stop();
}

// ---- ELV weather sensors ----

std::string Telegram(std::uint8_t address, std::initializer_list<std::uint8_t> d)
{
    std::string t = {'\x02', char(address)};
    for (const std::uint8_t b : d)
        t += char(b);
    return t + '\x03';
}

TEST_F(SerialInstrumentTest, WeatherDevicesShareTheTelegramsOfTheirOwnPortOnly)
{
    test::Pty com3, com4;
    ASSERT_TRUE(map.map(3, com3.path()));
    ASSERT_TRUE(map.map(4, com4.path()));
    const auto outdoor = [&](int com, int address) {
        auto d = On<TWettersensor>(com);
        d->SensorPort().BuildPins(address);
        d->BuildFlatPinList();
        return std::make_unique<DeviceHarness>(std::move(d));
    };
    auto a3 = outdoor(3, 3), a4 = outdoor(3, 4), other = outdoor(4, 3);
    for (auto* h : {a3.get(), a4.get(), other.get()})
        h->Start();
    // Bit 7 is stripped from data bytes (it keeps them apart from STX and ETX): 0x82 0xAC is 2 x 128 + 44.
    com3.send(Telegram(3, {0x82, 0xAC, 0, 0, 0}));
    com4.send(Telegram(3, {0x7F, 0x7F, 0, 0, 0}).substr(0, 5)); // half a telegram
    ASSERT_TRUE(Queued(a3->DeviceAs<TWettersensor>(), 8));
    ASSERT_TRUE(Queued(other->DeviceAs<TWettersensor>(), 5));
    // One byte per device and step: two devices on one receiver take 8 bytes in 4 steps.
    for (int i = 0; i < 4; ++i) {
        a3->Step();
        a4->Step();
        other->Step();
    }
    a3->Step(); // the ETX went to the other device of this receiver in the last round
    EXPECT_NEAR(double(a3->Out("T")), 30.0, 1e-12);
    EXPECT_EQ(a4->Out("T"), 0.0L);
    EXPECT_EQ(other->Out("T"), 0.0L);
    // The telegram stays applied in every step until the next STX.
    a3->Step();
    EXPECT_NEAR(double(a3->Out("T")), 30.0, 1e-12);

    com4.send(Telegram(3, {0x7F, 0x7F, 0, 0, 0}).substr(5));
    ASSERT_TRUE(Queued(other->DeviceAs<TWettersensor>(), 4));
    other->Step(4);
    EXPECT_NEAR(double(other->Out("T")), -0.1, 1e-12);
    EXPECT_NEAR(double(a3->Out("T")), 30.0, 1e-12);
    for (auto* h : {a3.get(), a4.get(), other.get()})
        h->Stop();
}

TEST(WeatherTelegrams, ValuesByAddressKind)
{
    RegisterSerialInstrumentDevices();
    ScopedLanguage english{kEnglish};
    struct Case {
        int address;
        std::vector<std::uint8_t> d;
        std::vector<double> pins;
    };
    const Case cases[] = {
        {20, {0x82, 0x2C, 55, 0, 0}, {30.0, 55}},
        {33, {0x1F, 0x01, 0, 0, 0}, {15 * 128 + 1}},
        {50, {0x00, 0x64, 0x07, 0x01, 0x0E}, {10.0, 142, 3}},
        {66, {0x42, 0x00, 40, 0x07, 0x68}, {(256 - 8192) / 10.0, 40, 1000}},
        {90, {0x01, 0x00, 0x82, 0, 0}, {12800}},
        {127, {0x09, 0x0A, 0x0B, 0x0C, 0x0D}, {1, 2, 3, 4, 5}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address);
        auto port = NewObject<TWettersensorInPort>();
        port->BuildPins(c.address);
        ASSERT_EQ(port->Pins.size(), c.pins.size());
        WeatherAssembler t;
        for (const char b : Telegram(std::uint8_t(c.address), {c.d[0], c.d[1], c.d[2], c.d[3], c.d[4]}))
            t.Feed(std::uint8_t(b));
        ASSERT_TRUE(t.complete);
        port->ApplyTelegram(t);
        for (std::size_t i = 0; i < c.pins.size(); ++i)
            EXPECT_NEAR(double(port->Pin(int(i)).Value), c.pins[i], 1e-9) << i;
    }
    // Without ETX at position 8 nothing completes; STX starts over.
    WeatherAssembler t;
    for (const char b : std::string("\x02\x03\x01\x03\x02\x03\x01\x2C\x00\x00\x00\x03", 12))
        t.Feed(std::uint8_t(b));
    EXPECT_TRUE(t.complete);
    EXPECT_EQ(t.D(2), 0x2C);
}

TEST(WeatherSensorRecord, StoredAddress255LoadsAsTheRemoteControl)
{
    RegisterSerialInstrumentDevices();
    ScopedLanguage english{kEnglish};
    auto written = NewObject<TWettersensor>();
    written->SensorPort().BuildPins(127);
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        TWriter w(buffer, 4096);
        w.WriteInteger(255);
        written->TSerialInterface::writeToStream(w);
        const std::uint8_t com = 7;
        w.Write(&com, 1);
    }
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    TReader r(buffer, 4096);
    auto read = NewObject<TWettersensor>();
    read->readFromStream(r);
    EXPECT_EQ(read->SensorPort().Address(), 127);
    EXPECT_EQ(read->SensorPort().Pins.size(), 5u);
    EXPECT_EQ(read->SensorPort().Name, "Remote control");
    EXPECT_EQ(read->ComNumber(), 7);
    EXPECT_EQ(read->TypeIndex, 0);
}

TEST(WeatherSensorRecord, RoundTripKeepsTypeAddressAndCom)
{
    RegisterSerialInstrumentDevices();
    auto written = NewObject<TWettersensor>();
    written->SensorPort().BuildPins(52);
    written->SelectComPort(4);
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        TWriter w(buffer, 4096);
        written->writeToStream(w);
    }
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    auto read = NewObject<TWettersensor>();
    {
        TReader r(buffer, 4096);
        read->readFromStream(r);
    }
    EXPECT_EQ(read->SensorPort().Address(), 52);
    EXPECT_EQ(read->SensorPort().Pins.size(), 3u);
    EXPECT_EQ(read->TypeIndex, 7);
    EXPECT_EQ(read->AddressInType, 4);
    EXPECT_EQ(read->ComNumber(), 4);
    EXPECT_EQ(buffer.pos(), bytes.size());
}

// ---- Hygrosens ----

// A Temp16 with `sensors` sensor pins, its run started.
std::unique_ptr<THT_Temp16> StartedTemp16(int sensors)
{
    auto dev = NewObject<THT_Temp16>();
    dev->SensorPort().SetSensorCount(sensors);
    dev->SensorPort().SimStart();
    return dev;
}

TEST(HygrosensLines, Temp16AssignsSensorIdsToFreePins)
{
    RegisterSerialInstrumentDevices();
    ScopedLanguage english{kEnglish};
    auto dev = StartedTemp16(2);
    auto& port = dev->SensorPort();
    port.ParseLine("V01FF38"); // before any ID: nothing
    EXPECT_EQ(port.Pin(0).Value, 0.0L);
    port.ParseLine("I01    28AAAAAAAAA1");
    port.ParseLine("V01FF38");
    port.ParseLine("I01    28BBBBBBBBB2");
    port.ParseLine("V010100");
    port.ParseLine("I01    28CCCCCCCCC3"); // no free pin left
    EXPECT_EQ(port.CurrentSensor(), -1);
    port.ParseLine("V017FFF");
    port.ParseLine("I01    28AAAAAAAAA1"); // known again
    EXPECT_EQ(port.CurrentSensor(), 0);
    EXPECT_EQ(port.Pin(0).Name, "#28AAAAAAAAA1");
    EXPECT_EQ(port.Pin(1).Name, "#28BBBBBBBBB2");
    EXPECT_NEAR(double(port.Pin(0).Value), -2.0, 1e-12);
    EXPECT_NEAR(double(port.Pin(1).Value), 2.56, 1e-12);
    // A run start forgets only the current sensor.
    port.SimStart();
    EXPECT_EQ(port.CurrentSensor(), -1);
    EXPECT_EQ(port.Pin(0).Name, "#28AAAAAAAAA1");
}

// An "I" line of 7 characters carries an empty ID, which is found in no pin name: it takes the next free pin
// (named "#"), and the following value never lands on a sensor already known.
TEST(HygrosensLines, AnEmptySensorIdMatchesNoKnownSensor)
{
    RegisterSerialInstrumentDevices();
    ScopedLanguage english{kEnglish};
    auto dev = StartedTemp16(3);
    auto& port = dev->SensorPort();
    struct Step {
        const char* line;
        int current;
    };
    const Step steps[] = {
        {"I01    28AAAAAAAAA1", 0}, {"V01FF38", 0}, // sensor 1: -2.00
        {"I01   ", 0},                              // 6 characters: ignored
        {"I01    ", 1},                             // empty ID: the first free pin
        {"V010100", 1},                             // 2.56 on that pin, not on sensor 1
        {"I01    28AAAAAAAAA1", 0},
    };
    for (const Step& s : steps) {
        port.ParseLine(s.line);
        EXPECT_EQ(port.CurrentSensor(), s.current) << s.line;
    }
    EXPECT_EQ(port.Pin(0).Name, "#28AAAAAAAAA1");
    EXPECT_EQ(port.Pin(1).Name, "#");
    EXPECT_EQ(port.Pin(2).Name, "Sensor 3");
    EXPECT_NEAR(double(port.Pin(0).Value), -2.0, 1e-12);
    EXPECT_NEAR(double(port.Pin(1).Value), 2.56, 1e-12);
}

TEST(HygrosensLines, HumidityAndWeatherStation)
{
    RegisterSerialInstrumentDevices();
    ScopedLanguage english{kEnglish};
    auto humid = NewObject<THT_Feuchte>();
    auto& h = static_cast<THT_FeuchteAInPort&>(*humid->Ports.at(0));
    h.ParseLine("  V02FF38");
    h.ParseLine("V010A28");
    h.ParseLine("V02FF"); // too short: ignored
    EXPECT_NEAR(double(h.Pin(1).Value), -1.0, 1e-12);
    EXPECT_NEAR(double(h.Pin(0).Value), 26.0, 1e-12);

    auto weather = NewObject<THT_Wetter>();
    auto& w = static_cast<THT_WetterAInPort&>(*weather->Ports.at(0));
    ASSERT_EQ(w.Pins.size(), 9u);
    const std::pair<const char*, std::pair<int, double>> lines[] = {
        {"V0947C35000", {8, 100000}}, {"V04FFFF", {3, 655.35}}, {"V01FF38", {0, -2.0}},
        {"V02FF38", {1, -1.0}},       {"V061234", {5, 0x1234}},
    };
    for (const auto& [line, expect] : lines) {
        w.ParseLine(line);
        EXPECT_NEAR(double(w.Pin(expect.first).Value), expect.second, 1e-9) << line;
    }
    w.ParseLine("V0947C4"); // channel 9 without its low word
    w.ParseLine("I0947C45000");
    EXPECT_EQ(w.Pin(8).Value, 100000.0L);
}

TEST_F(SerialInstrumentTest, HygrosensTakesOneLinePerStep)
{
    test::Pty pty;
    ASSERT_TRUE(map.map(3, pty.path()));
    DeviceHarness h(On<THT_Wetter>(3));
    auto& dev = h.DeviceAs<THT_Wetter>();
    h.Start();
    pty.send("V010100\rV020190\r");
    ASSERT_TRUE(Queued(dev, 16));
    h.Step();
    EXPECT_NEAR(double(h.Out("TA")), 2.56, 1e-12);
    EXPECT_EQ(h.Out("RH"), 0.0L);
    h.Step();
    EXPECT_NEAR(double(h.Out("RH")), 2.0, 1e-12);
    h.Stop();
}

} // namespace
} // namespace mx

namespace mx {
namespace {

using test::DeviceHarness;
using test::PageRecorder;

class InstrumentPages : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterSerialInstrumentDevices();
        if (!TranslationTableBuilt())
            BuildTranslationTable();
    }
    void TearDown() override { ClearSharedComPorts(); }
    ScopedLanguage german{kGerman};
    test::ScopedComMap map;
    PageRecorder pages;
};

TEST_F(InstrumentPages, WeatherSensorTypeAndAddressBuildThePins)
{
    auto h = DeviceHarness::Make<TWettersensor>();
    auto& dev = h->DeviceAs<TWettersensor>();
    bool addressEnabled = true;
    pages.fill = [&](TPropPage& page) {
        auto* type = PageRecorder::Find<TComboProp>(page, "Sensor");
        auto* address = PageRecorder::Find<TSpinProp>(page, "Adresse");
        ASSERT_NE(type, nullptr);
        ASSERT_NE(address, nullptr);
        EXPECT_EQ(type->Items.size(), 13u);
        EXPECT_EQ(type->Items[1], "Aussensensor I   V1.1");
        EXPECT_EQ(type->ItemIndex, 1); // address 0
        type->ItemIndex = 0;
        type->Edited();
        addressEnabled = address->Enabled;
    };
    h->Component().EditProperties();
    EXPECT_FALSE(addressEnabled);
    EXPECT_EQ(dev.SensorPort().Address(), 127);
    EXPECT_EQ(h->Component().OutputCount, 5);

    pages.fill = [&](TPropPage& page) {
        auto* type = PageRecorder::Find<TComboProp>(page, "Sensor");
        auto* address = PageRecorder::Find<TSpinProp>(page, "Adresse");
        ASSERT_NE(type, nullptr);
        EXPECT_EQ(type->ItemIndex, 0);
        type->ItemIndex = 7;
        type->Edited();
        address->SetValue(4);
        address->Edited();
        addressEnabled = address->Enabled;
    };
    h->Component().EditProperties();
    EXPECT_TRUE(addressEnabled);
    EXPECT_EQ(dev.SensorPort().Address(), 52);
    EXPECT_EQ(h->Component().OutputCount, 3);
}

TEST_F(InstrumentPages, HygrosensChannelRow)
{
    auto h = DeviceHarness::Make<THT_Temp16>();
    pages.fill = [&](TPropPage& page) {
        auto* channels = PageRecorder::Find<TSpinProp>(page, "Kan\xE4le");
        ASSERT_NE(channels, nullptr);
        EXPECT_TRUE(channels->Enabled);
        EXPECT_EQ(channels->Value, 20);
        channels->SetValue(5);
        channels->Edited();
    };
    h->Component().EditProperties();
    EXPECT_EQ(h->Component().OutputCount, 5);

    auto f = DeviceHarness::Make<THT_Feuchte>();
    bool enabled = true;
    pages.fill = [&](TPropPage& page) {
        auto* channels = PageRecorder::Find<TSpinProp>(page, "Kan\xE4le");
        ASSERT_NE(channels, nullptr);
        enabled = channels->Enabled;
    };
    f->Component().EditProperties();
    EXPECT_FALSE(enabled);
    EXPECT_EQ(f->Component().OutputCount, 2);
}

} // namespace

TEST_F(SerialInstrumentTest, P500DropsANoisyLineWithoutLfAtItsBound)
{
    test::Pty pty;
    ASSERT_TRUE(map.map(3, pty.path()));
    DeviceHarness h(On<TP500>(3));
    auto& dev = h.DeviceAs<TP500>();
    h.Start();
    // Three bounds' worth of characters without a line end, then a good line.
    const std::string noise(3 * kP500LineBound, '9');
    pty.send(noise);
    ASSERT_TRUE(Queued(dev, int(noise.size())));
    h.Step(int(noise.size()));
    EXPECT_EQ(dev.Ports[0]->ReceiveDrops, 3u);
    const std::string line = "  +23.45C\n";
    pty.send(line);
    ASSERT_TRUE(Queued(dev, int(line.size())));
    h.Step(int(line.size()));
    EXPECT_NEAR(double(h.Out("T1")), 23.45, 1e-12) << "the line after the noise is read whole";
    EXPECT_NE(h.Component().GetInfoText().find(": 3"), AnsiString::npos);
    h.Stop();
}

} // namespace mx
