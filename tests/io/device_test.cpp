/*
 * Exercises a device through a fake one: its ports and pins, the flat pin list laid over them, the
 * stream record, the connection section in an INI file, run start and stop, and the pin editor.
 * Values belong to the port pins, and the flat list has to be rebuilt after the layout changes
 * before flat indexes can be used. The dialog tests call getKonfigData first, then edit, then
 * apply or restore, and compare whole records byte by byte.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QTemporaryDir>

#include "core/numtext.h"
#include "core/stream.h"
#include "core/translation.h"
#include "io/io_interface.h"
#include "io/io_services.h"
#include "io/pin_edit.h"
#include "platform/hw_backends.h"
#include "platform/ini_file.h"
#include "support/device_harness.h"
#include "support/fake_device.h"

using namespace mx;
using namespace mx::test;

namespace {

// Returns the device's whole stream record as bytes, the yardstick for the restore tests. The
// writer has a block of its own so that it is destroyed before the bytes are returned; data still
// held in its buffer would otherwise be missing.
QByteArray record(TIOInterface& device)
{
    QByteArray bytes;
    QBuffer buf(&bytes);
    buf.open(QIODevice::WriteOnly);
    {
        TWriter w(buf, kFileBufferSize);
        device.writeToStream(w);
    }
    return bytes;
}

// Reads a record back into an existing device. The array is taken by value because QBuffer needs a
// pointer to a non-const array, and callers pass const references they compare against later.
void load(TIOInterface& device, QByteArray bytes)
{
    QBuffer buf(&bytes);
    buf.open(QIODevice::ReadOnly);
    TReader r(buf, kFileBufferSize);
    device.readFromStream(r);
}

// Adds a port whose pins use the same text for name and label, such as "B0" and "B1". The device
// owns the port and the returned pointer is only borrowed. The flat list is not rebuilt here, so
// the caller does that once after the last port.
TFakePort* addPort(TIOInterface& d, const char* name, bool input, int pins)
{
    auto* p = d.AddPort<TFakePort>();
    p->Name = name;
    p->SetIsInput(input);
    for (int i = 0; i < pins; ++i)
        p->AddPin(std::string(name) + std::to_string(i), std::string(name) + std::to_string(i), 0, 5, false);
    return p;
}

} // namespace

TEST(Device, FlatListHoldsOutputsOfAllPortsFirst)
{
    auto d = NewObject<TFakeDevice>();
    // Drops the ports the fake creates for itself, so that A to D get the port indexes 0 to 3 used
    // in the table below.
    d->FreePorts();
    addPort(*d, "A", true, 2);
    addPort(*d, "B", false, 3);
    addPort(*d, "C", true, 1);
    addPort(*d, "D", false, 1);
    d->BuildFlatPinList();
    // Ports that are not inputs count as outputs: B with 3 pins and D with 1 make 4, while A with
    // 2 and C with 1 make 3.
    EXPECT_EQ(d->OutputCount, 4);
    EXPECT_EQ(d->InputCount(), 3);
    struct Flat {
        int port, pin;
        const char* label;
    };
    const Flat table[] = {{1, 0, "B0"}, {1, 1, "B1"}, {1, 2, "B2"}, {3, 0, "D0"},
                          {0, 0, "A0"}, {0, 1, "A1"}, {2, 0, "C0"}};
    ASSERT_EQ(d->Pins.size(), std::size(table));
    for (std::size_t i = 0; i < std::size(table); ++i) {
        EXPECT_EQ(d->Pins[i]->PortIndex, table[i].port) << i;
        EXPECT_EQ(d->Pins[i]->PinIndex, table[i].pin) << i;
        EXPECT_EQ(d->Pins[i]->Label, table[i].label) << i;
    }
    // Output indexes are flat indexes, but input indexes start after the outputs: input 2 is flat
    // index 4 + 2 = 6, which is C0. Input 3 would be index 7, past the end, and yields a
    // placeholder text instead of an error.
    EXPECT_EQ(d->GetOutputPinLabel(3), "D0");
    EXPECT_EQ(d->GetInputPinLabel(2), "C0");
    EXPECT_EQ(d->GetInputPinLabel(3), "!!!");
    EXPECT_EQ(d->GetOutputPinName(7), "Pin nicht vorhanden!");
    EXPECT_EQ(d->GetInputPinName(-5), "Pin nicht vorhanden!");

    // Values live in the port pins; the flat list only maps.
    d->SetPinValue(3, 5);
    EXPECT_EQ(d->Ports[3]->Pins[0]->Value, 5);
    d->Ports[2]->Pins[0]->SetValue(3.5L);
    EXPECT_EQ(d->GetInputValue(2), 3.5L);
    EXPECT_EQ(d->GetInputValue(3), 0); // outside: 0
    EXPECT_EQ(d->getStringInput(9), "");
    d->SetPinString(0, "abc");
    EXPECT_EQ(d->Ports[1]->Pins[0]->Text, "abc");
    // Reading outside the list gives 0 or an empty text, but writing there throws. Index 7 is the
    // first one past the 4 + 3 entries.
    EXPECT_THROW(d->SetPinValue(7, 1), std::out_of_range);
}

TEST(Device, DefaultLayoutLikeTheLptPort)
{
    auto d = NewObject<TFakeDevice>();
    EXPECT_EQ(d->OutputCount, 8);
    EXPECT_EQ(d->InputCount(), 5);
    EXPECT_EQ(d->Pins[8]->Label, "ERR"); // device input 0 is flat index 8
    EXPECT_EQ(d->GetInputPinLabel(5), "!!!");
}

TEST(Device, AWaitingPortMakesReenteredStepsReturnAtOnce)
{
    SteppingClock clock;
    ScopedClock scoped(&clock);
    // The empty pump keeps the wait from handling real messages. SetMessagePump returns the
    // previous pump, which is put back at the end because the setting outlives the test.
    auto pump = SetMessagePump([] {});
    auto d = NewObject<TFakeDevice>();
    // SimStart is not called here, so the running flags of the device and its ports are set by
    // hand.
    d->Running = true;
    for (auto& p : d->Ports)
        p->Running = true;
    int reentered = 0;
    d->OutPort().onStep = [&](TFakePort& port) {
        // Just the first step waits. During that wait OnIdle calls the device again, which is the
        // re-entry under test; the later step runs straight through.
        if (port.steps == 1) {
            port.OnIdle = [&] {
                ++reentered;
                d->MachEsJetzt();
            };
            port.WaitMs(2);
        }
    };
    d->MachEsJetzt();
    // Proves that the wait really called back. Without this check the step counts below would also
    // hold if no re-entry had happened.
    EXPECT_GT(reentered, 0);
    EXPECT_EQ(d->OutPort().steps, 1); // the re-entered calls reached no port
    EXPECT_EQ(d->InPort().steps, 1);  // the waiting step went on with the second port afterwards
    // A further call after the wait reaches both ports again, so the block on re-entry ends with
    // the wait.
    d->MachEsJetzt();
    EXPECT_EQ(d->OutPort().steps, 2);
    EXPECT_EQ(d->InPort().steps, 2);
    SetMessagePump(pump);
}

TEST(Device, ConnectionKeys)
{
    QTemporaryDir dir;
    IniFile ini(dir.filePath("c.ini"));
    auto d = NewObject<TFakeDevice>();
    d->BaseAddress = 888;
    d->SaveConnection(ini, "1.FAKE1");
    EXPECT_EQ(ini.ReadString("1.FAKE1", "Basisadresse"), QStringLiteral("0378"));
    EXPECT_EQ(ini.ReadString("1.FAKE1", "Name"), QStringLiteral("Fake device"));

    ini.WriteString("2.FAKE1", "Basisadresse", "03bc");
    // The text is read as hexadecimal in either case: 3 * 256 + 11 * 16 + 12 = 956.
    d->LoadConnection(ini, "2.FAKE1");
    EXPECT_EQ(d->BaseAddress, 956);
    EXPECT_EQ(d->Ports[0]->BaseAddress, 956); // UpdatePorts
    d->LoadConnection(ini, "missing");
    // A missing section sets the address to 0 and does not keep the 956 loaded before.
    EXPECT_EQ(d->BaseAddress, 0);
}

TEST(Device, RecordStartsWithItsOwnPortRecord)
{
    auto d = NewObject<TFakeDevice>();
    d->BaseAddress = 0x300;
    QByteArray bytes = record(*d);
    QBuffer buf(&bytes);
    buf.open(QIODevice::ReadOnly);
    TReader r(buf, kFileBufferSize);
    // The record is positional, so these reads must follow the order in which it was written. The
    // last one is the count of flat pins, 8 outputs and 5 inputs.
    EXPECT_EQ(r.ReadString(), "Fake device^1");
    EXPECT_EQ(r.ReadInteger(), 0x300);
    EXPECT_FALSE(r.ReadBoolean());
    EXPECT_EQ(r.ReadInteger(), 13); // the flat copies
}

TEST(Device, CancelRestoresTheDeviceExactly)
{
    auto d = NewObject<TFakeDevice>();
    d->BaseAddress = 0x378;
    d->Note = "before";
    d->Ports[1]->Pins[2]->Name = "Stored name";
    // The record holds the flat copies as well, so the list is rebuilt after the rename. A stale
    // copy in the reference could differ from the list that a restore builds anew.
    d->BuildFlatPinList();
    const QByteArray before = record(*d);

    TPropPage page;
    d->Dialog = &page;
    // Fills the edit fields from the device and takes the snapshot that RestoreConfig goes back
    // to.
    d->getKonfigData();
    EXPECT_EQ(d->BaseText, "0378");
    EXPECT_EQ(d->BaseEdit, 0x378);
    // The edits a driver might make while its page is open, structural ones included.
    d->EditMode = 2;
    d->EditNote = "after";
    d->BaseText = "0300";
    d->ApplyConfig(); // takes the values over but frees the snapshot: nothing to restore afterwards
    EXPECT_FALSE(d->HasSnapshot());
    // Applying mode 2 also changes the layout, from 5 inputs to 7, so going back means more than
    // copying plain fields.
    EXPECT_EQ(d->InputCount(), 7);
    EXPECT_NE(record(*d), before);

    // ApplyConfig has freed the snapshot, so the old state comes back by reading the saved record.
    load(*d, before);
    EXPECT_EQ(record(*d), before);
    EXPECT_EQ(d->InputCount(), 5);

    d->getKonfigData();
    d->Mode = 3;
    d->Note = "edited";
    d->BaseAddress = 1;
    d->SetLayout({"Q"}, {}); // pins rebuilt while the page is open
    d->RestoreConfig();
    EXPECT_EQ(record(*d), before);
    EXPECT_EQ(d->OutputCount, 8);
    d->RestoreConfig(); // a second restore only rebuilds the flat list
    EXPECT_EQ(record(*d), before);
    d->Dialog = nullptr;
}

TEST(Device, RestoreUndoesEveryEditOfTheRecord)
{
    auto d = NewObject<TFakeDevice>();
    d->Note = "n";
    // A non-zero start value makes the later change to 0 a real edit.
    d->Ports[0]->Pins[1]->SetValue(5);
    const QByteArray before = record(*d);
    TPropPage page;
    d->Dialog = &page;
    d->getKonfigData();
    d->Mode = 1;
    d->Note = "changed";
    d->BaseAddress = 0x3BC;
    d->Ports[0]->Pins[1]->SetValue(0);
    d->Ports[1]->Pins[0]->Label = "XXX";
    // Adds a sixth input, so the restore has to remove a pin as well as reset fields.
    d->Ports[1]->AddPin("new", "NEW", 0, 5, false);
    // A page names its ports after what is chosen on it; the record read back does not carry such names.
    d->Ports[0]->Name = "SUBDEVICE 0: DAC OUT";
    d->Ports[1]->Name = "Port B";
    d->RestoreConfig();
    EXPECT_EQ(record(*d), before);
    EXPECT_EQ(d->InputCount(), 5);
    EXPECT_EQ(d->GetInputPinLabel(0), "ERR");
    d->Dialog = nullptr;
}

TEST(Device, ConstructorNamesSurviveAReadInAnotherLanguage)
{
    QByteArray bytes;
    {
        // The English scope closes with this block, before the German one opens; the record is
        // therefore written in one language and read in the other.
        ScopedLanguage english(kEnglish);
        auto d = NewObject<TFakeDevice>();
        d->AddPort<TDOutPort>();
        d->BuildFlatPinList();
        bytes = record(*d);
    }
    ScopedLanguage german(kGerman);
    auto d = NewObject<TFakeDevice>();
    d->AddPort<TDOutPort>();
    d->BuildFlatPinList();
    load(*d, bytes);
    // Index 2 is the port added after the fake's own two. Under the German scope Lang3 picks its
    // first text, so the port must keep the name its constructor gave it here, whatever the record
    // holds.
    EXPECT_EQ(d->Ports[2]->Name, Lang3("Digitalausgänge", "", ""));
    EXPECT_EQ(d->Name, "Fake device");
}

TEST(Device, RunStartDecidesPortAccessPerDevice)
{
    FakePortIo io;
    ScopedPortIo scoped(&io);
    struct Granted : TFakeDevice {
        int RequestPortAccess() override { return GetPortIoBackend().GrantRange(0x378, 0x37A); }
    };
    struct Refused : TFakeDevice {
        int RequestPortAccess() override { return 5; }
    };
    Granted a;
    // These objects are plain locals, not made by NewObject, so Create has to be called
    // explicitly.
    a.Create();
    Refused b;
    b.Create();
    a.SimStart();
    b.SimStart(); // a later refusal leaves the first device's access alone
    EXPECT_TRUE(a.PortAccess);
    EXPECT_FALSE(b.PortAccess);
    EXPECT_EQ(io.openCount, 1);
    EXPECT_TRUE(io.IsOpen());
    // Handlers are set just so that the stop can be seen to clear them, on the device and on its
    // port.
    a.OnIdle = [] {};
    a.Ports[0]->OnIdle = [] {};
    a.SimStop();
    EXPECT_TRUE(io.IsOpen()); // still used by the second device
    EXPECT_FALSE(a.OnIdle);
    EXPECT_FALSE(a.Ports[0]->OnIdle);
    EXPECT_FALSE(a.Ports[0]->Running);
    // Port access is shared: opened once for both devices and closed at the second stop. The
    // refused device counts as a user too, although its own PortAccess stayed false.
    b.SimStop();
    EXPECT_FALSE(io.IsOpen());
}

TEST(PinEdit, LinesAndConfiguration)
{
    ScopedLanguage english(kEnglish);
    ScopedNumberLocale c(QLocale::c());
    auto d = NewObject<TFakeDevice>();
    TPin& ranged = *d->Ports[0]->Pins[0];
    ranged.Configurable = true;
    ranged.Min = -10;
    ranged.Max = 10;
    TPin& directed = *d->Ports[1]->Pins[1];
    directed.Configurable = true;
    directed.DriverFlags[2] = 1;
    TPinEdit edit;
    edit.SetPortliste({d->Ports[0].get(), d->Ports[1].get()});
    EXPECT_EQ(edit.SelectedPort(), 0);
    const auto lines = edit.PinLines();
    ASSERT_EQ(lines.size(), 8u);
    // Range and direction appear just for the configurable pin; the next line shows name and label
    // alone.
    EXPECT_EQ(lines[0], "Out 0 [DO0] -10.000 ... 10.000 (output)");
    EXPECT_EQ(lines[1], "Out 1 [DO1]");
    EXPECT_FALSE(edit.CanConfigure(1));

    EXPECT_EQ(edit.ConfigurePin(0,
                                [](TPropPage& page) {
                                    auto* range = dynamic_cast<TRangeProp*>(page.RowList.at(0).get());
                                    range->Text1 = "x";
                                    range->Text2 = "3";
                                    return kPropOk;
                                }),
              kPropOk);
    // One bad text discards both: "x" and "3" give 0 ... 5, not 0 ... 3.
    EXPECT_EQ(ranged.Min, 0); // either text not a number: the range becomes 0 ... 5
    EXPECT_EQ(ranged.Max, 5);
    edit.ConfigurePin(0, [](TPropPage& page) {
        auto* range = dynamic_cast<TRangeProp*>(page.RowList.at(0).get());
        // Comma and point both work as decimal sign, even under the C locale set above.
        range->Text1 = "-2,5";
        range->Text2 = "7.5";
        return kPropOk;
    });
    EXPECT_EQ(ranged.Min, -2.5L);
    EXPECT_EQ(ranged.Max, 7.5L);

    // ConfigurePin counts pins within the selected port, so the port has to be chosen first.
    edit.SelectPort(1);
    edit.ConfigurePin(1, [](TPropPage& page) {
        auto* combo = dynamic_cast<TComboProp*>(page.RowList.at(0).get());
        EXPECT_EQ(combo->Items.size(), 2u);
        combo->ItemIndex = 1;
        return kPropOk;
    });
    EXPECT_TRUE(directed.IsOutput);
}
