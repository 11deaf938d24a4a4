#include <gtest/gtest.h>

#include <QBuffer>
#include <QTemporaryDir>

#include "core/stream.h"
#include "drivers/instruments/meters/hid_dmm_interface.h"
#include "io/io_services.h"
#include "platform/hid_backend.h"
#include "platform/ini_file.h"
#include "platform/mm_timer.h"

namespace mx {
namespace {

constexpr std::uint16_t kAdapterVendor = 0x1A86;
constexpr std::uint16_t kAdapterProduct = 0xE008;

std::string B(std::initializer_list<int> bytes)
{
    std::string s;
    for (int b : bytes)
        s += static_cast<char>(b);
    return s;
}

// Reports of the UT-style adapters: report number 0, a count byte 0xF0 + n, n data bytes, padded to 9.
std::vector<std::string> ChunkReports(const std::string& data, std::size_t perReport)
{
    std::vector<std::string> reports;
    for (std::size_t i = 0; i < data.size(); i += perReport) {
        const std::string part = data.substr(i, perReport);
        std::string r = B({0, 0xF0 | int(part.size())}) + part;
        r.resize(9, '\0');
        reports.push_back(r);
    }
    return reports;
}

// Reports of the VC 8x0/9x0 adapters: report number 0, R2 = 0xF0 + n, then the data bytes (7 at most).
std::vector<std::string> NibbleReports(const std::string& data)
{
    return ChunkReports(data, 7);
}

class HidMeterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        hid.Add(0x0925, 0x1234, "/dev/hidraw0", "M-3890D");
        hid.Add(kAdapterVendor, kAdapterProduct, "/dev/hidraw1", "USB-IR adapter");
        hid.Add(0x046D, 0xC077, "/dev/hidraw2", "Mouse");
        hid.Add(kAdapterVendor, kAdapterProduct, "/dev/hidraw3", "USB-IR adapter");
        previousSleep = SetSleepHook([this](int ms) { slept += ms; });
    }
    void TearDown() override { SetSleepHook(previousSleep); }

    std::unique_ptr<THID_DMM> Device(const char* model, int deviceChoice)
    {
        auto d = NewObject<THID_DMM>();
        d->getKonfigData();
        d->ModelChoice = int(std::find(d->DialogModels.begin(), d->DialogModels.end(), model) -
                             d->DialogModels.begin());
        d->DeviceChoice = deviceChoice;
        d->ApplyConfig();
        return d;
    }
    void Tick(int n = 1)
    {
        for (int i = 0; i < n; ++i)
            timers.AdvanceMs(200);
    }
    Extended Pin(THID_DMM& d, int i) { return d.MeterPort().GetInputValue(i); }

    ManualMMTimerBackend timers;
    ScopedMMTimerBackend useTimers{timers};
    FakeHid hid;
    ScopedHid useHid{&hid};
    std::function<void(int)> previousSleep;
    int slept = 0;
};

TEST_F(HidMeterTest, ListsDevicesAndStoresTheOrdinalOfIdenticalAdapters)
{
    auto d = Device("UNI-T UT61E", 4); // the second adapter of two
    ASSERT_EQ(d->DeviceList.size(), 5u);
    EXPECT_EQ(d->DeviceNames[0], "Kein");
    EXPECT_EQ(d->DeviceNames[1], "USB-Eingabeger\xE4t: M-3890D[1] = M-3890D USB");
    EXPECT_EQ(d->Wanted.DeviceIndex, 2);
    EXPECT_EQ(d->Name, "UNI-T UT61E");
    EXPECT_EQ(d->MeterPort().Pins.size(), 3u); // value, overrange, Error

    // Stored: the ordinal in the base address, vendor and product as raw little-endian words.
    QByteArray bytes;
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        TWriter w(buffer, kFileBufferSize);
        d->writeToStream(w);
        w.FlushBuffer();
    }
    ASSERT_GE(bytes.size(), 4);
    EXPECT_EQ(bytes.right(4), QByteArray("\x86\x1A\x08\xE0", 4));
    auto loaded = NewObject<THID_DMM>();
    {
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::ReadOnly);
        TReader r(buffer, kFileBufferSize);
        loaded->readFromStream(r);
    }
    EXPECT_EQ(loaded->Wanted.DeviceIndex, 2);
    EXPECT_EQ(loaded->ModelType(), 9);
    loaded->SimStart();
    EXPECT_EQ(hid.PathOf(loaded->Handle()), "/dev/hidraw3");
    EXPECT_EQ(hid.Find("/dev/hidraw3")->numInputBuffers, 100);
    loaded->SimStop();
    EXPECT_EQ(hid.OpenCount(), 0);

    // A third match does not exist: nothing opens.
    loaded->Wanted.DeviceIndex = 3;
    loaded->SimStart();
    EXPECT_LT(loaded->Handle(), 0);
    EXPECT_EQ(Pin(*loaded, 2), kHigh);
    loaded->SimStop();
}

TEST_F(HidMeterTest, FiltersAndConnectionSettings)
{
    FakeHid other;
    other.Add(0x1B67, 10, "/a", "ten");
    other.Add(0x1B67, 4, "/b", "four");
    other.Add(0x1B67, 5, "/c", "five");
    other.Add(0x1234, 4, "/d", "stranger");
    ScopedHid use(&other);
    std::vector<TDeviceInfo> list;
    THIDInterface::ListDevices(list, 0x1B67, 10);
    ASSERT_EQ(list.size(), 4u); // none, ten, four — and product 4 of any maker, as the rule reads
    EXPECT_EQ(list[1].Path, "/a");
    EXPECT_EQ(list[2].Path, "/b");
    EXPECT_EQ(list[3].Path, "/d");

    QTemporaryDir dir;
    IniFile ini(dir.filePath("HARDWARE.INI"));
    auto d = NewObject<THID_DMM>();
    d->LoadConnection(ini, "HW1");
    EXPECT_EQ(d->Wanted.DeviceIndex, 1);
    d->BaseAddress = 0x12;
    d->SaveConnection(ini, "HW1");
    EXPECT_EQ(ini.ReadString("HW1", "DeviceIndex", ""), "0012");
}

TEST_F(HidMeterTest, Ut61eAdapterReadsFramesAndRetriesTheOtherFormatWhenSilent)
{
    auto d = Device("UNI-T UT61E", 2);
    d->SimStart();
    FakeHid::Device& adapter = *hid.Find("/dev/hidraw1");
    ASSERT_EQ(adapter.features.size(), 1u);
    EXPECT_EQ(adapter.features[0], B({0, 0, 0x4B, 0, 0, 2}));
    EXPECT_EQ(adapter.flushes, 1);
    EXPECT_EQ(slept, 400);
    EXPECT_EQ(Pin(*d, 2), kHigh); // Error until the first frame

    // One frame in small reports, the bytes with their top bits set as the adapter sends them.
    std::string frame = "012345;00000\r\n";
    for (char& c : frame)
        c = static_cast<char>(c | 0x80);
    for (const auto& r : ChunkReports(frame, 2))
        adapter.input.push_back(r);
    Tick();
    EXPECT_DOUBLE_EQ(double(Pin(*d, 0)), 1.2345);
    Tick();
    EXPECT_EQ(Pin(*d, 2), kLow);

    // A frame split over two reads is lost; a short report (count beyond its bytes) adds what is there.
    const auto parts = ChunkReports("012345;00000\r\n", 5);
    adapter.input.push_back(parts[0]);
    Tick();
    adapter.input.push_back(parts[1]);
    adapter.input.push_back(parts[2]);
    adapter.input.push_back(B({0, 0xF7, '1'}));
    Tick();
    EXPECT_DOUBLE_EQ(double(Pin(*d, 0)), 1.2345);

    // Silence: values drop after the time-out, then the other format is tried every 31 ticks.
    Tick(29);
    EXPECT_EQ(Pin(*d, 2), kHigh);
    EXPECT_EQ(Pin(*d, 0), 0);
    EXPECT_EQ(adapter.features.size(), 1u);
    Tick(31);
    ASSERT_EQ(adapter.features.size(), 2u);
    EXPECT_EQ(adapter.features[1].back(), 3);
    Tick(31);
    ASSERT_EQ(adapter.features.size(), 3u);
    EXPECT_EQ(adapter.features[2].back(), 2);
    d->SimStop();
    EXPECT_FALSE(d->Meter().PollTimer().Enabled());
}

TEST_F(HidMeterTest, Vc8x0AdapterKeepsTheNewestReportForTheNextRead)
{
    auto d = Device("VC820 (@USB via Voltcraft 121598)", 2);
    d->SimStart();
    FakeHid::Device& adapter = *hid.Find("/dev/hidraw1");
    EXPECT_EQ(adapter.features.at(0), B({0, 0x18, 0x09, 0, 0, 3, 0, 0, 0}));
    // 1.234 V: digit segments as the meter sends them, byte n with n in the high nibble.
    const std::string frame = B({0x14, 0x20, 0x35, 0x4D, 0x5B, 0x61, 0x7F, 0x82, 0x97, 0xA0, 0xB0, 0xC0,
                                 0xD4, 0xE8});
    auto reports = NibbleReports(frame);
    reports.insert(reports.begin() + 1, B({0, 0xF0, 1, 2, 3, 4, 5, 6, 7})); // carries nothing
    for (const auto& r : reports)
        adapter.input.push_back(r);
    Tick();
    EXPECT_EQ(d->Meter().GetKanalWert(1), 0); // the last report waits for the next one
    Tick();
    EXPECT_EQ(d->Meter().GetKanalWert(1), 0);
    adapter.input.push_back(B({0, 0xF0, 0, 0, 0, 0, 0, 0, 0}));
    Tick();
    EXPECT_DOUBLE_EQ(double(d->Meter().GetKanalWert(1)), 1.234);
    EXPECT_EQ(d->Meter().DisplayText(), "DC  1.234 V");
    Tick(); // the time-out step raises the valid flag
    EXPECT_EQ(Pin(*d, 1), kLow);
    d->SimStop();
}

TEST_F(HidMeterTest, M3890dAsksWithAnOutputReportAndDecodesTwoReports)
{
    auto d = Device("Multimeter M-3890D USB", 1);
    EXPECT_EQ(d->MeterPort().Pins.size(), 5u);
    d->SimStart();
    FakeHid::Device& meter = *hid.Find("/dev/hidraw0");
    EXPECT_TRUE(meter.features.empty());
    ASSERT_FALSE(meter.writes.empty());
    EXPECT_EQ(meter.writes[0], B({0, 0x41, 0x41}));
    std::string frame(18, '\0');
    frame[3] = 0x12;
    frame[4] = 0x34;
    frame[1] = 0x04;
    frame[6] = 0x01;
    frame[17] = static_cast<char>(0xFA);
    meter.input.push_back(frame.substr(0, 9));
    meter.input.push_back(frame.substr(9));
    Tick(2);
    EXPECT_DOUBLE_EQ(double(Pin(*d, 0)), 12.34);
    EXPECT_EQ(Pin(*d, 4), kLow);
    meter.failWrites = true;
    Tick();
    EXPECT_EQ(Pin(*d, 4), kHigh);
    EXPECT_EQ(Pin(*d, 0), 0);
    d->SimStop();
}

TEST_F(HidMeterTest, AdaptersAssembleTheirFrames)
{
    const std::string vc850 = B({2, '1', '2', '3', '4', '0', 1, 1, 0, 0, 0, 0}) + "\r\n";
    const std::string vc870 = "001" "12345" "00000" "00" "0" "0000" "0" "\r\n";
    const std::string vc1008 = std::string(20, '#') + " 1.234" + "V  Z";
    const struct {
        const char* model;
        std::string feature;
        // what arrives before each tick
        std::vector<std::string> ticks;
        double value;
    } cases[] = {
        {"VC920 (@USB via Voltcraft 121598)", B({0, 0x18, 0x09, 0, 0, 3, 0, 0, 0}),
         // a line without 0x8A in front is dropped at its CR; the report after the frame lets it through
         {"12345" "\x31\x31" "00\r" "\x8A" "12345" "\x31\x31" "00\r" + std::string(7, '\x01')}, 1.2345},
        {"UNI-T UT803", B({0, 0, 0x4B, 0, 0, 2}), {"01234" "1" "000\r\n"}, 1.234},
        {"UNI-T UT803-V2", B({0, 0, 0x4B, 0, 0, 3}), {"01234" "1" "00\r\n" /* 8: refused */}, 0.0},
        {"VC850 (@USB via Voltcraft 120317)", B({0, 0x60, 0x09, 0, 0, 5, 0, 0, 0}), {vc850}, 1.234},
        // the range memory drops the frames with a new function and a new range
        {"VC870 (@USB via Voltcraft 120317)", B({0, 0x80, 0x25, 0, 0, 8, 0, 0, 0}), {vc870, vc870, vc870}, 12.345},
        // a new point drops a frame and the next five
        {"VC1008", B({0, 0x80, 0x25, 0, 0, 3, 0, 0, 0}),
         {vc1008 + vc1008 + vc1008 + vc1008 + vc1008 + vc1008 + vc1008 + std::string(7, '#')}, 1.234},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.model);
        FakeHid::Device& adapter = *hid.Find("/dev/hidraw1");
        adapter.features.clear();
        adapter.writes.clear();
        auto d = Device(c.model, 2);
        d->SimStart();
        EXPECT_EQ(adapter.features.at(0), c.feature);
        for (const std::string& data : c.ticks) {
            for (const auto& r : ChunkReports(data, 7))
                adapter.input.push_back(r);
            Tick();
        }
        EXPECT_NEAR(double(d->Meter().GetKanalWert(1)), c.value, 1e-12);
        d->SimStop();
        adapter.input.clear();
    }
    // The VC1008 asks with an output report on every tick.
    EXPECT_EQ(hid.Find("/dev/hidraw1")->writes.at(0), B({0, 0x02, 0x5A, 0, 0, 0, 0, 0, 0}));
}

TEST_F(HidMeterTest, ModelsByName)
{
    const struct {
        const char* name;
        int type;
        std::size_t pins;
    } cases[] = {{"VC830 (@USB via Voltcraft 120317)", 5, 3}, {"VC850 (@USB via Voltcraft 120317)", 6, 3},
                 {"VC870 (@USB via Voltcraft 120317)", 7, 4}, {"VC1008", 3, 2},
                 {"UNI-T UT803-V2", 8, 3}};
    for (const auto& c : cases) {
        auto d = Device(c.name, 0);
        EXPECT_EQ(d->ModelType(), c.type) << c.name;
        EXPECT_EQ(d->MeterPort().Pins.size(), c.pins) << c.name;
        EXPECT_EQ(d->Wanted.DeviceIndex, 0) << c.name;
    }
    auto d = NewObject<THID_DMM>();
    EXPECT_EQ(d->ModelTypeOfName("no such meter"), 0);
}

} // namespace
} // namespace mx
