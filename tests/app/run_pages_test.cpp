// Pages opened while a run holds the pins. The user reaches a component's or device's page during a run from
// the object list ("Konfiguration: Anwendung" on the panel or in the menu) or with a double click on the
// sheet. The run's inputs point at the pins of the components that drive them, and the sheet's wires and live
// levels at the same pins: whatever the page offers and the user changes, OK keeps every pin the same object,
// with its name, and a device keeps the pins and ports the run started with.
//
// Every registered device and component: its page opened during a run, every row it offers changed (each
// choice of a list, a spin row's ends, a check box toggled), OK. And through the program as the user has it:
// a project whose card drives LEDs, the panel's gear, the object list, a double click on the card, a change,
// OK, "Schliessen", and the run goes on with the LEDs following the card.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDialog>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include "app/editor_session.h"
#include "app/library_walk.h"
#include "app/sheet_builder.h"
#include "core/library_file.h"
#include "core/macro.h"
#include "core/stream.h"
#include "core/registry.h"
#include "io/hardware_component.h"
#include "io/pin_edit.h"
#include "panel/frontplatte.h"
#include "platform/ini_file.h"
#include "platform/text.h"
#include "shell/object_list.h"
#include "shell/property_dlg.h"
#include "support/modal_dialog.h"

using namespace mx;
using namespace mx::test;

namespace {

// What a run holds of a component: its pin arrays and names, and of a device its ports and flat pins.
struct HeldPins {
    const TBauteilPin* inputs = nullptr;
    const TBauteilPin* outputs = nullptr;
    std::vector<std::string> names;
    std::vector<std::string> device;
    std::pair<std::size_t, std::size_t> counts;

    static HeldPins Of(const TIOBauteil& c)
    {
        HeldPins held;
        held.inputs = c.Inputs.empty() ? nullptr : c.Inputs[0];
        held.outputs = c.Outputs.empty() ? nullptr : c.Outputs[0];
        held.counts = {c.Inputs.size(), c.Outputs.size()};
        for (const auto& pin : c.Inputs)
            held.names.push_back("in " + pin->Name);
        for (const auto& pin : c.Outputs)
            held.names.push_back("out " + pin->Name);
        if (const auto* hw = dynamic_cast<const TBTHardware*>(&c); hw && hw->Device) {
            const TIOInterface& dev = *hw->Device;
            held.device.push_back("outputs " + std::to_string(dev.OutputCount));
            for (const auto& port : dev.Ports)
                held.device.push_back(std::string("port ") + port->ClassName() + " " +
                                      std::to_string(port->Pins.size()));
            for (const auto& pin : dev.Pins)
                held.device.push_back(pin->Label + (pin->IsOutput ? " out" : " in"));
        }
        return held;
    }
    bool operator==(const HeldPins&) const = default;
};

std::string Difference(const HeldPins& before, const HeldPins& after)
{
    if (before.inputs != after.inputs || before.outputs != after.outputs)
        return "its pins were made anew (" + std::to_string(before.counts.first) + "/" +
               std::to_string(before.counts.second) + " pins became " + std::to_string(after.counts.first) + "/" +
               std::to_string(after.counts.second) + ")";
    const auto list = [](const std::vector<std::string>& v) {
        std::string s;
        for (const auto& e : v)
            s += (s.empty() ? "" : ", ") + e;
        return s;
    };
    if (before.names != after.names)
        return "pins {" + list(before.names) + "} became {" + list(after.names) + "}";
    return "device {" + list(before.device) + "} became {" + list(after.device) + "}";
}

// Where a change leaves a list or a spin row: at its first entry or minimum, at its last entry or maximum, or one
// down the list or one up from where it was.
enum class RowEnd { First, Last, Next };

// Every row the page offers changed as a user can: each choice of a list (a long list its first 40 and its
// last), a spin row at both ends and one up from where it was, a check box toggled; each change tells the
// page. Each list and spin row is left where `end` says.
void ChangeEveryRow(TPropPage& page, RowEnd end = RowEnd::Next)
{
    for (std::size_t r = 0; r < page.RowList.size(); ++r) {
        TProp& row = *page.RowList[r];
        if (!row.Shown || !row.Enabled || !row.Visible)
            continue;
        switch (row.Kind()) {
        case TPropKind::Combo:
        case TPropKind::ImageCombo: {
            auto& list = static_cast<TComboProp&>(row);
            const int n = int(list.Items.size());
            if (n < 2)
                break;
            const int was = list.ItemIndex;
            for (int k = 0; k < n; ++k) {
                if (k >= 40 && k != n - 1)
                    continue;
                list.ItemIndex = k;
                list.Edited();
                if (r >= page.RowList.size() || page.RowList[r].get() != &row)
                    return; // the page was laid out anew under the row
            }
            list.ItemIndex = end == RowEnd::First ? 0 : end == RowEnd::Last ? n - 1 : was < 0 ? 0 : (was + 1) % n;
            list.Edited();
            break;
        }
        case TPropKind::Spin: {
            auto& spin = static_cast<TSpinProp&>(row);
            const int was = spin.Value;
            const int up = was < spin.Maximum ? was + 1 : spin.Minimum;
            const std::vector<int> values = end == RowEnd::First  ? std::vector{spin.Maximum, up, spin.Minimum}
                                            : end == RowEnd::Last ? std::vector{spin.Minimum, up, spin.Maximum}
                                                                  : std::vector{spin.Minimum, spin.Maximum, up};
            for (int v : values) {
                spin.SetValue(v);
                spin.Edited();
            }
            break;
        }
        case TPropKind::Check: {
            auto& check = static_cast<TCheckProp&>(row);
            check.Checked = !check.Checked;
            check.Edited();
            break;
        }
        default:
            break;
        }
    }
}

class RunPages : public GermanEditorSession {
protected:
    void beforeStart() override
    {
        // The module search of the Corvel pages asks where nobody answers.
        IniFile corvel(program.dir.filePath("Settings/Corvel.ini"));
        corvel.WriteString("Discovery", "Broadcast", "127.0.44.255");
        corvel.UpdateFile();
        InstallDrivers(program.dir.path());
    }

    // Every row of the pages changed and left where `end` says, OK.
    static void ChangeEveryRowOnThePages(RowEnd end)
    {
        PropPageServices services = GetPropPageServices();
        services.showPage = [end](TPropPage& page) {
            ChangeEveryRow(page, end);
            return kPropOk;
        };
        SetPropPageServices(services);
    }

    // The registered classes of the family (devices or components), each placed on the sheet as made.
    template <class Fn> void forEachPlaced(bool devices, Fn&& fn)
    {
        TPlatine& sheet = *form->MainSheet();
        for (const TClassInfo* info : RegisteredClasses()) {
            const bool device = info->InheritsFrom(TIOInterface::StaticClassInfo());
            if (device != devices)
                continue;
            if (!device && (!info->InheritsFrom(TIOBauteil::StaticClassInfo()) ||
                            info->InheritsFrom(TBTHardware::StaticClassInfo()) ||
                            info->InheritsFrom(TMakro::StaticClassInfo()) ||
                            info->InheritsFrom(TBTPin::StaticClassInfo())))
                continue;
            std::unique_ptr<TBauteil> made;
            try {
                made = CreateStoredObject(info->name);
            } catch (const std::exception&) {
                continue;
            }
            if (auto* comp = dynamic_cast<TIOBauteil*>(sheet.Add(std::move(made))))
                fn(*info, comp);
            sheet.SelectAll(true);
            sheet.DeleteSelected();
        }
    }

    // Each registered class of the family (devices or components): placed, its page opened during a run with
    // every row changed, OK. The classes whose pins changed, and how.
    std::vector<std::string> walk(bool devices, int& walked)
    {
        ChangeEveryRowOnThePages(RowEnd::Next);
        // A page of its own kind (a table, an editor) is closed as the user's Cancel would.
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [] {
            if (auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                dlg->reject();
        });
        closer.start(20);

        std::vector<std::string> changed;
        forEachPlaced(devices, [&](const TClassInfo& classInfo, TIOBauteil* comp) {
            const TClassInfo* info = &classInfo;
            if (comp->HasPropertyPage) {
                ++walked;
                const HeldPins before = HeldPins::Of(*comp);
                SetRunActive(true);
                try {
                    comp->EditProperties();
                } catch (const std::exception& e) {
                    changed.push_back(std::string(info->name) + ": its page failed: " + e.what());
                }
                SetRunActive(false);
                const HeldPins after = HeldPins::Of(*comp);
                if (!(after == before))
                    changed.push_back(std::string(info->name) + ": " + Difference(before, after));
            }
        });
        closer.stop();
        return changed;
    }

    // Each registered class of the family: placed, its page changed outside a run, then its page changed during
    // a run, each row left at one end or the other or one on, every pair of them; then written as a project
    // writes it and read back. The classes whose record was refused, with what each page left and why.
    std::vector<std::string> readBackAfterRunPages(bool devices, int& walked)
    {
        QTimer closer;
        QObject::connect(&closer, &QTimer::timeout, [] {
            if (auto* dlg = qobject_cast<QDialog*>(QApplication::activeModalWidget()))
                dlg->reject();
        });
        closer.start(20);
        const std::pair<RowEnd, const char*> ends[] = {
            {RowEnd::First, "first"}, {RowEnd::Last, "last"}, {RowEnd::Next, "next"}};
        std::vector<std::string> refused;
        TPlatine& sheet = *form->MainSheet();
        for (const auto& [outside, outsideName] : ends)
            for (const auto& [during, duringName] : ends)
                forEachPlaced(devices, [&](const TClassInfo& info, TIOBauteil* comp) {
                    if (!comp->HasPropertyPage)
                        return;
                    ++walked;
                    const std::string what = std::string(info.name) + " (rows left at their " + outsideName +
                                             " outside the run, at their " + duringName + " during it)";
                    try {
                        ChangeEveryRowOnThePages(outside);
                        comp->EditProperties();
                        ChangeEveryRowOnThePages(during);
                        SetRunActive(true);
                        comp->EditProperties();
                        SetRunActive(false);
                    } catch (const std::exception& e) {
                        SetRunActive(false);
                        refused.push_back(what + ": its page failed: " + e.what());
                        return;
                    }
                    SelectOnly(sheet, comp);
                    QBuffer written;
                    written.open(QIODevice::WriteOnly);
                    {
                        TWriter writer(written, kFileBufferSize);
                        sheet.WriteSheet(written, writer, true);
                    }
                    QBuffer read(&written.buffer());
                    read.open(QIODevice::ReadOnly);
                    try {
                        TReader reader(read, kFileBufferSize);
                        sheet.ReadSheet(read, reader, kCurrentFileVersion);
                    } catch (const std::exception& e) {
                        refused.push_back(what + ": " + e.what());
                    }
                });
        closer.stop();
        return refused;
    }
};

std::string Lines(const std::vector<std::string>& lines)
{
    std::string s;
    for (const auto& l : lines)
        s += "\n  " + l;
    return s;
}

TEST_F(RunPages, EveryDeviceKeepsThePinsTheRunHolds)
{
    int walked = 0;
    const std::vector<std::string> changed = walk(true, walked);
    EXPECT_GT(walked, 200);
    EXPECT_TRUE(changed.empty()) << changed.size()
                                 << " devices changed their pins during a run:" << Lines(changed);
}

TEST_F(RunPages, EveryComponentKeepsThePinsTheRunHolds)
{
    int walked = 0;
    const std::vector<std::string> changed = walk(false, walked);
    EXPECT_GT(walked, 70);
    EXPECT_TRUE(changed.empty()) << changed.size()
                                 << " components changed their pins during a run:" << Lines(changed);
}

// What a page opened during a run leaves (a range, a count, a choice the run keeps the pins of) is written as
// the component then stands, and read back whole: the project saved after the run opens again.
TEST_F(RunPages, WhatEveryComponentsRunPageLeftIsReadBack)
{
    int walked = 0;
    const std::vector<std::string> refused = readBackAfterRunPages(false, walked);
    EXPECT_GT(walked, 9 * 70);
    EXPECT_TRUE(refused.empty()) << refused.size() << " records refused:" << Lines(refused);
}

TEST_F(RunPages, WhatEveryDevicesRunPageLeftIsReadBack)
{
    int walked = 0;
    const std::vector<std::string> refused = readBackAfterRunPages(true, walked);
    EXPECT_GT(walked, 9 * 200);
    EXPECT_TRUE(refused.empty()) << refused.size() << " records refused:" << Lines(refused);
}

// A project whose device drives an LED at each of its outputs, "Zur Laufzeit einstellbar" on and the panel's
// "Konfiguration: Anwendung" button shown during a run.
class RunPagesProgram : public GermanEditorSession {
protected:
    void beforeStart() override { InstallDrivers(program.dir.path()); }

    void build(const char* deviceClass)
    {
        TPlatine& sheet = *form->MainSheet();
        SheetBuilder builder(sheet);
        auto* card = dynamic_cast<TBTHardware*>(sheet.Add(CreateStoredObject(deviceClass)));
        ASSERT_NE(card, nullptr);
        card->X = 200;
        card->Y = 200;
        builder.Relayout(card);
        card->AdjustableAtRunTime = true;
        // Two columns, so that no LED's body lies on the wire to the next one.
        for (int i = 0; i < card->OutputCount; ++i)
            builder.Attach("TBTLed", i % 2 == 0 ? 600 : 900, card, i);
        form->Frontplatte()->Options.InternalBtn = true;
        const QString path = program.dir.filePath(QStringLiteral("Leds.prj"));
        ASSERT_TRUE(form->SaveProject(path));
        ASSERT_TRUE(form->OpenProject(path));
    }
    TBTHardware* card() const { return FindFirst<TBTHardware>(*form->MainSheet()); }
    // The LEDs' inputs, in the order of the card's outputs they are wired to.
    std::vector<TBauteilPin*> ledInputs() const
    {
        std::vector<TBauteilPin*> inputs;
        for (const auto& obj : form->MainSheet()->Objects())
            if (auto* c = dynamic_cast<TIOBauteil*>(obj.get()); c && c->ClassName() == std::string("TBTLed"))
                inputs.push_back(c->Inputs[0]);
        return inputs;
    }
    // The card's outputs the LEDs read, one per LED.
    std::vector<const TBauteilPin*> sources() const
    {
        std::vector<const TBauteilPin*> s;
        for (TBauteilPin* in : ledInputs())
            s.push_back(in->Source);
        return s;
    }
};

struct RunPageCase {
    const char* device;
    const char* layoutRow; // what lays the card's pins out: offered outside a run only
};

class RunPageFromTheGear : public RunPagesProgram, public ::testing::WithParamInterface<RunPageCase> {};

TEST_P(RunPageFromTheGear, KeepsTheCardsPins)
{
    const RunPageCase& c = GetParam();
    build(c.device);
    if (HasFatalFailure())
        return;
    const int outputs = card()->OutputCount;
    ASSERT_GT(outputs, 0);
    ASSERT_EQ(int(ledInputs().size()), outputs);
    form->StartRunFromKey();
    ASSERT_TRUE(RunActive());
    for (int i = 0; i < 3; ++i)
        program.sim.Fire();
    const TBauteilPin* firstOutput = card()->Outputs[0];
    const std::vector<const TBauteilPin*> read = sources();
    for (int i = 0; i < outputs; ++i)
        ASSERT_NE(read[std::size_t(i)], nullptr) << "LED " << i << " is not wired";

    // The panel's gear, a double click on the card's line, a change on its page, OK, "Schliessen".
    bool shown = false;
    AtNextModalDialog([&](QWidget& dialog) {
        auto* list = dynamic_cast<TObjektliste*>(&dialog);
        ASSERT_NE(list, nullptr);
        QTreeWidgetItem* node = nullptr;
        for (QTreeWidgetItemIterator it(list->VTree); *it; ++it)
            if (TObjektliste::NodeObject(*it) == card())
                node = *it;
        ASSERT_NE(node, nullptr) << "the card is not offered";
        const QPoint at = list->VTree->visualItemRect(node).center();
        AtNextModalDialog([&](QWidget& shownPage) {
            auto* page = dynamic_cast<TDefault_Dlg*>(&shownPage);
            ASSERT_NE(page, nullptr);
            shown = true;
            std::string rows;
            for (TPropEditor* editor : page->PropScrollbox->Editors())
                if (editor->Prop().Shown) {
                    rows += " | " + editor->Prop().RowCaption;
                    EXPECT_NE(editor->Prop().RowCaption, AnsiString(QToAnsi(QString::fromUtf8(c.layoutRow))))
                        << "offered during the run";
                }
            // What the page offers during the run, changed: each list one entry down.
            for (TPropEditor* editor : page->PropScrollbox->Editors())
                if (auto* combo = qobject_cast<QComboBox*>(editor->MainControl());
                    combo && combo->isVisible() && combo->isEnabled() && combo->count() > 1) {
                    combo->setFocus();
                    QTest::keyClick(combo, Qt::Key_Down);
                }
            QTest::mouseClick(page->OKBtn, Qt::LeftButton);
        });
        QTest::mouseClick(list->VTree->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseDClick(list->VTree->viewport(), Qt::LeftButton, {}, at);
        QTest::mouseClick(list->Button1, Qt::LeftButton);
    });
    QToolButton* gear = form->Frontplatte()->Button("InternalBtn");
    ASSERT_TRUE(gear->isVisible());
    QTest::mouseClick(gear, Qt::LeftButton);
    EXPECT_TRUE(shown) << "no page during the run";

    // The run goes on with the pins it started with, and each LED still reads the card's output.
    for (int i = 0; i < 3; ++i)
        program.sim.Fire();
    EXPECT_EQ(card()->OutputCount, outputs);
    EXPECT_EQ(card()->Outputs[0], firstOutput) << "the card's outputs were made anew";
    EXPECT_EQ(sources(), read);
    for (int i = 0; i < outputs; ++i)
        EXPECT_EQ(ledInputs()[std::size_t(i)]->Source, card()->Outputs[std::size_t(i)]) << "LED " << i;
    form->StopRunFromKey();
    ASSERT_FALSE(RunActive());
}

INSTANTIATE_TEST_SUITE_P(Cards, RunPageFromTheGear,
                         ::testing::Values(RunPageCase{"TME4600", "Kanäle"},
                                           RunPageCase{"TWasco", "Funktion"}),
                         [](const ::testing::TestParamInfo<RunPageCase>& info) {
                             return std::string(info.param.device).substr(1);
                         });

} // namespace
