#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include <QBuffer>

#include "core/property_page.h"
#include "core/run_state.h"
#include "core/stream.h"
#include "core/translation.h"
#include "drivers/instruments/meters/dmm_interface.h"
#include "drivers/instruments/meters/meter_models.h"
#include "io/serial/serial_test_support.h"
#include "support/device_harness.h"

namespace mx {
namespace {

using test::DeviceHarness;
using test::InstrumentSim;
using test::PumpUntil;
using test::ScopedComMap;

// Function in 1-2, value right-aligned in 3-9, unit in 10-13, CR.
std::string MetexLine(const std::string& function, const std::string& value, const std::string& unit)
{
    std::string line = function;
    line += std::string(7 - value.size(), ' ') + value;
    line += unit + std::string(4 - unit.size(), ' ');
    return line + "\r";
}

QByteArray Save(TIOInterface& device)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    TWriter writer(buffer, kFileBufferSize);
    device.writeToStream(writer);
    writer.FlushBuffer();
    return bytes;
}

void Load(TIOInterface& device, QByteArray bytes)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    TReader reader(buffer, kFileBufferSize);
    device.readFromStream(reader);
}

class DmmDeviceTest : public ::testing::Test {
protected:
    void SetUp() override { ClearSharedComPorts(); }
    void TearDown() override { ClearSharedComPorts(); }
    ManualMMTimerBackend timers;
    ScopedMMTimerBackend useTimers{timers};
};

// ---- the catalogue and the device without a port ----------------------------------------------------------

TEST_F(DmmDeviceTest, CatalogueMapsNamesToTypes)
{
    ASSERT_EQ(MeterModelList().size(), 51u);
    const struct {
        const char* name;
        int type;
        const char* cls;
    } cases[] = {{"M 3610 D", 0, "TMetex"},
                 {"M 4660", 1, "TMetex"},
                 {"VC 830", 31, "TVC850"},
                 {"MAS-345", 11, "TME32"},
                 {"GDM 704", 3, "TGDM70x"},
                 {"UT61E", 33, "TUT61E"},
                 {"PeakTech 3430", 36, "TPeakTech3430"},
                 {"no such meter", 0, "TMetex"}};
    for (const auto& c : cases) {
        EXPECT_EQ(MeterModelTypeOfName(c.name), c.type) << c.name;
        MeterModelSetup model;
        ASSERT_TRUE(FindMeterModelSetup(c.type, model));
        EXPECT_STREQ(model.className, c.cls) << c.name;
    }
    MeterModelSetup model;
    EXPECT_FALSE(FindMeterModelSetup(37, model));
    ASSERT_TRUE(FindMeterModelSetup(5, model)); // ME-32: 600 7N2, request 400 ms late, 400 ms window
    EXPECT_EQ(model.baud, 600u);
    EXPECT_EQ(model.requestDelayMs, 400);
    EXPECT_EQ(model.gatherMs, 400);

    // Codes above the catalogue: a plain engine with one channel.
    auto plain = CreateSerialMeterModel(40);
    EXPECT_EQ(plain->KanalAnz(), 1);
    EXPECT_EQ(dynamic_cast<TCatalogMeter*>(plain.get()), nullptr);
}

TEST_F(DmmDeviceTest, ConstructionAndPins)
{
    ScopedLanguage english(kEnglish);
    auto d = NewObject<TDMMInterface>();
    EXPECT_EQ(d->Name, "M 3610 D");
    EXPECT_EQ(d->ModelType(), 0);
    EXPECT_EQ(d->MeterPort().Name, "DMM channels");
    EXPECT_EQ(d->OutputCount, 0);
    ASSERT_EQ(d->InputCount(), 3);
    EXPECT_EQ(d->GetInputPinLabel(0), "CH1");
    EXPECT_EQ(d->GetInputPinLabel(1), "OL");
    EXPECT_EQ(d->GetInputPinName(1), "Overrange");
    EXPECT_EQ(d->GetInputPinLabel(2), "ERR");
    EXPECT_EQ(d->HelpContext, 36000);
    EXPECT_EQ(d->BiboName(), "Multimeter\r(COM)");
    EXPECT_EQ(d->Praefix(), "DMM");
    // No reading yet: the error pin is up.
    EXPECT_EQ(d->GetInputValue(2), kHigh);

    d->SetModelType(30); // VC 870: 3 channels
    d->BuildFlatPinList();
    EXPECT_EQ(d->InputCount(), 4);
    auto s = NewObject<TDMMStringInterface>();
    s->SetModelType(30);
    EXPECT_EQ(s->InputCount(), 5);
    EXPECT_EQ(s->GetInputPinLabel(4), "$D");
    EXPECT_EQ(s->getStringInput(4), "Error");
}

TEST_F(DmmDeviceTest, FamiliesHaveTheirOwnModels)
{
    ScopedLanguage english(kEnglish);
    auto hyg = NewObject<THygrotecInterface>();
    EXPECT_EQ(hyg->ModelType(), 10);
    EXPECT_EQ(hyg->Name, "Hygrometer 8711");
    EXPECT_EQ(hyg->MeterPort().Name, "channels");
    EXPECT_TRUE(hyg->GeneralHelpTopic);
    EXPECT_EQ(hyg->ModelTypeOfName("Schallpegel 89..."), 17);
    EXPECT_EQ(hyg->ModelTypeOfName("unknown"), 10);
    auto sar = NewObject<TSartoriusInterface>();
    EXPECT_EQ(sar->Name, "Sartorius scale");
    EXPECT_EQ(sar->HelpContext, 18765);
    EXPECT_EQ(sar->GetInputPinLabel(0), "Z");
    EXPECT_EQ(sar->GetInputPinName(0), "Value");
    EXPECT_EQ(sar->GetInputPinLabel(1), "RDY");
    auto pce = NewObject<TPCEInterface>();
    EXPECT_EQ(pce->ModelTypeOfName("PCE-T390"), 35);
    EXPECT_EQ(pce->InputCount(), 2 + 2); // 2 channels, Error, $Data
    auto tru = NewObject<TTrumeter>();
    EXPECT_EQ(tru->Name, "DPM822");
    EXPECT_EQ(tru->ModelType(), 25);
    EXPECT_EQ(tru->BiboName(), "Trumeter\rpanel meter");
}

TEST_F(DmmDeviceTest, StoredNameWinsOverAStaleCode)
{
    auto d = NewObject<TDMMInterface>();
    d->SelectComPort(7);
    d->Name = "UT61E"; // the code stays 0: a stale one
    const QByteArray bytes = Save(*d);
    auto loaded = NewObject<TDMMInterface>();
    Load(*loaded, bytes);
    EXPECT_EQ(loaded->Name, "UT61E");
    EXPECT_EQ(loaded->ModelType(), 33);
    EXPECT_EQ(loaded->ComNumber(), 7);
    EXPECT_EQ(loaded->InputCount(), 3);

    // Unknown names load as type 0.
    d->Name = "Fantasy 1000";
    Load(*loaded, Save(*d));
    EXPECT_EQ(loaded->ModelType(), 0);
}

TEST_F(DmmDeviceTest, StringDeviceKeepsItsModelFamily)
{
    // This class does not take the stored device name; the stored code keeps the model's family.
    auto d = NewObject<TDMMStringInterface>();
    d->SelectModel("VC 870");
    EXPECT_EQ(d->ModelType(), 30);
    auto loaded = NewObject<TDMMStringInterface>();
    Load(*loaded, Save(*d));
    EXPECT_EQ(loaded->ModelType(), 30);
    EXPECT_EQ(loaded->Name, "VC 870");
    EXPECT_EQ(loaded->InputCount(), 5);
}

TEST_F(DmmDeviceTest, DialogOffersTheSortedModelsOutsideARun)
{
    RegisterMeterDevices();
    ScopedLanguage english(kEnglish);
    if (!TranslationTableBuilt())
        BuildTranslationTable();
    DeviceHarness h(NewObject<TDMMInterface>());
    auto& d = h.DeviceAs<TDMMInterface>();
    test::PageRecorder recorder;
    recorder.fill = [](TPropPage& page) {
        auto* model = test::PageRecorder::Find<TComboProp>(page, "Device");
        ASSERT_NE(model, nullptr);
        ASSERT_EQ(model->Items.size(), 51u);
        EXPECT_TRUE(std::is_sorted(model->Items.begin(), model->Items.end()));
        EXPECT_EQ(model->Items[std::size_t(model->ItemIndex)], "M 3610 D");
        const auto at = std::find(model->Items.begin(), model->Items.end(), "VC 830");
        model->ItemIndex = int(at - model->Items.begin());
        auto* com = test::PageRecorder::Find<TComboProp>(page, "COM");
        ASSERT_NE(com, nullptr);
        com->ItemIndex = 4;
    };
    EXPECT_EQ(h.Component().EditProperties(), kPropOk);
    ASSERT_EQ(recorder.pages.size(), 1u);
    EXPECT_EQ(recorder.pages[0].caption, "DMM (COM)");
    EXPECT_FALSE(recorder.pages[0].pinButton);
    EXPECT_EQ(d.ModelType(), 31);
    EXPECT_EQ(d.Name, "VC 830");
    EXPECT_EQ(d.ComNumber(), 4);
    EXPECT_EQ(h.Component().OutputCount, 3); // CH1, OL, ERR

    // In a run the model row is missing.
    d.EditRunning = true;
    d.EditCompiled = false;
    recorder.fill = nullptr;
    SetRunActive(true);
    h.Component().EditProperties();
    SetRunActive(false);
    EXPECT_FALSE(recorder.pages.back().HasRow("Device"));
    EXPECT_EQ(d.ModelType(), 31);
}

TEST_F(DmmDeviceTest, LegacyComponentNamesFindTheDevices)
{
    RegisterMeterDevices();
    auto hw = TBTHardware::CreateForClass("TBTDMM");
    ASSERT_TRUE(hw->Device);
    EXPECT_EQ(hw->Device->ClassName(), "TDMMInterface");
    EXPECT_EQ(hw->OutputCount, 3);
    EXPECT_EQ(hw->InputCount, 0);
    EXPECT_EQ(TBTHardware::CreateForClass("tbthygrotec")->Device->ClassName(), "THygrotecInterface");
    EXPECT_EQ(TBTHardware::CreateForClass("TBTSartorius")->Device->ClassName(), "TSartoriusInterface");
}

// ---- meters on a pty --------------------------------------------------------------------------------------

class DmmRunTest : public DmmDeviceTest {
protected:
    void SetUp() override
    {
        DmmDeviceTest::SetUp();
        ASSERT_TRUE(map.map(3, sim.pty.path()));
    }

    // One gather window: waits for the receive event and until the instrument answered every request, then
    // closes the window on the manual timer.
    void cycle(TDMMInterface& d, int windowMs = 200)
    {
        ASSERT_TRUE(PumpUntil([&] { return d.Meter().GatherTimer().Running(); }));
        ASSERT_TRUE(PumpUntil([&] { return sim.idle(); }));
        timers.AdvanceMs(std::uint64_t(windowMs));
    }
    // Cycles until the step shows `value` on the output (at most a few windows).
    bool until(DeviceHarness& h, TDMMInterface& d, const char* pin, double value)
    {
        auto shows = [&] {
            h.Step();
            return std::abs(double(h.Out(pin)) - value) < 1e-12;
        };
        for (int i = 0; i < 4; ++i) {
            if (shows())
                return true;
            cycle(d);
        }
        return shows();
    }

    ScopedComMap map;
    InstrumentSim sim{"D"};
};

TEST_F(DmmRunTest, MetexReadingWatchdogAndOverload)
{
    ScopedLanguage english(kEnglish);
    sim.setReply(MetexLine("DC", "-1.234", "V"));
    auto device = NewObject<TDMMInterface>();
    device->SelectComPort(3);
    DeviceHarness h(std::move(device));
    auto& d = h.DeviceAs<TDMMInterface>();
    EXPECT_EQ(h.Component().OutputCount, 3);

    h.Start();
    ASSERT_TRUE(d.Meter().Port().IsOpen());
    EXPECT_FALSE(SharedComEntry(3)->IsOpen()); // the meter holds the port
    h.Step();
    EXPECT_EQ(h.Out("ERR"), kHigh); // before the first reading

    ASSERT_TRUE(until(h, d, "CH1", -1.234));
    EXPECT_EQ(h.Out("ERR"), 0.0L);
    EXPECT_EQ(h.Out("OL"), 0.0L);
    EXPECT_EQ(d.Meter().DisplayText(), "DC -1.234V   \r");
    // 1200 baud, 7 data bits, 2 stop bits.
    const SerialSettings line = d.Meter().Port().Native().Settings();
    EXPECT_EQ(line.baudRate, 1200u);
    EXPECT_EQ(line.dataBits, 7);
    EXPECT_EQ(line.stopBits, SerialStopBits::Two);

    // The instrument falls silent: the next watchdog tick still counts the last reading, the one after it
    // raises ERR, the third zeroes the value.
    sim.setSilent(true);
    const std::uint64_t now = timers.NowMs();
    const std::uint64_t nextTick = (now / 2000 + 1) * 2000;
    timers.AdvanceMs(nextTick - now);
    h.Step();
    EXPECT_EQ(h.Out("ERR"), 0.0L);
    timers.AdvanceMs(2000);
    h.Step();
    EXPECT_EQ(h.Out("ERR"), kHigh);
    EXPECT_DOUBLE_EQ(double(h.Out("CH1")), -1.234);
    timers.AdvanceMs(2000);
    h.Step();
    EXPECT_EQ(h.Out("CH1"), 0.0L);

    // Back, showing overload: ERR stays up, the overrange pin rises, the value keeps the last reading.
    sim.setReply(MetexLine("OH", "O.L", "MOhm"));
    sim.setSilent(false);
    timers.AdvanceMs(2000); // a watchdog request wakes it
    ASSERT_TRUE(until(h, d, "OL", 5.0));
    EXPECT_TRUE(d.Meter().ReceiveFlag());
    EXPECT_EQ(h.Out("ERR"), kHigh);

    h.Stop();
    EXPECT_FALSE(d.Meter().Port().IsOpen());
    EXPECT_FALSE(d.Meter().Watchdog().Enabled());
    EXPECT_EQ(timers.ActiveCount(), 0);
}

TEST_F(DmmRunTest, TextLineMeterShowsItsDisplay)
{
    ScopedLanguage german(kGerman);
    sim.setReply("DC -1.234 mV\r");
    auto device = NewObject<TDMMStringInterface>();
    device->SelectModel("Protek 506");
    device->SelectComPort(3);
    DeviceHarness h(std::move(device));
    auto& d = h.DeviceAs<TDMMInterface>();
    const int data = h.OutputIndex("$D");
    ASSERT_GE(data, 0);
    h.Start();
    h.Step();
    EXPECT_EQ(h.OutText(data), "Error");
    // A window that closed on part of the line (the pty passes it on late on a busy machine) is followed by
    // one with the whole line.
    ASSERT_TRUE(until(h, d, "K1", -0.001234));
    EXPECT_EQ(h.Out("ERR"), 0.0L);
    EXPECT_EQ(h.OutText(data), "-1.234 mV\r");
    h.Stop();
}

// A VC 350 line that is no reading still ends the overload: "Overrange" drops, and a line long enough with a
// blank or "z" in column 11 becomes the display; the value keeps the last reading.
TEST_F(DmmRunTest, Vc350LineWithoutAReadingEndsTheOverload)
{
    ScopedLanguage english(kEnglish);
    auto device = NewObject<TDMMInterface>();
    device->SelectModel("VC 350 (neu)");
    device->SelectComPort(3);
    DeviceHarness h(std::move(device));
    auto& d = h.DeviceAs<TDMMInterface>();
    h.Start();
    auto line = [&](const std::string& bytes) {
        sim.pty.send(bytes);
        cycle(d);
        h.Step();
    };
    line(" -1.234 mV \r");
    EXPECT_DOUBLE_EQ(double(h.Out("CH1")), -0.001234);
    struct Case {
        const char* line;
        const char* display;
    };
    const Case cases[] = {
        {" -1.2a4 mV \r", " -1.2a4 mV "}, // a letter in the number
        {"1.2 V\r", " -1.2a4 mV "},       // too short for the display
    };
    for (const Case& c : cases) {
        line("    O.L M\xEA \r");
        ASSERT_EQ(h.Out("OL"), 5.0L) << c.line;
        line(c.line);
        EXPECT_EQ(h.Out("OL"), 0.0L) << c.line;
        EXPECT_EQ(d.Meter().DisplayText(), c.display) << c.line;
        EXPECT_DOUBLE_EQ(double(h.Out("CH1")), -0.001234) << c.line;
    }
    h.Stop();
}

TEST_F(DmmRunTest, HygrosensSensorStreamsItsLines)
{
    ScopedLanguage german(kGerman);
    auto device = NewObject<THygrotecInterface>();
    device->SelectComPort(3);
    DeviceHarness h(std::move(device));
    auto& d = h.DeviceAs<TDMMInterface>();
    const SerialSettings line = d.Meter().Port().Native().Settings();
    EXPECT_EQ(line.baudRate, 1200u);
    EXPECT_EQ(line.dataBits, 7);
    h.Start();
    sim.pty.send("T23.5C H45.6%\r"); // humidity and temperature, unasked
    cycle(d, 300);
    h.Step();
    EXPECT_DOUBLE_EQ(double(h.Out("K1")), 45.6);
    EXPECT_DOUBLE_EQ(double(h.Out("K2")), 23.5);
    EXPECT_EQ(h.Out("ERR"), 0.0L);
    EXPECT_EQ(sim.requests(), 0);
    h.Stop();
}

TEST_F(DmmRunTest, LineFeedModelDecodesWithoutTheWindow)
{
    ScopedLanguage german(kGerman);
    auto device = NewObject<TDMMInterface>();
    device->SelectModel("VC 635");
    device->SelectComPort(3);
    DeviceHarness h(std::move(device));
    auto& d = h.DeviceAs<TDMMInterface>();
    h.Start();
    sim.pty.send("DC+12.3");
    sim.pty.send("4 V\r\n");
    ASSERT_TRUE(PumpUntil([&] { return d.Meter().ReceiveFlag(); }));
    EXPECT_FALSE(d.Meter().GatherTimer().Running());
    h.Step();
    EXPECT_DOUBLE_EQ(double(h.Out("K1")), 12.34);
    h.Stop();
}

TEST_F(DmmRunTest, DelayedRequestGoesOutAfterTheLastCall)
{
    MeterModelSetup model;
    ASSERT_TRUE(FindMeterModelSetup(5, model)); // ME-32
    TCatalogMeter meter(model);
    meter.SetComPort(3); // two request calls: one "D", 400 ms after the second
    timers.AdvanceMs(300);
    meter.SendRequest();
    timers.AdvanceMs(399);
    test::PumpFor(std::chrono::milliseconds(30));
    EXPECT_EQ(sim.requests(), 0);
    timers.AdvanceMs(1);
    EXPECT_TRUE(PumpUntil([&] { return sim.requests() == 1; }));
    test::PumpFor(std::chrono::milliseconds(30));
    EXPECT_EQ(sim.received(), "D");
    meter.SetComPort(0);
}

TEST_F(DmmRunTest, MissingPortShowsError)
{
    ScopedLanguage german(kGerman);
    ASSERT_TRUE(map.mapMissing(9));
    auto device = NewObject<TDMMInterface>();
    device->SelectComPort(9);
    DeviceHarness h(std::move(device));
    auto& d = h.DeviceAs<TDMMInterface>();
    h.Start();
    EXPECT_FALSE(d.Meter().Port().IsOpen());
    h.Step();
    EXPECT_EQ(h.Out("ERR"), kHigh);
    EXPECT_EQ(h.Out("K1"), 0.0L);
    h.Stop();
}

// Nothing a meter read in one run shows in the next: until the run's first reading "Error" is up, the
// channels are 0 and the display pin says "Error", whether the port is gone or the meter stays silent.
TEST_F(DmmRunTest, TheNextRunShowsNothingOfTheLastRunsReading)
{
    ScopedLanguage german(kGerman);
    struct Case {
        const char* model;
        std::string reply;
        double value;
        bool portGone; // else the meter stays silent
    };
    const Case cases[] = {
        {"M 3610 D", MetexLine("DC", "-1.234", "V"), -1.234, true},
        {"M 3610 D", MetexLine("DC", "-1.234", "V"), -1.234, false},
        {"Protek 506", "DC -1.234 mV\r", -0.001234, true},
        {"Protek 506", "DC -1.234 mV\r", -0.001234, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.model) + (c.portGone ? ", port gone" : ", meter silent"));
        ASSERT_TRUE(map.map(3, sim.pty.path()));
        sim.setSilent(false);
        sim.setReply(c.reply);
        auto device = NewObject<TDMMStringInterface>();
        device->SelectModel(c.model);
        device->SelectComPort(3);
        DeviceHarness h(std::move(device));
        auto& d = h.DeviceAs<TDMMInterface>();
        const int data = h.OutputIndex("$D");
        ASSERT_GE(data, 0);

        h.Start();
        ASSERT_TRUE(until(h, d, "K1", c.value));
        EXPECT_EQ(h.Out("ERR"), 0.0L);
        EXPECT_NE(h.OutText(data), "Error");
        ASSERT_TRUE(PumpUntil([&] { return sim.idle(); }));
        h.Stop();

        if (c.portGone)
            ASSERT_TRUE(map.mapMissing(3));
        else
            sim.setSilent(true);
        h.Start();
        EXPECT_EQ(d.Meter().Port().IsOpen(), !c.portGone);
        h.Step();
        EXPECT_EQ(h.Out("ERR"), kHigh);
        EXPECT_EQ(h.Out("K1"), 0.0L);
        EXPECT_EQ(h.OutText(data), "Error");
        h.Stop();
    }
}

// The same road with real threads: the gather end on the timer thread, the watchdog through the event loop.
TEST(DmmRealTimeTest, MetexReadingArrives)
{
    ScopedLanguage german(kGerman);
    ClearSharedComPorts();
    ScopedComMap map;
    InstrumentSim sim("D");
    ASSERT_TRUE(map.map(3, sim.pty.path()));
    sim.setReply(MetexLine("DC", "5.000", "mV"));
    auto device = NewObject<TDMMInterface>();
    device->SelectComPort(3);
    DeviceHarness h(std::move(device));
    h.Start();
    const bool got = PumpUntil(
        [&] {
            h.Step();
            return h.Out("ERR") == 0.0L && std::abs(double(h.Out("K1")) - 0.005) < 1e-12;
        },
        std::chrono::milliseconds(3000));
    EXPECT_TRUE(got);
    h.Stop();
    ClearSharedComPorts();
}

} // namespace
} // namespace mx
