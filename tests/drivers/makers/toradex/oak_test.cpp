// Toradex Oak devices on the fake HID backend: two humidity sensors and one of each other kind replay input
// reports; the feature and output reports the devices send are recorded.

#include <gtest/gtest.h>

#include "core/property_page.h"
#include "core/translation.h"
#include "drivers/makers/toradex/oak.h"
#include "io/io_services.h"
#include "io/pin_edit.h"
#include "platform/hid_backend.h"
#include "support/device_harness.h"

using namespace mx;
using namespace mx::test;

namespace {

// Each int is narrowed to one char, so 0xF0 becomes a single byte. The string is as long as the
// list, zeros included, which a string literal with embedded zeros would not give.
std::string bytes(std::initializer_list<int> list)
{
    std::string s;
    for (int b : list)
        s += char(b);
    return s;
}

// A 32-byte input report with `values` from byte 3 on.
std::string report(std::initializer_list<int> values)
{
    // Three zero bytes come first, so the first value lands in byte 3: report({0xE8, 0x03}) has
    // 0xE8 at index 3 and 0x03 at index 4.
    std::string r = std::string(3, '\0') + bytes(values);
    // Pads to the full report size, so channels a case does not list read as 0.
    r.resize(kOakReportSize, '\0');
    return r;
}

// Ten modules that every test starts with. Products 1 appear twice so that a test can choose
// between two modules of one kind; list entries follow the order in which matching modules are
// added here. The sleep hook only counts, so waits in the drivers take no real time.
struct OakFixture : ::testing::Test {
    OakFixture() : sleep(SetSleepHook([this](int) { ++sleeps; }))
    {
        hid.Add(kOakVendor, 1, "/dev/hidraw0", "Humidity");
        hid.Add(kOakVendor, 1, "/dev/hidraw1", "Humidity");
        hid.Add(kOakVendor, 2, "/dev/hidraw2", "Pressure");
        hid.Add(kOakVendor, 10, "/dev/hidraw3", "Tilt");
        hid.Add(kOakVendor, 13, "/dev/hidraw4", "Relay");
        hid.Add(kOakVendor, 16, "/dev/hidraw5", "DIO");
        hid.Add(kOakVendor, 14, "/dev/hidraw6", "10V");
        hid.Add(kOakVendor, 15, "/dev/hidraw7", "Opto");
        hid.Add(kOakVendor, 11, "/dev/hidraw8", "Rotation");
        hid.Add(kOakVendor, 4, "/dev/hidraw9", "Acceleration");
    }
    ~OakFixture() override
    {
        // The harness goes first, while the fake HID, the clock and the counting hook still exist.
        // The earlier hook is then put back, because the installed one captures this fixture and
        // must not outlive it.
        h.reset();
        SetSleepHook(sleep);
    }
    // A device of class D choosing list entry `choice` of its dialog.
    template <class D> DeviceHarness& make(int choice = 1)
    {
        // getKonfigData builds the list that DeviceChoice indexes, so it comes before the choice,
        // and ApplyConfig then takes the choice over. Entry 0 is "Kein" (no module) and entry 1
        // the first matching module.
        auto device = NewObject<D>();
        device->getKonfigData();
        device->DeviceChoice = choice;
        device->ApplyConfig();
        PinEditor().DeviceDialogClosed();
        // Replaces the harness of an earlier make, so a reference returned before is no longer
        // valid after this call.
        h = std::make_unique<DeviceHarness>(std::move(device));
        for (int i = 0; i < h->Component().InputCount; ++i) // open inputs read high
            h->Set(i, 0);
        return *h;
    }
    // The path must be one that was added, since the result of Find is dereferenced without a
    // check.
    FakeHid::Device& dev(const char* path) { return *hid.Find(path); }

    // Declaration order matters: scopedClock and scopedHid hold pointers to the members just
    // before them, so they must be built after those and destroyed before them. The harness comes
    // last and is therefore the first to go in any case.
    SteppingClock clock;
    ScopedClock scopedClock{&clock};
    FakeHid hid;
    ScopedHid scopedHid{&hid};
    std::function<void(int)> sleep;
    int sleeps = 0; // passes of the waits (each sleeps 1 ms in the slow mode)
    std::unique_ptr<DeviceHarness> h;
};

} // namespace

// Pins down the two helpers the other tests rely on. A feature report is 33 bytes with 1 in byte
// 3, the first argument in byte 4 and the second in byte 6; the rest is zero.
TEST(OakReports, LayoutsAndWords)
{
    const std::string f = OakFeature(3, 0xF0);
    ASSERT_EQ(f.size(), 33u);
    EXPECT_EQ(f.substr(0, 7), bytes({0, 0, 0, 1, 3, 0, 0xF0}));
    EXPECT_EQ(f.find_first_not_of('\0', 7), std::string::npos);
    // Words are little-endian: 0xE8 + 0x03 * 256 = 232 + 768 = 1000.
    EXPECT_EQ(OakWord(report({0xE8, 0x03}), 3), 1000);
    // The word at 3 also needs byte 4, but this report ends at index 3. The result is 0, not the
    // half word 0xFF.
    EXPECT_EQ(OakWord(bytes({0, 0, 0, 0xFF}), 3), 0) << "a word past the end of a short report";
}

// One row of the decoding table. The device is made through a function because its class is a
// template argument and because it must be built only when its row runs: each make replaces the
// harness of the row before.
struct DecodeCase {
    const char* name;
    std::function<DeviceHarness&(OakFixture&)> make;
    const char* path;
    std::string input;
    std::vector<std::pair<const char*, double>> expected;
};

// Feeds one raw report per sensor kind and checks the scaled pins. For example the pressure words
// are 0x03E8 = 1000, giving P = 10000 (times 10), and 0x0BC2 = 3010, giving T = 301.0 (divided by
// 10). The bytes FF FF tell signed from unsigned words: the tilt sensor reads 65535 and shows
// 65.535, the acceleration sensor reads -1 and shows -0.001.
TEST_F(OakFixture, SensorsDecodeTheirReports)
{
    const std::vector<DecodeCase> cases = {
        {"pressure", [](OakFixture& f) -> DeviceHarness& { return f.make<TOak_Pressure>(); }, "/dev/hidraw2",
         report({0xE8, 0x03, 0xC2, 0x0B}), {{"P", 10000.0}, {"T", 301.0}}},
        {"humidity", [](OakFixture& f) -> DeviceHarness& { return f.make<TOak_Feuchte>(); }, "/dev/hidraw0",
         report({0x10, 0x27, 0x77, 0x74}), {{"RH", 1.0}, {"T", 298.15}}},
        {"tilt word FF FF unsigned", [](OakFixture& f) -> DeviceHarness& { return f.make<TOak_Tilt>(); },
         "/dev/hidraw3", report({0xFF, 0xFF, 0x10, 0x27, 0x20, 0x4E}), {{"ACC", 65.535}, {"ZEN", 1.0}, {"AZI", 2.0}}},
        {"acceleration word FF FF signed", [](OakFixture& f) -> DeviceHarness& { return f.make<TOak_Acc>(2); },
         "/dev/hidraw9", report({0xFF, 0xFF, 0xE8, 0x03, 0x18, 0xFC}), {{"AX", -0.001}, {"AY", 1.0}, {"AZ", -1.0}}},
        {"rotation", [](OakFixture& f) -> DeviceHarness& { return f.make<TOak_MagR>(); }, "/dev/hidraw8",
         report({0x10, 0x27, 0x2A, 0x00, 0x03, 0x00}), {{"RAD", 1.0}, {"MAG", 42.0}, {"STA", 3.0}}},
        {"10 V channels signed", [](OakFixture& f) -> DeviceHarness& { return f.make<TOak_10V>(); }, "/dev/hidraw6",
         report({0x18, 0xFC, 0x10, 0x27}), {{"CH0", -1.0}, {"CH1", 10.0}, {"CH2", 0.0}}},
        {"opto bits of byte 3", [](OakFixture& f) -> DeviceHarness& { return f.make<TOak_OptoIn>(); },
         "/dev/hidraw7", report({0x81}), {{"CH0", 5.0}, {"CH1", 0.0}, {"CH7", 5.0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        DeviceHarness& run = c.make(*this);
        for (const auto& [label, value] : c.expected)
            run.WireOutput(run.OutputIndex(label));
        run.Start();
        // Each row has a module path of its own, so exactly one open is expected. The check also
        // shows that the choice led to the intended module.
        ASSERT_EQ(hid.Find(c.path)->opens, 1);
        // Queued only after Start, because the start of a run flushes the module's input.
        hid.Find(c.path)->input.push_back(c.input);
        run.Step();
        for (const auto& [label, value] : c.expected)
            EXPECT_NEAR(double(run.Out(label)), value, 1e-9) << label;
        run.Stop();
    }
}

// Follows the read schedule by moving the clock by hand. The first step reads at once and finds
// nothing; after that a read is due only when 1000 ms have passed since the last one, even if that
// one was silent. Each read takes one report, oldest first: the words 10000 and 20000 show as
// 100.0 and 200.0.
TEST_F(OakFixture, IntervalPortReadsTheOldestReportOncePerInterval)
{
    DeviceHarness& run = make<TOak_Feuchte>();
    run.Start();
    FakeHid::Device& sensor = dev("/dev/hidraw0");
    EXPECT_EQ(sensor.flushes, 1);
    EXPECT_EQ(sensor.numInputBuffers, 100);
    run.Step();
    EXPECT_EQ(run.Out("T"), 0.0L) << "silence leaves the pins as they are";
    sensor.input.push_back(report({0, 0, 0x10, 0x27}));
    sensor.input.push_back(report({0, 0, 0x20, 0x4E}));
    run.Step(); // the interval of the silent read has not passed
    EXPECT_EQ(run.Out("T"), 0.0L);
    clock.AdvanceMs(1000);
    run.Step();
    EXPECT_DOUBLE_EQ(double(run.Out("T")), 100.0) << "the oldest queued report";
    // One millisecond short of the interval, so the second report stays queued; the next advance
    // by 1 ms completes the 1000 and lets it through.
    clock.AdvanceMs(999);
    run.Step();
    EXPECT_DOUBLE_EQ(double(run.Out("T")), 100.0);
    clock.AdvanceMs(1);
    run.Step();
    EXPECT_DOUBLE_EQ(double(run.Out("T")), 200.0);
    clock.AdvanceMs(1000);
    run.Step();
    EXPECT_DOUBLE_EQ(double(run.Out("T")), 200.0) << "nothing queued: the value stays";
    run.Stop();
}

// Two modules share product 1, so only the chosen index tells them apart. Choice 2 must open the
// second and leave the first untouched.
TEST_F(OakFixture, StartAndStopFeatureReportsAndTheChosenSecondSensor)
{
    DeviceHarness& run = make<TOak_Feuchte>(2);
    EXPECT_EQ(run.DeviceAs<THID_OAK>().Wanted.DeviceIndex, 2);
    run.Start();
    EXPECT_EQ(dev("/dev/hidraw0").opens, 0);
    FakeHid::Device& second = dev("/dev/hidraw1");
    ASSERT_EQ(second.opens, 1);
    // The whole list is compared: the start sends the feature (1, 1) and nothing else. The stop
    // sends (1, 0) as the last one and closes the handle.
    EXPECT_EQ(second.features, std::vector<std::string>{OakFeature(1, 1)});
    run.Stop();
    EXPECT_EQ(second.features.back(), OakFeature(1, 0));
    EXPECT_EQ(hid.OpenCount(), 0);
}

TEST_F(OakFixture, RecordKeepsIdsAsRawBytesAndTheDeviceIndex)
{
    DeviceHarness& run = make<TOak_Feuchte>(2);
    const QByteArray record = DeviceBytes(run.Device());
    ASSERT_GE(record.size(), 4);
    // The ids are little-endian words at the very end of the record: 0x67 + 0x1B * 256 = 103 +
    // 6912 = 7015. The explicit length 4 is needed because the bytes contain a zero.
    EXPECT_EQ(record.right(4), QByteArray("\x67\x1B\x01\x00", 4)) << "vendor 7015 and product 1, no tags";

    auto copy = NewObject<TOak_Feuchte>();
    // Set to a different value first, so that the 2 found below can only come from the record.
    copy->Wanted.DeviceIndex = 0;
    ReadDevice(*copy, record);
    EXPECT_EQ(copy->Wanted.VendorId, kOakVendor);
    EXPECT_EQ(copy->Wanted.ProductId, 1);
    EXPECT_EQ(copy->Wanted.DeviceIndex, 2);
    EXPECT_EQ(copy->BaseAddress, 2);
}

// The class itself carries product 10, the id of the tilt sensor, yet its list also offers product
// 4. That is why the decoding test picks entry 2 to reach the acceleration module.
TEST_F(OakFixture, AccelerationClassPicksItsPortAndWorksWithProduct10)
{
    auto acc = NewObject<TOak_Acc>();
    EXPECT_EQ(acc->ProductId, 10);
    EXPECT_EQ(acc->Wanted.ProductId, 10);
    EXPECT_EQ(acc->Name, "Toradex Oak\rAcceleration Sensor");
    ASSERT_EQ(acc->Ports.size(), 1u);
    EXPECT_NE(dynamic_cast<TOAK_AccPort*>(acc->Ports[0].get()), nullptr);
    acc->getKonfigData();
    PinEditor().DeviceDialogClosed();
    // "none", the tilt sensor (product 10) and the acceleration sensor (product 4).
    EXPECT_EQ(acc->DeviceNames.size(), 3u);
    // An id without a name of its own falls back to the general name.
    EXPECT_EQ(THID_OAK::OakName(99), "Toradex Oak");
}

// The relay report is a zero byte followed by one byte per relay, so RL1 sits in byte 2 and RL3 in
// byte 4. The writes are counted after each phase: a report goes out at the first step of a run
// and when a relay changes, and it carries all four states.
TEST_F(OakFixture, RelaysSendTheirStateAtEveryRunsFirstStepThenOnlyChanges)
{
    DeviceHarness& run = make<TOak_Relais>();
    FakeHid::Device& relay = dev("/dev/hidraw4");
    run.Start();
    EXPECT_TRUE(relay.writes.empty()) << "nothing before the first step";
    run.Step(3);
    ASSERT_EQ(relay.writes.size(), 1u) << "all LOW, written once";
    EXPECT_EQ(relay.writes[0], bytes({0, 0, 0, 0, 0}));
    run.SetLogic(run.InputIndex("RL1"), true);
    run.Step(2);
    ASSERT_EQ(relay.writes.size(), 2u);
    EXPECT_EQ(relay.writes[1], bytes({0, 0, 1, 0, 0}));
    run.SetLogic(run.InputIndex("RL3"), true);
    run.Step();
    ASSERT_EQ(relay.writes.size(), 3u);
    EXPECT_EQ(relay.writes[2], bytes({0, 0, 1, 0, 1})) << "every relay's present state";
    // A report the module refuses is made again at the next step.
    relay.failWrites = true;
    // The refused report is not recorded in writes, so the count goes from 3 to 4 only when the
    // next step repeats it, although no input changed in between.
    run.SetLogic(run.InputIndex("RL3"), false);
    run.Step();
    relay.failWrites = false;
    run.Step();
    ASSERT_EQ(relay.writes.size(), 4u);
    EXPECT_EQ(relay.writes[3], bytes({0, 0, 1, 0, 0}));
    run.Stop();
    // The inputs are the same as before the stop; the new run must send them all the same.
    run.Start();
    run.Step();
    ASSERT_EQ(relay.writes.size(), 5u) << "the module may have been switched meanwhile";
    EXPECT_EQ(relay.writes[4], bytes({0, 0, 1, 0, 0}));
    run.Stop();
}

// Every Oak kind with no module: "Kein" chosen, or the first module chosen and then unplugged. Relays that change
// reach nothing, so no step pauses for them; only the modules whose step waits in every case (1 ms after each
// read of the 10 V and opto modules, 10 ms in each step of the digital-IO module) still wait.
TEST_F(OakFixture, AbsentModulesCostAStepNoWaitOfTheirOwn)
{
    const struct {
        const char* name;
        std::function<DeviceHarness&(OakFixture&, int)> make;
        bool waitsEveryStep;
    } kinds[] = {
        {"humidity", [](OakFixture& f, int c) -> DeviceHarness& { return f.make<TOak_Feuchte>(c); }, false},
        {"pressure", [](OakFixture& f, int c) -> DeviceHarness& { return f.make<TOak_Pressure>(c); }, false},
        {"lux", [](OakFixture& f, int c) -> DeviceHarness& { return f.make<TOak_Lux>(c); }, false},
        {"distance", [](OakFixture& f, int c) -> DeviceHarness& { return f.make<TOak_Distance>(c); }, false},
        {"motion", [](OakFixture& f, int c) -> DeviceHarness& { return f.make<TOak_Motion>(c); }, false},
        {"4-20 mA", [](OakFixture& f, int c) -> DeviceHarness& { return f.make<TOak_420mA>(c); }, false},
        {"tilt", [](OakFixture& f, int c) -> DeviceHarness& { return f.make<TOak_Tilt>(c); }, false},
        {"rotation", [](OakFixture& f, int c) -> DeviceHarness& { return f.make<TOak_MagR>(c); }, false},
        {"relays", [](OakFixture& f, int c) -> DeviceHarness& { return f.make<TOak_Relais>(c); }, false},
        {"10 V", [](OakFixture& f, int c) -> DeviceHarness& { return f.make<TOak_10V>(c); }, true},
        {"opto inputs", [](OakFixture& f, int c) -> DeviceHarness& { return f.make<TOak_OptoIn>(c); }, true},
        {"digital IO", [](OakFixture& f, int c) -> DeviceHarness& { return f.make<TOak_DIO>(c); }, true},
        {"acceleration", [](OakFixture& f, int c) -> DeviceHarness& { return f.make<TOak_Acc>(c); }, false},
    };
    // These four kinds have no module in the fixture. Without one, their list would have no entry
    // 1 to choose.
    hid.Add(kOakVendor, 3, "/dev/hidraw10", "Lux");
    hid.Add(kOakVendor, 5, "/dev/hidraw11", "Distance");
    hid.Add(kOakVendor, 6, "/dev/hidraw12", "Motion");
    hid.Add(kOakVendor, 9, "/dev/hidraw13", "4-20 mA");
    constexpr int kSteps = 20;
    for (const auto& kind : kinds)
        for (const bool unplugged : {false, true}) {
            SCOPED_TRACE(std::string(kind.name) + (unplugged ? ": module 1 unplugged" : ": Kein"));
            // The round before left every vendor id at 99; the modules must be found again while
            // make builds the list.
            for (FakeHid::Device& d : hid.devices)
                d.entry.vendorId = kOakVendor;
            DeviceHarness& run = kind.make(*this, unplugged ? 1 : 0);
            EXPECT_EQ(run.DeviceAs<THID_OAK>().Wanted.DeviceIndex, unplugged ? 1 : 0);
            // Changing the vendor id after the choice is made stands for unplugging: the device
            // still wants module 1, but Start finds no match.
            for (FakeHid::Device& d : hid.devices)
                d.entry.vendorId = 99;
            run.Start();
            ASSERT_EQ(hid.OpenCount(), 0);
            // Reset after Start, so that only waits made by the steps count.
            sleeps = 0;
            for (int i = 0; i < kSteps; ++i) {
                // Every output changes in every step.
                for (int k = 0; k < run.Component().InputCount; ++k)
                    run.SetLogic(k, i % 2 == 0);
                run.Step();
            }
            if (kind.waitsEveryStep) {
                EXPECT_GT(sleeps, 0);
            } else {
                EXPECT_EQ(sleeps, 0);
                EXPECT_EQ(run.idleSteps, 0) << "steps ran inside a wait";
            }
            run.Stop();
        }
    // Checked once after all kinds, since the fixture's modules collect the writes of every round.
    for (FakeHid::Device& d : hid.devices)
        for (const std::string& w : d.writes)
            ADD_FAILURE() << "a report reached an absent module: " << w.size() << " bytes";
}

// Covers the digital-IO module's start sequence, its output report and its input report, which
// place the ports differently: outputs use bytes 1, 3 and 5 for A, B and C, inputs the adjacent
// bytes 3, 4 and 5.
TEST_F(OakFixture, DigitalIoDirectionsAndReports)
{
    DeviceHarness& run = make<TOak_DIO>();
    auto& dio = run.DeviceAs<TOak_DIO>();
    ASSERT_EQ(dio.Ports.size(), 3u);
    EXPECT_EQ(dio.Ports[0]->Name, "Port A");
    // Output mode 1 on pin C1 alone, which must show up as bit 1, 0x02, in port C's mode mask
    // below.
    dio.Ports[2]->Pin(1).DriverData[kOakOutputModeSlot] = 1;
    FakeHid::Device& board = dev("/dev/hidraw5");
    run.Start();
    // For each port a direction mask goes out and then an output mode mask: features 2 and 5 for
    // A, 3 and 6 for B, 4 and 7 for C. A set direction bit means output, so A's 0xF0 stands for A4
    // to A7. The feature (1, 1) comes last.
    const std::vector<std::string> starts = {OakFeature(2, 0xF0), OakFeature(5, 0), OakFeature(3, 0),
                                             OakFeature(6, 0),    OakFeature(4, 0xFF), OakFeature(7, 0x02),
                                             OakFeature(1, 1)};
    EXPECT_EQ(board.features, starts);

    run.SetLogic(run.InputIndex("A5"), true);
    run.SetLogic(run.InputIndex("C0"), true);
    run.Step();
    ASSERT_EQ(board.writes.size(), 1u) << "the outputs go out without waiting for a report";
    // A5 is bit 5 of port A, 0x20 in byte 1; C0 is bit 0 of port C, 0x01 in byte 5.
    EXPECT_EQ(board.writes[0], bytes({0, 0x20, 0, 0, 0, 0x01, 0}));
    // 0x05 sets bits 0 and 2, so A0 and A2 go high while A1 stays low; 0x80 sets B7.
    board.input.push_back(report({0x05, 0x80, 0xFF}));
    run.Step();
    EXPECT_EQ(run.Out("A0"), kHigh);
    EXPECT_EQ(run.Out("A1"), kLow);
    EXPECT_EQ(run.Out("A2"), kHigh);
    EXPECT_EQ(run.Out("B7"), kHigh);
    board.input.push_back(report({0, 0, 0}));
    run.Step();
    EXPECT_EQ(board.writes.size(), 1u) << "unchanged outputs send nothing";
    EXPECT_EQ(run.Out("A0"), kLow);
    run.Stop();
}

// Drives the pin page as a user would, with PageRecorder filling in the combo boxes, and then
// checks that the edited pins reach the feature reports of a run.
TEST_F(OakFixture, PinPageSetsDirectionAndOutputMode)
{
    auto dio = NewObject<TOak_DIO>();
    dio->getKonfigData();
    ASSERT_TRUE(PinEditor().OnConfigure);
    PageRecorder pages;
    // In the direction box, index 0 makes the pin an input and index 1 an output.
    pages.fill = [](TPropPage& page) {
        PageRecorder::Find<TComboProp>(page, TranslateU("Richtung"))->ItemIndex = 0;
        PageRecorder::Find<TComboProp>(page, "Output mode")->ItemIndex = 1;
    };
    TPin& a4 = dio->Ports[0]->Pin(4);
    ASSERT_TRUE(a4.IsOutput);
    // ConfigureCurrent acts on the pin shown, so port and pin are selected first.
    PinEditor().SelectPort(0);
    PinEditor().ShowPin(4);
    PinEditor().ConfigureCurrent();
    ASSERT_EQ(pages.pages.size(), 1u);
    EXPECT_EQ(pages.pages[0].caption, "A4");
    EXPECT_FALSE(a4.IsOutput);
    EXPECT_EQ(a4.DriverData[kOakOutputModeSlot], 1);
    PinEditor().DeviceDialogClosed();

    // Port A all inputs: direction mask 0 at run start; a cancelled page changes nothing.
    for (int n = 5; n < 8; ++n)
        dio->Ports[0]->Pin(n).IsOutput = false;
    // The page now asks for an output but is cancelled, so A5 must remain an input.
    pages.answer = kPropCancel;
    pages.fill = [](TPropPage& page) { PageRecorder::Find<TComboProp>(page, TranslateU("Richtung"))->ItemIndex = 1; };
    EXPECT_EQ(EditOakPin(dio->Ports[0]->Pin(5)), kPropCancel);
    EXPECT_FALSE(dio->Ports[0]->Pin(5).IsOutput);
    dio->DeviceChoice = 1;
    dio->ApplyConfig();
    // Takes ownership of the device, so dio must not be used from here on. Being local, this
    // harness ends before the fixture's clock and fake HID.
    DeviceHarness run{std::move(dio)};
    run.Start();
    EXPECT_EQ(dev("/dev/hidraw5").features.at(0), OakFeature(2, 0));
    // A4 keeps its output mode although it is now an input: bit 4 gives 0x10.
    EXPECT_EQ(dev("/dev/hidraw5").features.at(1), OakFeature(5, 0x10));
    run.Stop();
}
