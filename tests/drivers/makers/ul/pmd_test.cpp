// The PMD boxes against the fake Universal Library: gain codes, port halves, counter resets, range pages,
// the mode row and the stored record.

#include <gtest/gtest.h>

#include "drivers/makers/ul/pmd1008.h"
#include "drivers/makers/ul/pmd_boxes.h"
#include "io/pin_edit.h"
#include "platform/ini_file.h"
#include "ul_fixture.h"

using namespace mx;
using namespace mx::test;

namespace {

using Pmd1008 = ULRun<TPMD1008>;
using Pmd1208LS = ULRun<TPMD1208LS>;
using Pmd1208FS = ULRun<TPMD1208FS>;
using Pmd1608 = ULRun<TPMD1608>;
using Pmd1024 = ULRun<TPMD1024>;

// Opens the range page of pin n of port p through the pins-and-ports panel and picks item `choice`.
void pickPinItem(int port, int pin, const AnsiString& row, int choice)
{
    // Works only while the device page is open, as the panel shows that device. A failed ASSERT
    // leaves just this helper, not the calling test.
    TPinEdit& editor = PinEditor();
    editor.SelectPort(port);
    editor.ShowPin(pin);
    ASSERT_TRUE(editor.CanConfigureCurrent());
    // The recorder has to be alive before ConfigureCurrent opens the page: its `fill` callback
    // makes the choice in place of a user.
    PageRecorder pages;
    pages.fill = [&](TPropPage& page) { PageRecorder::Find<TComboProp>(page, row)->ItemIndex = choice; };
    editor.ConfigureCurrent();
}

} // namespace

// The stored range choice counts only in differential mode. Choice 4 on channel 2 is ignored at
// first (gain code 1), then gives gain code 2 and a range of -2.5 to 2.5 V.
TEST_F(Pmd1008, DifferentialRangesGiveTheirGainCodesSingleEndedAlwaysOne)
{
    install();
    make();
    // Single-ended: range pages are not offered and every channel reads with gain 1.
    device().AInPort().Pin(2).DriverData[1] = 4;
    h->Start();
    // Drops the calls made at run start, so the count below covers one step.
    fake.Take();
    h->Step();
    Calls calls = fake.Take("cbAIn");
    // An ASSERT, because calls[2] would read past the end of a shorter list.
    ASSERT_EQ(calls.size(), 8u);
    EXPECT_EQ(calls[2], "cbAIn(0,2,1)");
    h->Stop();

    // Differential with "+/- 2.50 V" on channel 2, chosen on the pin's page in the dialog.
    ASSERT_EQ(configure([&](TPropPage& page) {
                  // Setting ItemIndex does not stand for a user's edit by itself; Edited() reports
                  // the change, and the port shrinks from eight channels to four while the dialog
                  // is still open.
                  auto& mode = row<TComboProp>(page, TranslateU("Modus"));
                  mode.ItemIndex = 1;
                  mode.Edited();
                  EXPECT_EQ(device().AInPort().Pins.size(), 4u);
                  pickPinItem(0, 2, TranslateU("Bereich"), 4);
              }),
              kPropOk);
    // Looked up after the dialog, because the mode change has altered the pin list.
    TPin& ch2 = device().AInPort().Pin(2);
    EXPECT_EQ(ch2.Min, -2.5L);
    EXPECT_EQ(ch2.Max, 2.5L);
    EXPECT_TRUE(has(fake.Take(), "cbSetConfig(2,0,0,7,4)"));
    // 4095 is the largest 12-bit reading and must come out as the top of the range, 2.5 V.
    fake.Value("cbAIn", 2, 0, 4095);
    h->Start();
    // The mode is sent at OK and again at run start; the earlier Take has already removed the
    // first call, so this one is new.
    EXPECT_TRUE(has(fake.Take(), "cbSetConfig(2,0,0,7,4)"));
    h->Step();
    calls = fake.Take("cbAIn");
    // Compares the whole list: four channels in order, and the changed gain on channel 2 alone.
    EXPECT_EQ(calls, (Calls{"cbAIn(0,0,1)", "cbAIn(0,1,1)", "cbAIn(0,2,2)", "cbAIn(0,3,1)"}));
    EXPECT_EQ(out("CH2"), 2.5L);
    h->Stop();
}

TEST_F(Pmd1008, ModeRowReshapesTheInputsAndCancelRestoresThem)
{
    install();
    make();
    EXPECT_EQ(configure(
                  [&](TPropPage& page) {
                      auto& mode = row<TComboProp>(page, TranslateU("Modus"));
                      mode.ItemIndex = 1;
                      mode.Edited();
                      // The change takes effect on the device at once, so Cancel has to undo it
                      // rather than merely not apply it.
                      EXPECT_EQ(device().AInPort().Pins.size(), 4u);
                      EXPECT_EQ(PinEditor().PinCount(), 4);
                      // A pin without a range (port A) opens no page.
                      PageRecorder pages;
                      // Place 5 in the port list is port A, a digital port.
                      PinEditor().SelectPort(5);
                      PinEditor().ShowPin(0);
                      PinEditor().ConfigureCurrent();
                      EXPECT_TRUE(pages.pages.empty());
                  },
                  kPropCancel),
              kPropCancel);
    EXPECT_FALSE(device().Differential);
    EXPECT_EQ(device().AInPort().Pins.size(), 8u);
    // The flat pin list must be back too, not just the port: CH7 exists only with eight inputs.
    EXPECT_GE(h->OutputIndex("CH7"), 0);
}

TEST_F(Pmd1008, PortCHalvesOutputsWrittenOnChangeAndOnlyThen)
{
    install();
    make();
    ASSERT_EQ(configure([&](TPropPage& page) {
                  // The text of the first board row comes from the library's board 0.
                  EXPECT_EQ(row<TComboProp>(page, TranslateU("Gerät") + " (InstaCal Bd#)").Items.at(0),
                            "Board #0: \"PMD-1008\"");
                  row<TComboProp>(page, "Port C").ItemIndex = 1;
              }),
              kPropOk);
    EXPECT_TRUE(has(fake.Take(), "cbDConfigPort(0,12,1)"));
    // 0xA5 is 1010 0101: bits 0, 2, 5 and 7 are high, so the upper half is 10 and the lower half
    // 5.
    for (int bit = 0; bit < 8; ++bit)
        set(("C" + std::to_string(bit)).c_str(), (0xA5 >> bit) & 1 ? kHigh : kLow);
    // 0x3C has bits 2 to 5 set, which makes A2 high and A0 low below.
    fake.Value("cbDIn", 10, 0, 0x3C);
    h->Start();
    fake.Take();
    h->Step();
    Calls calls = fake.Take("cbD");
    EXPECT_TRUE(has(calls, "cbDOut(0,13,10)"));
    EXPECT_TRUE(has(calls, "cbDOut(0,12,5)"));
    EXPECT_TRUE(has(calls, "cbDIn(0,10)"));
    EXPECT_EQ(out("A2"), kHigh);
    EXPECT_EQ(out("A0"), kLow);
    h->Step();
    // The shortened text covers ports 10 to 13 together, so a write to either half of port C would
    // show.
    EXPECT_TRUE(fake.Take("cbDOut(0,1").empty());
    set("C0", kLow); // lower half 4
    h->Step();
    // 0xA5 without bit 0 is 0xA4: the upper half stays 10 and is not written again, only the lower
    // half is.
    EXPECT_EQ(fake.Take("cbDOut(0,1"), Calls{"cbDOut(0,12,4)"});
    h->Stop();
    // The next run writes the unchanged port again.
    h->Start();
    // Starting a run forgets the values last written, so both halves go out although no input has
    // changed.
    h->Step();
    EXPECT_EQ(fake.Take("cbDOut(0,1"), (Calls{"cbDOut(0,13,10)", "cbDOut(0,12,4)"}));
    h->Stop();
}

TEST_F(Pmd1008, CounterResetOnEachHighToLowChangeNotAtRunStart)
{
    install();
    make();
    fake.Value("cbCIn32", 1, 0, 123456);
    set("/RES", kLow);
    // The reset input is already low here. A low level at the start is not a change and must not
    // clear the counter.
    h->Start();
    h->Step(2);
    EXPECT_TRUE(fake.Take("cbCLoad32").empty());
    EXPECT_EQ(out("CNT"), 123456);
    set("/RES", kHigh);
    h->Step(2);
    EXPECT_TRUE(fake.Take("cbCLoad32").empty());
    set("/RES", kLow);
    // Three steps with the input low give a single reset, because the change counts and not the
    // level.
    h->Step(3);
    EXPECT_EQ(fake.Take("cbCLoad32"), Calls{"cbCLoad32(0,1,0)"});
    h->Stop();
}

TEST_F(Pmd1008, AuxiliaryLinesAndTheirDirections)
{
    install();
    make();
    fake.Value("cbDBitIn", 1, 3, 1);
    // Open inputs read high, so the lines have to be pulled low explicitly to become outputs.
    for (const char* line : {"DR0", "DR1", "DR2", "DR3"})
        set(line, kLow);
    h->Start();
    fake.Take();
    h->Step();
    Calls calls = fake.Take("cbD");
    // All direction lines low: outputs, configured once (they were inputs after construction).
    for (int n = 0; n < 4; ++n)
        EXPECT_TRUE(has(calls, "cbDConfigBit(0,1," + std::to_string(n) + ",1)")) << n;
    EXPECT_EQ(out("DI3"), kHigh);
    EXPECT_EQ(out("DI0"), kLow);
    h->Step();
    // Directions are sent only when they change; the second step with the same inputs sends none.
    EXPECT_TRUE(fake.Take("cbDConfigBit").empty());
    set("DR1", kHigh);
    h->Step();
    // Only the changed line is configured, with 2 for input.
    EXPECT_EQ(fake.Take("cbDConfigBit"), Calls{"cbDConfigBit(0,1,1,2)"});
    h->Stop();
}

TEST_F(Pmd1008, RecordRestoresDifferentialPinsAndRanges)
{
    install();
    make();
    // The mode comes first, as it reshapes the input port; pin 3 gets its range afterwards.
    device().SetDifferential(true);
    device().AInPort().Pin(3).DriverData[1] = 7;
    SetSymmetricRange(device().AInPort().Pin(3), 1);
    device().BaseAddress = 5;
    // Passes the board number on to the ports, which is why Ports[7] of the copy is expected to
    // hold 5 as well.
    device().UpdatePorts();
    device().BuildFlatPinList();
    const QByteArray bytes = Record(device());
    auto copy = NewObject<TPMD1008>();
    ReadRecord(*copy, bytes);
    EXPECT_TRUE(copy->Differential);
    ASSERT_EQ(copy->AInPort().Pins.size(), 4u);
    EXPECT_EQ(copy->AInPort().Pin(3).DriverData[1], 7);
    // Range choice 7 stands for +/- 1 V and must give gain code 4 after reading.
    EXPECT_EQ(TPMD1008_AInPort::GainCode(copy->AInPort().Pin(3)), 4);
    EXPECT_EQ(copy->AInPort().Pin(3).Max, 1.0L);
    EXPECT_EQ(copy->BaseAddress, 5);
    EXPECT_EQ(copy->Ports[7]->BaseAddress, 5);
    // Writing the copy again must give the same bytes, which also covers stored fields not checked
    // one by one.
    EXPECT_EQ(Record(*copy), bytes);
}

// With two PMD-1008 boxes, a step of one entered while the other waits returns at once.
TEST_F(Pmd1008, StepEnteredDuringAnotherBoxPauseReturnsAtOnce)
{
    install();
    make();
    DeviceHarness other(NewObject<TPMD1008>());
    h->Start();
    other.Start();
    fake.Take();
    int entered = 0;
    // OnIdle runs while a port waits inside its step, and from there the other box is stepped. The
    // callbacks refer to locals of this test, so this box must not step after the body ends.
    for (auto& port : device().Ports)
        port->OnIdle = [&] {
            ++entered;
            // The busy state is shared by the boxes, not kept per device; that is what turns the
            // inner step away.
            EXPECT_TRUE(PMD1008StepBusy());
            other.Device().MachEsJetzt();
        };
    h->Step();
    // Without this check the test would pass even if no port had ever waited.
    EXPECT_GT(entered, 0);
    EXPECT_FALSE(PMD1008StepBusy());
    // Every call of the step came from this box: 8 inputs once each.
    EXPECT_EQ(fake.Take("cbAIn").size(), 8u);
    other.Stop();
    h->Stop();
}

TEST_F(Pmd1208LS, DifferentialInputsReadVoltsThroughTheLibrary)
{
    install();
    // Built by hand instead of through make(), so that the mode and the range are set before the
    // harness takes the device.
    auto dev = NewObject<TPMD1208LS>();
    dev->SetDifferential(true);
    dev->AInPort().Pin(2).DriverData[1] = 7; // +/- 1.00 V
    h = std::make_unique<DeviceHarness>(std::move(dev));
    fake.Value("cbAIn", 2, 0, 750);
    h->Start();
    fake.Take();
    h->Step();
    const Calls calls = fake.Take();
    // Choice 7 gives range code 4, and the raw value 750 is converted with the same code to 0.75
    // V.
    EXPECT_TRUE(has(calls, "cbAIn(0,2,4)"));
    EXPECT_TRUE(has(calls, "cbToEngUnits(0,4,750)"));
    // An open input reads high.
    EXPECT_TRUE(has(calls, "cbFromEngUnits(0,101,5)"));
    // The open output input counts as 5 V, which the fake converts to 500.
    EXPECT_TRUE(has(calls, "cbAOut(0,1,101,500)"));
    EXPECT_FALSE(has(calls, "cbDIn(0,12)")); // no port C
    EXPECT_NEAR(double(out("CH2")), 0.75, 1e-6);
    h->Stop();
}

TEST_F(Pmd1208FS, StoredBoxKeepsItsNameAndOutputRangeCode)
{
    install();
    make();
    EXPECT_EQ(device().Name, "PMD-1208FS");
    const QByteArray bytes = Record(device());
    auto copy = NewObject<TPMD1208FS>();
    ReadRecord(*copy, bytes);
    EXPECT_EQ(copy->Name, "PMD-1208FS");
    // Replaces the harness, so the steps below run the box read from the record and not the one
    // that wrote it.
    h = std::make_unique<DeviceHarness>(std::move(copy));
    set("DA0", 2.0L);
    h->Start();
    h->Step();
    const Calls calls = fake.Take();
    // The output range code 114 has to survive the record; 2 V on it becomes 200.
    EXPECT_TRUE(has(calls, "cbFromEngUnits(0,114,2)"));
    EXPECT_TRUE(has(calls, "cbAOut(0,0,114,200)"));
    h->Stop();
    EXPECT_EQ(NewObject<TPMD1408FS>()->Name, "PMD-1408FS");
}

TEST_F(Pmd1608, LineSwitchedToOutputIsConfiguredAtDialogOkAndWrittenEveryStep)
{
    install();
    make();
    ASSERT_EQ(configure([&](TPropPage&) {
                  TPinEdit& editor = PinEditor();
                  // Place 3 in the port list holds the digital lines.
                  editor.SelectPort(3);
                  editor.ShowPin(5);
                  PageRecorder pages;
                  pages.fill = [](TPropPage& page) {
                      PageRecorder::Find<TComboProp>(page, TranslateU("Richtung"))->ItemIndex = 1;
                  };
                  editor.ConfigureCurrent();
                  // And a range on input 1.
                  editor.SelectPort(0);
                  editor.ShowPin(1);
                  // The same recorder gets a new `fill` before the next page opens; otherwise the
                  // direction choice would be applied to the range page.
                  pages.fill = [](TPropPage& page) {
                      PageRecorder::Find<TComboProp>(page, TranslateU("Bereich"))->ItemIndex = 2;
                  };
                  editor.ConfigureCurrent();
              }),
              kPropOk);
    Calls calls = fake.Take("cbDConfigBit");
    EXPECT_TRUE(has(calls, "cbDConfigBit(0,1,5,1)"));
    EXPECT_TRUE(has(calls, "cbDConfigBit(0,1,4,2)"));
    set("DIO5", kHigh);
    h->Start();
    fake.Take();
    h->Step(2);
    calls = fake.Take();
    // Two steps, two writes of an unchanged value: this box repeats its lines each step, unlike
    // the ports of the PMD-1008.
    EXPECT_EQ(count(calls, "cbDBitOut(0,1,5,1)"), 2);
    EXPECT_EQ(count(calls, "cbDBitIn(0,1,4)"), 2);
    // Range choice 2 gives code 14 on input 1; input 0 keeps code 1.
    EXPECT_TRUE(has(calls, "cbAIn(0,1,14)"));
    EXPECT_TRUE(has(calls, "cbAIn(0,0,1)"));
    h->Stop();
}

TEST_F(Pmd1024, UnchangedOutputPortsWriteNothingAfterTheFirstStep)
{
    install();
    make();
    ASSERT_EQ(configure([&](TPropPage& page) {
                  for (const char* p : {"Port A", "Port B", "Port C"})
                      row<TComboProp>(page, p).ItemIndex = 1;
              }),
              kPropOk);
    // One choice for port C configures both halves, 12 and 13.
    EXPECT_EQ(fake.Take("cbDConfigPort"), (Calls{"cbDConfigPort(0,10,1)", "cbDConfigPort(0,11,1)",
                                                 "cbDConfigPort(0,12,1)", "cbDConfigPort(0,13,1)"}));
    // Only A1 is high, so port A is expected as 2 and the others as 0.
    for (const char* p : {"A", "B", "C"})
        for (int bit = 0; bit < 8; ++bit)
            set((p + std::to_string(bit)).c_str(), p[0] == 'A' && bit == 1 ? kHigh : kLow);
    h->Start();
    fake.Take();
    h->Step();
    EXPECT_EQ(fake.Take("cbDOut"),
              (Calls{"cbDOut(0,10,2)", "cbDOut(0,11,0)", "cbDOut(0,13,0)", "cbDOut(0,12,0)"}));
    h->Step(3);
    const Calls calls = fake.Take();
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const std::string& c) { return c.rfind("cbDOut", 0) == 0; }),
              0);
    // Inputs go on being read while the outputs are silent: the counter once in each of the three
    // steps.
    EXPECT_EQ(count(calls, "cbCIn32(0,1)"), 3);
    EXPECT_FALSE(has(calls, "cbSetConfig(2,0,0,7,8)"));
    h->Stop();
}

// A board chosen in the dialog gets the port directions itself, not the board chosen before.
TEST_F(Pmd1024, DirectionsGoToTheBoardChosenInTheDialog)
{
    install();
    make();
    // Board and direction are chosen in one dialog, so the new board number must be in force
    // before the directions are sent.
    ASSERT_EQ(configure([&](TPropPage& page) {
                  row<TComboProp>(page, TranslateU("Gerät") + " (InstaCal Bd#)").ItemIndex = 2;
                  row<TComboProp>(page, "Port A").ItemIndex = 1;
              }),
              kPropOk);
    EXPECT_EQ(device().BaseAddress, 2);
    const Calls calls = fake.Take("cbDConfigPort");
    EXPECT_TRUE(has(calls, "cbDConfigPort(2,10,1)"));
    // Port B was not touched but still goes to board 2, as an input.
    EXPECT_TRUE(has(calls, "cbDConfigPort(2,11,2)"));
    EXPECT_FALSE(has(calls, "cbDConfigPort(0,10,1)"));
    IniFile ini(drivers.filePath("HARDWARE.INI"));
    device().SaveConnection(ini, "Hardware1");
    // The board number is stored as four digits with leading zeros.
    EXPECT_EQ(ini.ReadString("Hardware1", "Device", ""), QStringLiteral("0002"));
    EXPECT_EQ(ini.ReadString("Hardware1", "Name", ""), QStringLiteral("PMD-1024"));
    auto other = NewObject<TPMD1024>();
    other->LoadConnection(ini, "Hardware1");
    EXPECT_EQ(other->BaseAddress, 2);
    // Loading must hand the number on to the ports as well, since they make the calls.
    EXPECT_EQ(other->Ports[4]->BaseAddress, 2);
}
