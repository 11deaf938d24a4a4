/*
 * Drives the Modbus TCP and RTU devices through their pins, step by step, and checks their frames,
 * dialogs, stored settings and error codes. A request runs alike in both families: a falling edge
 * on the clock pin asks for it, a later step sends it and raises BSY, and further steps poll until
 * a reply or a time-out lowers BSY and sets ERR. Devices of one family take turns, which the tests
 * with two devices cover. The fixture replaces clock and sleep and owns the harnesses; the other
 * end is a slave, a scripted or silent server, or a pseudo-terminal.
 */
#include <gtest/gtest.h>

#include <QBuffer>

#include "core/project_file.h"
#include "core/property_page.h"
#include "core/run_state.h"
#include "core/stream.h"
#include "core/translation.h"
#include "io/serial/serial_test_support.h"
#include "io/io_services.h"
#include "modbus_peer.h"
#include "net/modbus/modbus_engine.h"
#include "net/modbus/modbus_rtu_device.h"
#include "net/modbus/modbus_tcp_device.h"
#include "net/modbus/register_modbus.h"
#include "platform/paths.h"
#include "support/device_harness.h"
#include "support/record_bytes.h"

using namespace mx;
using namespace mx::test;

namespace {

QDateTime at(int second)
{
    return QDateTime(QDate(2024, 1, 1), QTime(12, 0, second));
}

// Resets the process-wide state (shared COM ports, TCP registries, sleep hook, run flag) around a
// test, so that a port or request left by one test cannot reach the next.
class ModbusDevices : public ::testing::Test {
protected:
    void SetUp() override
    {
        BuildTranslationTable();
        RegisterModbusDevices();
        ClearSharedComPorts();
        clock.now = at(5);
        // Sleeps that go through the hook return at once; the former hook is kept and put back in
        // TearDown.
        m_sleep = SetSleepHook([](int) {});
    }
    void TearDown() override
    {
        // Running devices are stopped first and then destroyed, before the registries and shared
        // ports they use are cleared.
        for (auto& h : devices)
            if (h->Running())
                h->Stop();
        devices.clear();
        DeactivateAndClearTcpRegistries();
        ClearSharedComPorts();
        SetSleepHook(m_sleep);
        SetRunActive(false);
    }

    // ApplyConfig must come after the settings, since it rebuilds the data pins from ChannelCount,
    // and before pins are looked up by name. The harness sits behind a unique_ptr, so the returned
    // reference stays valid when a later call makes the vector grow.
    template <class D> DeviceHarness& tcp(std::uint16_t port, int start, int channels, int unit = 1)
    {
        auto d = NewObject<D>();
        d->TcpPort = port;
        d->StartAddress = start;
        d->UnitId = unit;
        d->ChannelCount = channels;
        d->ApplyConfig();
        devices.push_back(std::make_unique<DeviceHarness>(std::move(d)));
        DeviceHarness& h = *devices.back();
        // The clock starts low so that the first pulse has a rising and a falling edge.
        h.SetLogic(h.InputIndex("|CLK"), false);
        for (int o = 0; o < h.Component().OutputCount; ++o)
            h.WireOutput(o);
        return h;
    }
    // Steps once at each level: the device has to see both edges in separate steps, and the
    // falling one asks for the request.
    void pulse(DeviceHarness& h)
    {
        h.SetLogic(h.InputIndex("|CLK"), true);
        h.Step();
        h.SetLogic(h.InputIndex("|CLK"), false);
        h.Step();
    }
    bool connected(DeviceHarness& h)
    {
        return WaitUntil([&] {
            h.Step();
            return h.Out("CN") == kHigh;
        });
    }
    // One request: the clock's falling edge, the send, and the reply.
    bool exchange(DeviceHarness& h)
    {
        pulse(h);
        // This step sends, after which BSY is high; its fall marks the end, with a reply or an
        // error alike. Callers have to check ERR to tell the two apart.
        h.Step();
        return WaitUntil([&] {
            h.Step();
            return h.Out("BSY") == kLow;
        });
    }

    // The order matters: members are destroyed from the last to the first, so the devices go
    // before the registries, and the clock outlives the scope that points to it.
    SteppingClock clock;
    ScopedClock scopedClock{&clock};
    ScopedRegistries registries;
    std::vector<std::unique_ptr<DeviceHarness>> devices;

private:
    std::function<void(int)> m_sleep;
};

TEST_F(ModbusDevices, TcpLayoutTextsAndFrames)
{
    auto d = NewObject<TModbus_WriteCoils>();
    EXPECT_EQ(d->Name, "Modbus/TCP-Write Multiple Coils");
    EXPECT_EQ(d->Praefix(), "MBTCP-");
    EXPECT_EQ(d->Beschriftung(), "Write Multiple Coils");
    EXPECT_EQ(d->Ports[0]->Name, "Control");
    EXPECT_EQ(d->Ports[1]->Name, "Status");
    EXPECT_EQ(d->Ports[1]->Pin(0).Name, "Error");
    EXPECT_EQ(d->Ports[2]->Name, "Transfer Data");
    d->ChannelCount = 3;
    d->ApplyConfig();
    TIOPort& data = d->DataPort();
    // Channels 1 and 3 are set and pack into one byte, lowest bit first: 1 + 4 = 5, the last byte
    // of the frame.
    data.Pin(0).SetLogic(true);
    data.Pin(2).SetLogic(true);
    // The counter steps to 1 before it is used and goes out low byte first (01 00). The length 8
    // counts unit, function, two bytes each of address and quantity, the byte count and one data
    // byte.
    ModbusTcpTransactionCounter() = 0;
    EXPECT_EQ(d->BuildRequest().toHex().toUpper(), QByteArray("01000000000801"
                                                              "0F00000003"
                                                              "0105"));

    auto regs = NewObject<TModbus_ReadRegs>();
    regs->StartAddress = 100;
    regs->UnitId = 7;
    regs->ChannelCount = 3;
    regs->ApplyConfig();
    // mid(4) skips the transaction and protocol ids. The start address counts from 1 and the wire
    // from 0, so 100 becomes 0063 (99).
    EXPECT_EQ(regs->BuildRequest().mid(4).toHex().toUpper(), QByteArray("000607"
                                                                        "0300630003"));
    regs->StartAddress = 65536;
    EXPECT_EQ(regs->BuildRequest().mid(8, 2).toHex().toUpper(), QByteArray("FFFF"));

    auto reg = NewObject<TModbus_WriteSingleReg>();
    // A register value is limited to 0..65535, not wrapped: 70000 gives FFFF, where keeping the
    // low 16 bits would give 1170.
    reg->DataPort().Pin(0).SetValue(70000);
    EXPECT_EQ(reg->BuildRequest().mid(10).toHex().toUpper(), QByteArray("FFFF"));
    reg->DataPort().Pin(0).SetValue(-3);
    EXPECT_EQ(reg->BuildRequest().mid(10).toHex().toUpper(), QByteArray("0000"));
    // After 30000 the transaction number starts again at 1.
    ModbusTcpTransactionCounter() = 30000;
    reg->BuildRequest();
    EXPECT_EQ(reg->Transaction, 1);
}

TEST_F(ModbusDevices, DialogsShowTheirRowsAndRebuildTheDataPins)
{
    DeviceHarness& h = tcp<TModbus_ReadRegs>(502, 1, 1);
    TModbusTCP& d = h.DeviceAs<TModbusTCP>();
    PageRecorder pages;
    // Runs on the page the device shows and changes its rows as a user would; accepting the page
    // then copies them into the device and rebuilds the pins.
    pages.fill = [&](TPropPage& page) {
        auto* channels = PageRecorder::Find<TSpinProp>(page, Translate("Kanäle"));
        auto* portRow = PageRecorder::Find<TEditProp>(page, "Port [TCP]");
        ASSERT_TRUE(channels && portRow);
        channels->SetValue(3);
        portRow->Text = "1502";
    };
    EXPECT_EQ(h.Component().EditProperties(), kPropOk);
    ASSERT_EQ(pages.pages.size(), 1u);
    std::vector<AnsiString> shown;
    for (const auto& row : pages.pages[0].rows)
        shown.push_back(row.caption);
    const std::vector<AnsiString> expected{"TCP",
                                           "Host [IP]",
                                           "Port [TCP]",
                                           Translate("Funktion") + " 03 Read Holding Registers",
                                           "Start address",
                                           Translate("Kanäle"),
                                           Translate("Optionen"),
                                           "Unit ID",
                                           "Response timeout [ms]"};
    shown.resize(expected.size()); // the component adds its own rows after the device's
    EXPECT_EQ(shown, expected);
    EXPECT_EQ(d.TcpPort, 1502);
    EXPECT_EQ(d.DataPort().Pins.size(), 3u);

    devices.push_back(std::make_unique<DeviceHarness>(NewObject<TModbusRTU_WriteSingleCoil>()));
    PageRecorder rtuPages;
    EXPECT_EQ(devices.back()->Component().EditProperties(), kPropOk);
    ASSERT_EQ(rtuPages.pages.size(), 1u);
    EXPECT_TRUE(rtuPages.pages[0].HasRow("Baud"));
    EXPECT_TRUE(rtuPages.pages[0].HasRow("Response timeout [ms]"));
    // One coil needs no channel count, and an RTU device takes its unit from the UID pin, so
    // neither has a row.
    EXPECT_FALSE(rtuPages.pages[0].HasRow(Translate("Kanäle")));
    EXPECT_FALSE(rtuPages.pages[0].HasRow("Unit ID"));
}

TEST_F(ModbusDevices, TcpStreamKeepsTheSettings)
{
    auto d = NewObject<TModbus_ReadInputRegs>();
    d->Host = "127.0.0.1";
    d->TcpPort = 1502;
    d->UnitId = 9;
    d->StartAddress = 300;
    d->ChannelCount = 4;
    d->ApplyConfig();
    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    {
        // The inner block ends the writer before the buffer is read back from the start.
        TWriter w(buffer, 4096);
        d->writeToStream(w);
    }
    buffer.seek(0);
    auto e = NewObject<TModbus_ReadInputRegs>();
    TReader r(buffer, 4096);
    e->readFromStream(r);
    EXPECT_EQ(e->UnitId, 9);
    EXPECT_EQ(e->StartAddress, 300);
    EXPECT_EQ(e->TcpPort, 1502);
    // ApplyConfig is not called on e here: reading the record has to bring the four pins with it.
    EXPECT_EQ(e->DataPort().Pins.size(), 4u);
    EXPECT_EQ(e->ChannelCount, 4);
}

TEST_F(ModbusDevices, TcpReadsWritesAndExceptionsAgainstASlave)
{
    ModbusSlave slave;
    ASSERT_TRUE(slave.StartTcp());
    // In this slave a holding register reads its own number, counted from 1, until it is written:
    // 100, 101, 102.
    DeviceHarness& read = tcp<TModbus_ReadRegs>(slave.port, 100, 3, 7);
    read.Start();
    ASSERT_TRUE(connected(read));
    ASSERT_TRUE(exchange(read));
    EXPECT_EQ(read.Out("ERR"), 0);
    EXPECT_EQ(read.Out("REG1"), 100);
    EXPECT_EQ(read.Out("REG2"), 101);
    EXPECT_EQ(read.Out("REG3"), 102);

    DeviceHarness& write = tcp<TModbus_WriteRegs>(slave.port, 100, 2, 7);
    write.Set(write.InputIndex("REG1"), 4711);
    write.Set(write.InputIndex("REG2"), 70000);
    write.Start();
    ASSERT_TRUE(connected(write));
    ASSERT_TRUE(exchange(write));
    EXPECT_EQ(write.Out("ERR"), 0);
    // The reader asks again for the registers the other device has just written, so the limit of
    // 65535 for 70000 is seen as it went over the wire.
    ASSERT_TRUE(exchange(read));
    EXPECT_EQ(read.Out("REG1"), 4711);
    EXPECT_EQ(read.Out("REG2"), 65535);

    DeviceHarness& coils = tcp<TModbus_ReadCoils>(slave.port, 1, 3);
    coils.Start();
    ASSERT_TRUE(connected(coils));
    ASSERT_TRUE(exchange(coils));
    EXPECT_EQ(coils.Out("CL1"), kHigh);
    EXPECT_EQ(coils.Out("CL2"), kLow);
    EXPECT_EQ(coils.Out("CL3"), kHigh);

    DeviceHarness& bad = tcp<TModbus_ReadRegs>(slave.port, 1000, 1);
    bad.Set(bad.OutputIndex("REG1"), 0);
    bad.Start();
    ASSERT_TRUE(connected(bad));
    ASSERT_TRUE(exchange(bad));
    // A Modbus exception shows as 256 plus its code: 256 + 2, illegal data address, for register
    // 1000.
    EXPECT_EQ(bad.Out("ERR"), 258);
}

TEST_F(ModbusDevices, TwoDevicesClockedTogetherTakeTurns)
{
    ModbusSlave slave;
    ASSERT_TRUE(slave.StartTcp());
    DeviceHarness& a = tcp<TModbus_ReadRegs>(slave.port, 1, 1);
    DeviceHarness& b = tcp<TModbus_ReadInputRegs>(slave.port, 1, 1);
    a.Start();
    b.Start();
    ASSERT_TRUE(connected(a));
    ASSERT_TRUE(connected(b));
    a.SetLogic(a.InputIndex("|CLK"), true);
    b.SetLogic(b.InputIndex("|CLK"), true);
    a.Step();
    b.Step();
    a.SetLogic(a.InputIndex("|CLK"), false);
    b.SetLogic(b.InputIndex("|CLK"), false);
    a.Step();
    b.Step();
    a.Step(); // a sends
    b.Step(); // b must wait
    EXPECT_EQ(a.Out("BSY"), kHigh);
    EXPECT_EQ(b.Out("BSY"), kLow);
    // The reply to a frees the line, and b's waiting request then goes out without a new clock
    // pulse.
    ASSERT_TRUE(WaitUntil([&] {
        a.Step();
        b.Step();
        return a.Out("BSY") == kLow && b.Out("BSY") == kHigh;
    }));
    ASSERT_TRUE(WaitUntil([&] {
        a.Step();
        b.Step();
        return b.Out("BSY") == kLow;
    }));
    // The slave's input registers read 99 more than their number, so a reply given to the wrong
    // device would show: 1 against 100.
    EXPECT_EQ(a.Out("REG1"), 1);
    EXPECT_EQ(b.Out("REG1"), 100);
}

TEST_F(ModbusDevices, TcpRepliesAreReassembledAndStaleOnesSkipped)
{
    ScriptedPeer peer;
    ASSERT_TRUE(peer.Listen());
    // The first chunk holds a whole reply with a foreign transaction id plus the first 4 bytes of
    // the right one; the rest follows alone. The device must skip 13 bytes by the length field (6
    // + 7) and still join the two pieces.
    peer.reply = [](const QByteArray& req) -> std::vector<QByteArray> {
        QByteArray stale = req.left(2);
        stale[1] = char(stale[1] ^ 0x01);
        stale += QByteArray::fromHex("00000007010304DEADBEEF");
        const QByteArray good = req.left(2) + QByteArray::fromHex("00000007010304000B000C");
        return {stale + good.left(4), good.mid(4)};
    };
    DeviceHarness& h = tcp<TModbus_ReadRegs>(peer.Port(), 1, 2);
    h.Start();
    ASSERT_TRUE(connected(h));
    ASSERT_TRUE(exchange(h));
    EXPECT_EQ(h.Out("ERR"), 0);
    EXPECT_EQ(h.Out("REG1"), 11);
    EXPECT_EQ(h.Out("REG2"), 12);
    ASSERT_EQ(peer.requests.size(), 1u);

    // A reply too short for the pins asked for leaves them alone and says 512.
    peer.reply = [](const QByteArray& req) -> std::vector<QByteArray> {
        // Byte count 2 is one register, while the device asked for two.
        return {req.left(2) + QByteArray::fromHex("00000005010302000B")};
    };
    ASSERT_TRUE(exchange(h));
    EXPECT_EQ(h.Out("ERR"), 512);
    EXPECT_EQ(h.Out("REG1"), 11);
}

TEST_F(ModbusDevices, TcpRetriesOnTheMarksOnly)
{
    DeviceHarness& down = tcp<TModbus_ReadRegs>(FreeLoopbackPort(), 1, 1);
    down.Start();
    TModbusTCP& d = down.DeviceAs<TModbusTCP>();
    ASSERT_TRUE(WaitUntil([&] {
        down.Step();
        return d.Client() && d.Client()->GetState() == TcpClientBase::State::Unconnected;
    }));
    const int attempts = d.Client()->ConnectAttempts();
    // Stepping alone starts no new attempt. Once the clock is moved to second 30, three steps make
    // one attempt, not three.
    down.Step(5);
    EXPECT_EQ(d.Client()->ConnectAttempts(), attempts);
    clock.now = at(30);
    down.Step(3);
    EXPECT_EQ(d.Client()->ConnectAttempts(), attempts + 1);
    // 768 is the code a device shows without a connection, here as in the RTU test with a port
    // that cannot be opened.
    EXPECT_EQ(down.Out("ERR"), 768);
}

TEST_F(ModbusDevices, TcpUnreachableAndSilentServers)
{
    DeviceHarness& down = tcp<TModbus_ReadRegs>(FreeLoopbackPort(), 1, 1);
    down.Start();
    // The refused connection shows once a step comes after it.
    EXPECT_TRUE(WaitUntil([&] {
        down.Step();
        return down.Out("ERR") == 768;
    }));
    EXPECT_EQ(down.Out("CN"), kLow);

    // This server takes the connection but does not answer, so the request has to end by its
    // time-out.
    SilentServer silent;
    ASSERT_TRUE(silent.Listen());
    DeviceHarness& quiet = tcp<TModbus_ReadRegs>(silent.Port(), 1, 1);
    quiet.DeviceAs<TModbusTCP>().ResponseTimeout = 0; // 0 still ends
    quiet.Start();
    ASSERT_TRUE(connected(quiet));
    pulse(quiet);
    quiet.Step();
    EXPECT_EQ(quiet.Out("BSY"), kHigh);
    // With a limit of 0 ms, 2 ms on the fake clock are enough; no real time has to pass.
    clock.AdvanceMs(2);
    quiet.Step();
    EXPECT_EQ(quiet.Out("BSY"), kLow);
    EXPECT_EQ(quiet.Out("ERR"), kHigh);
    // A timed-out request must also give up the active slot, or the next device would wait for its
    // turn without end.
    EXPECT_EQ(ModbusTcpActive(), nullptr);
}

TEST_F(ModbusDevices, AWorkerOutlivingItsOwnerNeverCompletesOntoIt)
{
    // A sequence device cancels its call when it stops or dies; the completion then never runs.
    ModbusSlave slave;
    ASSERT_TRUE(slave.StartTcp());
    TModbusRequest r;
    r.Device->TcpPort = slave.port;
    r.PauseAfter = 100;
    auto target = std::make_unique<std::vector<std::int32_t>>();
    auto call = StartModbusThread(r, [p = target.get()](const AnsiString&, TModbusRequest& done) {
        *p = done.Results; // would write into freed memory
    });
    // Cancel has to come before the reset: the completion holds a raw pointer and cannot tell that
    // the target is gone.
    call->Cancel();
    target.reset();
    EXPECT_TRUE(WaitUntil([&] { return call->Finished(); }, 10000));
    // Lets the event loop run for a moment, so that a completion still queued would be delivered
    // while the test is watching.
    QTest::qWait(20);
}

// ---- RTU
// ----------------------------------------------------------------------------------------------------

TEST_F(ModbusDevices, RtuLayoutAndFrame)
{
    auto d = NewObject<TModbusRTU_ReadRegs>();
    EXPECT_EQ(d->Name, "Modbus/RTU-Read Holding Registers");
    EXPECT_TRUE(d->GeneralHelpTopic);
    EXPECT_TRUE(NewObject<TModbus_ReadRegs>()->GeneralHelpTopic);
    EXPECT_EQ(d->Praefix(), "MBRTU-");
    EXPECT_EQ(d->ControlPort().Pin(0).Name, "Unit-ID");
    EXPECT_EQ(d->StatusPort().Pin(0).Name, "Error");
    d->UnitId = 1;
    d->ChannelCount = 2;
    d->ApplyConfig();
    EXPECT_EQ(d->BuildRequest().toHex().toUpper(), QByteArray("010300000002C40B"));

    QBuffer buffer;
    buffer.open(QIODevice::ReadWrite);
    d->SelectComPort(4);
    // The line settings belong to the port object shared under number 4, the time-out to the
    // device; the record has to carry both.
    d->SharedComPort()->SetBaudRate(TBaudRate(12));
    d->SharedComPort()->SetStopbits(TStopBits::_2);
    d->ResponseTimeout = 750;
    {
        TWriter w(buffer, 4096);
        d->writeToStream(w);
    }
    buffer.seek(0);
    auto e = NewObject<TModbusRTU_ReadRegs>();
    TReader r(buffer, 4096);
    e->readFromStream(r);
    EXPECT_EQ(e->ComNumber(), 4);
    EXPECT_EQ(SharedComEntry(4)->BaudRate(), TBaudRate(12));
    EXPECT_EQ(SharedComEntry(4)->Stopbits(), TStopBits::_2);
    EXPECT_EQ(e->ResponseTimeout, 750);
    EXPECT_EQ(e->DataPort().Pins.size(), 2u);
}

TEST_F(ModbusDevices, RtuReadsWritesBroadcastsAndExceptions)
{
    ModbusSlave slave;
    ASSERT_TRUE(slave.StartSerial("rtu", 94));
    // Unlike tcp(), the unit goes to the UID pin, from which an RTU device takes it at run time.
    auto make = [&](std::unique_ptr<TModbusRTU> d, int start, int channels, int unit) -> DeviceHarness& {
        d->StartAddress = start;
        d->ChannelCount = channels;
        d->ResponseTimeout = 1000;
        d->ApplyConfig();
        d->SelectComPort(94); // after ApplyConfig, which takes the number from the page
        devices.push_back(std::make_unique<DeviceHarness>(std::move(d)));
        DeviceHarness& h = *devices.back();
        h.Set(h.InputIndex("UID"), unit);
        h.SetLogic(h.InputIndex("|CLK"), false);
        for (int o = 0; o < h.Component().OutputCount; ++o)
            h.WireOutput(o);
        return h;
    };
    // The step waits for the first reply byte in real time; the fake clock only bounds it.
    auto run = [&](DeviceHarness& h) {
        pulse(h);
        h.Step();
        return WaitUntil([&] {
            h.Step();
            return h.Out("BSY") == kLow;
        });
    };
    DeviceHarness& read = make(NewObject<TModbusRTU_ReadRegs>(), 1, 2, 1);
    read.Start();
    ASSERT_TRUE(run(read));
    EXPECT_EQ(read.Out("ERR"), 0);
    EXPECT_EQ(read.Out("CN"), kHigh);
    EXPECT_EQ(read.Out("REG1"), 1);
    EXPECT_EQ(read.Out("REG2"), 2);
    // A stop closes the port for the devices that share it, so the reader is stopped before the
    // next one starts on port 94.
    read.Stop();

    DeviceHarness& write = make(NewObject<TModbusRTU_WriteSingleReg>(), 31, 1, 1);
    write.Set(write.InputIndex("REG"), 0x1234);
    write.Start();
    ASSERT_TRUE(run(write));
    EXPECT_EQ(write.Out("ERR"), 0);
    // A broadcast: Busy stays low and the status is 0 at once.
    write.Set(write.InputIndex("REG"), 99);
    // Unit 0 addresses all slaves and gets no answer, so there is no reply to wait for and the
    // device is done once it has sent.
    write.Set(write.InputIndex("UID"), 0);
    pulse(write);
    write.Step();
    EXPECT_EQ(write.Out("BSY"), kLow);
    EXPECT_EQ(write.Out("ERR"), 0);
    // The write device stays started (its stop purges what the line has not taken yet) while a reader on the
    // same port asks until the slave has taken the broadcast, which it does not answer.
    DeviceHarness& check = make(NewObject<TModbusRTU_ReadRegs>(), 31, 1, 1);
    check.Start();
    // Each round is a full request; one that comes too early still reads 0x1234, and the wait asks
    // again.
    EXPECT_TRUE(WaitUntil([&] { return run(check) && check.Out("REG1") == 99; }))
        << double(check.Out("REG1"));
    check.Set(check.InputIndex("UID"), 300); // 300 is sent as 255
    ASSERT_TRUE(run(check));
    // Code 11 is the Modbus exception for a gateway target that did not respond, so ERR is 267 and
    // not the time-out code.
    EXPECT_EQ(check.Out("ERR"), 256 + 11); // pymodbus answers for units it does not serve
    check.Stop();
    write.Stop();

    DeviceHarness& bad = make(NewObject<TModbusRTU_ReadRegs>(), 1000, 1, 1);
    bad.Start();
    ASSERT_TRUE(run(bad));
    EXPECT_EQ(bad.Out("ERR"), 258);
    bad.Stop();

    // Two devices on one port clocked in one step: the second sends after the first has its reply.
    DeviceHarness& a = make(NewObject<TModbusRTU_ReadRegs>(), 2, 1, 1);
    DeviceHarness& b = make(NewObject<TModbusRTU_ReadInputRegs>(), 2, 1, 1);
    a.Start();
    b.Start();
    for (DeviceHarness* h : {&a, &b})
        h->SetLogic(h->InputIndex("|CLK"), true);
    a.Step();
    b.Step();
    for (DeviceHarness* h : {&a, &b})
        h->SetLogic(h->InputIndex("|CLK"), false);
    a.Step();
    b.Step();
    a.Step();
    b.Step();
    // The device stepped first gets the line; b keeps its request with BSY low until a has its
    // reply.
    EXPECT_EQ(a.Out("BSY"), kHigh);
    EXPECT_EQ(b.Out("BSY"), kLow);
    ASSERT_TRUE(WaitUntil([&] {
        a.Step();
        b.Step();
        return a.Out("BSY") == kLow && b.Out("BSY") == kHigh;
    }));
    ASSERT_TRUE(WaitUntil([&] {
        a.Step();
        b.Step();
        return b.Out("BSY") == kLow;
    }));
    EXPECT_EQ(a.Out("REG1"), 2);
    EXPECT_EQ(b.Out("REG1"), 101);
    EXPECT_EQ(a.Out("ERR"), 0);
    EXPECT_EQ(b.Out("ERR"), 0);
}

TEST_F(ModbusDevices, RtuWithoutItsPortShowsNotConnected)
{
    auto d = NewObject<TModbusRTU_ReadRegs>();
    d->SelectComPort(95);
    QTemporaryDir user;
    // A COM map of this test's own.
    struct Folders {
        explicit Folders(const QTemporaryDir& dir)
        {
            SetProgramFolder(dir.filePath("program"));
            SetUserDataFolder(dir.filePath("user"));
        }
        ~Folders()
        {
            SetUserDataFolder(QString());
            SetProgramFolder(QString());
        }
    } folders(user);
    // COM 95 is mapped, but to a path that cannot be opened, so the failure comes from opening the
    // port and not from a number without an entry.
    ASSERT_TRUE(WriteComPortPath(95, QStringLiteral("/nonexistent/tty")));
    devices.push_back(std::make_unique<DeviceHarness>(std::move(d)));
    DeviceHarness& h = *devices.back();
    h.Set(h.InputIndex("UID"), 1);
    h.SetLogic(h.InputIndex("|CLK"), false);
    h.Start();
    pulse(h);
    h.Step();
    EXPECT_EQ(h.Out("ERR"), 768);
    EXPECT_EQ(h.Out("BSY"), kLow);
    // A request that could not go out must not hold the active slot, or other RTU devices would be
    // blocked.
    EXPECT_EQ(ModbusRtuActive(), nullptr);
    h.Stop();
}

// A Modbus RTU device and another serial device on one COM number share one port object: the page picks the
// number and the line settings, both bind the same open port, and the first stop closes it for both.
TEST_F(ModbusDevices, RtuSharesItsComPortWithAnotherSerialDevice)
{
    Pty pty;
    ASSERT_TRUE(pty.ok());
    // COM 7 leads to a pseudo-terminal, so the test plays the slave itself and sees the bytes the
    // device puts on the line.
    ScopedComMap map;
    ASSERT_TRUE(map.map(7, pty.path()));
    auto other = NewObject<TSerialInterface>();
    other->SelectComPort(7);
    devices.push_back(std::make_unique<DeviceHarness>(NewObject<TModbusRTU_ReadRegs>()));
    DeviceHarness& h = *devices.back();
    auto& d = h.DeviceAs<TModbusRTU_ReadRegs>();
    EXPECT_EQ(d.ComNumber(), 0); // no port until one is chosen

    PageRecorder recorder;
    recorder.fill = [](TPropPage& page) {
        auto* com = PageRecorder::Find<TComboProp>(page, "COM");
        ASSERT_NE(com, nullptr);
        // The entry for no port plus COM 1 to COM 99 make 100, so the list index is the port
        // number.
        ASSERT_EQ(com->Items.size(), 100u);
        EXPECT_EQ(com->Items[0], Translate("Kein"));
        EXPECT_EQ(com->Items[99], "COM 99");
        EXPECT_EQ(com->ItemIndex, 0);
        com->ItemIndex = 7;
        auto* stop = PageRecorder::Find<TComboProp>(page, "Stop");
        ASSERT_NE(stop, nullptr);
        EXPECT_EQ(stop->Items, (std::vector<AnsiString>{"1", "1,5", "2"}));
        stop->ItemIndex = int(TStopBits::_1_5);
        auto* baud = PageRecorder::Find<TComboProp>(page, "Baud");
        ASSERT_NE(baud, nullptr);
        EXPECT_EQ(baud->Items.size(), 18u);
        baud->ItemIndex = int(TBaudRate::br19200);
        auto* channels = PageRecorder::Find<TSpinProp>(page, Translate("Kanäle"));
        ASSERT_NE(channels, nullptr);
        channels->Value = 2;
    };
    ASSERT_EQ(h.Component().EditProperties(), kPropOk);
    ASSERT_EQ(recorder.pages.size(), 1u);
    std::vector<AnsiString> captions;
    for (const auto& row : recorder.pages[0].rows)
        captions.push_back(row.caption);
    const std::vector<AnsiString> serialRows = {"COM",  Translate("Parameter"), "Baud", "Data", "Parity",
                                                "Stop", Translate("Funktion") + " " + d.FunctionText()};
    // The serial rows have to follow one another in this order from COM on; where the block starts
    // on the page is left open.
    auto com = std::find(captions.begin(), captions.end(), "COM");
    ASSERT_NE(com, captions.end());
    EXPECT_TRUE(std::equal(serialRows.begin(), serialRows.end(), com));
    EXPECT_FALSE(recorder.pages[0].HasRow("Unit-ID"));
    EXPECT_EQ(d.ComNumber(), 7);
    EXPECT_EQ(SharedComEntry(7)->BaudRate(), TBaudRate::br19200);
    EXPECT_EQ(SharedComEntry(7)->Stopbits(), TStopBits::_1_5);
    d.BuildInfoLines();
    EXPECT_EQ(d.InfoLines.at(0), d.Name + ": Com 7");

    d.StartAddress = 1;
    h.Set(h.InputIndex("UID"), 1);
    h.SetLogic(h.InputIndex("|CLK"), false);
    for (int o = 0; o < h.Component().OutputCount; ++o)
        h.WireOutput(o);
    other->SimStart();
    h.Start();
    ASSERT_TRUE(d.PortOpen());
    // Both devices must hold the very same port object, not two objects with the same number.
    EXPECT_EQ(d.ControlPort().comm, other->SharedComPort());
    EXPECT_EQ(d.SharedComPort()->BaudRate(), TBaudRate::br19200); // the page's settings reached the shared port

    pulse(h);
    h.Step();
    // The request is 8 bytes: unit, function, and two bytes each of address, count and CRC.
    EXPECT_EQ(QByteArray::fromStdString(pty.receive(8)).toHex().toUpper(), QByteArray("010300000002C40B"));
    QByteArray reply = QByteArray::fromHex("010304000A000B");
    // The CRC covers the 7 bytes before it and is appended low byte first, as in the request.
    const std::uint16_t crc = ModbusCrc16(reply);
    reply.append(char(crc & 0xFF));
    reply.append(char(crc >> 8));
    pty.send(reply.toStdString());
    ASSERT_TRUE(WaitUntil([&] {
        h.Step();
        return h.Out("BSY") == kLow;
    }));
    EXPECT_EQ(h.Out("ERR"), 0);
    EXPECT_EQ(h.Out("REG1"), 10);
    EXPECT_EQ(h.Out("REG2"), 11);

    other->SimStop(); // the first stop closes the port for both
    EXPECT_FALSE(d.PortOpen());
    h.Stop();
}

// The unit id a run takes from its pin is the run's: the record written after the run, whether the stop came
// while the request waited or after the slave's time-out, is the one written before it (a new device's unit id
// 255) as the save question compares it (without the values the run left on the pins), and a device read from
// it sends to the unit its pin says.
TEST_F(ModbusDevices, ARunsUnitIdIsNoChangeOfTheRecord)
{
    Pty pty;
    ASSERT_TRUE(pty.ok());
    ScopedComMap map;
    ASSERT_TRUE(map.map(7, pty.path()));
    // The request of "Read holding registers, unit 1, start address 1, 2 channels".
    const QByteArray kRequest("010300000002C40B");
    // Runs a device up to its sent request and returns the frame; the device stays started with
    // the request waiting, where both cases below begin.
    auto request = [&](DeviceHarness& h) {
        h.Set(h.InputIndex("UID"), 1);
        h.SetLogic(h.InputIndex("|CLK"), false);
        h.Start();
        pulse(h);
        h.Step();
        return QByteArray::fromStdString(pty.receive(8)).toHex().toUpper();
    };
    for (const bool timedOut : {false, true}) {
        SCOPED_TRACE(timedOut ? "stopped after the time-out" : "stopped while the request waits");
        auto made = NewObject<TModbusRTU_ReadRegs>();
        made->ChannelCount = 2;
        made->ResponseTimeout = 1000;
        made->ApplyConfig();
        made->SelectComPort(7);
        devices.push_back(std::make_unique<DeviceHarness>(std::move(made)));
        DeviceHarness& h = *devices.back();
        QByteArray before;
        {
            // The comparison form holds for this block alone; the record loaded again below is
            // written outside such a scope.
            const ScopedComparisonWrite comparison;
            before = RecordBytes(h.Component());
        }
        EXPECT_EQ(request(h), kRequest);
        if (timedOut) {
            // 2000 ms is past the 1000 ms limit, so the next steps end the request as timed out,
            // code 512.
            clock.AdvanceMs(2000);
            h.Step(2);
            EXPECT_EQ(h.Out("ERR"), 512);
        }
        h.Stop();
        QByteArray after;
        {
            const ScopedComparisonWrite comparison;
            after = RecordBytes(h.Component());
        }
        EXPECT_EQ(after.toHex(), before.toHex());

        // As a project saved after the run stores it.
        auto read = LoadRecordBytes<TBTHardware>(RecordBytes(h.Component()));
        ASSERT_TRUE(read->Device);
        devices.push_back(std::make_unique<DeviceHarness>(std::move(read->Device)));
        // The loaded device has the stored 255 as its unit, yet asks unit 1, as the pin value wins
        // in a run.
        EXPECT_EQ(request(*devices.back()), kRequest);
        devices.back()->Stop();
        // The shared port 7 is dropped so that the second round starts from a new port object, as
        // the first did.
        ClearSharedComPorts();
    }
}

} // namespace
