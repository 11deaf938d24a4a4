// The "Modbus Client" page and the MIDI rows of the hardware-connections dialog in the main window, with the
// shared property dialog and the request-list editor installed as the program installs them and every page
// answered with real clicks and keys. Cancel on the Modbus page gives the device back as it was, also during a
// run while a slow slave holds the answer; the connections dialog offers each MIDI device under the number its
// own page gives it, "Kein" first, and a compiled program keeps that choice in "Settings/HARDWARE.INI".

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QPushButton>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QtTest/QTest>

#include "../net/modbus/modbus_peer.h"
#include "app/manual_program.h"
#include "app/page_rows.h"
#include "app/sheet_builder.h"
#include "core/folders.h"
#include "core/run_state.h"
#include "core/sheet.h"
#include "core/translation.h"
#include "io/hardware_component.h"
#include "io/hardware_connections.h"
#include "net/modbus/modbus_list_device.h"
#include "platform/hw_backends.h"
#include "platform/ini_file.h"
#include "platform/input_backends.h"
#include "platform/paths.h"
#include "shell/hardware_dlg.h"
#include "shell/main_window.h"
#include "shell/modbus_list_dlg.h"
#include "shell/object_list.h"
#include "shell/property_dlg.h"
#include "support/device_harness.h"
#include "support/manual_run_timer.h"
#include "support/message_capture.h"
#include "support/modal_dialog.h"

using namespace mx;
using namespace mx::test;

namespace {

QComboBox* ComboOf(TDefault_Dlg& page, const AnsiString& caption)
{
    TPropEditor* row = PageRow(page, caption);
    return row ? qobject_cast<QComboBox*>(row->MainControl()) : nullptr;
}

QStringList Items(const QComboBox* combo)
{
    QStringList items;
    for (int i = 0; combo && i < combo->count(); ++i)
        items << combo->itemText(i);
    return items;
}

// Picks an entry with the arrow keys, as the user does.
void Choose(QComboBox* combo, const QString& text)
{
    ASSERT_NE(combo, nullptr);
    const int target = combo->findText(text);
    ASSERT_GE(target, 0) << text.toStdString();
    combo->setFocus();
    for (int i = 0; i < combo->count() && combo->currentIndex() != target; ++i)
        QTest::keyClick(combo, combo->currentIndex() < target ? Qt::Key_Down : Qt::Key_Up);
    EXPECT_EQ(combo->currentText(), text);
}

void Click(QWidget* widget)
{
    ASSERT_NE(widget, nullptr);
    QTest::mouseClick(widget, Qt::LeftButton);
}

std::unique_ptr<TModbusRequest> Request(const char* name, int functionIndex, int address, std::uint16_t port)
{
    auto r = std::make_unique<TModbusRequest>();
    r->RequestName = name;
    r->FunctionIndex = std::uint8_t(functionIndex);
    r->StartAddress = address;
    r->ResponseTimeout = 10000;
    r->Device->TcpPort = port;
    return r;
}

// Device presets, request presets, sequence requests, READ pins, WRITE pins.
std::vector<std::size_t> Shape(TModbusList& d)
{
    return {d.Lists.Devices.size(), d.Lists.Presets.size(), d.Lists.Sequence.size(), d.ReadPort().Pins.size(),
            d.WritePort().Pins.size()};
}

class ModbusMidiIssue : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(program.dir.isValid());
        SetRuntimeMode(false);
        SetRunActive(false);
        // The shared property dialog and the request-list editor, as the program installs them.
        previousServices = SetPropPageServices({});
        InstallPropPageServices(&propertyDialog);
        previousEditor = SetModbusListEditorHook({});
        InstallModbusListEditor();
        form = std::make_unique<TForm1>(program.options);
    }
    void TearDown() override
    {
        if (form && RunActive())
            form->StopRunFromKey();
        form.reset();
        SetModbusListEditorHook(previousEditor);
        SetPropPageServices(previousServices);
        SetRuntimeMode(false);
        SetRunActive(false);
        SetProgramFolder(QString());
        SetUserDataFolder(QString());
    }

    TBTHardware* place(const char* deviceClass, int x, int y)
    {
        return PlaceHardware(*form->MainSheet(), deviceClass, x, y);
    }
    // One device preset, one request preset, a read and a write in the sequence; the component takes the pins.
    TModbusList& modbusClient(TBTHardware& hw, std::uint16_t port)
    {
        auto& d = dynamic_cast<TModbusList&>(*hw.Device);
        d.Lists.Devices.push_back(std::make_unique<TModbusConnectData>());
        d.Lists.Devices.back()->DeviceName = "Tank";
        d.Lists.Presets.push_back(std::make_unique<TPreset>());
        d.Lists.Sequence.push_back(Request("level", 2, 1, port)); // holding register 0 = 1
        d.Lists.Sequence.push_back(Request("set", 5, 31, port));
        d.ApplyConfig();
        hw.SetDevice(std::move(hw.Device));
        SheetBuilder(*form->MainSheet()).Relayout(&hw);
        return d;
    }
    // The component's page from the main window's command, as a double click opens it.
    void openPage(TBTHardware* hw)
    {
        form->MainSheet()->SelectAll(false);
        form->MainSheet()->SelectObject(hw, true);
        form->Action("Eigenschaften")->trigger();
    }
    // Lets the run go on until `done` holds.
    bool runUntil(const std::function<bool()>& done)
    {
        return WaitUntil(
            [&] {
                program.display.Fire();
                program.sim.Fire();
                return done();
            },
            30000);
    }
    static int outputIndex(const TBTHardware& hw, const char* name)
    {
        for (int i = 0; i < hw.OutputCount; ++i)
            if (hw.Outputs[i]->Name == name)
                return i;
        return -1;
    }

    ManualProgram program;
    MessageCapture messages;
    ScopedLanguage german{kGerman};
    TDefault_Dlg propertyDialog;
    PropPageServices previousServices;
    ModbusListEditorHook previousEditor;
    std::unique_ptr<TForm1> form;
};

} // namespace

TEST_F(ModbusMidiIssue, CancelOnTheModbusPageGivesTheDeviceBackAsItWas)
{
    TBTHardware* hw = place("TModbusList", 200, 100);
    ASSERT_NE(hw, nullptr);
    TModbusList& d = modbusClient(*hw, 502);
    hw->SetLabel("Tank level");
    const QByteArray before = DeviceBytes(d);
    ASSERT_EQ(Shape(d), (std::vector<std::size_t>{1, 1, 2, 1, 1}));

    // Each time the user adds a request in the editor and says OK there, then cancels the page.
    for (const bool ok : {false, false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        WhenShown<TDefault_Dlg>([&](TDefault_Dlg& page) {
            WhenShown<TModbusRequestListDlg>([](TModbusRequestListDlg& editor) {
                QTreeWidgetItem* sequence = editor.Tree->topLevelItem(2);
                QTest::mouseClick(editor.Tree->viewport(), Qt::LeftButton, {},
                                  editor.Tree->visualItemRect(sequence).center());
                Click(editor.btnNew);
                for (QPushButton* button : editor.findChildren<QPushButton*>())
                    if (button->text() == "&OK")
                        Click(button);
            });
            TPropEditor* row = PageRow(page, Translate("Konfiguration"));
            ASSERT_NE(row, nullptr);
            Click(row->ChangeBtn);
            EXPECT_EQ(d.Lists.Sequence.size(), 3u); // the editor works on the device's lists
            Click(ok ? page.OKBtn : page.CancelBtn);
        });
        openPage(hw);
        if (!ok) {
            EXPECT_EQ(Shape(d), (std::vector<std::size_t>{1, 1, 2, 1, 1}));
            EXPECT_EQ(DeviceBytes(d), before);
            EXPECT_EQ(hw->GetLabel(), "Tank level");
        }
    }
    // OK keeps the new request (a read: a second READ pin), also in the project saved and opened again.
    EXPECT_EQ(Shape(d), (std::vector<std::size_t>{1, 1, 3, 2, 1}));
    EXPECT_GE(outputIndex(*hw, "$R2"), 0);
    const QString project = program.dir.filePath("Modbus.prj");
    ASSERT_TRUE(form->SaveProject(project));
    messages.answer(IDNO);
    ASSERT_TRUE(form->OpenProject(project));
    auto* reopened = FindFirst<TBTHardware>(*form->MainSheet());
    ASSERT_NE(reopened, nullptr);
    EXPECT_EQ(Shape(dynamic_cast<TModbusList&>(*reopened->Device)), (std::vector<std::size_t>{1, 1, 3, 2, 1}));
}

TEST_F(ModbusMidiIssue, TheModbusPageClosedDuringARunLetsTheRunGoOn)
{
    ModbusSlave slave;
    ASSERT_TRUE(slave.StartTcp(1000));
    SheetBuilder builder(*form->MainSheet());
    TIOBauteil* clock = builder.Place("TBTTaktgeber", 40, 100);
    TBTHardware* hw = place("TModbusList", 400, 60);
    ASSERT_NE(hw, nullptr);
    TModbusList& d = modbusClient(*hw, slave.port);
    hw->AdjustableAtRunTime = true;
    int clockInput = -1;
    for (int i = 0; i < hw->InputCount; ++i)
        if (hw->Inputs[i]->Name == "|CLK")
            clockInput = i;
    ASSERT_GE(clockInput, 0);
    const int middle = (clock->Outputs[0]->Position.x() + hw->Inputs[clockInput]->Position.x()) / 2;
    builder.Route(clock, 0,
                  {QPoint(middle, clock->Outputs[0]->Position.y()),
                   QPoint(middle, hw->Inputs[clockInput]->Position.y())},
                  hw, clockInput);
    const int result = outputIndex(*hw, "$R1");
    ASSERT_GE(result, 0);

    form->StartRunFromKey();
    ASSERT_TRUE(RunActive());
    for (const bool ok : {false, true}) {
        SCOPED_TRACE(ok ? "OK" : "Cancel");
        // The page opened from the object list while the slave holds the answer of "level".
        ASSERT_TRUE(runUntil([&] { return d.RequestInFlight(); }));
        WhenShown<TObjektliste>([&](TObjektliste& list) {
            QTreeWidgetItem* node = nullptr;
            for (int i = 0; i < list.VTree->topLevelItemCount(); ++i)
                if (TObjektliste::NodeObject(list.VTree->topLevelItem(i)) == hw)
                    node = list.VTree->topLevelItem(i);
            ASSERT_NE(node, nullptr);
            WhenShown<TDefault_Dlg>([&](TDefault_Dlg& page) { Click(ok ? page.OKBtn : page.CancelBtn); });
            const QPoint at = list.VTree->visualItemRect(node).center();
            QTest::mouseClick(list.VTree->viewport(), Qt::LeftButton, {}, at);
            QTest::mouseDClick(list.VTree->viewport(), Qt::LeftButton, {}, at);
            Click(list.Button1);
        });
        form->Action("Anwendung1")->trigger();
        ASSERT_TRUE(RunActive());
        EXPECT_EQ(Shape(d), (std::vector<std::size_t>{1, 1, 2, 1, 1}));
        // The run starts afresh and goes on: the clock starts the sequence again and the slave's value
        // reaches "$R1".
        EXPECT_EQ(d.ReadPort().Pin(0).Text, "level");
        ASSERT_TRUE(runUntil([&] { return d.ReadPort().Pin(0).Text == "1" && hw->Outputs[result]->Text == "1"; }));
    }
    form->StopRunFromKey();
    EXPECT_TRUE(messages.empty()) << messages.lastText().toStdString();
}

TEST_F(ModbusMidiIssue, TheConnectionsDialogOffersEachMidiDeviceAsItsPageDoes)
{
    FakeDeviceInventory inventory;
    inventory.midiInputs = {"Keyboard", "Synth"};
    inventory.midiOutputs = {"Out A", "Out B"};
    ScopedDeviceInventory scopedInventory(&inventory);
    FakeMidi midi;
    ScopedMidiBackend scopedMidi(&midi);
    TBTHardware* in = place("TMIDIReceiveInterface", 100, 100);
    TBTHardware* out = place("TMIDIInterface", 100, 500);
    TBTHardware* thru = place("TMIDIThruInterface", 100, 900);
    ASSERT_TRUE(in && out && thru);

    // MIDI IN set to "Keyboard" on its own page.
    WhenShown<TDefault_Dlg>([&](TDefault_Dlg& page) {
        QComboBox* input = ComboOf(page, Translate("Eingang"));
        EXPECT_EQ(Items(input), (QStringList{"Kein", "Keyboard", "Synth"}));
        Choose(input, "Keyboard");
        Click(page.OKBtn);
    });
    openPage(in);
    EXPECT_EQ(in->Device->BaseAddress, 1);

    // The dialog shows that choice and offers the page's list: "Out B" for MIDI OUT, "Synth" for the thru's
    // input.
    WhenShown<THardware_Dlg>([&](THardware_Dlg& dlg) {
        QStringList rows;
        for (int i = 0; i < dlg.NewGrid->topLevelItemCount(); ++i)
            rows << dlg.NewGrid->topLevelItem(i)->text(1) + "|" + dlg.NewGrid->topLevelItem(i)->text(2) + "|" +
                        dlg.NewGrid->topLevelItem(i)->text(3);
        EXPECT_EQ(rows, (QStringList{"MIDI IN message|MIDI IN|Keyboard", "MIDI OUT message|MIDI OUT|Kein",
                                     "MIDI THRU|MIDI IN|Kein", "MIDI THRU|MIDI OUT|Kein"}));
        const std::pair<int, const char*> edits[] = {{2, "Out B"}, {3, "Synth"}};
        for (const auto& [row, choice] : edits) {
            dlg.SelectRows({row});
            WhenShown<TDefault_Dlg>([&, row = row, choice = choice](TDefault_Dlg& page) {
                QComboBox* list = ComboOf(page, AnsiString(row == 2 ? "MIDI OUT" : "MIDI IN"));
                EXPECT_EQ(Items(list), row == 2 ? (QStringList{"Kein", "Out A", "Out B"})
                                                : (QStringList{"Kein", "Keyboard", "Synth"}));
                EXPECT_EQ(list ? list->currentText() : QString(), "Kein");
                Choose(list, choice);
                Click(page.OKBtn);
            });
            Click(dlg.ChangeBtn);
            EXPECT_EQ(dlg.NewGrid->topLevelItem(row - 1)->text(3), choice);
        }
        Click(dlg.OKBtn);
    });
    form->Action("Hardware2")->trigger();
    EXPECT_EQ(in->Device->BaseAddress, 1);
    EXPECT_EQ(out->Device->BaseAddress, 2);
    EXPECT_EQ(thru->Device->BaseAddress, 2);

    // The choice made in the dialog is the page's.
    WhenShown<TDefault_Dlg>([&](TDefault_Dlg& page) {
        QComboBox* output = ComboOf(page, Translate("Ausgang"));
        EXPECT_EQ(output ? output->currentText() : QString(), "Out B");
        Click(page.CancelBtn);
    });
    openPage(out);

    // A compiled program keeps the choices in "Settings/HARDWARE.INI" and takes them from there at its start:
    // the keyboard's notes reach MIDI IN, MIDI OUT sends on "Out B".
    ASSERT_TRUE(SaveCompiledConnections(*form->MainSheet(), CompiledConnectionWriteFile()));
    {
        IniFile ini(CompiledConnectionFile());
        EXPECT_EQ(ini.ReadString(HardwareSectionName(1, *in), "MIDIIN"), "1");
        EXPECT_EQ(ini.ReadString(HardwareSectionName(1, *out), "MIDIOUT"), "2");
        EXPECT_EQ(ini.ReadString(HardwareSectionName(1, *thru), "MIDIIN"), "2");
        EXPECT_EQ(ini.ReadString(HardwareSectionName(1, *thru), "MIDIOUT"), "0");
    }
    for (TBTHardware* hw : {in, out, thru})
        hw->Device->BaseAddress = 0;
    SetRuntimeMode(true);
    form->StartRunFromKey();
    ASSERT_TRUE(RunActive());
    EXPECT_EQ(in->Device->BaseAddress, 1);
    ASSERT_TRUE(runUntil([&] { return !midi.sent.empty(); }));
    EXPECT_EQ(midi.sent.front().first, 1);
    midi.Inject(0, 0x00403C90); // note on 60, velocity 64
    EXPECT_TRUE(runUntil([&] { return in->Device->Ports[0]->Pin(2).Value == 60; }));
    form->StopRunFromKey();
    SetRuntimeMode(false);
}
