// The SERAI 8/12 USB box against a fake EZ-USB bus that models the 8051's memory.

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include "core/stream.h"
#include "core/translation.h"
#include "drivers/makers/serai/serai_usb.h"
#include "fake_ezusb_bus.h"
#include "io/io_services.h"
#include "platform/paths.h"
#include "platform/usb_transports.h"
#include "support/device_harness.h"
#include "support/message_capture.h"

using namespace mx;
using namespace mx::test;

namespace {

// Each test gets a temporary program folder with two firmware images, a clock it moves by hand and
// a bus with a fake box. The scoped hooks are declared after the objects they point to, so they
// let go of them first.
class SeraiUsbRun : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        SetProgramFolder(folder.path());
        previousPump = SetMessagePump([] {});
        // The two images differ in their fill byte, 0x00 against 0xFF, so a test can tell from the
        // box's memory which one was loaded.
        writeFile("in.hex", image(0x00));
        writeFile("out.hex", image(0xFF));
        // The file names belong to the class, not to one device, and outlast a test; naming both
        // here undoes what an earlier test set.
        TSerai812_USB::SetFirmwareFile(false, folder.filePath("in.hex"));
        TSerai812_USB::SetFirmwareFile(true, folder.filePath("out.hex"));
    }
    void TearDown() override
    {
        SetMessagePump(previousPump);
        SetProgramFolder(QString());
    }
    void writeFile(const char* name, const QByteArray& text)
    {
        QFile f(folder.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }
    // Device numbers count from 1 and bus indexes from 0, so device 1 is box 0; device 0 means
    // none. The port C mode is set before the harness is built, because it decides how many output
    // pins the device has.
    std::unique_ptr<DeviceHarness> make(int device, bool portCOutput)
    {
        auto d = NewObject<TSerai812_USB>();
        d->BaseAddress = device;
        d->SetPortCMode(portCOutput);
        return std::make_unique<DeviceHarness>(std::move(d));
    }
    FakeEzUsbBox& box() { return bus.boxes[0]; }

    QTemporaryDir folder;
    FakeClock clock;
    ScopedClock scopedClock{&clock};
    FakeEzUsbBus bus;
    ScopedEzUsbBus scopedBus{&bus};
    // Each failure of the box is told once a run, under the device's name.
    MessageCapture messages;
    // Joins caption and text, so one comparison checks both the name a message appears under and
    // what it says.
    QStringList told() const
    {
        QStringList lines;
        for (const MessageRequest& m : messages.messages())
            lines << m.caption + QStringLiteral(": ") + m.text;
        return lines;
    }
    std::function<void()> previousPump;
};

} // namespace

TEST_F(SeraiUsbRun, RunStartLoadsTheFirmwareWhileThe8051IsHeld)
{
    // The register at 7F92 holds the 8051 in reset while its bit 0 is 1. Writing 1, then the
    // image, then 0 keeps the processor from running half-loaded code.
    auto h = make(1, false);
    h->Start();
    EXPECT_EQ(bus.opens, std::vector<int>{0});
    // Reset, the whole image from address 0 to its last byte, release.
    EXPECT_EQ(box().log, (std::vector<std::string>{"W 7F92 1", "W 0000 250", "W 7F92 1"}));
    EXPECT_EQ(box().cpuControl, (std::vector<std::uint8_t>{1, 0}));
    EXPECT_EQ(box().memory[7], 0x00);
    // The image is 250 bytes long, so its last byte lies at address 249, which is 0xF9.
    EXPECT_EQ(box().memory[0xF9], 0x00);
    EXPECT_EQ(box().memory[0xF0], 0x90);
    h->Stop();
    // The 8051 goes back into reset at run stop.
    EXPECT_EQ(box().cpuControl, (std::vector<std::uint8_t>{1, 0, 1}));
    EXPECT_TRUE(messages.empty());

    // With port C as outputs the other image goes down.
    auto out = make(1, true);
    out->Start();
    EXPECT_EQ(box().memory[7], 0xFF);
    out->Stop();
}

TEST_F(SeraiUsbRun, StepReadsConvertersAndPortPins)
{
    auto h = make(1, false);
    h->Start();
    // The first byte of a pair holds the upper eight bits and the second the lower four: FF 0F
    // gives 4095, and 10 00 gives 0x100 = 256, or 0.256 V.
    box().memory[0x0200] = 0xFF;
    box().memory[0x0201] = 0x0F;
    box().memory[0x0202] = 0x10;
    box().memory[0x0203] = 0x00;
    // The three port bytes carry pin n in bit n: 0x30 is PA4 and PA5, 0xA0 is PB5 and PB7, and
    // 0x81 is PC0 and PC7.
    box().memory[0x7F99] = 0x30;
    box().memory[0x7F9A] = 0xA0;
    box().memory[0x7F9B] = 0x81;
    clock.AdvanceMs(1);
    h->Step();
    EXPECT_NEAR(double(h->Out("An0")), 4.095, 1e-12);
    EXPECT_NEAR(double(h->Out("An1")), 0.256, 1e-12);
    EXPECT_EQ(h->Out("PA4"), kHigh);
    EXPECT_EQ(h->Out("PA5"), kHigh);
    EXPECT_EQ(h->Out("PB5"), kHigh);
    EXPECT_EQ(h->Out("PB6"), kLow);
    EXPECT_EQ(h->Out("PB7"), kHigh);
    EXPECT_EQ(h->Out("PC0"), kHigh);
    EXPECT_EQ(h->Out("PC7"), kHigh);
    EXPECT_EQ(h->Out("PC1"), kLow);

    // A second step within the same tick exchanges nothing.
    box().log.clear();
    h->Step();
    EXPECT_TRUE(box().log.empty());

    // A failed read leaves the inputs as they were and is told once.
    box().failReads = true;
    // Had a read come through after all, An0 would fall to 0.015, so the unchanged 4.095 shows
    // that the old value was kept.
    box().memory[0x0200] = 0x00;
    for (int i = 0; i < 3; ++i) {
        clock.AdvanceMs(1);
        h->Step();
    }
    EXPECT_NEAR(double(h->Out("An0")), 4.095, 1e-12);
    ASSERT_EQ(told().size(), 1);
    EXPECT_EQ(told()[0], QStringLiteral("SERAI 8/12 USB: SERAI USB: Übertragung fehlgeschlagen"));
    h->Stop();
}

TEST_F(SeraiUsbRun, PortCOutputsAreWrittenFirstThenOnChange)
{
    auto h = make(1, true);
    // The device's outputs are the component's inputs, so the eight port C pins are counted here.
    EXPECT_EQ(h->Component().InputCount, 8);
    for (int n = 0; n < 8; ++n)
        h->SetLogic(h->InputIndex("PC" + std::to_string(n)), n == 0);
    // Counts the one-byte writes to 0210 and empties the log, so each call covers what happened
    // since the log was last cleared.
    auto portCWrites = [&] {
        int n = 0;
        for (const auto& line : box().log)
            n += line == "W 0210 1";
        box().log.clear();
        return n;
    };
    h->Start();
    // Drops the firmware download from the log, leaving the steps to be looked at.
    box().log.clear();
    for (int i = 0; i < 3; ++i) {
        clock.AdvanceMs(1);
        h->Step();
    }
    EXPECT_EQ(portCWrites(), 1);
    EXPECT_EQ(box().memory[0x0210], 0x01);
    h->SetLogic(h->InputIndex("PC3"), true);
    clock.AdvanceMs(1);
    h->Step();
    EXPECT_EQ(portCWrites(), 1);
    // PC0 and PC3 together give 0x01 + 0x08 = 0x09.
    EXPECT_EQ(box().memory[0x0210], 0x09);
    h->Stop();

    // Every run writes them in its first step.
    h->Start();
    box().log.clear();
    clock.AdvanceMs(1);
    h->Step();
    EXPECT_EQ(portCWrites(), 1);
    h->Stop();
}

TEST_F(SeraiUsbRun, BadFirmwareIsRefusedBeforeAnythingIsWritten)
{
    struct Case {
        const char* name;
        QByteArray text;
        const char* reason;
    };
    // Each text breaks one rule of the hex format or of the loader. Three bytes from 0x1FFE would
    // reach 0x2000, which is refused as beyond the memory, and the short record announces three
    // data bytes but carries none.
    const Case cases[] = {
        {"checksum", record(0, 0, {1, 2, 3}, 1) + kEnd, "checksum"},
        {"type", record(0, 0, {1, 2, 3}) + record(0, 4, {0, 0}) + kEnd, "record type"},
        {"beyond", record(0x1FFE, 0, {1, 2, 3}) + kEnd, "beyond"},
        {"no end", record(0, 0, {1, 2, 3}), "end record"},
        {"not hex", QByteArray(":0300000001G203F7\n") + kEnd, "hexadecimal"},
        {"short", QByteArray(":0300000001\n") + kEnd, "record"},
    };
    for (const Case& c : cases) {
        writeFile("bad.hex", c.text);
        TSerai812_USB::SetFirmwareFile(false, folder.filePath("bad.hex"));
        // All cases share one box and one message list, so both are emptied before each start.
        box().log.clear();
        box().cpuControl.clear();
        messages.clear();
        auto h = make(1, false);
        h->Start();
        // Nothing reached the box.
        EXPECT_TRUE(box().log.empty()) << c.name;
        // An inert device must still go through a step and a stop without a box to talk to.
        EXPECT_TRUE(h->Device().Inert) << c.name;
        ASSERT_EQ(told().size(), 1) << c.name;
        EXPECT_TRUE(told()[0].contains(QLatin1String(c.reason))) << c.name << ": "
                                                                      << told()[0].toStdString();
        clock.AdvanceMs(1);
        h->Step();
        h->Stop();
    }

    // A missing file and a file never named are told as well.
    for (const QString& path : {folder.filePath("missing.hex"), QString()}) {
        TSerai812_USB::SetFirmwareFile(false, path);
        messages.clear();
        auto h = make(1, false);
        h->Start();
        EXPECT_TRUE(h->Device().Inert);
        EXPECT_EQ(told().size(), 1);
        h->Stop();
    }
}

TEST_F(SeraiUsbRun, NoDeviceAndNoBox)
{
    auto none = make(0, false);
    none->Start();
    none->Step();
    none->Stop();
    EXPECT_TRUE(bus.opens.empty());
    EXPECT_TRUE(messages.empty());

    // The third box is not there: its run starts, steps and stops without a box, and says so,
    // whether or not firmware files are named.
    for (const QString& firmware : {folder.filePath("in.hex"), QString()}) {
        TSerai812_USB::SetFirmwareFile(false, firmware);
        bus.opens.clear();
        messages.clear();
        auto absent = make(3, false);
        absent->Start();
        EXPECT_EQ(bus.opens, std::vector<int>{2});
        EXPECT_TRUE(absent->Device().Inert);
        absent->Step();
        absent->Stop();
        EXPECT_EQ(told(), QStringList{QStringLiteral("SERAI 8/12 USB: SERAI USB #3: nicht gefunden")});
    }
    // The loop left the name empty, which would stop the next start before the download that is
    // meant to fail.
    TSerai812_USB::SetFirmwareFile(false, folder.filePath("in.hex"));

    // A download that fails leaves the 8051 in reset.
    messages.clear();
    box().failImage = true;
    auto failing = make(1, false);
    failing->Start();
    // Reset was set but never released: the list holds the 1 without the 0 that follows a good
    // download.
    EXPECT_EQ(box().cpuControl, std::vector<std::uint8_t>{1});
    EXPECT_TRUE(failing->Device().Inert);
    EXPECT_EQ(told().size(), 1);
    failing->Stop();
}

TEST_F(SeraiUsbRun, PortCModeIsStoredAndChosenOnThePage)
{
    auto h = DeviceHarness::Make<TSerai812_USB>();
    auto* d = &h->DeviceAs<TSerai812_USB>();
    // Without outputs, port C is read as inputs; this is how a new device starts.
    EXPECT_EQ(d->OutputCount, 0);
    PageRecorder pages;
    pages.fill = [](TPropPage& page) {
        auto* device = PageRecorder::Find<TComboProp>(page, TranslateU("Gerät"));
        auto* portC = PageRecorder::Find<TComboProp>(page, "Port C");
        ASSERT_NE(device, nullptr);
        ASSERT_NE(portC, nullptr);
        EXPECT_EQ(device->Items.back(), "SERAI USB #9");
        // The row index becomes the device number, and index 1 of the port C row selects outputs.
        device->ItemIndex = 2;
        portC->ItemIndex = 1;
    };
    EXPECT_EQ(h->Component().EditProperties(), kPropOk);
    EXPECT_EQ(d->BaseAddress, 2);
    EXPECT_TRUE(d->PortCOutput);
    EXPECT_EQ(d->OutputCount, 8);
    EXPECT_TRUE(d->Pins[0]->IsOutput);

    const QByteArray bytes = DeviceBytes(*d);
    EXPECT_EQ(bytes.right(1), QByteArray(1, char(9))); // Boolean true ends the record
    // A new device starts with port C as inputs, so the mode and the eight outputs of the copy can
    // come from the stored bytes alone.
    auto copy = NewObject<TSerai812_USB>();
    ReadDevice(*copy, bytes);
    EXPECT_TRUE(copy->PortCOutput);
    EXPECT_EQ(copy->OutputCount, 8);
}

TEST(SeraiFirmware, ParsesDataRecordsIntoOneImage)
{
    std::vector<std::uint8_t> out;
    QString error;
    // The records arrive out of address order and leave a gap. The image runs from 0 to the
    // highest byte, 0x11, which makes 0x12 bytes, and the gap is filled with zeros.
    ASSERT_TRUE(ParseFirmwareHex(record(0x10, 0, {0xAA, 0xBB}) + record(0, 0, {0x11}) + kEnd, out, error))
        << error.toStdString();
    ASSERT_EQ(out.size(), 0x12u);
    EXPECT_EQ(out[0], 0x11);
    EXPECT_EQ(out[0x10], 0xAA);
    EXPECT_EQ(out[0x11], 0xBB);
    EXPECT_EQ(out[5], 0);
}
