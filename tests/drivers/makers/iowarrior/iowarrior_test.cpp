/*
 * Drives TWarrior and TWarrior56 through their harnesses and compares the calls that reach the
 * fake chip library with the exact lines expected. Each test normally links the fake into a
 * temporary drivers folder first, then makes devices, starts them and steps them. Values travel
 * from the W inputs into logged write reports, and from queued reports to the R outputs. Time
 * moves only on a stepping clock that the sleep hook advances, so pauses cost no real time. The
 * log is drained between stages, so each comparison covers just the calls since the previous one.
 */
#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "core/library_unload.h"
#include "core/translation.h"
#include "drivers/makers/iowarrior/iowarrior.h"
#include "drivers/makers/iowarrior/iowkit_binding.h"
#include "fake_call_log.h"
#include "io/io_services.h"
#include "io/pin_edit.h"
#include "platform/ini_file.h"
#include "platform/vendor_library.h"
#include "support/device_harness.h"
#include "support/message_capture.h"
#include "support/test_paths.h"

using namespace mx;
using namespace mx::test;

namespace {

using Calls = std::vector<std::string>;

// Holds what the tests share. The clock is declared before the scoped object that points to it, so
// it outlives that object.
class IoWarriorRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(drivers.isValid());
        SetDriversFolder(drivers.path());
        ResetIowKitBindingForTest();
        previousPump = SetMessagePump([] {});
        // Advances the fake clock by the time asked for, so code that waits for a moment on that
        // clock gets there without really sleeping.
        previousSleep = SetSleepHook([this](int ms) {
            ++sleeps;
            clock.AdvanceMs(ms);
        });
    }
    void TearDown() override
    {
        // The devices go first, while the binding they were using is still in place.
        harnesses.clear();
        ResetIowKitBindingForTest();
        SetDriversFolder(QString());
        SetMessagePump(previousPump);
        SetSleepHook(previousSleep);
    }
    // The link points to the same file that the call log opens, so the device code and the test
    // work on one set of counters, queues and log lines.
    void install() { ASSERT_TRUE(QFile::link(QString::fromUtf8(mx::test::FakeLibPath("mx_fake_iowkit")), drivers.filePath("libiowkit.so"))); }
    // The returned reference stays valid when further devices are made, because the vector holds
    // pointers and only those move as it grows.
    template <class D> DeviceHarness& make(int chip)
    {
        harnesses.push_back(DeviceHarness::Make<D>());
        DeviceHarness& h = *harnesses.back();
        h.Device().BaseAddress = chip;
        h.Device().UpdatePorts();
        // Gives the read pins a known low level, so a later high bit must have come from a report.
        for (int i = 0; i < h.Device().OutputCount; ++i)
            h.Set(i, kLow);
        return h;
    }
    // Bit n of the value goes to pin n of the write port, lowest bit first: 0xA5 raises pins 0, 2,
    // 5 and 7.
    static void setByte(DeviceHarness& h, int port, int value)
    {
        for (int n = 0; n < 8; ++n)
            h.SetLogic(h.InputIndex("W" + std::to_string(port) + "." + std::to_string(n)), (value >> n) & 1);
    }
    // The reverse of setByte: a pin above the threshold sets its bit, so pins 2 to 5 high give
    // 0x3C.
    static int readByte(DeviceHarness& h, int port)
    {
        int value = 0;
        for (int n = 0; n < 8; ++n)
            if (h.Out("R" + std::to_string(port) + "." + std::to_string(n)) > kThreshold)
                value |= 1 << n;
        return value;
    }
    // The report id comes first, then the data bytes. The fake keeps at most eight bytes and one
    // report per chip, so queueing again before a read replaces the earlier report.
    void queue(int chip, std::vector<unsigned char> report)
    {
        fake.Sym<void (*)(int, const unsigned char*, std::uint32_t)>("FakeIow_QueueInput")(
            chip, report.data(), std::uint32_t(report.size()));
    }

    ScopedTranslationTable translations;
    QTemporaryDir drivers;
    SteppingClock clock;
    ScopedClock scoped{&clock};
    std::function<void()> previousPump;
    std::function<void(int)> previousSleep;
    int sleeps = 0; // passes of the waits
    MessageCapture messages;
    FakeCallLog fake{mx::test::FakeLibPath("mx_fake_iowkit"), "FakeIow"};
    std::vector<std::unique_ptr<DeviceHarness>> harnesses;
};

} // namespace

TEST_F(IoWarriorRun, Warrior40WritesOnChangeAndReadsFromTheSecondStep)
{
    install();
    DeviceHarness& h = make<TWarrior>(2); // product 0x1501
    EXPECT_EQ(fake.Take(), Calls{"OpenDevice"});
    for (int run = 0; run < 2; ++run) {
        h.Start();
        EXPECT_EQ(fake.Take(), (Calls{"GetDeviceHandle(2)", "GetProductId(2)", "SetTimeout(2,1000)"}));
        h.Step();
        EXPECT_EQ(fake.Take(), Calls{"Write(2,0,000000)"}) << run; // the first step only writes
        // The inputs have not changed since the first step, so two reads and no write are
        // expected.
        h.Step(2);
        EXPECT_EQ(fake.Take(), (Calls{"ReadNonBlocking(2,0,3)", "ReadNonBlocking(2,0,3)"}));
        setByte(h, 1, 0xA5);
        queue(2, {0, 0x3C, 0x81});
        h.Step();
        // The write precedes the read within a step, and the changed byte for port 1 follows the
        // report id and port 0.
        EXPECT_EQ(fake.Take(), (Calls{"Write(2,0,0000a5)", "ReadNonBlocking(2,0,3)"}));
        EXPECT_EQ(readByte(h, 0), 0x3C);
        EXPECT_EQ(readByte(h, 1), 0x81);
        h.Step(); // no new report: the read ports keep their values
        EXPECT_EQ(fake.Take(), Calls{"ReadNonBlocking(2,0,3)"});
        EXPECT_EQ(readByte(h, 0), 0x3C);
        // Puts the input back to 0 so that the next run's first write is again 000000.
        setByte(h, 1, 0);
        h.Stop();
        fake.Take();
    }
    EXPECT_GT(h.idleSteps, 0); // the pause of every step lets the circuit run on
}

TEST_F(IoWarriorRun, ReportLayoutFollowsTheProductId)
{
    install();
    struct Case {
        int chip;
        bool warrior56;
        Calls secondAndThirdStep; // with W0..W6 = 1..7
    };
    // Chip 1 (product 0x1500) carries four data bytes; chips 4 and 5 carry two, so the values 3
    // and 4 on W2 and W3 do not appear in their reports.
    const Case cases[] = {
        {1, false, {"Write(1,0,0001020304)", "ReadNonBlocking(1,0,5)", "ReadNonBlocking(1,0,5)"}},
        {4, false, {"Write(4,0,000102)", "ReadNonBlocking(4,0,3)", "ReadNonBlocking(4,0,3)"}},
        {5, false, {"Write(5,0,000102)", "ReadNonBlocking(5,0,3)", "ReadNonBlocking(5,0,3)"}},
        {6, false, {}},                  // an unknown product is not served
        {3, false, {}},                  // the IO-Warrior 56 chip on the 24/40 device
        {2, true, {}},                   // a 40 chip on the 56 device
        {3, true,
         {"Write(3,0,0001020304050607)", "ReadNonBlocking(3,0,8)", "Write(3,0,0001020304050607)",
          "ReadNonBlocking(3,0,8)"}}, // written in every step, unchanged or not
    };
    for (const Case& c : cases) {
        DeviceHarness& h = c.warrior56 ? make<TWarrior56>(c.chip) : make<TWarrior>(c.chip);
        h.Start();
        h.Step();
        // Drops the calls of Start and the first step, so the comparison begins at the second
        // step.
        fake.Take();
        for (int port = 0; port < (c.warrior56 ? 7 : 4); ++port)
            setByte(h, port, port + 1);
        h.Step(2);
        EXPECT_EQ(fake.Take(), c.secondAndThirdStep) << c.chip << (c.warrior56 ? " (56)" : "");
        h.Stop();
    }

    // The 56 takes all seven data bytes of its report into R0..R6.
    DeviceHarness& h = make<TWarrior56>(3);
    h.Start();
    // One id byte and seven data bytes just fill the fake's eight-byte limit. A single step is
    // enough here, as the 56 already reads in its first step.
    queue(3, {0, 1, 2, 3, 4, 5, 6, 0xFE});
    h.Step();
    for (int port = 0; port < 6; ++port)
        EXPECT_EQ(readByte(h, port), port + 1);
    EXPECT_EQ(readByte(h, 6), 0xFE);
    h.Stop();
}

// A chip number with no chip of the device's kind ("Kein", a number beyond the chips attached, a chip the device
// does not serve) exchanges nothing and costs the step no pause; a served chip pauses 10 ms after each exchange.
TEST_F(IoWarriorRun, OnlyAnExchangeWithAChipPausesTheStep)
{
    install();
    const struct {
        int chip;
        bool warrior56;
        bool pauses;
    } cases[] = {
        {0, false, false}, {9, false, false}, {6, false, false}, {3, false, false}, {1, false, true},
        {0, true, false},  {9, true, false},  {2, true, false},  {3, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.chip) + (c.warrior56 ? " (56)" : ""));
        DeviceHarness& h = c.warrior56 ? make<TWarrior56>(c.chip) : make<TWarrior>(c.chip);
        h.Start();
        // Cleared after Start, so only pauses made by the steps count.
        sleeps = 0;
        for (int i = 0; i < 5; ++i) {
            // A new value in each step gives the device that writes on change something to send.
            setByte(h, 0, i);
            h.Step();
        }
        EXPECT_EQ(sleeps > 0, c.pauses);
        EXPECT_EQ(h.idleSteps > 0, c.pauses) << "steps ran inside a pause";
        h.Stop();
    }
}

TEST_F(IoWarriorRun, DeviceListChipsOpenedOnceAndClosedAtExit)
{
    install();
    DeviceHarness& a = make<TWarrior>(9);
    make<TWarrior56>(3);
    EXPECT_EQ(fake.Take(), Calls{"OpenDevice"}); // once per process
    {
        PageRecorder pages;
        pages.fill = [](TPropPage& page) {
            auto* row = PageRecorder::Find<TComboProp>(page, TranslateU("Gerät"));
            ASSERT_NE(row, nullptr);
            EXPECT_EQ(row->Items, (std::vector<AnsiString>{Translate("Kein"), "IO-Warrior #1", "IO-Warrior #2",
                                                           "IO-Warrior #3", "IO-Warrior #4", "IO-Warrior #5",
                                                           "IO-Warrior #6"}));
            EXPECT_EQ(row->ItemIndex, 0); // chip 9 is beyond the list
            EXPECT_EQ(PinEditor().Ports().size(), 8u);
        };
        EXPECT_EQ(a.Component().EditProperties(), kPropOk);
    }
    // Accepting the page stores the row's index, so the unlisted chip 9 becomes 0, "Kein".
    EXPECT_EQ(a.Device().BaseAddress, 0);
    // The list is built once per device object.
    {
        PageRecorder pages;
        pages.fill = [](TPropPage& page) { PageRecorder::Find<TComboProp>(page, TranslateU("Gerät"))->ItemIndex = 5; };
        EXPECT_EQ(a.Component().EditProperties(), kPropOk);
    }
    // "Kein" takes index 0, so an index equals its chip number.
    EXPECT_EQ(a.Device().BaseAddress, 5);
    // The page was opened twice, yet the chips were counted once.
    EXPECT_EQ(fake.Take(), Calls{"GetNumDevs"});
    EXPECT_TRUE(messages.empty());

    UnloadBoundLibraries();
    EXPECT_FALSE(IowKitLoaded());
    // One close for the one open: the fake's OpenDevice returns 0x101, which is chip 1's handle.
    EXPECT_EQ(fake.Take(), Calls{"CloseDevice(1)"});
}

TEST_F(IoWarriorRun, WithoutTheLibraryTheDeviceStaysInert)
{
    // install() is not called, so the drivers folder holds no library to bind.
    DeviceHarness& h = make<TWarrior>(1);
    {
        PageRecorder pages;
        pages.fill = [](TPropPage& page) {
            EXPECT_EQ(PageRecorder::Find<TComboProp>(page, TranslateU("Gerät"))->Items,
                      std::vector<AnsiString>{Translate("Kein")});
        };
        EXPECT_EQ(h.Component().EditProperties(), kPropOk);
    }
    h.Start();
    EXPECT_TRUE(h.Device().Inert);
    h.Step(2);
    h.Stop();
    ASSERT_EQ(messages.messages().size(), 2u);
    EXPECT_EQ(messages.messages()[1].caption, QStringLiteral("CodeMercs\rIO-Warrior 24/40"));
    EXPECT_EQ(fake.Take(), Calls{});

    // The connection keeps the chip number as four hexadecimal digits.
    QTemporaryDir dir;
    IniFile ini(dir.filePath("c.ini"));
    // 0x1A is padded to "001A" when saved.
    h.Device().BaseAddress = 0x1A;
    h.Device().SaveConnection(ini, "1.IOW-1");
    EXPECT_EQ(ini.ReadString("1.IOW-1", "Device"), QStringLiteral("001A"));
    // Loading into the other device class shows that both read the same connection entry. The copy
    // has its 14 ports, seven to write and seven to read, without a call to UpdatePorts here.
    auto copy = NewObject<TWarrior56>();
    copy->LoadConnection(ini, "1.IOW-1");
    EXPECT_EQ(copy->BaseAddress, 0x1A);
    EXPECT_EQ(copy->Ports.size(), 14u);
    EXPECT_EQ(copy->Ports[13]->Name, "Port 6 (Read)");
    EXPECT_EQ(copy->Ports[13]->Pins[3]->Label, "R6.3");
}
