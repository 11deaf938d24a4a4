// Stored records after the program's start-up: every registered class written new, read and written again
// gives the same bytes; the pin settings the drivers keep sit in the slots the pin record numbers; the
// outputs of the signal blocks and the sampler read from the top in their documented order.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QFileInfo>

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <set>

#include "core/library_categories.h"
#include "core/library_file.h"
#include "core/macro.h"
#include "core/property_page.h"
#include "core/registry.h"
#include "core/sheet.h"
#include "core/stream.h"
#include "drivers/makers/deditec/deditec.h"
#include "drivers/makers/dlp/dlp.h"
#include "drivers/makers/labjack/labjack_flexible.h"
#include "drivers/makers/labjack/labjack_u12.h"
#include "drivers/makers/labjack/labjack_ue9.h"
#include "drivers/makers/meilhaus/me4600.h"
#include "drivers/makers/toradex/oak.h"
#include "drivers/makers/velleman/k8000.h"
#include "components/analog/signal_blocks.h"
#include "io/hardware_component.h"
#include "manual_program.h"
#include "panel/design.h"
#include "panel/frontplatte.h"
#include "panel/panel_binding.h"
#include "platform/clock.h"
#include "support/message_capture.h"
#include "support/device_harness.h"

using namespace mx;
using namespace mx::test;

namespace {

// The record as the sheet writes it: class name, then the object's own record.
QByteArray StoredRecord(TBauteil& obj)
{
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    {
        TWriter w(buf, kFileBufferSize);
        w.WriteString(obj.ClassName());
        obj.SaveToStream(w);
    }
    return buf.data();
}

// Reads a record written by StoredRecord into a new object on `sheet`, as the sheet reader does.
std::unique_ptr<TBauteil> ReadStoredRecord(const QByteArray& bytes, TPlatine& sheet)
{
    QByteArray copy = bytes;
    QBuffer buf(&copy);
    buf.open(QIODevice::ReadOnly);
    TReader r(buf, kFileBufferSize);
    std::unique_ptr<TBauteil> obj = CreateStoredObject(r.ReadString());
    obj->Sheet = &sheet;
    obj->LoadFromStream(r, kCurrentFileVersion);
    if (auto* comp = dynamic_cast<TIOBauteil*>(obj.get()))
        comp->CheckStoredPins();
    if (buf.pos() != copy.size())
        throw std::runtime_error("record not read to its end");
    return obj;
}

// The program after its start-up, with a file dialog that answers `chosen`.
class StoredRecordsAtStartUp : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(program.dir.isValid());
        program.options.fileDialog = [this](const FileDialogRequest&) { return chosen; };
        form = std::make_unique<TForm1>(program.options);
    }
    // Saves the project as `file` in the program folder and opens it again.
    bool saveAndOpen(const char* file)
    {
        const QString project = program.dir.filePath(QString::fromUtf8(file));
        if (!form->SaveProject(project))
            return false;
        messages.answer(IDNO);
        return form->OpenProject(project);
    }

    ManualProgram program;
    MessageCapture messages;
    QString chosen;
    std::unique_ptr<TForm1> form;
};

} // namespace

// New, written, read and written again: the same bytes for every class a file can name.
TEST_F(StoredRecordsAtStartUp, EveryClassWritesTheRecordItReads)
{
    TPlatine& sheet = *form->MainSheet();

    // Classes whose new record is meant to differ from the one they write after a read; from then on they
    // write what they read.
    const std::map<std::string, const char*> settlesAfterARead = {
        {"TModbusList", "named \"Modbus Client\" when new, after a read by its library name"},
        {"TMIDIReceiveInterface",
         "a new receive port has its filter pins as device outputs; a read sets them by the stored filters"},
        {"TMakro", "one input and one output when new; a read takes its pins from its inner sheet's pins"},
    };
    // A base that the library does not offer is stored only as one of the classes derived from it; the
    // generic Modbus devices are stored under their own names.
    std::set<std::string> offered = {"TModbusTCP", "TModbusRTU"}, bases;
    for (int n = 0; n < kLibraryCategoryCount; ++n)
        for (const char* cls : DefaultLibraryClasses(n))
            offered.insert(cls);
    for (const TClassInfo* info : RegisteredClasses())
        if (info->parent)
            bases.insert(info->parent->name);
    // The hardware component is stored with its device: it is checked with every device class.
    bases.insert("TBTHardware");

    int checked = 0;
    for (const TClassInfo* info : RegisteredClasses()) {
        const std::string name = info->name;
        if (!info->factory || (bases.count(name) && !offered.count(name)))
            continue;
        std::unique_ptr<TBauteil> obj;
        try {
            obj = CreateStoredObject(name);
        } catch (const EClassError&) {
            continue; // not a sheet object: panel elements are stored with their component
        }
        if (!obj)
            continue;
        SCOPED_TRACE(name);
        QByteArray first, second;
        try {
            first = StoredRecord(*obj);
            second = StoredRecord(*ReadStoredRecord(first, sheet));
            if (settlesAfterARead.count(name)) {
                first = second;
                second = StoredRecord(*ReadStoredRecord(first, sheet));
            }
        } catch (const std::exception& e) {
            ADD_FAILURE() << name << ": " << e.what();
            continue;
        }
        EXPECT_EQ(second.toHex().toStdString(), first.toHex().toStdString()) << name;
        ++checked;
    }
    EXPECT_GT(checked, 400);
}

// A record whose pin counts were edited by hand (the counts and one inversion flag per pin, as the component
// block lays them out), read by the sheet's own reader: every class either opens with exactly the pins the
// record holds and writes the same bytes again, or refuses the read naming the count ("Eingänge = 17"), never
// puts a count right in silence, which would drop pins with their wires or make pins up (counts that go
// together may name either). The counts the Parts
// give each class open and write what they read. A hardware component's pins are laid out by its device's
// own record (its ports' pin lists), which the component's counts follow.
TEST_F(StoredRecordsAtStartUp, EveryClassOpensItsStoredPinCountsOrRefusesThemByName)
{
    // The sheet block of one component, written and read by the sheet's own code.
    const auto sheetBlock = [](std::unique_ptr<TBauteil> obj) {
        TPlatine sheet;
        sheet.Add(std::move(obj));
        QBuffer buf;
        buf.open(QIODevice::WriteOnly);
        {
            TWriter w(buf, kFileBufferSize);
            sheet.WriteSheet(buf, w, false);
        }
        return buf.data();
    };
    struct Read {
        std::string refusal; // empty when read
        int inputs = -1, outputs = -1;
        QByteArray again; // the block written again
    };
    const auto readBlock = [&](const QByteArray& bytes) {
        Read result;
        TPlatine sheet;
        QBuffer buf;
        buf.setData(bytes);
        buf.open(QIODevice::ReadOnly);
        try {
            TReader r(buf, kFileBufferSize);
            sheet.ReadSheet(buf, r, kCurrentFileVersion);
        } catch (const EStreamError& e) {
            result.refusal = e.what();
            return result;
        }
        auto* c = dynamic_cast<TIOBauteil*>(sheet.Object(0));
        if (!c)
            return result;
        result.inputs = c->InputCount;
        result.outputs = c->OutputCount;
        QBuffer out;
        out.open(QIODevice::WriteOnly);
        {
            TWriter w(out, kFileBufferSize);
            sheet.WriteSheet(out, w, false);
        }
        result.again = out.data();
        return result;
    };
    // The record of a new object of the class with these counts.
    const auto storedWith = [&](const std::string& name, int inputs, int outputs) {
        std::unique_ptr<TBauteil> obj = CreateStoredObject(name);
        auto* c = dynamic_cast<TIOBauteil*>(obj.get());
        c->TIOBauteil::SetInputCount(inputs);
        c->TIOBauteil::SetOutputCount(outputs);
        return sheetBlock(std::move(obj));
    };

    // Counts the Parts give, beyond those of a new object: they open as stored.
    struct Valid {
        const char* cls;
        int inputs, outputs;
    };
    const Valid valid[] = {
        {"TBTAnd", 16, 1},           {"TBTNand", 16, 1},        {"TBTOr", 16, 1},
        {"TBTNor", 16, 1},           {"TBTExor", 16, 1},        {"TBTExor", 3, 1},
        {"TBTLed", 1, 3},            {"TBTBustreiber", 17, 16}, {"TBTBustreiber", 3, 2},
        {"TBTAdressdekoder", 16, 1}, {"TBTAdressdekoder", 2, 1}, {"TBTSysTime", 0, 4},
        {"TBTSysDate", 0, 4},        {"TBTEmailSenden", 23, 0}, {"TBT_DDE_Server", 16, 0},
        {"TBTStrPlus", 16, 1},
    };
    for (const Valid& v : valid) {
        SCOPED_TRACE(std::string(v.cls) + " " + std::to_string(v.inputs) + "/" + std::to_string(v.outputs));
        const QByteArray stored = storedWith(v.cls, v.inputs, v.outputs);
        const Read read = readBlock(stored);
        EXPECT_EQ(read.refusal, "");
        EXPECT_EQ(read.inputs, v.inputs);
        EXPECT_EQ(read.outputs, v.outputs);
        EXPECT_EQ(SavedDifference(read.again, stored), "the same bytes");
    }
    // An X/Y recorder saved before its clear input had three inputs and gets the fourth.
    EXPECT_EQ(readBlock(storedWith("TBTXY", 3, 0)).inputs, 4);

    int refused = 0;
    for (const TClassInfo* info : RegisteredClasses()) {
        const std::string name = info->name;
        if (!info->factory)
            continue;
        std::unique_ptr<TBauteil> probe;
        try {
            probe = CreateStoredObject(name);
        } catch (const EClassError&) {
            continue;
        }
        auto* c = dynamic_cast<TIOBauteil*>(probe.get());
        if (!c || dynamic_cast<TMakro*>(c) || dynamic_cast<TBTHardware*>(c))
            continue;
        const int inputs = c->InputCount, outputs = c->OutputCount;
        const std::pair<int, int> counts[] = {{inputs + 1, outputs}, {inputs - 1, outputs}, {inputs, outputs + 1},
                                              {inputs, outputs - 1}, {17, outputs}};
        for (const auto& [in, out] : counts) {
            if (in < 0 || out < 0 || (in == inputs && out == outputs) || (name == "TBTXY" && in == 3))
                continue;
            SCOPED_TRACE(name + " " + std::to_string(in) + "/" + std::to_string(out));
            const QByteArray stored = storedWith(name, in, out);
            const Read read = readBlock(stored);
            if (!read.refusal.empty()) {
                // Counts that go together (a bus driver's inputs and outputs) may name either as stored.
                const auto names = [&](const std::string& field) {
                    return read.refusal.find(field) != std::string::npos;
                };
                EXPECT_TRUE(names("Ungültiger Eigenschaftswert")) << read.refusal;
                EXPECT_TRUE(names("Eingänge = " + std::to_string(in)) || names("Ausgänge = " + std::to_string(out)))
                    << read.refusal;
                ++refused;
                continue;
            }
            EXPECT_EQ(read.inputs, in);
            EXPECT_EQ(read.outputs, out);
            EXPECT_EQ(SavedDifference(read.again, stored), "the same bytes");
        }
    }
    EXPECT_GT(refused, 500);
}

// A pin's setting integer N (counted from 1) is its driver integer N - 1. Each row sets the named setting on
// a pin of a new device, saves and reads the device, and reads the setting back the way the driver does.
TEST_F(StoredRecordsAtStartUp, DriversFindTheirSettingIntegersWhereThePinRecordPutsThem)
{
    TPlatine& sheet = *form->MainSheet();

    using Reader = std::function<int(TIOInterface&, TPin&)>;
    auto slot = [](int driverSlot) -> Reader {
        return [driverSlot](TIOInterface&, TPin& pin) { return pin.DriverData[driverSlot]; };
    };
    struct Row {
        const char* cls;
        const char* field;
        int port, pin;
        int setting; // "setting integer N"
        Reader read; // the value as the driver takes it
    };
    const Row rows[] = {
        // The card number, kept in the first pin of the digital-input port; every port talks to that card.
        {"TK8000N", "card number", 1, 0, 10,
         [](TIOInterface& dev, TPin&) {
             dev.UpdatePorts(); // as every run start does
             return static_cast<TK8000Port&>(*dev.Ports[0]).CardNumber;
         }},
        // The output mode of a DIO pin, as its pin page shows it.
        {"TOak_DIO", "output mode", 0, 4, 6,
         [](TIOInterface&, TPin& pin) {
             int shown = -1;
             EditOakPin(pin, [&](TPropPage& page) {
                 shown = PageRecorder::Find<TComboProp>(page, "Output mode")->ItemIndex;
                 return kPropCancel;
             });
             return shown;
         }},
        {"TLabJack_UE9", "range index", 0, 0, 3, slot(ljpin::dataRange)},
        {"TLabJack_UE9", "channel disabled", 0, 0, 5,
         [](TIOInterface&, TPin& pin) { return LjDisabled(pin) ? 1 : 0; }},
        {"TLabJack_UE9", "taken by a timer or counter", 0, 0, 6,
         [](TIOInterface&, TPin& pin) { return LjTaken(pin) ? 1 : 0; }},
        {"TLabJack_U3", "pin class", 0, 0, 2, slot(ljpin::dataClass)},
        {"TLabJack_U3", "mode", 0, 0, 3, slot(ljpin::dataMode)},
        {"TLabJack_U3", "negative channel", 0, 0, 4, slot(ljpin::dataAinMode)},
        {"TLabJack_U3", "channel disabled", 0, 0, 5,
         [](TIOInterface&, TPin& pin) { return LjDisabled(pin) ? 1 : 0; }},
        {"TLabJack_U6", "analog input mode", 0, 0, 4, slot(ljpin::dataAinMode)},
        {"TLabJack_U6", "taken by a timer or counter", 0, 0, 6,
         [](TIOInterface&, TPin& pin) { return LjTaken(pin) ? 1 : 0; }},
        {"TLabJack_U6", "range index", 0, 0, 7, slot(ljpin::dataU6Range)},
        {"TLabJack_U12", "gain index", 0, 0, 3, slot(u12pin::dataGain)},
        {"TME4600", "range", 0, 0, 1, slot(me4600::kRangeInt)},
        {"TME4600", "library range code", 0, 0, 2, slot(me4600::kRangeCodeInt)},
        {"TME4600", "library input-mode code", 0, 0, 3, slot(me4600::kModeCodeInt)},
        {"TDLP_IO8", "sensor", 0, 0, 2, [](TIOInterface&, TPin& pin) { return DlpSensorSetting(pin); }},
        {"TDLP_IO8", "unit", 0, 0, 3, [](TIOInterface&, TPin& pin) { return DlpUnitSetting(pin); }},
        {"TDLP_IO8", "disabled", 0, 0, 4, [](TIOInterface&, TPin& pin) { return DlpDisabledSetting(pin); }},
        {"TDEDITEC_ReadDI", "request delay", 0, 0, 8,
         [](TIOInterface& dev, TPin&) { return static_cast<TDEDITECPort&>(*dev.Ports[0]).RequestDelay(); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.cls) + " " + row.field);
        std::unique_ptr<TBauteil> stored = CreateStoredObject(row.cls);
        auto* hw = dynamic_cast<TBTHardware*>(stored.get());
        ASSERT_NE(hw, nullptr);
        ASSERT_LT(row.port, int(hw->Device->Ports.size()));
        ASSERT_LT(row.pin, int(hw->Device->Ports[row.port]->Pins.size()));
        TPin& pin = hw->Device->Ports[row.port]->Pin(row.pin);
        pin.DriverData = {};
        pin.DriverData[row.setting - 1] = 1;
        hw->Device->BuildFlatPinList();

        std::unique_ptr<TBauteil> back = ReadStoredRecord(StoredRecord(*stored), sheet);
        TIOInterface& dev = *dynamic_cast<TBTHardware&>(*back).Device;
        EXPECT_EQ(row.read(dev, dev.Ports[row.port]->Pin(row.pin)), 1);
    }
}

// The outputs as a user sees them on the sheet, from the top: the sampler and the signal blocks list theirs
// from the top, and a saved project's wire stays on the output it was drawn to.
TEST_F(StoredRecordsAtStartUp, OutputsReadFromTheTopInTheirDocumentedOrder)
{
    const std::pair<const char*, std::vector<std::string>> classes[] = {
        {"TBTSampler", {"REC", "PLY", "A1", "A2", "A3", "A4"}},
        {"TBTRangeCheck", {"OH", "OK", "OL"}},
        {"TBTLimiter", {"A", "ClpH", "ClpL"}},
        {"TBTAnalogVgl", {"A>B", "A=B", "A<B"}},
        {"TBTRelais_2", {"A0", "A1"}},
        {"TBTAnalogDemux", {"A0", "A1", "A2", "A3", "A4", "A5", "A6", "A7"}},
    };
    auto fromTop = [](const TIOBauteil& c) {
        std::vector<const TBauteilPin*> pins;
        for (const auto& pin : c.Outputs)
            pins.push_back(pin);
        std::stable_sort(pins.begin(), pins.end(), [](const TBauteilPin* a, const TBauteilPin* b) {
            return a->Position.y() < b->Position.y();
        });
        std::vector<std::string> names;
        for (const TBauteilPin* pin : pins)
            names.push_back(pin->Name);
        return names;
    };
    SheetBuilder b(*form->MainSheet());
    int y = 0;
    for (const auto& [cls, names] : classes) {
        TIOBauteil* c = b.Place(cls, 300, y);
        y += 600;
        EXPECT_EQ(fromTop(*c), names) << cls;
    }

    // A wire from the comparator's top output ("A>B") into a sample-and-hold's "/Hld": saved and opened, it
    // still ends on "A>B".
    TIOBauteil* comparator = b.Place("TBTAnalogVgl", 300, y);
    TIOBauteil* hold = b.Place("TBTSample", 900, y);
    b.Route(comparator, TBTAnalogVgl::kGreater,
            {comparator->Outputs[TBTAnalogVgl::kGreater]->Position + QPoint(100, 0),
             QPoint(comparator->Outputs[TBTAnalogVgl::kGreater]->Position.x() + 100,
                    hold->Inputs[1]->Position.y())},
            hold, 1);
    ASSERT_TRUE(saveAndOpen("Order.prj"));
    TBTSample* opened = FindFirst<TBTSample>(*form->MainSheet());
    ASSERT_NE(opened, nullptr);
    FakeClock clock;
    ScopedClock useClock(&clock);
    form->MainSheet()->PrepareSimulation();
    const TBauteilPin* source = opened->Inputs[1]->Source;
    EXPECT_TRUE(source && source->Name == "A>B");
    form->MainSheet()->FinishSimulation();
}

// The window block keeps the frame's place and size: saved and opened again and again, the panel window stays
// where it was, the same size; a frame's decoration is taken off only for the client area.
TEST_F(StoredRecordsAtStartUp, PanelWindowKeepsItsPlaceAndSizeThroughSaves)
{
    EXPECT_EQ(TFrontplatte::ClientSizeFor(QSize(600, 400), QMargins(4, 24, 4, 4)), QSize(592, 372));
    EXPECT_EQ(TFrontplatte::ClientSizeFor(QSize(6, 20), QMargins(4, 24, 4, 4)), QSize(0, 0));

    const QRect placed(40, 60, 500, 350);
    form->Frontplatte()->SetBounds(placed);
    EXPECT_EQ(form->Frontplatte()->Bounds(), placed);
    for (int round = 0; round < 3; ++round) {
        ASSERT_TRUE(saveAndOpen("Window.prj"));
        EXPECT_EQ(form->Frontplatte()->Bounds(), placed) << "round " << round;
    }
    // The block's first four values: Left, Top, Width, Height as raw 16-bit numbers, after the sheet and
    // design blocks; the frame's size is stored, so the file holds 500 x 350.
    const QByteArray bytes = FileBytes(program.dir.filePath("Window.prj"));
    QByteArray bounds;
    for (int v : {40, 60, 500, 350})
        bounds.append(char(v & 0xFF)).append(char(v >> 8));
    EXPECT_TRUE(bytes.contains(bounds));
}

// "LoadBibo" reads a library's sheet block only: a macro in it comes with its circuit, but its panel design
// does not land on the panel, which stays empty.
TEST_F(StoredRecordsAtStartUp, LoadBiboLeavesThePanelEmpty)
{
    messages.answer(IDNO);
    TDesign* root = form->Frontplatte()->RootDesign();
    {
        SheetBuilder b(*form->MainSheet());
        ASSERT_NE(BindFrontElement(*root, *b.Place("TBTNumDisplay", 300, 0)), nullptr);
    }
    const QString macroFile = program.dir.filePath("Display.mak");
    ASSERT_TRUE(form->SaveMacro(macroFile));
    form->NewProject();
    ASSERT_TRUE(form->ImportMacroFile(macroFile, form->MainSheet()));
    ASSERT_EQ(root->ElementCount(), 1); // the macro's design
    chosen = program.dir.filePath("Macros.bib");
    form->SaveBibo1Click();
    ASSERT_TRUE(QFileInfo::exists(chosen));

    form->NewProject();
    ASSERT_EQ(root->ElementCount(), 0);
    form->LoadBibo1Click();
    EXPECT_NE(FindFirst<TMakro>(*form->MainSheet()), nullptr);
    EXPECT_EQ(form->Frontplatte()->RootDesign()->ElementCount(), 0);
}
