// EasyBus blocks against a fake bus library whose transmission blocks until the test releases it: blocks
// served one at a time in run-start order, "Busy" timing, a run stopped during a transmission, a missing
// library, and the record.

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include "drivers/makers/easybus/easybus.h"
#include "drivers/makers/record_roundtrip.h"
#include "fake_bus.h"
#include "io/hardware_connections.h"
#include "io/serial/serial_test_support.h"
#include "platform/ini_file.h"
#include "platform/vendor_library.h"
#include "support/device_harness.h"
#include "support/message_capture.h"
#include "support/test_paths.h"

using namespace mx;
using namespace mx::test;

namespace {

class EasyBusRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(drivers.isValid());
        SetDriversFolder(drivers.path());
        ResetEasyBusBindingForTest();
    }
    void TearDown() override
    {
        blocks.clear();
        ResetEasyBusBindingForTest();
        SetDriversFolder(QString());
    }
    void install()
    {
        ASSERT_TRUE(QFile::link(QString::fromUtf8(mx::test::FakeLibPath("mx_fake_b32e")), drivers.filePath("libB32E.so")));
    }
    DeviceHarness& add(int address, int function)
    {
        auto device = NewObject<TEasyBus>();
        device->BaseAddress = address;
        device->FunctionCode = function;
        device->ComNumber = 3;
        device->UpdatePorts();
        blocks.push_back(std::make_unique<DeviceHarness>(std::move(device)));
        DeviceHarness& h = *blocks.back();
        h.Set(h.InputIndex("VAL"), 1.5L);
        h.Set(h.InputIndex("INT"), 7);
        h.Set(h.InputIndex("PRI"), 2);
        h.SetLogic(h.InputIndex("|TRG"), true);
        return h;
    }
    static void trigger(DeviceHarness& h, bool high) { h.SetLogic(h.InputIndex("|TRG"), high); }
    static Extended busy(DeviceHarness& h) { return h.Out("BSY"); }
    // Steps the block until its transmission was copied (bounded).
    static bool stepUntilIdle(DeviceHarness& h)
    {
        return PumpUntil([&] {
            h.Step();
            return !h.DeviceAs<TEasyBus>().Transmitting();
        });
    }

    QTemporaryDir drivers;
    std::vector<std::unique_ptr<DeviceHarness>> blocks;
};

} // namespace

TEST_F(EasyBusRun, BlocksAreServedOneAtATimeInRunStartOrder)
{
    install();
    FakeBus bus;
    DeviceHarness& a = add(1, 0);
    DeviceHarness& b = add(2, 14);
    DeviceHarness& c = add(3, 240);
    for (auto& h : blocks)
        h->Start();
    for (auto& h : blocks)
        h->Step(); // run start in this order; each without a request passes its turn
    EXPECT_EQ(bus.log(), "open 3 4800 8\nopen 3 4800 8\nopen 3 4800 8\n");
    ASSERT_EQ(TEasyBus::RunList().size(), 3u);
    EXPECT_EQ(TEasyBus::Turn(), 0u);

    for (DeviceHarness* h : {&c, &b, &a})
        trigger(*h, false);
    c.Step();
    b.Step();
    EXPECT_EQ(busy(c), kHigh);
    EXPECT_EQ(busy(b), kHigh);
    EXPECT_FALSE(b.DeviceAs<TEasyBus>().Transmitting()); // not their turn
    a.Step();
    EXPECT_TRUE(a.DeviceAs<TEasyBus>().Transmitting());
    ASSERT_TRUE(PumpUntil([&] { return bus.running() == 1; }));
    // A falling trigger while "Busy" is HIGH queues nothing more.
    trigger(c, true);
    c.Step();
    trigger(c, false);
    c.Step();
    b.Step(3);
    EXPECT_EQ(bus.running(), 1);

    bus.release(1);
    ASSERT_TRUE(stepUntilIdle(a));
    EXPECT_EQ(busy(a), 0); // LOW in the step that copied the results
    EXPECT_NEAR(double(a.Out("VAL")), 2.5, 1e-12);
    EXPECT_EQ(a.Out("INT"), 14);
    EXPECT_EQ(a.Out("PRI"), 12);
    EXPECT_EQ(TEasyBus::Turn(), 1u);

    b.Step();
    ASSERT_TRUE(PumpUntil([&] { return bus.running() == 1; }));
    bus.release(1);
    ASSERT_TRUE(stepUntilIdle(b));
    EXPECT_EQ(busy(b), 0);
    EXPECT_EQ(busy(c), kHigh);
    c.Step();
    bus.release(1);
    ASSERT_TRUE(stepUntilIdle(c));
    EXPECT_EQ(busy(c), 0);
    for (int round = 0; round < 3; ++round)
        for (auto& h : blocks)
            h->Step();
    EXPECT_EQ(bus.log(), "open 3 4800 8\nopen 3 4800 8\nopen 3 4800 8\n"
                         "transmit 1 0 2 1.5 7\ntransmit 2 14 2 1.5 7\ntransmit 3 240 2 1.5 7\n");
    EXPECT_EQ(bus.maxRunning(), 1);
    for (auto& h : blocks)
        h->Stop();
    EXPECT_TRUE(TEasyBus::RunList().empty());
}

TEST_F(EasyBusRun, RunStopWaitsForTheTransmissionBeforeClosing)
{
    install();
    FakeBus bus;
    DeviceHarness& a = add(5, 0);
    a.Start();
    a.Step();
    trigger(a, false);
    a.Step();
    ASSERT_TRUE(PumpUntil([&] { return bus.running() == 1; }));
    std::thread releaser([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        bus.release(1);
    });
    a.Stop();
    releaser.join();
    EXPECT_EQ(bus.log(), "open 3 4800 8\ntransmit 5 0 2 1.5 7\nclose\n");
}

TEST_F(EasyBusRun, AHungTransmissionIsNeverOverlappedByTheCloseOrTheNextOpen)
{
    install();
    FakeBus bus;
    MessageCapture messages;
    DeviceHarness& a = add(5, 0);
    DeviceHarness& b = add(6, 0);
    a.Start();
    b.Start();
    a.Step();
    b.Step(); // neither has a request: the turn comes back to the first
    trigger(a, false);
    a.Step();
    ASSERT_TRUE(PumpUntil([&] { return bus.running() == 1; }));
    // The bus never answers: the stop gives up waiting, within the two seconds a stop may take, but neither
    // block closes the bus under the call.
    QElapsedTimer stopping;
    stopping.start();
    b.Stop();
    a.Stop();
    EXPECT_LT(stopping.elapsed(), 2000) << "ms the stop took";
    EXPECT_EQ(bus.log(), "open 3 4800 8\nopen 3 4800 8\ntransmit 5 0 2 1.5 7\n");
    // Every new run while it still hangs: the bus is not opened, and the user is told once in each.
    for (int run = 2; run <= 4; ++run) {
        SCOPED_TRACE(run);
        messages.clear();
        a.Start();
        b.Start(false);
        EXPECT_TRUE(a.Device().Inert);
        ASSERT_EQ(messages.messages().size(), 1u);
        EXPECT_TRUE(messages.lastText().startsWith("EasyBus: Die letzte Übertragung hängt noch"))
            << messages.lastText().toStdString();
        a.Stop();
        b.Stop();
    }
    EXPECT_EQ(bus.log(), "open 3 4800 8\nopen 3 4800 8\ntransmit 5 0 2 1.5 7\n");
    // The call returns at last: its worker closes the bus, and the next run opens it again.
    bus.release(1);
    ASSERT_TRUE(PumpUntil([&] { return bus.log().find("close") != std::string::npos; }));
    EXPECT_EQ(bus.log().find("close while transmitting"), std::string::npos);
    a.Start();
    EXPECT_FALSE(a.Device().Inert);
    a.Stop();
    EXPECT_EQ(bus.log(), "open 3 4800 8\nopen 3 4800 8\ntransmit 5 0 2 1.5 7\nclose\nopen 3 4800 8\nclose\n");
}

TEST_F(EasyBusRun, MissingLibraryLeavesTheBlockInertWithTheDriverMessage)
{
    MessageCapture messages;
    DeviceHarness& a = add(1, 0);
    a.Start();
    a.Step();
    trigger(a, false);
    a.Step(3);
    EXPECT_TRUE(a.Device().Inert);
    EXPECT_FALSE(messages.empty());
    EXPECT_EQ(busy(a), 0);
    EXPECT_TRUE(TEasyBus::RunList().empty());
    a.Stop();
}

TEST(EasyBusRecord, SettingsComeBack)
{
    auto d = NewObject<TEasyBus>();
    d->ConverterType = 6;
    d->ComNumber = 30;
    d->FunctionCode = 512;
    d->BaseAddress = 17;
    const auto back = ReadDeviceRecord<TEasyBus>(DeviceRecord(*d));
    EXPECT_EQ(back->ConverterType, 6);
    EXPECT_EQ(back->ComNumber, 30);
    EXPECT_EQ(back->FunctionCode, 512);
    EXPECT_EQ(back->BaseAddress, 17);
    EXPECT_EQ(EasyBusFunctionChoices().size(), 513u);
    EXPECT_EQ(EasyBusFunctionChoices()[254], "254 EB_GetSoftwareInfo");
    EXPECT_EQ(EasyBusConverterChoices()[8], "8 GRS3100, GRS3105 (for hand-held devices)");
    EXPECT_EQ(EasyBusConverterChoices()[2], "2 ");
}

// The bus address travels as the device connection "Device" (four hexadecimal digits), listed as an ID.
TEST(EasyBusRecord, AddressIsTheDeviceConnection)
{
    QTemporaryDir dir;
    const QString file = dir.filePath("HARDWARE.INI");
    auto d = NewObject<TEasyBus>();
    d->BaseAddress = 26;
    {
        IniFile ini(file);
        d->SaveConnection(ini, "1.EsyB-1");
        ASSERT_TRUE(ini.UpdateFile());
    }
    THardwareConnections rows;
    rows.LoadConnections(file);
    ASSERT_EQ(rows.DataRowCount(), 1);
    EXPECT_EQ(rows.Grid[1], (THardwareConnections::Row{"1.EsyB-1", "EasyBus - EBTransmit", "ID", "001A"}));

    IniFile ini(file);
    EXPECT_FALSE(ini.ValueExists("1.EsyB-1", "Basisadresse"));
    ini.WriteString("1.EsyB-1", "Device", "001f");
    d->LoadConnection(ini, "1.EsyB-1");
    EXPECT_EQ(d->BaseAddress, 31);
    EXPECT_EQ(d->Ports[0]->BaseAddress, 31) << "the send port transmits to it";
    d->LoadConnection(ini, "2.EsyB-1");
    EXPECT_EQ(d->BaseAddress, 0) << "no key: address 0000";
}
