#include <gtest/gtest.h>

#include "core/project_tables.h"
#include "core/property_page.h"
#include "core/registry.h"
#include "core/translation.h"
#include "io/serial/serial_box.h"
#include "io/serial/serial_interface.h"
#include "io/serial/serial_test_support.h"
#include "platform/ini_file.h"
#include "platform/serial_lines.h"
#include "platform/serial_termios.h"
#include "support/device_harness.h"

namespace mx {
namespace {

using test::Pty;
using test::ScopedComMap;

// A serial device with one port of each kind that records its port configuration.
class TRecordingSerial : public TSerialInterface {
    MX_CLASS(TRecordingSerial, TSerialInterface)
public:
    TRecordingSerial() = default;
    void Create() override
    {
        inherited::Create();
        AddPort<TSerialDOutPort>();
        AddPort<TSerialDInPort>();
        BuildFlatPinList();
        UpdatePorts();
    }
    void ConfigurePort() override
    {
        ++configured;
        inherited::ConfigurePort();
        SharedComPort()->SetBaudRate(TBaudRate::br19200);
    }
    TSerialPort& Port(int i) { return static_cast<TSerialPort&>(*Ports.at(std::size_t(i))); }
    int configured = 0;
};
MX_CLASS_IMPL(TRecordingSerial)

class SerialInterfaceTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterSerialDevices();
        ClearSharedComPorts();
        ASSERT_TRUE(pty.ok());
        ASSERT_TRUE(map.map(3, pty.path()));
        ASSERT_TRUE(map.mapMissing(4));
    }
    void TearDown() override { ClearSharedComPorts(); }

    static std::unique_ptr<TRecordingSerial> Device(int com)
    {
        auto d = NewObject<TRecordingSerial>();
        d->SelectComPort(com);
        d->UpdatePorts();
        return d;
    }

    ScopedComMap map;
    Pty pty;
};

TEST_F(SerialInterfaceTest, ConstructionAndPorts)
{
    ScopedLanguage english(kEnglish);
    auto d = NewObject<TRecordingSerial>();
    EXPECT_EQ(d->Name, "Serial interface");
    EXPECT_EQ(d->ComNumber(), 0);
    EXPECT_EQ(d->OutputCount, 8);
    EXPECT_EQ(d->InputCount(), 8);
    EXPECT_EQ(d->Port(0).Name, "8 bit digital output");
    EXPECT_EQ(d->GetOutputPinLabel(7), "DO7");
    EXPECT_EQ(d->GetInputPinLabel(0), "DI0");
    // Without a port the device binds an object of its own, which is never opened and is in no table entry.
    ASSERT_TRUE(d->Port(0).comm);
    EXPECT_EQ(d->Port(0).comm, d->SharedComPort());
    EXPECT_EQ(d->Port(1).comm, d->SharedComPort());
    EXPECT_EQ(SharedComEntry(0), nullptr);
    d->SimStart();
    EXPECT_FALSE(d->SharedComPort()->IsOpen());
    d->SimStop();
}

// A device that sets line settings of its own when its object is made (as the Kolter modules' 256000 7N1).
class TOwnLineSerial : public TSerialInterface {
    MX_CLASS(TOwnLineSerial, TSerialInterface)
public:
    TOwnLineSerial() = default;
    void Create() override
    {
        inherited::Create();
        AddPort<TSerialDOutPort>();
        BuildFlatPinList();
        UpdatePorts();
    }
    void ConfigurePort() override
    {
        inherited::ConfigurePort();
        SharedComPort()->SetBaudRate(TBaudRate::br256000);
        SharedComPort()->SetDatabits(TDataBits::_7);
    }
};
MX_CLASS_IMPL(TOwnLineSerial)

struct Line {
    TBaudRate baud;
    TParity parity;
    TDataBits dataBits;
    TStopBits stopBits;
};
Line LineOf(TCate& port)
{
    return {port.BaudRate(), port.Parity(), port.Databits(), port.Stopbits()};
}
void SetLine(TCate& port, const Line& l)
{
    port.SetBaudRate(l.baud);
    port.SetParity(l.parity);
    port.SetDatabits(l.dataBits);
    port.SetStopbits(l.stopBits);
}
#define EXPECT_LINE(port, b, p, d, s)                                                                        \
    do {                                                                                                     \
        const Line l = LineOf(port);                                                                         \
        EXPECT_EQ(l.baud, b);                                                                                \
        EXPECT_EQ(l.parity, p);                                                                              \
        EXPECT_EQ(l.dataBits, d);                                                                            \
        EXPECT_EQ(l.stopBits, s);                                                                            \
    } while (false)

TEST_F(SerialInterfaceTest, DevicesWithoutAPortShareNothing)
{
    // A device made after one that configured its line, and one made before it: both keep 9600 8N1.
    auto before = NewObject<TSerialInterface>();
    before->UpdatePorts();
    auto own = NewObject<TOwnLineSerial>();
    auto after = NewObject<TSerialInterface>();
    after->UpdatePorts();
    EXPECT_LINE(*own->SharedComPort(), TBaudRate::br256000, TParity::None, TDataBits::_7, TStopBits::_1);
    for (TSerialInterface* d : {before.get(), after.get()})
        EXPECT_LINE(*d->SharedComPort(), TBaudRate::br9600, TParity::None, TDataBits::_8, TStopBits::_1);

    // Settings put on one stay with it.
    SetLine(*before->SharedComPort(), {TBaudRate::br19200, TParity::Even, TDataBits::_8, TStopBits::_1});
    SetLine(*after->SharedComPort(), {TBaudRate::br2400, TParity::Odd, TDataBits::_7, TStopBits::_1});
    EXPECT_LINE(*before->SharedComPort(), TBaudRate::br19200, TParity::Even, TDataBits::_8, TStopBits::_1);
    EXPECT_LINE(*after->SharedComPort(), TBaudRate::br2400, TParity::Odd, TDataBits::_7, TStopBits::_1);
    EXPECT_LINE(*own->SharedComPort(), TBaudRate::br256000, TParity::None, TDataBits::_7, TStopBits::_1);
    EXPECT_NE(before->SharedComPort(), after->SharedComPort());
}

TEST_F(SerialInterfaceTest, ChoosingAPortAndNoneAgainCarriesTheDevicesLine)
{
    auto a = NewObject<TSerialInterface>();
    auto b = NewObject<TSerialInterface>();
    SetLine(*a->SharedComPort(), {TBaudRate::br19200, TParity::Even, TDataBits::_8, TStopBits::_2});
    const auto ownOfA = a->SharedComPort();

    a->SelectComPort(3);
    ASSERT_TRUE(SharedComEntry(3));
    EXPECT_EQ(a->SharedComPort(), SharedComEntry(3));
    EXPECT_LINE(*SharedComEntry(3), TBaudRate::br19200, TParity::Even, TDataBits::_8, TStopBits::_2);

    // Back to "Kein": a fresh object of its own with the line it had on COM 3; the COM 3 object is dropped.
    SharedComEntry(3)->SetBaudRate(TBaudRate::br57600);
    a->SelectComPort(0);
    EXPECT_EQ(SharedComEntry(3), nullptr);
    EXPECT_NE(a->SharedComPort(), ownOfA);
    EXPECT_LINE(*a->SharedComPort(), TBaudRate::br57600, TParity::Even, TDataBits::_8, TStopBits::_2);
    EXPECT_LINE(*b->SharedComPort(), TBaudRate::br9600, TParity::None, TDataBits::_8, TStopBits::_1);
}

TEST_F(SerialInterfaceTest, TheTableAsideWhileAProjectIsRead)
{
    auto old = Device(3);
    const auto oldPort = SharedComEntry(3);
    ASSERT_TRUE(oldPort);
    oldPort->SetBaudRate(TBaudRate::br2400);

    // A read that fails: what it made goes, the old project's objects come back.
    {
        ProjectTablesAside aside;
        EXPECT_EQ(SharedComEntry(3), nullptr);
        auto read = Device(4);
        ASSERT_TRUE(SharedComEntry(4));
    }
    EXPECT_EQ(SharedComEntry(3), oldPort);
    EXPECT_EQ(SharedComEntry(4), nullptr);

    // A read that succeeds: its devices find their own objects, made with their ConfigurePort.
    std::unique_ptr<TRecordingSerial> read;
    {
        ProjectTablesAside aside;
        read = Device(3);
        aside.Keep();
    }
    ASSERT_TRUE(SharedComEntry(3));
    EXPECT_NE(SharedComEntry(3), oldPort);
    EXPECT_EQ(read->SharedComPort()->BaudRate(), TBaudRate::br19200);
    read->SimStart();
    EXPECT_TRUE(SharedComEntry(3)->IsOpen());
    EXPECT_FALSE(oldPort->IsOpen());
    read->SimStop();
}

TEST_F(SerialInterfaceTest, WhatIsAddedJoinsTheProjectsPorts)
{
    auto old = Device(3);
    const auto oldPort = SharedComEntry(3);
    ASSERT_TRUE(oldPort);
    oldPort->SetBaudRate(TBaudRate::br2400);
    oldPort->SetParity(TParity::Odd);
    oldPort->SetDatabits(TDataBits::_7);

    // Read on its own, the added device's line (19200 8N1 by its ConfigurePort) reaches the project's object
    // of the number only when the read is joined; a number the project does not use is the read's own.
    std::unique_ptr<TRecordingSerial> added, other;
    {
        ProjectTablesAside aside;
        added = Device(3);
        other = Device(4);
        EXPECT_EQ(oldPort->BaudRate(), TBaudRate::br2400);
        aside.Join();
    }
    EXPECT_EQ(SharedComEntry(3), oldPort);
    EXPECT_EQ(added->SharedComPort(), oldPort);
    EXPECT_EQ(old->SharedComPort(), oldPort);
    EXPECT_LINE(*oldPort, TBaudRate::br19200, TParity::None, TDataBits::_8, TStopBits::_1);
    ASSERT_TRUE(SharedComEntry(4));
    EXPECT_EQ(other->SharedComPort(), SharedComEntry(4));

    // A preview that ends without a word leaves every entry and line as it was.
    oldPort->SetBaudRate(TBaudRate::br2400);
    {
        ProjectTablesAside preview(ProjectTablesAside::Reading::Preview);
        EXPECT_TRUE(ReadingPreview());
        auto looked = Device(3);
        looked->SharedComPort()->SetBaudRate(TBaudRate::br57600);
    }
    EXPECT_FALSE(ReadingPreview());
    EXPECT_EQ(SharedComEntry(3), oldPort);
    EXPECT_EQ(oldPort->BaudRate(), TBaudRate::br2400);
}

// Devices a preview made (a library's entries) keep the line each was read with after the preview, also two
// on one number; writing their records reaches no table: the project's COM 3 stays as it was and no COM 5
// comes into being.
TEST_F(SerialInterfaceTest, APreviewsDevicesKeepTheLineTheyWereReadWith)
{
    auto project = Device(3);
    project->SharedComPort()->SetBaudRate(TBaudRate::br2400);
    const std::shared_ptr<TCate> projectPort = SharedComEntry(3);
    std::unique_ptr<TRecordingSerial> first, second, third;
    {
        ProjectTablesAside preview(ProjectTablesAside::Reading::Preview);
        first = Device(3);
        first->SharedComPort()->SetBaudRate(TBaudRate::br19200);
        first->SharedComPort()->SetParity(TParity::Even);
        second = Device(3);
        second->SharedComPort()->SetBaudRate(TBaudRate::br57600);
        third = Device(5);
        third->SharedComPort()->SetStopbits(TStopBits::_2);
    }
    EXPECT_EQ(first->ComNumber(), 3);
    EXPECT_LINE(*first->SharedComPort(), TBaudRate::br19200, TParity::Even, TDataBits::_8, TStopBits::_1);
    EXPECT_LINE(*second->SharedComPort(), TBaudRate::br57600, TParity::None, TDataBits::_8, TStopBits::_1);
    EXPECT_LINE(*third->SharedComPort(), TBaudRate::br19200, TParity::None, TDataBits::_8, TStopBits::_2);
    EXPECT_EQ(first->Port(0).comm, first->SharedComPort());
    EXPECT_EQ(SharedComEntry(3), projectPort);
    EXPECT_EQ(projectPort->BaudRate(), TBaudRate::br2400);
    EXPECT_EQ(SharedComEntry(5), nullptr);
    // Another number chosen for it later takes its line along, still outside the table.
    first->SelectComPort(4);
    EXPECT_LINE(*first->SharedComPort(), TBaudRate::br19200, TParity::Even, TDataBits::_8, TStopBits::_1);
    EXPECT_EQ(SharedComEntry(4), nullptr);
    // A device the project reads on COM 3 shares the project's object, as before.
    EXPECT_EQ(Device(3)->SharedComPort(), projectPort);
}

// A device whose line leaves everything on its number's object unlike a new object's: 256000 7N1, RTS on and
// DTR off, 3000 ms time-outs, a 16000-byte read buffer. Its record is the small boxes' (the COM number after
// the device part).
class TLeavingSerial : public TOwnLineSerial {
    MX_CLASS(TLeavingSerial, TOwnLineSerial)
public:
    TLeavingSerial() = default;
    void ConfigurePort() override
    {
        inherited::ConfigurePort();
        const auto port = SharedComPort();
        port->SetMultimeter(false);
        port->SetDozavIZI(true);
        port->SetReadTimeout(3000);
        port->SetWriteTimeout(3000);
        port->SetReadBufferSize(16000);
    }
    void writeToStream(TWriter& w) override { WriteBoxRecord(*this, w); }
    void readFromStream(TReader& r) override { ReadBoxRecord(*this, r); }
};
MX_CLASS_IMPL(TLeavingSerial)

std::unique_ptr<TLeavingSerial> LeavingOn(int com)
{
    auto d = NewObject<TLeavingSerial>();
    d->SelectComPort(com);
    d->SimStart(); // its line goes on the object
    d->SimStop();
    return d;
}

// COM 3's object holds a line that a device of another kind left; whether a device chosen for COM 3 after
// that shares it depends only on whether another device of the open project is on COM 3 now.
TEST_F(SerialInterfaceTest, ANumberNoDeviceUsesGivesTheNextDeviceItsOwnLine)
{
    struct Case {
        const char* what;
        // Makes the devices that stay; COM 3's object then holds the leaving kind's line.
        std::function<std::vector<std::unique_ptr<TSerialInterface>>()> before;
        bool shared;
    };
    using Devices = std::vector<std::unique_ptr<TSerialInterface>>;
    const Case cases[] = {
        {"the device on COM 3 was deleted", [] { LeavingOn(3); return Devices{}; }, false},
        {"deleted, another kind stays on COM 4",
         [] {
             Devices kept;
             kept.push_back(LeavingOn(4));
             LeavingOn(3);
             return kept;
         },
         false},
        {"both devices on COM 3 were deleted",
         [] {
             auto a = LeavingOn(3);
             auto b = NewObject<TSerialInterface>();
             b->SelectComPort(3);
             return Devices{};
         },
         false},
        {"a device is on COM 3", [] { Devices kept; kept.push_back(LeavingOn(3)); return kept; }, true},
        {"a project read with a device on COM 3",
         [] {
             Devices kept;
             ProjectTablesAside aside;
             kept.push_back(LeavingOn(3));
             aside.Keep();
             return kept;
         },
         true},
        {"a device on COM 3, then a read that failed",
         [] {
             Devices kept;
             kept.push_back(LeavingOn(3));
             ProjectTablesAside aside;
             auto read = LeavingOn(3);
             return kept;
         },
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ClearSharedComPorts();
        ScopedSimulatedLines lines(pty.path());
        const Devices kept = c.before();
        const auto left = SharedComEntry(3);
        ASSERT_TRUE(left);
        ASSERT_TRUE(left->DozavIZI());

        auto next = NewObject<TSerialInterface>(); // no line of its own: a new object's
        SetLine(*next->SharedComPort(), {TBaudRate::br19200, TParity::Even, TDataBits::_8, TStopBits::_2});
        next->SelectComPort(3);
        const auto port = SharedComEntry(3);
        ASSERT_TRUE(port);
        EXPECT_EQ(next->SharedComPort(), port);
        // The device's own line goes on the object in either case.
        EXPECT_LINE(*port, TBaudRate::br19200, TParity::Even, TDataBits::_8, TStopBits::_2);
        if (c.shared) {
            EXPECT_EQ(port, left);
            EXPECT_TRUE(port->DozavIZI());
            EXPECT_EQ(port->ReadTimeout(), 3000u);
            continue;
        }
        EXPECT_NE(port, left);
        EXPECT_TRUE(port->Multimeter());
        EXPECT_FALSE(port->DozavIZI());
        EXPECT_EQ(port->ReadTimeout(), 1000u);
        EXPECT_EQ(port->WriteTimeout(), 1000u);
        EXPECT_EQ(port->ReadBufferSize(), 4096);

        // The run opens COM 3 with DTR set, RTS cleared and the device's 19200 baud, 2 stop bits.
        lines.lines().ClearLog();
        next->SimStart();
        ASSERT_TRUE(port->IsOpen());
        const SimulatedSerialLines::Outputs drawn = lines.lines().CurrentOutputs();
        EXPECT_TRUE(drawn.dtr);
        EXPECT_FALSE(drawn.rts);
        serial_sys::LineConfig line;
        ASSERT_EQ(serial_sys::ReadLine(pty.master(), line), 0);
        EXPECT_EQ(line.baud, 19200u);
        EXPECT_EQ(line.stopBits, 2);
        EXPECT_EQ(port->Native().ReadTimeout(), 1000u);
        EXPECT_EQ(port->Native().WriteTimeout(), 1000u);
        next->SimStop();
    }
}

// A device put on a number hands it to its ports at once, so its record written before anything else binds
// them reads back and writes the same bytes.
TEST_F(SerialInterfaceTest, ARecordWrittenRightAfterChoosingANumberReadsBackTheSame)
{
    for (int com : {3, 7, 100, 0}) {
        SCOPED_TRACE(com);
        auto d = NewObject<TLeavingSerial>();
        if (com == 0)
            d->SelectComPort(5);
        d->SelectComPort(com);
        EXPECT_EQ(d->Ports.at(0)->BaseAddress, com);
        const QByteArray saved = test::DeviceBytes(*d);
        auto reopened = NewObject<TLeavingSerial>();
        test::ReadDevice(*reopened, saved);
        EXPECT_EQ(test::DeviceBytes(*reopened), saved);
    }
}

TEST_F(SerialInterfaceTest, TwoDevicesShareOnePortThatClosesOnce)
{
    auto a = Device(3);
    auto b = Device(3);
    a->BuildInfoLines();
    b->BuildInfoLines();
    ASSERT_EQ(a->InfoLines.size(), 1u);
    EXPECT_EQ(a->InfoLines[0], a->Name + ": Com 3");
    EXPECT_EQ(b->InfoLines[0], b->Name + ": Com 3");

    a->SimStart();
    b->SimStart();
    const auto shared = SharedComEntry(3);
    ASSERT_TRUE(shared);
    EXPECT_TRUE(shared->IsOpen());
    EXPECT_EQ(a->Port(0).comm, shared);
    EXPECT_EQ(b->Port(1).comm, shared);
    EXPECT_EQ(shared->BaudRate(), TBaudRate::br19200); // the driver's ConfigurePort ran
    EXPECT_EQ(a->SharedComPort()->Write("ab"), 2);
    EXPECT_EQ(b->SharedComPort()->Write("c"), 1);
    EXPECT_EQ(pty.receive(3), "abc");

    a->SimStop();
    EXPECT_FALSE(shared->IsOpen());
    EXPECT_EQ(shared->Port(), 0);
    b->SimStop();
    EXPECT_FALSE(shared->IsOpen());
    EXPECT_EQ(SharedComEntry(3), shared); // stays in the table
}

TEST_F(SerialInterfaceTest, MissingPortRunsClosed)
{
    auto d = Device(4);
    EXPECT_NO_THROW(d->SimStart());
    EXPECT_TRUE(d->Running);
    EXPECT_FALSE(d->SharedComPort()->IsOpen());
    EXPECT_EQ(d->SharedComPort()->Write("x"), 0);
    d->SimStop();
}

TEST_F(SerialInterfaceTest, MovingAwayHandsSettingsOnAndFreesTheOldObject)
{
    auto a = Device(3);
    auto b = Device(3);
    const auto old = SharedComEntry(3);
    old->SetBaudRate(TBaudRate::br1200);
    old->SetParity(TParity::Odd);
    b->configured = 0;

    a->SelectComPort(4);
    EXPECT_EQ(a->ComNumber(), 4);
    EXPECT_EQ(a->BaseAddress, 4);
    EXPECT_EQ(SharedComEntry(3), nullptr);
    ASSERT_TRUE(SharedComEntry(4));
    EXPECT_EQ(SharedComEntry(4)->BaudRate(), TBaudRate::br1200);
    EXPECT_EQ(SharedComEntry(4)->Parity(), TParity::Odd);

    // b still holds the old object (closed) until it binds again, then gets a fresh one.
    EXPECT_EQ(b->Port(0).comm, old);
    EXPECT_FALSE(old->IsOpen());
    b->UpdatePorts();
    const auto fresh = SharedComEntry(3);
    ASSERT_TRUE(fresh);
    EXPECT_NE(fresh, old);
    EXPECT_EQ(b->Port(0).comm, fresh);
    EXPECT_EQ(b->configured, 1);
    EXPECT_EQ(fresh->Parity(), TParity::None);

    const int before = a->ComNumber();
    for (int bad : {-1, 101})
        a->SelectComPort(bad);
    EXPECT_EQ(a->ComNumber(), before);
}

TEST_F(SerialInterfaceTest, Connections)
{
    auto d = Device(3);
    QTemporaryDir dir;
    IniFile ini(dir.filePath(QStringLiteral("TEMP.INI")));
    d->SaveConnection(ini, QStringLiteral("1.COM1"));
    EXPECT_EQ(ini.ReadInteger(QStringLiteral("1.COM1"), QStringLiteral("COM"), -1), 3);
    EXPECT_FALSE(ini.ValueExists(QStringLiteral("1.COM1"), QStringLiteral("Basisadresse")));

    ini.WriteInteger(QStringLiteral("1.COM1"), QStringLiteral("COM"), 101);
    d->LoadConnection(ini, QStringLiteral("1.COM1"));
    EXPECT_EQ(d->ComNumber(), 3);
    ini.WriteInteger(QStringLiteral("1.COM1"), QStringLiteral("COM"), 7);
    d->LoadConnection(ini, QStringLiteral("1.COM1"));
    EXPECT_EQ(d->ComNumber(), 7);
    ini.DeleteKey(QStringLiteral("1.COM1"), QStringLiteral("COM"));
    d->LoadConnection(ini, QStringLiteral("1.COM1"));
    EXPECT_EQ(d->ComNumber(), 0);
}

TEST_F(SerialInterfaceTest, ClearPinsOutsideARunLeavesThePortClosed)
{
    auto d = Device(3);
    pty.send("zz");
    d->ClearPins();
    EXPECT_FALSE(d->SharedComPort()->IsOpen());

    // In a run it reopens and drains.
    d->SimStart();
    pty.send("xyz");
    ASSERT_TRUE(test::PumpUntil([&] { return d->SharedComPort()->InQueCount() >= 3; }));
    d->ClearPins();
    EXPECT_TRUE(d->SharedComPort()->IsOpen());
    EXPECT_EQ(d->SharedComPort()->InQueCount(), 0);
    d->SimStop();
}

TEST_F(SerialInterfaceTest, DialogChoosesTheNumberAndLineSettings)
{
    RegisterClass<TRecordingSerial>();
    auto h = std::make_unique<test::DeviceHarness>(Device(3));
    auto& d = h->DeviceAs<TRecordingSerial>();
    test::PageRecorder recorder;
    recorder.fill = [&d](TPropPage& page) {
        EXPECT_EQ(page.Caption, d.Name);
        EXPECT_TRUE(page.ShowPinBtn);
        auto* row = test::PageRecorder::Find<TComboProp>(page, "COM");
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->ItemIndex, 3);
        ASSERT_EQ(row->Items.size(), 100u);
        EXPECT_EQ(row->Items[3], "COM 3");
        row->ItemIndex = 0; // "Kein"
        SerialDialog().baud = int(TBaudRate::br2400);
    };
    auto other = NewObject<TSerialInterface>();
    other->UpdatePorts();
    EXPECT_EQ(h->Component().EditProperties(), kPropOk);
    EXPECT_EQ(d.ComNumber(), 0);
    EXPECT_EQ(d.SharedComPort()->BaudRate(), TBaudRate::br2400);
    EXPECT_EQ(other->SharedComPort()->BaudRate(), TBaudRate::br9600); // another device without a port
    d.BuildInfoLines();
    EXPECT_EQ(d.InfoLines.at(0), d.Name + ": keine");

    // Each page shows its own device's line, whatever the page before chose.
    other->getKonfigData();
    EXPECT_EQ(SerialDialog().baud, int(TBaudRate::br9600));
    SerialDialog().baud = int(TBaudRate::br115200);
    d.getKonfigData();
    EXPECT_EQ(SerialDialog().baud, int(TBaudRate::br2400));
}

} // namespace
} // namespace mx
