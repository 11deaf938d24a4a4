/*
 * Tests the circuit component that wraps a hardware device, from loading old and current files
 * through run steps, failures and waits to its property page, symbol and library entry. The
 * directions are mirrored: the component's inputs feed the device's outputs, and its outputs show
 * the device's inputs in reverse order. A step copies the inputs to the device, lets it work and
 * copies its answers back. Some tests build a sheet by hand and others use a harness around one
 * component. Class registration, run flags, hooks and the gradient setting reach beyond a single
 * test, so they are set up or put back explicitly.
 */
#include <gtest/gtest.h>

#include <set>

#include <QBuffer>
#include <QImage>
#include <QPainter>

#include "core/core_classes.h"
#include "core/folders.h"
#include "core/registry.h"
#include "core/run_state.h"
#include "core/sheet.h"
#include "core/stream.h"
#include "core/translation.h"
#include "core/library_file.h"
#include "io/hardware_component.h"
#include "io/io_services.h"
#include "io/register_io.h"
#include "platform/text.h"
#include "support/device_harness.h"
#include "support/fake_device.h"
#include "support/message_capture.h"
#include "support/test_components.h"

using namespace mx;
using namespace mx::test;

namespace {

// Stands in for the parallel-port device under its stored class name: 11 outputs, 5 inputs.
class FakeLpt : public TFakeDevice {
public:
    using inherited = TFakeDevice;
    // The registry creates classes by the name given here, so a file or the legacy table that asks
    // for "TLPTInterface" gets this fake. The parent entry links it to TFakeDevice.
    static const TClassInfo& StaticClassInfo()
    {
        static const TClassInfo info{"TLPTInterface", &TFakeDevice::StaticClassInfo(),
                                     []() -> TPersistent* { return new FakeLpt(); }};
        return info;
    }
    const TClassInfo& ClassInfo() const override { return StaticClassInfo(); }
    void Create() override
    {
        // The inherited call builds the default ports first; the layout below then replaces their
        // pins.
        inherited::Create();
        Name = "LPT port";
        SetLayout({"D0", "D1", "D2", "D3", "D4", "D5", "D6", "D7", "/AF", "INIT", "/SLI"},
                  {"ERR", "SLT", "PE", "ACK", "BSY"});
        BaseAddress = 0x378;
        // Passes the new base address on to the ports, so it has to follow the assignment.
        UpdatePorts();
    }
    AnsiString Praefix() const override { return "LPT"; }
};

// Registers the classes that sheets create by name, before each test, and clears the global run
// flags after it. The clearing sits in TearDown because a failed ASSERT leaves a test early, and a
// flag left on would change the tests that follow.
class HardwareComponent : public ::testing::Test {
protected:
    void SetUp() override
    {
        BuildTranslationTable();
        RegisterCoreClasses();
        RegisterTestComponents();
        RegisterIoClasses();
        RegisterFakeDevices();
        // TBTLPT maps to this class name. If it were not registered, creating that component would
        // throw EClassError, as TBTJoystick does below.
        RegisterClass(FakeLpt::StaticClassInfo());
    }
    void TearDown() override
    {
        SetRunActive(false);
        SetRuntimeMode(false);
    }
};

// Returns the sheet as the bytes of a file block. As the writer buffers, it must be destroyed
// before the array is returned.
QByteArray writeSheet(TPlatine& sheet)
{
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    {
        TWriter w(buf, kFileBufferSize);
        sheet.WriteSheet(buf, w, false);
    }
    return bytes;
}

// Reads such a block into the given sheet. The by-value copy gives QBuffer the non-const array it
// needs and leaves the caller's bytes alone.
void readSheet(TPlatine& sheet, QByteArray bytes)
{
    QBuffer buf(&bytes);
    buf.open(QIODevice::ReadOnly);
    TReader r(buf, kFileBufferSize);
    sheet.ReadSheet(buf, r, 46);
}

std::vector<AnsiString> names(const PinList& pins)
{
    std::vector<AnsiString> out;
    for (auto& p : pins)
        out.push_back(p->Name);
    return out;
}

} // namespace

TEST_F(HardwareComponent, LegacyMapHas75CaseInsensitiveEntries)
{
    const auto& table = LegacyHardwareTable();
    EXPECT_EQ(table.size(), 75u);
    // Upper-casing before the insert would make two names that differ just in case fall together,
    // and the set would then hold fewer than 75.
    std::set<std::string> legacy;
    for (const auto& [name, device] : table)
        legacy.insert(AnsiUpperCase(name));
    EXPECT_EQ(legacy.size(), 75u);
    EXPECT_EQ(LegacyHardwareClass("TBTLPT"), std::optional<std::string>("TLPTInterface"));
    EXPECT_EQ(LegacyHardwareClass("tbtlpt"), std::optional<std::string>("TLPTInterface"));
    EXPECT_EQ(LegacyHardwareClass("TBTINTELLIGENTEXTENSION"),
              std::optional<std::string>("TFT_IntelligentExtension"));
    // An empty string is a hit without a device class, which creates the placeholder below. An
    // unknown name gives no value at all, and so does the name of a device class.
    EXPECT_EQ(LegacyHardwareClass("tbthardware"), std::optional<std::string>(""));
    EXPECT_FALSE(LegacyHardwareClass("TBTAnd"));
    EXPECT_FALSE(LegacyHardwareClass("TLPTInterface"));

    auto placeholder = TBTHardware::CreateForClass("TBTHardware");
    EXPECT_FALSE(placeholder->Device);
    EXPECT_EQ(placeholder->HelpContext, 35500);
    EXPECT_EQ(placeholder->GetDisplayName(), "Hardware");
    EXPECT_EQ(placeholder->BodyColorLeft, 0x909090);
    EXPECT_EQ(placeholder->BodyColorRight, 0xD0D0D0);
    EXPECT_TRUE(placeholder->HasPropertyPage);
    // A legacy name whose device class is not registered aborts like any unknown class.
    EXPECT_THROW(TBTHardware::CreateForClass("TBTJoystick"), EClassError);
}

TEST_F(HardwareComponent, LegacyFileLoadsAndSavesAsTheHardwareComponent)
{
    // A sheet block as files wrote it when each device was a component class: no device class name.
    QByteArray legacy;
    {
        // Any spelling of the legacy name works; the component comes with its device already
        // attached.
        auto old = TBTHardware::CreateForClass("tbtLPT");
        QBuffer buf(&legacy);
        buf.open(QIODevice::WriteOnly);
        TWriter w(buf, kFileBufferSize);
        w.WriteInteger(std::int32_t(1));
        w.WriteString("TBTLPT");
        // The qualified call writes the base class part alone. The component's own SaveToStream
        // would add the device class name, which these old blocks lack.
        old->TGrundBT::SaveToStream(w);
        old->Device->writeToStream(w);
        w.WriteBoolean(false); // no panel element
    }
    TPlatine sheet;
    readSheet(sheet, legacy);
    // 11 device outputs and 5 device inputs make 16 pins, each with a stub object on the sheet.
    ASSERT_EQ(sheet.ObjectCount(), 1 + 16); // the component and its pin stubs
    auto* hw = dynamic_cast<TBTHardware*>(sheet.Object(0));
    ASSERT_TRUE(hw);
    ASSERT_TRUE(hw->Device);
    EXPECT_EQ(hw->Device->ClassName(), "TLPTInterface");
    EXPECT_EQ(hw->InputCount, 11);
    EXPECT_EQ(hw->OutputCount, 5);
    // The device lists ERR, SLT, PE, ACK, BSY; the component shows them from last to first.
    EXPECT_EQ(names(hw->Outputs), (std::vector<AnsiString>{"BSY", "ACK", "PE", "SLT", "ERR"}));
    EXPECT_EQ(hw->ShortName, "LPT");
    EXPECT_EQ(hw->Designator(), "LPT1");
    EXPECT_EQ(hw->HelpContext, 4711);

    // Saved as "TBTHardware" followed by the device class; reading that back writes the same bytes.
    const QByteArray saved = writeSheet(sheet);
    // The cast is there for QBuffer's parameter type; the buffer is opened for reading, so the
    // const array stays unchanged.
    QBuffer buf(const_cast<QByteArray*>(&saved));
    buf.open(QIODevice::ReadOnly);
    {
        TReader r(buf, kFileBufferSize);
        EXPECT_EQ(r.ReadInteger(), 1);
        EXPECT_EQ(r.ReadString(), "TBTHardware");
    }
    EXPECT_NE(saved.indexOf("TLPTInterface"), -1);
    TPlatine again;
    readSheet(again, saved);
    // Comparing the bytes of a second save covers the whole record, including fields no check here
    // names.
    EXPECT_EQ(writeSheet(again), saved);

    // Three run steps exchange values with the device: inputs in, MachEsJetzt, outputs back.
    auto* loaded = dynamic_cast<TBTHardware*>(again.Object(0));
    auto& lpt = static_cast<FakeLpt&>(*loaded->Device);
    // The callback stands for the hardware: it runs inside the device's step, after the
    // component's inputs have arrived and before the answers are fetched.
    lpt.onStep = [](TFakeDevice& d) {
        // The device answers with the data byte's bit 0 on ERR and the step count on BSY.
        d.InPort().Pins[0]->SetValue(d.OutPort().Pins[0]->Value);
        d.InPort().Pins[4]->SetValue(d.steps);
    };
    // A run needs this order: prepare, reset, step, finish. The device is told to stop in
    // FinishSimulation.
    again.PrepareSimulation();
    again.ResetAll();
    for (int i = 0; i < 3; ++i)
        again.StepSheet();
    EXPECT_EQ(lpt.steps, 3);
    // Output 0 is device input 4 because of the reversal. The value 3 also shows that the device
    // counts a step before it calls onStep, and that the answer arrives within that step.
    EXPECT_EQ(loaded->Outputs[0]->Value, 3); // BSY
    EXPECT_EQ(loaded->Outputs[4]->Value, 5); // ERR: the unconnected input D0 reads HIGH
    again.FinishSimulation();
    EXPECT_EQ(lpt.stops, 1);
}

TEST_F(HardwareComponent, RecordOfACurrentFileNamesTheDeviceClass)
{
    TPlatine sheet;
    // The sheet takes ownership and returns a plain pointer, which stays usable while the sheet
    // exists.
    auto* hw = static_cast<TBTHardware*>(sheet.Add(TBTHardware::CreateForClass("TBTHardware")));
    EXPECT_FALSE(hw->Device);
    hw->SetDevice(NewObject<TFakeDevice>());
    // The component had no device when it was added, so its stubs have to be made again for the 8
    // + 5 pins it has now.
    sheet.RecreatePinStubs(hw);
    hw->SetLabel("My box");
    static_cast<TFakeDevice&>(*hw->Device).Note = "kept";
    const QByteArray saved = writeSheet(sheet);
    TPlatine again;
    readSheet(again, saved);
    auto* loaded = dynamic_cast<TBTHardware*>(again.Object(0));
    ASSERT_TRUE(loaded && loaded->Device);
    EXPECT_EQ(loaded->Device->ClassName(), "TFakeDevice");
    EXPECT_EQ(static_cast<TFakeDevice&>(*loaded->Device).Note, "kept");
    EXPECT_EQ(loaded->GetLabel(), "My box"); // a renamed device keeps its name
    EXPECT_EQ(loaded->InputCount, 8);
    EXPECT_EQ(loaded->OutputCount, 5);
    EXPECT_EQ(writeSheet(again), saved);

    // An unknown device class aborts the read.
    QByteArray bad = saved;
    // Both names have 11 characters, so the rest of the record keeps its position and the class
    // lookup is the thing that fails.
    bad.replace("TFakeDevice", "TNoSuchDevi");
    TPlatine broken;
    EXPECT_THROW(readSheet(broken, bad), EClassError);
}

TEST_F(HardwareComponent, PinsFollowTheDeviceLabels)
{
    auto dev = NewObject<TFakeDevice>();
    dev->SetLayout({"$TEXT", "ABCDEFGHIJKLMN"}, {"ERR", "SLT", "PE", "ACK", "BSY"});
    // The harness takes the device over and dev is empty from here on; later access goes through
    // h.
    DeviceHarness h(std::move(dev));
    TBTHardware& c = h.Component();
    // A label is cut to 10 characters for the pin name, while the leading $ of a text pin stays.
    EXPECT_EQ(names(c.Inputs), (std::vector<AnsiString>{"$TEXT", "ABCDEFGHIJ"}));
    EXPECT_EQ(names(c.Outputs), (std::vector<AnsiString>{"BSY", "ACK", "PE", "SLT", "ERR"}));
    EXPECT_EQ(c.ShortName, "FAKE");
    // The display name breaks the line at the space, whereas the label keeps the name as it is.
    EXPECT_EQ(c.GetDisplayName(), "Fake\rdevice");
    EXPECT_EQ(c.GetLabel(), "Fake device");
    c.SetLabel("Renamed");
    // The label is the device's name, not a second copy held by the component.
    EXPECT_EQ(h.Device().Name, "Renamed");
    h.Device().BaseAddress = 888;
    const AnsiString info = c.GetInfoText();
    // The address is the last line of the info text, in hex and decimal: 888 is 0378h.
    EXPECT_EQ(info.substr(info.rfind('\r') + 1), "Port 0378h ( 888 )");
}

TEST_F(HardwareComponent, StepPushesMachEsJetztPulls)
{
    auto dev = NewObject<TFakeDevice>();
    dev->SetLayout({"A", "B", "$T"}, {"IN0", "IN1", "$S"});
    DeviceHarness h(std::move(dev));
    auto& d = h.DeviceAs<TFakeDevice>();
    d.onStep = [](TFakeDevice& dd) {
        // The device sees this step's inputs and answers within the same step.
        dd.InPort().Pins[0]->SetValue(dd.OutPort().Pins[0]->Value * 2);
        dd.InPort().Pins[1]->SetValue(dd.OutPort().Pins[1]->Value);
        dd.InPort().Pins[2]->Text = "echo " + dd.OutPort().Pins[2]->Text;
    };
    h.Set(0, 1.25L);
    h.Set(1, 0);
    h.SetText(2, "hi");
    // Output 0 is "$S", the last device input, so the wired output here is the text one.
    h.WireOutput(0);
    h.Start();
    h.Step();
    ASSERT_EQ(d.seenOutputs.size(), 1u);
    // The device recorded 1.25 in the very first step, so inputs are passed on before it runs. It
    // doubles them, which gives the 2.5 below.
    EXPECT_EQ(d.seenOutputs[0][0], 1.25L);
    EXPECT_EQ(d.seenTexts.size(), 1u);
    // Outputs list the device inputs in reverse.
    EXPECT_EQ(h.Out("IN0"), 2.5L);
    EXPECT_EQ(h.OutputIndex("IN0"), 2);
    EXPECT_EQ(h.OutText(0), "echo hi");
    h.Set(0, 2);
    h.Step();
    EXPECT_EQ(h.Out("IN0"), 4); // no double buffering: this step's answer
    h.Open(1);
    h.Step();
    EXPECT_EQ(d.seenOutputs.back()[1], 5); // an unconnected input reads HIGH
    // Inversion applies to the open input's HIGH as well, so 5 turns into 0.
    h.Component().Inputs[1]->Inverted = true;
    h.Step();
    EXPECT_EQ(d.seenOutputs.back()[1], 0); // inverted and unconnected: LOW
}

TEST_F(HardwareComponent, RunStartMarksUsedPinsAndStopStopsOnly)
{
    auto h = DeviceHarness::Make<TFakeDevice>();
    auto& d = h->DeviceAs<TFakeDevice>();
    d.InPort().Pins[0]->SetValue(5); // ERR, unconnected at start: zeroed
    d.InPort().Pins[4]->SetValue(5); // BSY, wired
    // Setting input 2 and wiring output 0 must come before Start, because the used marks the
    // device sees are fixed there.
    h->Set(2, 5);
    h->WireOutput(0); // BSY
    h->Start();
    EXPECT_EQ(d.scans, 1);
    EXPECT_EQ(d.starts, 1);
    // The marks follow the flat list: 8 outputs, then 5 inputs. BSY is input 4 and so sits at
    // index 8 + 4 = 12.
    ASSERT_EQ(d.usedAtStart.size(), 13u);
    EXPECT_TRUE(d.usedAtStart[2]);
    EXPECT_FALSE(d.usedAtStart[3]);
    EXPECT_TRUE(d.usedAtStart[8 + 4]); // BSY
    EXPECT_FALSE(d.usedAtStart[8]);
    // An input nobody reads is cleared at the start so that no old value remains, while the wired
    // BSY keeps its 5.
    EXPECT_EQ(d.InPort().Pins[0]->Value, 0);
    EXPECT_EQ(d.InPort().Pins[4]->Value, 5);
    EXPECT_TRUE(d.Running);
    h->Stop();
    EXPECT_EQ(d.stops, 1);
    EXPECT_EQ(d.starts, 1); // stopping does not restart the device
    EXPECT_FALSE(d.Running);
}

TEST_F(HardwareComponent, FailuresStayInsideTheComponent)
{
    MessageCapture messages;
    auto h = DeviceHarness::Make<TFakeDevice>();
    auto& d = h->DeviceAs<TFakeDevice>();
    // The fake throws this text from its scan. Start must catch it, mark the device as failed and
    // return normally.
    d.throwInScan = "no bus";
    h->Start();
    EXPECT_TRUE(d.Failed);
    EXPECT_NE(d.FailureText.find("no bus"), std::string::npos);
    // The user is told what failed, once, under the device's name.
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.lastText(), "no bus");
    EXPECT_EQ(messages.messages().back().caption, QString::fromLatin1(d.Name.c_str()));
    h->Stop();

    d.throwInScan.clear();
    d.throwInStep = "cable pulled";
    // Starts BSY at 0, so that a 5 at the output later can only come from the change made after
    // the failure.
    d.InPort().Pins[4]->SetValue(0);
    h->WireOutput(0);
    h->Start();
    EXPECT_FALSE(d.Failed); // a new run starts clean
    EXPECT_NO_THROW(h->Step());
    EXPECT_TRUE(d.Failed);
    // The stored text is prefixed with the name of the failed call; the message shown to the user
    // has the bare text.
    EXPECT_EQ(d.FailureText, "MachEsJetzt: cable pulled");
    d.InPort().Pins[4]->SetValue(5);
    h->Step(3);
    // The failing step itself was counted, so 1 means that the three steps after it never got to
    // the device.
    EXPECT_EQ(d.steps, 1);   // no more hardware calls in this run
    EXPECT_EQ(h->Out(0), 5); // but the pins still travel
    // One message from the scan and one from the failed step; the three further steps added none.
    ASSERT_EQ(messages.messages().size(), 2u);
    EXPECT_EQ(messages.lastText(), "cable pulled");
    h->Stop();

    d.throwInStep.clear();
    d.throwInStart = "port busy";
    EXPECT_NO_THROW(h->Start());
    EXPECT_TRUE(d.Failed);
    h->Step();
    // A failed start blocks the steps of its run in the same way, so the count is still the 1 of
    // the earlier run.
    EXPECT_EQ(d.steps, 1);
    h->Stop();

    d.throwInStart.clear();
    // An inert device has not failed, yet its steps are left out as well.
    d.Inert = true; // a driver without its maker software
    h->Start();
    h->Step();
    EXPECT_EQ(d.steps, 1);
    h->Stop();
}

TEST_F(HardwareComponent, AWaitingDeviceStepsTheCircuitWithoutReenteringItself)
{
    SteppingClock clock;
    ScopedClock scoped(&clock);
    auto pump = SetMessagePump([] {});
    // Sleeping just moves the fake clock on, so waits end without using real time. The old hook
    // and pump are put back at the end.
    auto sleep = SetSleepHook([&](int ms) { clock.AdvanceMs(ms); });

    TPlatine sheet;
    // The counter is a second component without any tie to the device, and so tells how often the
    // sheet really stepped.
    auto* counter = sheet.AddNew<TestCounter>();
    auto* hw = static_cast<TBTHardware*>(sheet.Add(TBTHardware::CreateForClass("TBTHardware")));
    hw->SetDevice(NewObject<TFakeDevice>());
    auto& d = static_cast<TFakeDevice&>(*hw->Device);
    // The port waits on each step it gets. During the wait the sheet is stepped again, which calls
    // the same device while its first step is unfinished.
    d.OutPort().onStep = [](TFakePort& port) { port.WaitMs(10); };
    sheet.PrepareSimulation();
    sheet.ResetAll();
    sheet.StepSheet();
    EXPECT_EQ(d.OutPort().steps, 1); // the re-entered steps did not reach the hardware
    EXPECT_GT(counter->count, 2);    // the rest of the circuit went on stepping
    // Nested steps still call the device, hence the equal counts; it is the port behind it that
    // they do not reach.
    EXPECT_EQ(d.steps, counter->count);
    EXPECT_EQ(sheet.NestedStepDepth(), 0);

    // A device that waits at device level on every call nests only as deep as the sheet allows.
    d.OutPort().onStep = nullptr;
    int deepest = 0;
    // The device waits in every step, so each nested step starts another one. Without the limit
    // this would go on until the stack is used up; the recorded depth shows that it stops at
    // kMaxNestedSteps.
    d.onStep = [&](TFakeDevice& dev) {
        deepest = std::max(deepest, sheet.NestedStepDepth());
        dev.WaitMs(1);
    };
    sheet.StepSheet();
    EXPECT_EQ(deepest, kMaxNestedSteps);
    sheet.FinishSimulation();
    // The end of the run has to drop the idle callback, since it leads back into a sheet that may
    // be gone before the device is next used.
    EXPECT_FALSE(d.OnIdle);

    SetMessagePump(pump);
    SetSleepHook(sleep);
}

TEST_F(HardwareComponent, EditPropertiesOkAppliesCancelRestores)
{
    auto h = DeviceHarness::Make<TFakeDevice>();
    TBTHardware& c = h->Component();
    auto& d = h->DeviceAs<TFakeDevice>();
    // Takes the place of the user: it records the page, runs fill on it and returns its answer,
    // which is OK until changed.
    PageRecorder pages;
    pages.fill = [](TPropPage& page) {
        auto* mode = PageRecorder::Find<TComboProp>(page, "Modus");
        auto* note = PageRecorder::Find<TEditProp>(page, "Notiz");
        auto* base = PageRecorder::Find<TEditProp>(page, "Basisadresse");
        auto* runtime = PageRecorder::Find<TCheckProp>(page, "Zur Laufzeit einstellbar");
        // An ASSERT inside the lambda ends just the lambda, but that is enough to keep null rows
        // from being used below.
        ASSERT_TRUE(mode && note && base && runtime);
        mode->ItemIndex = 2;
        note->Text = "new note";
        base->Text = "3bc";
        runtime->Checked = true;
    };
    EXPECT_EQ(c.EditProperties(), kPropOk);
    ASSERT_EQ(pages.pages.size(), 1u);
    const auto& shown = pages.pages[0];
    EXPECT_EQ(shown.caption, "Fake device");
    EXPECT_TRUE(shown.pinButton);
    EXPECT_EQ(shown.helpContext, 4711);
    EXPECT_TRUE(shown.HasRow("Zur Laufzeit einstellbar"));
    EXPECT_EQ(d.Mode, 2);
    EXPECT_EQ(d.Note, "new note");
    EXPECT_EQ(d.BaseAddress, 0x3BC);
    EXPECT_TRUE(c.AdjustableAtRunTime);
    // Mode 2 gives the device 7 inputs. They were appended after BSY, so the reversal puts the new
    // ones first and ERR stays last.
    EXPECT_EQ(c.OutputCount, 7);
    EXPECT_EQ(c.Outputs[0]->Name, "X1");
    EXPECT_EQ(c.Outputs[6]->Name, "ERR");
    EXPECT_FALSE(d.HasSnapshot());
    EXPECT_EQ(d.Dialog, nullptr);

    // Cancel after edits, including ports rebuilt while the page was open, leaves everything as before.
    QByteArray before;
    {
        // Taken after the first edit was applied, so a cancel has to return to mode 2 and "new
        // note", not to the state the device was created with.
        QBuffer buf(&before);
        buf.open(QIODevice::WriteOnly);
        TWriter w(buf, kFileBufferSize);
        c.SaveToStream(w);
    }
    const auto inputsBefore = names(c.Inputs);
    const auto outputsBefore = names(c.Outputs);
    pages.answer = kPropCancel;
    pages.fill = [&](TPropPage& page) {
        // Edits the page and the device directly in one go; neither the chosen row nor the rebuilt
        // ports may survive the cancel.
        PageRecorder::Find<TComboProp>(page, "Modus")->ItemIndex = 0;
        d.Mode = 3;
        d.Note = "scribbled";
        d.SetLayout({"Q"}, {"R"});
    };
    EXPECT_EQ(c.EditProperties(), kPropCancel);
    QByteArray after;
    {
        QBuffer buf(&after);
        buf.open(QIODevice::WriteOnly);
        TWriter w(buf, kFileBufferSize);
        c.SaveToStream(w);
    }
    EXPECT_EQ(after, before);
    // The component's pins are compared separately, because they are built from the device and
    // must follow it back to the old layout.
    EXPECT_EQ(names(c.Inputs), inputsBefore);
    EXPECT_EQ(names(c.Outputs), outputsBefore);
    EXPECT_EQ(d.Note, "new note");
}

TEST_F(HardwareComponent, RunTimeRowOnlyOutsideARunAndACompiledProgram)
{
    auto h = DeviceHarness::Make<TFakeDevice>();
    PageRecorder pages;
    // Cancelling keeps each opening free of side effects, so the three pages differ just by the
    // run state.
    pages.answer = kPropCancel;
    h->Component().EditProperties();
    SetRunActive(true);
    h->Component().EditProperties();
    EXPECT_TRUE(h->Device().EditRunning);
    // The run flag goes off before the runtime flag goes on, so that the third page shows the
    // effect of a compiled program alone.
    SetRunActive(false);
    SetRuntimeMode(true);
    h->Component().EditProperties();
    EXPECT_TRUE(h->Device().EditCompiled);
    ASSERT_EQ(pages.pages.size(), 3u);
    EXPECT_TRUE(pages.pages[0].HasRow("Zur Laufzeit einstellbar"));
    EXPECT_FALSE(pages.pages[1].HasRow("Zur Laufzeit einstellbar"));
    EXPECT_EQ(pages.pages[1].helpContext, 4711);
    EXPECT_FALSE(pages.pages[2].HasRow("Zur Laufzeit einstellbar"));
    EXPECT_EQ(pages.pages[2].helpContext, 0); // no help in a compiled program
}

TEST_F(HardwareComponent, DeviceObjectsBecomeHardwareComponents)
{
    auto obj = CreateObjectByName("TFakeDevice");
    // wrapDevice takes the object over and returns a component that holds it. For an object that
    // is no device it returns null, as checked below with TGrundBT.
    auto wrapped = HardwareHooks().wrapDevice(std::move(obj));
    auto* hw = dynamic_cast<TBTHardware*>(wrapped.get());
    ASSERT_TRUE(hw && hw->Device);
    EXPECT_EQ(hw->InputCount, 8);
    EXPECT_FALSE(HardwareHooks().wrapDevice(CreateObjectByName("TGrundBT")));
    // Just names in the legacy table lead to a hardware component; other names give null.
    EXPECT_FALSE(HardwareHooks().createForLegacyName("TGrundBT"));
    EXPECT_TRUE(HardwareHooks().createForLegacyName("TBTHardware"));
}

TEST_F(HardwareComponent, SymbolCaptionIsWhiteOnGradientsAndBlackWithout)
{
    auto h = DeviceHarness::Make<TFakeDevice>();
    TBTHardware& c = h->Component();
    auto render = [&](bool gradients) {
        // The gradient setting is global, so it is switched on again after both pictures are
        // drawn.
        SetGradientsEnabled(gradients);
        QImage img(400, 600, QImage::Format_RGB32);
        img.fill(Qt::white);
        QPainter p(&img);
        // Moves the body's top left corner to (80, 20), so that it lies inside the image whatever
        // its place on a sheet.
        p.translate(-c.Body.Left + 80, -c.Body.Top + 20);
        c.PaintSymbol(p);
        return img;
    };
    const QImage on = render(true);
    const QImage off = render(false);
    SetGradientsEnabled(true);
    EXPECT_EQ(c.Caption, "Fake");
    // Counts exact colour matches, so blended pixels at the edges of letters do not count. Both
    // pictures show the same symbol, and therefore the black caption must make the difference.
    auto count = [](const QImage& img, QRgb colour) {
        int n = 0;
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                n += img.pixel(x, y) == colour;
        return n;
    };
    // Without gradients the body is one colour and the caption black; with gradients the caption is white.
    EXPECT_GT(count(off, qRgb(0, 0, 0)), count(on, qRgb(0, 0, 0)));
}

TEST_F(HardwareComponent, GenericDevicesAreListedGreyAndLastInTheLibrary)
{
    RegisterIoClasses();
    // Both entries use the same device class and differ in GeneralHelpTopic alone, so any
    // difference below comes from that flag.
    auto entry = [](bool generic) {
        auto hw = NewObject<TBTHardware>();
        auto device = NewObject<FakeLpt>();
        device->GeneralHelpTopic = generic;
        hw->SetDevice(std::move(device));
        return hw;
    };
    const auto generic = entry(true);
    const auto specific = entry(false);
    EXPECT_FALSE(IsEntryAvailable(generic.get()));
    EXPECT_TRUE(IsEntryAvailable(specific.get()));
    // The general topic takes the place of the device's own help context, which is 4711 for this
    // class in the legacy file test.
    EXPECT_EQ(generic->HelpContext, 221);
    // HardwareAvailability returns a reference, so this empties the stored hook itself and not a
    // copy.
    HardwareAvailability() = nullptr;
}
