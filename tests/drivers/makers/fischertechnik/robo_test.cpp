// The ROBO Interface against a fake library: the run's calls, the transfer area's offsets and scaling, the
// device list of the dialog, a missing library and a controller that does not open.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "core/translation.h"
#include "drivers/makers/fischertechnik/ftlib_binding.h"
#include "drivers/makers/fischertechnik/robo_interface.h"
#include "io/device_helpers.h"
#include "io/io_services.h"
#include "platform/ini_file.h"
#include "platform/text.h"
#include "platform/vendor_library.h"
#include "support/device_harness.h"
#include "support/fake_library.h"
#include "support/message_capture.h"
#include "support/test_paths.h"

using namespace mx;
using namespace mx::test;

namespace {

using Calls = std::vector<std::string>;

// Runs TRoboInterface against a fake FTLib that is linked into a temporary drivers folder. The
// test keeps its own handle on the same library file, so it sees the call log and the transfer
// area that the device uses. A typical run installs the link, builds the device with make, drives
// inputs through set and then compares area bytes, device outputs and logged calls. The link has
// to be in place before the device first needs the library, because the binding is looked up anew
// after each reset.
class RoboRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(drivers.isValid());
        SetDriversFolder(drivers.path());
        ResetFtLibBindingForTest();
        previousPump = SetMessagePump([] {});
        // The area is static storage in the library and can outlive a test, so old bytes must not
        // leak into the next one.
        std::fill(area, area + 256, 0);
    }
    void TearDown() override
    {
        ResetFtLibBindingForTest();
        SetDriversFolder(QString());
        SetMessagePump(previousPump);
    }
    void install(const char* built = mx::test::FakeLibPath("mx_fake_ftlib"))
    {
        // QFile::link does not replace an existing file, so a second install in one test must
        // remove the old link first.
        ASSERT_TRUE(QFile::link(QString::fromUtf8(built), drivers.filePath("libFTLib.so")));
    }
    // A device on controller `index` (0 = none), every output driven low.
    std::unique_ptr<DeviceHarness> make(int index)
    {
        auto h = DeviceHarness::Make<TRoboInterface>();
        // The address counts from one: 2 asks the library for index 1, and 0 asks for index -1.
        h->Device().BaseAddress = index;
        h->Device().UpdatePorts();
        for (int i = 0; i < h->Component().InputCount; ++i)
            h->Set(i, 0);
        return h;
    }
    static void set(DeviceHarness& h, const AnsiString& input, Extended value)
    {
        const int i = h.InputIndex(input);
        // A failed ASSERT leaves only this helper; the calling test runs on.
        ASSERT_GE(i, 0) << input;
        h.Set(i, value);
    }

    QTemporaryDir drivers;
    MessageCapture messages;
    std::function<void()> previousPump;
    FakeLibrary fake{mx::test::FakeLibPath("mx_fake_ftlib")};
    std::uint8_t* area = fake.Sym<std::uint8_t* (*)()>("FakeFt_Area")();
};

} // namespace

TEST(RoboPwm, PercentToAreaLevel)
{
    // The values fit percent * 7 / 100 rounded to nearest and held within 0 to 7: 60 gives 4.2 and
    // so 4, 50 gives 3.5 and so 4, 14.2 gives 0.994 and so 1. Plain truncation would fail the last
    // two.
    const std::pair<Extended, int> cases[] = {{60, 4}, {100, 7}, {120, 7},  {-5, 0},
                                              {0, 0},  {50, 4},  {14.2L, 1}};
    for (const auto& [percent, level] : cases)
        EXPECT_EQ(RoboPwmLevel(percent), level) << double(percent);
}

TEST_F(RoboRun, RunStartsTheAreaAndStepsCopyEveryOffset)
{
    install();
    auto h = make(2);
    h->Start();
    // The order matters here: the device must be opened and its sensor mode set before the
    // transfer area starts, and the address is asked for last.
    EXPECT_EQ(fake.Take(), (Calls{"InitFtLib", "InitFtUsbDeviceList", "GetFtUsbDeviceHandle(1)",
                                  "OpenFtUsbDevice(0x101)", "DistanceSensorMode(0x101,1,20,20,500,500,2,2)",
                                  "StartFtTransferArea(0x101,0)", "GetFtTransferAreaAddress(0x101)"}));
    auto& dev = h->DeviceAs<TRoboInterface>();
    EXPECT_TRUE(dev.Opened);
    EXPECT_EQ(dev.TransferArea, area);

    set(*h, "O1", kHigh);
    set(*h, "O8", kHigh);
    set(*h, "O26", kHigh);
    set(*h, "PW1", 60);
    set(*h, "PW2", 100);
    set(*h, "PW3", 120);
    set(*h, "PW4", -5);
    set(*h, "PW32", 30);
    area[1] = 0x03;    // E9, E10
    area[14] = 0xFF;   // infrared: only the low five bits count
    // Words lie low byte first: 0xFF + 0x03 * 256 = 1023.
    area[0x10] = 0xFF; // AX raw 1023
    area[0x11] = 0x03;
    area[0x14] = 0xFF; // A1 raw 1023 = 10.0
    area[0x15] = 0x03;
    area[0x2E] = 0x00; // Res3 raw 512
    area[0x2F] = 0x02;
    area[48] = 0x34; // the 1 ms timer, stored unscaled
    area[49] = 0x12;
    area[58] = 0xFF;
    h->Step();
    // O1 is bit 0 and O8 is bit 7 of the first output byte: 0x01 + 0x80 = 0x81.
    EXPECT_EQ(area[64], 0x81);
    EXPECT_EQ(area[65], 0x00);
    // O26 is bit 25 counted from zero, which is bit 1 of the fourth byte.
    EXPECT_EQ(area[67], 0x02);
    EXPECT_EQ(area[80], 4);
    EXPECT_EQ(area[81], 7);
    EXPECT_EQ(area[82], 7);
    EXPECT_EQ(area[83], 0);
    // PW32 is the last of 32 level bytes, 80 + 31 = 111; 30 percent gives 2.1 and so 2.
    EXPECT_EQ(area[111], 2);
    EXPECT_EQ(h->Out("E9"), kHigh);
    EXPECT_EQ(h->Out("E10"), kHigh);
    EXPECT_EQ(h->Out("E11"), kLow);
    for (const char* ir : {"T0", "T1", "T2", "T3", "C"})
        EXPECT_EQ(h->Out(ir), kHigh) << ir;
    // AX passes its raw value through, while A1 with the same raw value is scaled to 10.0.
    EXPECT_DOUBLE_EQ(double(h->Out("AX")), 1023.0);
    EXPECT_DOUBLE_EQ(double(h->Out("A1")), 10.0);
    EXPECT_DOUBLE_EQ(double(h->Out("Res3")), 512.0);
    EXPECT_EQ(h->Out("1ms"), 0x1234);
    EXPECT_EQ(h->Out("1m"), 0xFF);

    // The outputs go to the area in every step, whoever wrote there in between.
    area[64] = 0;
    h->Step();
    EXPECT_EQ(area[64], 0x81);
    h->Stop();
    // Only the two closing calls are new since the last Take, so the steps called no logged
    // library function.
    EXPECT_EQ(fake.Take(), (Calls{"StopFtTransferArea(0x101)", "CloseFtDevice(0x101)"}));
    EXPECT_TRUE(messages.empty());
}

TEST_F(RoboRun, NoControllerChosenOrNoneOpens)
{
    install();
    auto h = make(0);
    h->Start();
    // Index -1 yields handle 0, which the fake refuses to open. StartFtTransferArea is in the
    // filter to prove that it was not called.
    EXPECT_EQ(fake.Take({"GetFtUsbDeviceHandle", "OpenFtUsbDevice", "StartFtTransferArea"}),
              (Calls{"GetFtUsbDeviceHandle(-1)", "OpenFtUsbDevice(0)"}));
    EXPECT_FALSE(h->DeviceAs<TRoboInterface>().Opened);
    set(*h, "O1", kHigh);
    h->Step();
    EXPECT_EQ(area[64], 0);
    h->Stop();
    // With nothing opened, Stop has nothing to stop or close.
    EXPECT_EQ(fake.Take(), Calls{});
    EXPECT_TRUE(messages.empty());
}

TEST_F(RoboRun, DialogListsTheControllersOnceAndKeepsTheChoice)
{
    // The second build exports the device count and the distance sensor call under other names;
    // the binding must work with either.
    for (const char* built : {mx::test::FakeLibPath("mx_fake_ftlib"), mx::test::FakeLibPath("mx_fake_ftlib_other")}) {
        ResetFtLibBindingForTest();
        QFile::remove(drivers.filePath("libFTLib.so"));
        install(built);
        auto h = make(5); // beyond the list: the dialog starts at "Kein"
        std::vector<AnsiString> items;
        PageRecorder pages;
        // The callback plays the user: it records the list, then picks row 1. Row 0 is "Kein", so
        // the row number equals the address stored afterwards.
        pages.fill = [&](TPropPage& page) {
            auto* row = PageRecorder::Find<TComboProp>(page, Translate("Gerät"));
            ASSERT_NE(row, nullptr);
            items = row->Items;
            EXPECT_EQ(row->ItemIndex, 0);
            row->ItemIndex = 1;
        };
        ASSERT_EQ(h->Component().EditProperties(), kPropOk) << built;
        // The exact comparison in both rounds would also catch entries that piled up from the
        // earlier round.
        EXPECT_EQ(items, (std::vector<AnsiString>{Translate("Kein"), "Interface #1-ROBO Interface",
                                                  "Interface #2-ROBO I/O Extension"}))
            << built;
        EXPECT_EQ(h->Device().BaseAddress, 1);
        h->Start();
        EXPECT_TRUE(h->DeviceAs<TRoboInterface>().Opened) << built;
        h->Stop();
    }
    IniFile ini(drivers.filePath("connection.ini"));
    auto dev = NewObject<TRoboInterface>();
    dev->BaseAddress = 2;
    dev->SaveConnection(ini, "Device1");
    // The address is saved as four digits, so 2 becomes "0002".
    EXPECT_EQ(ini.ReadString("Device1", "Device", ""), "0002");
}

TEST_F(RoboRun, MissingLibraryIsReportedAndTheDialogDoesNotOpen)
{
    // No install here, so the drivers folder is empty.
    auto h = make(1);
    EXPECT_FALSE(FtLibLoaded());
    PageRecorder pages;
    EXPECT_EQ(h->Component().EditProperties(), kPropCancel);
    EXPECT_TRUE(pages.pages.empty());
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.messages().back().caption, AnsiToQ("ROBO Interface"));
    EXPECT_EQ(messages.lastText(), AnsiToQ(DriverMissingText()));

    h->Start();
    EXPECT_TRUE(h->Device().Inert);
    // The count includes the dialog's message, so Start added exactly one.
    EXPECT_EQ(messages.messages().size(), 2u);
    h->Step();
    h->Stop();
    // The test's own handle still maps the fake, so a call that reached it would show up in the
    // log.
    EXPECT_EQ(fake.Take(), Calls{});
}
