#include <gtest/gtest.h>

#include <QBuffer>

#include "core/property_page.h"
#include "core/run_state.h"
#include "core/stream.h"
#include "core/translation.h"
#include "io/io_services.h"
#include "io/serial/serial_test_support.h"
#include "modbus_peer.h"
#include "net/modbus/modbus_list_device.h"
#include "net/modbus/register_modbus.h"
#include "support/device_harness.h"

using namespace mx;
using namespace mx::test;

namespace {

std::unique_ptr<TModbusRequest> request(const char* name, int functionIndex, int address, std::uint16_t port,
                                        int timeout = 2000)
{
    auto r = std::make_unique<TModbusRequest>();
    r->RequestName = name;
    r->FunctionIndex = std::uint8_t(functionIndex);
    r->StartAddress = address;
    r->ResponseTimeout = timeout;
    r->Device->TcpPort = port;
    r->Device->ConnectTimeout = 2000;
    return r;
}

class ModbusListDevice : public ::testing::Test {
protected:
    void SetUp() override
    {
        BuildTranslationTable();
        SetLanguageIndex(1);
        RegisterModbusDevices();
    }
    void TearDown() override
    {
        if (harness && harness->Running())
            harness->Stop();
        harness.reset();
        WaitUntil([] { return ModbusWorkersRunning() == 0; }, 10000);
        SetRunActive(false);
        SetLanguageIndex(0);
    }
    DeviceHarness& make(ModbusLists lists, bool autoWrite = false)
    {
        auto d = NewObject<TModbusList>();
        d->Lists.Append(std::move(lists));
        d->AutoWrite = autoWrite;
        d->ApplyConfig();
        harness = std::make_unique<DeviceHarness>(std::move(d));
        harness->SetLogic(harness->InputIndex("|CLK"), false);
        for (int o = 0; o < harness->Component().OutputCount; ++o)
            harness->WireOutput(o);
        return *harness;
    }
    TModbusList& device() { return harness->DeviceAs<TModbusList>(); }
    AnsiString text(const char* label) { return harness->OutText(harness->OutputIndex(label)); }
    void clock()
    {
        harness->SetLogic(harness->InputIndex("|CLK"), true);
        harness->Step();
        harness->SetLogic(harness->InputIndex("|CLK"), false);
        harness->Step();
    }
    bool idle()
    {
        return WaitUntil(
            [&] {
                harness->Step();
                return harness->Out("BSY") == kLow;
            },
            15000);
    }
    std::unique_ptr<DeviceHarness> harness;
};

} // namespace

TEST_F(ModbusListDevice, ReadWriteReadAgainstASlave)
{
    ModbusSlave slave;
    ASSERT_TRUE(slave.StartTcp());
    ModbusLists l;
    l.Sequence.push_back(request("first", 2, 1, slave.port));   // holding register 0 = 1
    l.Sequence.push_back(request("set", 5, 11, slave.port));    // write single register 10
    l.Sequence.push_back(request("check", 2, 11, slave.port));
    l.Sequence.back()->ValueCount = 2;
    DeviceHarness& h = make(std::move(l));
    for (const char* label : {"$R1", "$R2", "BSY", "ERR", "$ERR"})
        EXPECT_GE(h.OutputIndex(label), 0) << label;
    EXPECT_GE(h.InputIndex("$W1"), 0);
    EXPECT_EQ(device().Lists.Sequence[1]->Description, "$W1");
    EXPECT_EQ(device().BiboName(), "Modbus Request List");

    h.SetText(h.InputIndex("$W1"), "4711");
    h.Start();
    h.Step();
    EXPECT_EQ(text("$R1"), "first");
    EXPECT_EQ(h.Out("BSY"), kLow);
    clock();
    EXPECT_EQ(h.Out("BSY"), kHigh);
    // Busy stays high until the last request completed.
    bool sawSecondWhileBusy = false;
    ASSERT_TRUE(WaitUntil(
        [&] {
            h.Step();
            if (device().SequencePosition >= 2 && h.Out("BSY") == kHigh)
                sawSecondWhileBusy = true;
            return h.Out("BSY") == kLow;
        },
        15000));
    EXPECT_TRUE(sawSecondWhileBusy);
    EXPECT_EQ(text("$R1"), "1");
    EXPECT_EQ(h.Out("$R1"), 1);
    EXPECT_EQ(text("$R2"), "4711;12");
    EXPECT_EQ(h.Out("$R2"), 4711);
    EXPECT_EQ(h.Out("ERR"), kLow);
    EXPECT_EQ(text("$ERR"), "OK");
}

TEST_F(ModbusListDevice, FailuresRaiseErrorAndKeepThePin)
{
    ModbusSlave slave;
    ASSERT_TRUE(slave.StartTcp());
    SilentServer silent;
    ASSERT_TRUE(silent.Listen());
    ModbusLists l;
    l.Sequence.push_back(request("good", 2, 1, slave.port));
    l.Sequence.push_back(request("beyond", 2, 1000, slave.port)); // exception 2
    l.Sequence.push_back(request("mute", 2, 1, silent.Port(), 200));
    DeviceHarness& h = make(std::move(l));
    h.Start();
    h.Step();
    clock();
    ASSERT_TRUE(idle());
    EXPECT_EQ(text("$R1"), "1");
    EXPECT_EQ(text("$R2"), "beyond"); // unchanged
    EXPECT_EQ(text("$R3"), "mute");
    EXPECT_EQ(h.Out("ERR"), kHigh);
    EXPECT_EQ(text("$ERR").rfind("mute: Error: No Response ", 0), 0u) << text("$ERR");
    // The next start lowers "Error" again.
    clock();
    EXPECT_EQ(h.Out("ERR"), kLow);
    ASSERT_TRUE(idle());
}

TEST_F(ModbusListDevice, EmptySequenceAndAutoWrite)
{
    DeviceHarness& empty = make(ModbusLists{});
    empty.Start();
    empty.SetLogic(empty.InputIndex("|CLK"), true);
    empty.Step();
    empty.SetLogic(empty.InputIndex("|CLK"), false);
    empty.Step();
    EXPECT_EQ(empty.Out("BSY"), kHigh);
    empty.Step();
    EXPECT_EQ(empty.Out("BSY"), kLow);
    empty.Stop();

    ModbusSlave slave;
    ASSERT_TRUE(slave.StartTcp());
    ModbusLists l;
    l.Sequence.push_back(request("set", 5, 21, slave.port));
    l.Sequence.push_back(request("check", 2, 21, slave.port));
    DeviceHarness& h = make(std::move(l), true);
    h.Start();
    // The run's first step writes the text the circuit holds.
    h.Step();
    EXPECT_EQ(h.Out("BSY"), kHigh);
    ASSERT_TRUE(idle());
    EXPECT_EQ(text("$ERR"), "OK");
    h.Step(3);
    EXPECT_EQ(h.Out("BSY"), kLow); // a text the slave took starts nothing again
    h.SetText(h.InputIndex("$W1"), "99");
    h.Step();
    EXPECT_EQ(h.Out("BSY"), kHigh);
    ASSERT_TRUE(idle());
    EXPECT_EQ(text("$R1"), "99");
    const int runs = int(device().SequencePosition);
    h.Step(3);
    EXPECT_EQ(h.Out("BSY"), kLow);
    EXPECT_EQ(runs, 2);
}

TEST_F(ModbusListDevice, AStopWithARequestInFlightCompletesOntoNothing)
{
    SilentServer silent;
    ASSERT_TRUE(silent.Listen());
    ModbusLists l;
    l.Sequence.push_back(request("mute", 2, 1, silent.Port(), 300));
    DeviceHarness& h = make(std::move(l));
    h.Start();
    h.Step();
    clock();
    h.Step();
    ASSERT_TRUE(device().RequestInFlight());
    h.Stop();
    EXPECT_FALSE(device().RequestInFlight());
    ASSERT_TRUE(WaitUntil([] { return ModbusWorkersRunning() == 0; }, 10000));
    QCoreApplication::processEvents();
    EXPECT_EQ(device().ControlPort().Pin(TModbusList::ErrorPin).Value, kLow);
    EXPECT_EQ(device().ControlPort().Pin(TModbusList::LastErrorPin).Text, "");
    // The device may also go away with a worker still running.
    h.Start();
    h.Step();
    clock();
    h.Step();
    ASSERT_TRUE(device().RequestInFlight());
    harness.reset();
    ASSERT_TRUE(WaitUntil([] { return ModbusWorkersRunning() == 0; }, 10000));
    QCoreApplication::processEvents();
}

// The list editor's OK lays the pins out again: a pin whose label stays keeps the description the user typed;
// one that still showed its request's name shows the name of the request it stands for now; a new request's
// pin comes with its name.
TEST_F(ModbusListDevice, TheListEditorKeepsTheDescriptionsOfThePinsThatStay)
{
    ModbusLists l;
    l.Sequence.push_back(request("level", 2, 1, 502));
    l.Sequence.push_back(request("set", 5, 11, 502));
    l.Sequence.push_back(request("temp", 2, 2, 502));
    make(std::move(l));
    device().ReadPort().Pin(0).Name = "F\xFCllstand";
    device().WritePort().Pin(0).Name = "Sollwert";
    const ModbusListEditorHook previous = SetModbusListEditorHook([](TModbusList& d, const AnsiString&) {
        d.Lists.Sequence[0]->RequestName = "Pegel";
        d.Lists.Sequence[1]->RequestName = "Vorgabe";
        d.Lists.Sequence[2]->RequestName = "Temperatur";
        d.Lists.Sequence.push_back(request("pressure", 2, 3, 502));
        return 1;
    });
    EXPECT_EQ(device().EditList("Modbus"), 1);
    SetModbusListEditorHook(previous);
    const TIOPort& reads = device().ReadPort();
    ASSERT_EQ(reads.Pins.size(), 3u);
    EXPECT_EQ(reads.Pin(0).Name, "F\xFCllstand");
    EXPECT_EQ(reads.Pin(1).Name, "Temperatur");
    EXPECT_EQ(reads.Pin(2).Name, "pressure");
    EXPECT_EQ(reads.Pin(2).Label, "$R3");
    ASSERT_EQ(device().WritePort().Pins.size(), 1u);
    EXPECT_EQ(device().WritePort().Pin(0).Name, "Sollwert");
    EXPECT_EQ(device().Lists.Sequence[3]->Description, "$R3");
}

// The list editor used twice on one page: first a list without the last two reads, then one with two other
// reads. The pins the page opened with come back with what they had: the description the user typed stays,
// and a pin that still showed its request's name shows the name of the request it stands for now. Abbrechen
// gives back the lists and pins the page opened with.
TEST_F(ModbusListDevice, AListInBetweenTakesNoDescriptionFromTheListAfterIt)
{
    for (const int answer : {kPropOk, kPropCancel}) {
        SCOPED_TRACE(answer == kPropOk ? "OK" : "Abbrechen");
        ModbusLists l;
        l.Sequence.push_back(request("level", 2, 1, 502));
        l.Sequence.push_back(request("temp", 2, 2, 502));
        l.Sequence.push_back(request("pressure", 2, 3, 502));
        make(std::move(l));
        device().ReadPort().Pin(1).Name = "Kessel";
        int edits = 0;
        const ModbusListEditorHook previous = SetModbusListEditorHook([&](TModbusList& d, const AnsiString&) {
            if (++edits == 1) {
                d.Lists.Sequence.resize(1);
            } else {
                d.Lists.Sequence.push_back(request("flow", 2, 4, 502));
                d.Lists.Sequence.push_back(request("speed", 2, 5, 502));
            }
            return 1;
        });
        PageRecorder pages;
        pages.answer = answer;
        pages.fill = [&](TPropPage& page) {
            for (auto& row : page.RowList)
                if (auto* lists = dynamic_cast<TDialogProp*>(row.get())) {
                    lists->ChangeClick();
                    EXPECT_EQ(device().ReadPort().Pins.size(), 1u);
                    lists->ChangeClick();
                }
        };
        EXPECT_EQ(harness->Component().EditProperties(), answer);
        SetModbusListEditorHook(previous);
        EXPECT_EQ(edits, 2);
        std::vector<AnsiString> names;
        for (const auto& pin : device().ReadPort().Pins)
            names.push_back(pin->Name);
        EXPECT_EQ(names,
                  (std::vector<AnsiString>{"level", "Kessel", answer == kPropOk ? "speed" : "pressure"}));
        EXPECT_EQ(device().Lists.Sequence.size(), 3u);
    }
}

TEST_F(ModbusListDevice, ProjectRecordCarriesTheListsAndAutoWrite)
{
    ModbusLists l;
    l.Devices.push_back(std::make_unique<TModbusConnectData>());
    l.Devices.back()->DeviceName = "Meter 1";
    l.Presets.push_back(std::make_unique<TPreset>());
    l.Sequence.push_back(request("a", 2, 1, 502));
    l.Sequence.push_back(request("b", 4, 1, 502));
    auto d = NewObject<TModbusList>();
    d->Lists.Append(std::move(l));
    d->AutoWrite = true;
    d->ApplyConfig();
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    {
        TWriter w(buffer, 4000);
        d->writeToStream(w);
    }
    buffer.seek(0);
    auto e = NewObject<TModbusList>();
    {
        TReader r(buffer, 4000);
        e->readFromStream(r);
    }
    EXPECT_TRUE(e->AutoWrite);
    EXPECT_EQ(e->Name, "Meter 1");
    EXPECT_EQ(e->Beschriftung(), "Meter 1");
    ASSERT_EQ(e->Lists.Sequence.size(), 2u);
    ASSERT_EQ(e->ReadPort().Pins.size(), 1u);
    ASSERT_EQ(e->WritePort().Pins.size(), 1u);
    EXPECT_EQ(e->ReadPort().Pin(0).Label, "$R1");
    EXPECT_EQ(e->WritePort().Pin(0).Name, "b");
    EXPECT_EQ(e->OutputCount, 2); // "Clock" and the write pin
    EXPECT_EQ(e->Praefix(), "MBL");
}

TEST_F(ModbusListDevice, MixedTcpAndRtuSequenceAndItsTestRun)
{
    ModbusSlave tcpSlave;
    ASSERT_TRUE(tcpSlave.StartTcp());
    ModbusSlave rtuSlave;
    ASSERT_TRUE(rtuSlave.StartSerial(QStringLiteral("rtu"), 41));
    auto rtu = [](std::unique_ptr<TModbusRequest> r) {
        r->Device->ConnType = ModbusConnRtu;
        r->Device->ComNumber = 41;
        r->Device->BaudIndex = 6; // 9600
        return r;
    };
    ModbusLists l;
    l.Sequence.push_back(request("tcp read", 3, 1, tcpSlave.port));      // input register 0 = 100
    l.Sequence.push_back(rtu(request("rtu write", 5, 51, 0)));           // holding register 50
    l.Sequence.push_back(rtu(request("rtu read", 2, 51, 0)));
    l.Sequence[1]->DefaultWrite = "77";

    // The test window's run writes the default value.
    std::vector<AnsiString> lines;
    RunModbusTestSequence(l.Sequence, [&](const AnsiString& line) { lines.push_back(line); });
    ASSERT_EQ(lines.size(), 8u);
    EXPECT_EQ(lines[1], "3 request(s) in sequence...");
    EXPECT_EQ(lines[3], "1. tcp read: \"100\"");
    EXPECT_EQ(lines[5], "3. rtu read: \"77\"");
    EXPECT_EQ(lines[7], "Done.");

    DeviceHarness& h = make(std::move(l));
    h.SetText(h.InputIndex("$W1"), "88");
    h.Start();
    h.Step();
    clock();
    ASSERT_TRUE(idle());
    EXPECT_EQ(text("$R1"), "100");
    EXPECT_EQ(text("$R2"), "88");
    EXPECT_EQ(h.Out("ERR"), kLow);
    EXPECT_EQ(text("$ERR"), "OK");
}

// A page opened during a run and closed while a request waits for a slow slave: the page offers no list editor
// (the lists lay out the pins the run holds), the answer never reaches the pins the page rebuilt, the sequence
// ends ("Busy" low), Cancel leaves the lists as they were, and the next start runs the sequence onto the pins.
TEST_F(ModbusListDevice, ThePageClosedDuringARunDropsTheAnswerInFlight)
{
    ModbusSlave slave;
    ASSERT_TRUE(slave.StartTcp(700));
    ModbusLists l;
    l.Sequence.push_back(request("level", 2, 1, slave.port, 10000)); // holding register 0 = 1
    l.Sequence.push_back(request("set", 5, 31, slave.port, 10000));
    DeviceHarness& h = make(std::move(l));
    // An editor opened from the page would delete the request in flight.
    const ModbusListEditorHook previous = SetModbusListEditorHook([](TModbusList& d, const AnsiString&) {
        d.Lists.Sequence.erase(d.Lists.Sequence.begin());
        return 2;
    });
    h.Start();
    h.Step();
    struct Case {
        const char* what;
        int answer;
        bool answered; // the answer comes while the page is still open
    };
    for (const Case& c : {Case{"OK", kPropOk, false}, Case{"Cancel", kPropCancel, false},
                          Case{"Cancel after the answer", kPropCancel, true}}) {
        SCOPED_TRACE(c.what);
        clock();
        h.Step();
        ASSERT_TRUE(device().RequestInFlight());
        PageRecorder pages;
        pages.answer = c.answer;
        pages.fill = [&](TPropPage& page) {
            EXPECT_EQ(PageRecorder::Find<TDialogProp>(page, Translate("Konfiguration")), nullptr)
                << "the list editor is offered during the run";
            if (!c.answered)
                return;
            ASSERT_TRUE(WaitUntil([&] { return !device().RequestInFlight(); }, 20000));
        };
        EXPECT_EQ(h.Component().EditProperties(), c.answer);
        EXPECT_FALSE(device().RequestInFlight());
        ASSERT_TRUE(WaitUntil([] { return ModbusWorkersRunning() == 0; }, 20000));
        QCoreApplication::processEvents();
        ASSERT_EQ(device().Lists.Sequence.size(), 2u);
        EXPECT_EQ(device().Lists.Sequence[0]->RequestName, "level");
        ASSERT_EQ(device().ReadPort().Pins.size(), 1u);
        ASSERT_EQ(device().WritePort().Pins.size(), 1u);
        // After OK the read pin still shows its request's name, as from the run's start until a first result;
        // Cancel reads the pins back from the page's record, which holds no texts.
        EXPECT_EQ(device().ReadPort().Pin(0).Text, c.answer == kPropOk ? "level" : "");
        EXPECT_EQ(device().ControlPort().Pin(TModbusList::LastErrorPin).Text, "");
        EXPECT_EQ(device().ControlPort().Pin(TModbusList::BusyPin).Value, kLow);
    }
    SetModbusListEditorHook(previous);

    h.SetText(h.InputIndex("$W1"), "77");
    clock();
    ASSERT_TRUE(idle());
    EXPECT_EQ(text("$R1"), "1");
    EXPECT_EQ(text("$ERR"), "OK");
}
