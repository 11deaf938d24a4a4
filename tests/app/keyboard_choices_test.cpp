// A line chosen with the keys is the line a click chooses, in the program as it starts: the week timer's
// switching times, the settings list during a run, the I2C master's program and the serial-ports dialog. An
// edit changes only the highlighted line and nothing while no line is highlighted; focus passing through a
// list chooses nothing. What the dialogs keep is checked in the saved project or in Settings/ComPorts.ini.
// Tab leaves every grid and multi-line field, and every such dialog closes with OK from the keys alone.

#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableView>
#include <QTableWidget>
#include <QTest>
#include <QToolButton>
#include <QTreeWidget>

#include "app/editor_session.h"
#include "app/page_rows.h"
#include "components/analog/correction.h"
#include "components/memory/memory.h"
#include "components/system/bt_i2c_master.h"
#include "instruments/clock_elements.h"
#include "instruments/projector.h"
#include "instruments/switch_times_dlg.h"
#include "instruments/table.h"
#include "panel/bt_inputs.h"
#include "panel/bt_operating.h"
#include "panel/design.h"
#include "panel/fp_element.h"
#include "panel/input_fields.h"
#include "panel/keyboard_field.h"
#include "panel/list_elements.h"
#include "panel/panel_binding.h"
#include "panel/sizer.h"
#include "platform/ini_file.h"
#include "shell/byteseq_dlg.h"
#include "shell/com_ports_dlg.h"
#include "shell/correction_dlg.h"
#include "shell/i2c_editor_dlg.h"
#include "shell/memory_dlg.h"
#include "shell/pin_port_dlg.h"
#include "support/modal_dialog.h"
#include "support/tab_walk.h"

using namespace mx;
using namespace mx::test;

namespace {

constexpr int kLimitMs = 30000;

QWidget* focused()
{
    return QApplication::focusWidget();
}

// A key on the list as the user presses it there.
using Keys = std::function<void(QAbstractItemView&)>;
Keys Press(Qt::Key key, Qt::KeyboardModifiers mods = {})
{
    return [key, mods](QAbstractItemView& view) { QTest::keyClick(&view, key, mods); };
}
Keys Letter(char c)
{
    return [c](QAbstractItemView& view) { QTest::keyClicks(&view, QString(QLatin1Char(c))); };
}

void ClickLine(QListWidget& list, int row)
{
    QListWidgetItem* item = list.item(row);
    ASSERT_NE(item, nullptr) << "no line " << row;
    QTest::mouseClick(list.viewport(), Qt::LeftButton, {}, list.visualItemRect(item).center());
}

// The line the list highlights, -1 for none.
int Highlighted(const QListWidget& list)
{
    const QList<QListWidgetItem*> items = list.selectedItems();
    return items.size() == 1 ? list.row(items.front()) : -1;
}

// Tab from the list until the focus is outside it, then Shift+Tab back into it and once more out: focus has
// passed through the list.
void TabThrough(QWidget& before, QAbstractItemView& list)
{
    before.setFocus(Qt::TabFocusReason);
    for (int i = 0; i < 40 && focused() != &list; ++i)
        QTest::keyClick(focused(), Qt::Key_Tab);
    ASSERT_EQ(focused(), &list) << "Tab never reached the list";
    QTest::keyClick(&list, Qt::Key_Tab);
    ASSERT_NE(focused(), &list);
    QTest::keyClick(focused(), Qt::Key_Backtab);
    ASSERT_EQ(focused(), &list);
    QTest::keyClick(&list, Qt::Key_Backtab);
    ASSERT_NE(focused(), &list);
}

// Alt+O, as the user presses it in the dialog; the button's Alt key clicks it a moment later.
void AltO(QWidget& dialog)
{
    ASSERT_TRUE(Activate(dialog));
    QTest::keyClick(focused(), Qt::Key_O, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&dialog] { return !dialog.isVisible(); }, kLimitMs)) << "Alt+O left it open";
}

// A number typed over a spin box's text.
void TypeNumber(QSpinBox& spin, const char* text)
{
    QTest::mouseClick(&spin, Qt::LeftButton, {}, QPoint(6, spin.height() / 2));
    QTest::keyClick(&spin, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(&spin, QString::fromLatin1(text));
}

struct Time {
    int day, hour, minute, second;
    bool on;
    bool operator==(const Time&) const = default;
};

std::vector<Time> TimesOf(const TSwitchTimerElement& timer)
{
    std::vector<Time> times;
    for (const auto& e : timer.SwitchTimes)
        times.push_back({e->Day, e->Hour, e->Minute, e->Second, e->Action});
    return times;
}

std::string Describe(const std::vector<Time>& times)
{
    std::string s;
    for (const Time& t : times)
        s += " " + std::to_string(t.day) + "/" + std::to_string(t.hour) + ":" + std::to_string(t.minute) +
             ":" + std::to_string(t.second) + (t.on ? " EIN" : " AUS");
    return s;
}

class KeyboardChoices : public GermanEditorSession {
protected:
    // The dialogs the program's start-up installs for these components.
    void beforeStart() override
    {
        previousI2C = SetI2CEditorHook(nullptr);
        InstallI2CEditor();
        previousMemory = SetMemoryEditorHook(nullptr);
        InstallMemoryEditor();
        previousCorrection = SetCorrectionEditorHook(nullptr);
        InstallCorrectionEditor();
        InstallPinPortDialog(propertyDialog);
    }
    void TearDown() override
    {
        GermanEditorSession::TearDown();
        SetI2CEditorHook(previousI2C);
        SetMemoryEditorHook(previousMemory);
        SetCorrectionEditorHook(previousCorrection);
    }

    // A component placed on the sheet with its element on the panel.
    template <class T> T* add(const char* className, int place)
    {
        // Apart: no pin touches another.
        TIOBauteil* c = addToSheet(className, QPoint(1000, 1000 + 600 * place));
        if (!c)
            return nullptr;
        if (TFP_Element* e = ElementOf(*c))
            e->move(10 + 90 * place, 10);
        return dynamic_cast<T*>(c);
    }
    // The component's own dialog, opened with "Eigenschaften".
    void openProperties(TBauteil& component)
    {
        TPlatine* sheet = form->MainSheet();
        sheet->SelectAllObjects(false);
        sheet->SelectObject(&component, true);
        form->Action(QStringLiteral("Eigenschaften"))->trigger();
    }
    // Saved and opened again; the saved bytes.
    QByteArray saveAndReopen(const char* name)
    {
        const QString file = program.dir.filePath(QString::fromLatin1(name));
        EXPECT_TRUE(form->SaveProject(file));
        EXPECT_TRUE(form->OpenProject(file));
        return FileBytes(file);
    }

    // The grid left with Tab and with Shift+Tab; every control the dialog shows reached with Tab; then OK
    // pressed with the keys alone.
    static void tabAndOk(QDialog& dlg, QAbstractItemView& grid, QAbstractButton& ok)
    {
        ASSERT_TRUE(Activate(dlg));
        LeftBothWays(grid);
        const std::set<QWidget*> chain = TabChain(dlg);
        EXPECT_TRUE(chain.count(&grid));
        const QStringList missing = NotReached(dlg, chain);
        EXPECT_TRUE(missing.isEmpty()) << "not reached with Tab: " << missing.join(", ").toStdString();
        EXPECT_TRUE(PressWithKeys(ok)) << "Tab never reached OK";
        EXPECT_TRUE(QTest::qWaitFor([&dlg] { return !dlg.isVisible(); }, kLimitMs)) << "OK left it open";
        EXPECT_EQ(dlg.result(), 1);
        if (dlg.isVisible())
            dlg.reject(); // the test goes on
    }
    // A cell's editor opened and left with Tab: its text goes into the cell and the focus past the grid.
    static void tabFromCellEditor(QAbstractItemView& grid, const QModelIndex& cell)
    {
        ASSERT_TRUE(Activate(*grid.window()));
        QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, grid.visualRect(cell).center());
        if (!qobject_cast<QLineEdit*>(FocusedWidget()))
            QTest::keyClick(FocusedWidget(), Qt::Key_F2);
        auto* editor = qobject_cast<QLineEdit*>(FocusedWidget());
        ASSERT_NE(editor, nullptr) << "no cell editor";
        const QString text = editor->text();
        QTest::keyClick(editor, Qt::Key_Tab);
        EXPECT_FALSE(FocusedWidget() == &grid || grid.isAncestorOf(FocusedWidget()))
            << "Tab stayed in the grid";
        EXPECT_EQ(grid.indexWidget(cell), nullptr) << "the editor stayed open";
        EXPECT_EQ(grid.model()->data(cell).toString(), text);
    }

    TFrontplatte* panel = nullptr;
    I2CEditorHook previousI2C;
    MemoryEditorHook previousMemory;
    CorrectionEditorHook previousCorrection;
};

// The week timer holds Mo 09:00 AUS, 10:00 EIN, 11:00 EIN. A line is clicked, another chosen with a key, and
// the minute typed as 30: only the line the keys chose takes it, and it stays highlighted; a click on that
// line does the same. Focus passing through the list while no line is highlighted lets the minute change
// nothing, and OK then writes the bytes the project had.
TEST_F(KeyboardChoices, WeekTimerEditsTheLineChosenWithTheKeys)
{
    panel = shownPanel(QRect(0, 0, 500, 360));
    ASSERT_NE(panel, nullptr);
    auto* component = add<TIOBauteil>("TBTWochenSchaltuhr", 0);
    ASSERT_NE(component, nullptr);
    auto* timer = dynamic_cast<TSwitchTimerElement*>(ElementOf(*component));
    ASSERT_NE(timer, nullptr);
    const std::vector<Time> start = {{2, 9, 0, 0, false}, {2, 10, 0, 0, true}, {2, 11, 0, 0, true}};
    const auto reset = [&] {
        ClearSwitchTimes(timer->SwitchTimes);
        for (const Time& t : start) {
            auto e = std::make_unique<TSchaltZeit>();
            e->Day = std::uint16_t(t.day);
            e->Hour = std::uint16_t(t.hour);
            e->Minute = std::uint16_t(t.minute);
            e->Second = std::uint16_t(t.second);
            e->Action = t.on;
            timer->SwitchTimes.push_back(std::move(e));
        }
    };
    const std::vector<Time> first = {{2, 9, 30, 0, false}, {2, 10, 0, 0, true}, {2, 11, 0, 0, true}};
    const std::vector<Time> second = {{2, 9, 0, 0, false}, {2, 10, 30, 0, true}, {2, 11, 0, 0, true}};
    const std::vector<Time> third = {{2, 9, 0, 0, false}, {2, 10, 0, 0, true}, {2, 11, 30, 0, true}};
    struct Case {
        const char* what;
        int clicked;
        Keys keys; // none: the click chose
        int chosen;
        const std::vector<Time>* kept;
    };
    const Case cases[] = {
        {"Down", 0, Press(Qt::Key_Down), 1, &second},
        {"Up", 2, Press(Qt::Key_Up), 1, &second},
        {"Home", 2, Press(Qt::Key_Home), 0, &first},
        {"End", 0, Press(Qt::Key_End), 2, &third},
        {"PgDn", 0, Press(Qt::Key_PageDown), 2, &third},
        {"a letter", 0, Letter('m'), 1, &second},
        {"a click", 1, nullptr, 1, &second},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        reset();
        openElementDialog(*timer, [&](QWidget& dialog) {
            auto* dlg = dynamic_cast<TWochenUhr_Dlg*>(&dialog);
            ASSERT_NE(dlg, nullptr);
            ASSERT_TRUE(Activate(*dlg));
            ASSERT_EQ(dlg->ZeitenListbox->count(), 3);
            ClickLine(*dlg->ZeitenListbox, c.clicked);
            if (c.keys)
                c.keys(*dlg->ZeitenListbox);
            ASSERT_EQ(Highlighted(*dlg->ZeitenListbox), c.chosen);
            const Time& chosen = start[std::size_t(c.chosen)];
            EXPECT_EQ(dlg->STD->value(), chosen.hour);
            EXPECT_EQ(dlg->MIN->value(), 0);
            EXPECT_EQ(dlg->RB_Ein->isChecked(), chosen.on);
            TypeNumber(*dlg->MIN, "30");
            EXPECT_EQ(Highlighted(*dlg->ZeitenListbox), c.chosen) << "the highlight moved";
            AltO(*dlg);
        });
        saveAndReopen("Timer.prj");
        component = FindFirst<TIOBauteil>(*form->MainSheet());
        ASSERT_NE(component, nullptr);
        timer = dynamic_cast<TSwitchTimerElement*>(ElementOf(*component));
        ASSERT_NE(timer, nullptr);
        EXPECT_EQ(Describe(TimesOf(*timer)), Describe(*c.kept));
    }

    // Nothing highlighted: Tab through the list and back, the minute typed, OK.
    reset();
    const QByteArray before = saveAndReopen("Timer.prj");
    component = FindFirst<TIOBauteil>(*form->MainSheet());
    timer = dynamic_cast<TSwitchTimerElement*>(ElementOf(*component));
    ASSERT_NE(timer, nullptr);
    openElementDialog(*timer, [&](QWidget& dialog) {
        auto* dlg = dynamic_cast<TWochenUhr_Dlg*>(&dialog);
        ASSERT_NE(dlg, nullptr);
        ASSERT_TRUE(Activate(*dlg));
        ASSERT_EQ(Highlighted(*dlg->ZeitenListbox), -1);
        TabThrough(*dlg->DeleteAllBtn, *dlg->ZeitenListbox);
        EXPECT_EQ(Highlighted(*dlg->ZeitenListbox), -1);
        EXPECT_FALSE(dlg->DeleteBtn->isEnabled());
        TypeNumber(*dlg->MIN, "30");
        AltO(*dlg);
    });
    const QByteArray after = saveAndReopen("Timer.prj");
    EXPECT_EQ(after, before) << SavedDifference(after, before);
    EXPECT_TRUE(messages.empty()) << messages.lastText().toStdString();
}

// During a run the settings list offers the project's settings files; the one chosen with the keys is loaded
// as the clicked one is (the numeric field takes the file's value, the list's output names it). Focus passing
// through the list loads nothing.
TEST_F(KeyboardChoices, SettingsListLoadsTheEntryChosenWithTheKeys)
{
    panel = shownPanel(QRect(0, 0, 500, 360));
    ASSERT_NE(panel, nullptr);
    auto* ne = add<TBTNumEingabe>("TBTNumEingabe", 0);
    auto* sl = add<TBTSetliste>("TBTSetliste", 1);
    ASSERT_TRUE(ne && sl && ne->Field() && sl->List());
    ASSERT_TRUE(form->SaveProject(program.dir.filePath("Lists.prj")));
    // The files, by name: Sechs (6), Vier (4), Zwei (2).
    for (const auto& [name, value] :
         {std::pair{"Sechs", "6"}, std::pair{"Vier", "4"}, std::pair{"Zwei", "2"}}) {
        ne->Field()->WebSubmit(value);
        ASSERT_TRUE(panel->SaveSettingsFile(program.dir.filePath(QString::fromLatin1(name) + ".EST")));
    }
    run();
    program.sim.Fire();
    QListWidget* list = sl->List()->List;
    ASSERT_EQ(list->count(), 3);
    struct Case {
        const char* what;
        int clicked;
        Keys keys;
        double value;
        const char* entry;
    };
    const Case cases[] = {
        {"Down", 0, Press(Qt::Key_Down), 4, "Vier"},
        {"Up", 2, Press(Qt::Key_Up), 4, "Vier"},
        {"Home", 2, Press(Qt::Key_Home), 6, "Sechs"},
        {"End", 0, Press(Qt::Key_End), 2, "Zwei"},
        {"PgDn", 0, Press(Qt::Key_PageDown), 2, "Zwei"},
        {"a letter", 0, Letter('z'), 2, "Zwei"},
        {"a click", 1, nullptr, 4, "Vier"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.keys)
            ClickLine(*list, c.clicked);
        ne->Field()->WebSubmit("9");
        if (c.keys)
            c.keys(*list);
        else
            ClickLine(*list, c.clicked);
        EXPECT_EQ(Highlighted(*list),
                  list->row(list->findItems(QString::fromLatin1(c.entry), Qt::MatchExactly).value(0)));
        EXPECT_EQ(double(ne->Field()->CurrentValue), c.value);
        program.sim.Fire();
        EXPECT_EQ(double(ne->Outputs[0]->Value), c.value);
        EXPECT_EQ(sl->Outputs[0]->Text, c.entry);
    }
    // Leaving the list removes its highlight; Tab into it and out again loads nothing.
    ne->Field()->WebSubmit("9");
    TabThrough(*ne->Field()->Edit, *list);
    EXPECT_EQ(Highlighted(*list), -1);
    EXPECT_EQ(double(ne->Field()->CurrentValue), 9);
    stop();
    EXPECT_TRUE(messages.empty()) << messages.lastText().toStdString();
}

// The I2C master's program editor: with no line highlighted, focus passing through the program list leaves
// the opcode buttons appending; a line chosen with the keys takes the opcode before it, as a clicked line
// does. What OK keeps is in the saved project.
TEST_F(KeyboardChoices, I2CEditorInsertsAtTheLineChosenWithTheKeys)
{
    auto* master = add<TBT_I2C_Master>("TBT_I2C_Master", 0);
    ASSERT_NE(master, nullptr);
    // An empty program: START and STOP appended, focus through the list, SEND DATA BYTE appended.
    WhenShown<TI2C_Dlg>([&](TI2C_Dlg& dlg) {
        [&] {
            ASSERT_TRUE(Activate(dlg));
            QTest::mouseClick(dlg.CommandButton(kI2CStart), Qt::LeftButton);
            QTest::mouseClick(dlg.CommandButton(kI2CStop), Qt::LeftButton);
            ASSERT_EQ(Highlighted(*dlg.lbProgramm), -1);
            TabThrough(*dlg.CommandButton(kI2CStart), *dlg.lbProgramm);
            EXPECT_EQ(Highlighted(*dlg.lbProgramm), -1);
            QTest::mouseClick(dlg.CommandButton(kI2CSendDataByte), Qt::LeftButton);
            AltO(dlg);
        }();
        if (dlg.isVisible())
            dlg.reject(); // a failed step leaves it open; the test goes on
    });
    openProperties(*master);
    saveAndReopen("I2C.prj");
    master = FindFirst<TBT_I2C_Master>(*form->MainSheet());
    ASSERT_NE(master, nullptr);
    EXPECT_EQ(master->Program, (std::vector<int>{0, 5, 3}));

    // START, STOP, SEND DATA BYTE; the first line highlighted on opening; ACKNOWLEDGE (6) goes before the
    // line chosen.
    struct Case {
        const char* what;
        std::vector<Keys> keys; // after the first line's highlight on opening
        int clicked;            // or a click on this line
        std::vector<int> kept;
    };
    const std::vector<Case> cases = {
        {"Down", {Press(Qt::Key_Down)}, -1, {0, 6, 5, 3}},
        {"End", {Press(Qt::Key_End)}, -1, {0, 5, 6, 3}},
        {"End, Up", {Press(Qt::Key_End), Press(Qt::Key_Up)}, -1, {0, 6, 5, 3}},
        {"End, Home", {Press(Qt::Key_End), Press(Qt::Key_Home)}, -1, {6, 0, 5, 3}},
        {"PgDn", {Press(Qt::Key_PageDown)}, -1, {0, 5, 6, 3}},
        {"a click", {}, 1, {0, 6, 5, 3}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        master->Program = {0, 5, 3};
        WhenShown<TI2C_Dlg>([&](TI2C_Dlg& dlg) {
            [&] {
                ASSERT_TRUE(Activate(dlg));
                ASSERT_EQ(Highlighted(*dlg.lbProgramm), 0);
                dlg.lbProgramm->setFocus(Qt::TabFocusReason);
                for (const Keys& k : c.keys)
                    k(*dlg.lbProgramm);
                if (c.clicked >= 0)
                    ClickLine(*dlg.lbProgramm, c.clicked);
                QTest::mouseClick(dlg.CommandButton(kI2CAcknowledge), Qt::LeftButton);
                AltO(dlg);
            }();
            if (dlg.isVisible())
                dlg.reject();
        });
        openProperties(*master);
        saveAndReopen("I2C.prj");
        master = FindFirst<TBT_I2C_Master>(*form->MainSheet());
        ASSERT_NE(master, nullptr);
        EXPECT_EQ(master->Program, c.kept);
    }
    EXPECT_TRUE(messages.empty()) << messages.lastText().toStdString();
}

// Konfiguration → COM-Ports...: Tab into the list of the serial devices present and Shift+Tab back chooses no
// device; COM5 left for COM6 and OK write no entry.
TEST_F(KeyboardChoices, SerialPortsDialogTakesNoDeviceFocusPassedOver)
{
    const QString ini = program.dir.filePath(QStringLiteral("Settings/ComPorts.ini"));
    const QByteArray before = FileBytes(ini);
    bool closed = false;
    AtNextModalDialog([&](QWidget& dialog) {
        auto* dlg = dynamic_cast<TComPorts_Dlg*>(&dialog);
        ASSERT_NE(dlg, nullptr);
        ASSERT_TRUE(Activate(*dlg));
        QTreeWidgetItem* com5 = dlg->Grid->topLevelItem(4);
        QTest::mouseClick(dlg->Grid->viewport(), Qt::LeftButton, {},
                          dlg->Grid->visualItemRect(com5).center());
        ASSERT_EQ(dlg->SelectedCom(), 5);
        const QString shown = dlg->PathEdit->text();
        dlg->Grid->setFocus(Qt::TabFocusReason);
        QTest::keyClick(dlg->Grid, Qt::Key_Tab);
        EXPECT_EQ(focused(), dlg->DeviceList);
        QTest::keyClick(focused(), Qt::Key_Backtab);
        EXPECT_EQ(focused(), dlg->Grid);
        EXPECT_EQ(dlg->PathEdit->text(), shown);
        QTest::keyClick(dlg->Grid, Qt::Key_Down);
        EXPECT_EQ(dlg->SelectedCom(), 6);
        EXPECT_EQ(dlg->Mapping(5), QString());
        AltO(*dlg);
        closed = !dlg->isVisible();
    });
    form->Action(QStringLiteral("ComPorts1"))->trigger();
    EXPECT_TRUE(closed);
    const QByteArray after = FileBytes(ini);
    EXPECT_EQ(after, before) << after.toStdString();
    EXPECT_TRUE(messages.empty()) << messages.lastText().toStdString();
}

// Every dialog with a grid, opened as the program opens it: Tab and Shift+Tab leave the grid (from a cell's
// editor too, its text kept), Tab reaches every control the dialog shows, and Tab to OK and Space close it
// with OK. Nothing was changed, so the saved project keeps its bytes.
TEST_F(KeyboardChoices, TabLeavesEveryGridAndOkTakesTheKeys)
{
    panel = shownPanel(QRect(0, 0, 500, 360));
    ASSERT_NE(panel, nullptr);
    TIOBauteil* correction = add<TIOBauteil>("TBTKorrekturtabelle", 0);
    TIOBauteil* rom = add<TIOBauteil>("TBTROM", 1);
    TIOBauteil* pins = add<TIOBauteil>("TK8000", 2);
    TIOBauteil* bytes = add<TIOBauteil>("TComBytefolgeSenden", 3);
    TIOBauteil* projector = add<TIOBauteil>("TBTProjektor", 4);
    ASSERT_TRUE(correction && rom && pins && bytes && projector && ElementOf(*projector));
    const QString file = program.dir.filePath(QStringLiteral("Grids.prj"));
    ASSERT_TRUE(form->SaveProject(file));
    const QByteArray before = FileBytes(file);
    // A dialog on a row of the component's page: the row's button, the dialog, then the page's OK.
    const auto fromPage = [this](TBauteil& c, const std::function<void(TDefault_Dlg&)>& press) {
        AtNextModalDialog([&](QWidget& dialog) {
            auto* page = dynamic_cast<TDefault_Dlg*>(&dialog);
            ASSERT_NE(page, nullptr);
            press(*page);
            QTest::mouseClick(page->OKBtn, Qt::LeftButton);
        });
        openProperties(c);
    };
    struct Case {
        const char* what;
        std::function<void()> run;
    };
    const std::vector<Case> cases = {
        {"correction table",
         [&] {
             WhenShown<TKorrekturtabelleDlg>([](TKorrekturtabelleDlg& d) { tabAndOk(d, *d.Grid, *d.OKBtn); });
             openProperties(*correction);
         }},
        {"memory editor",
         [&] {
             WhenShown<THexEditor>([](THexEditor& d) {
                 ASSERT_TRUE(Activate(d));
                 tabFromCellEditor(*d.HexGrid, d.HexGrid->model()->index(0, 0));
                 tabAndOk(d, *d.HexGrid, *d.Button1);
             });
             openProperties(*rom);
         }},
        {"pins and ports",
         [&] {
             fromPage(*pins, [](TDefault_Dlg& page) {
                 WhenShown<TPinPortDlg>([](TPinPortDlg& d) {
                     ASSERT_TRUE(Activate(d));
                     tabFromCellEditor(*d.PinEdit->PinGrid, d.PinEdit->PinGrid->model()->index(0, 1));
                     tabAndOk(d, *d.PinEdit->PinGrid, *d.OKBtn);
                 });
                 QTest::mouseClick(page.PinBtn, Qt::LeftButton);
             });
         }},
        {"byte sequences",
         [&] {
             fromPage(*bytes, [](TDefault_Dlg& page) {
                 WhenShown<TByte_Dlg>([](TByte_Dlg& d) {
                     ASSERT_TRUE(Activate(d));
                     tabFromCellEditor(*d.Grid, d.Grid->model()->index(1, 1));
                     tabAndOk(d, *d.Grid, *d.OkButton);
                 });
                 if (TPropEditor* row = PageRow(page, "Abfolgen")) {
                     page.PropScrollbox->ensureWidgetVisible(row);
                     QTest::mouseClick(row->ChangeBtn, Qt::LeftButton);
                 }
             });
         }},
        {"slide projector",
         [&] {
             openElementDialog(*ElementOf(*projector), [](QWidget& dialog) {
                 auto* d = dynamic_cast<TProjektor_Dlg*>(&dialog);
                 ASSERT_NE(d, nullptr);
                 tabAndOk(*d, *d->Grid, *d->OKBtn);
             });
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        c.run();
        QApplication::processEvents();
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "a dialog stayed open";
    }
    ASSERT_TRUE(form->SaveProject(file));
    const QByteArray after = FileBytes(file);
    EXPECT_EQ(after, before) << SavedDifference(after, before);
    EXPECT_TRUE(messages.empty()) << messages.lastText().toStdString();
}

// During a run Tab goes from the ASCII input field and from the table to the next control: nothing is typed
// into the field, and the table's cells do not keep the focus.
TEST_F(KeyboardChoices, DuringARunTabLeavesTheAsciiFieldAndTheTable)
{
    panel = shownPanel(QRect(0, 0, 500, 360));
    ASSERT_NE(panel, nullptr);
    auto* ascii = add<TIOBauteil>("TBTTastatur", 0);
    auto* table = add<TIOBauteil>("TBTTabelle", 1);
    auto* ne = add<TBTNumEingabe>("TBTNumEingabe", 3);
    ASSERT_TRUE(ascii && table && ne);
    auto* field = dynamic_cast<TTastatur*>(ElementOf(*ascii));
    auto* grid = dynamic_cast<TTabelle*>(ElementOf(*table));
    ASSERT_TRUE(field && grid);
    run();
    program.sim.Fire();
    ASSERT_TRUE(Activate(*panel));
    field->Memo->setFocus(Qt::MouseFocusReason);
    QTest::keyClicks(field->Memo, QStringLiteral("ab"));
    LeftBothWays(*field->Memo);
    EXPECT_EQ(field->Memo->toPlainText(), QStringLiteral("ab"));

    grid->Grid->setCurrentIndex(grid->Grid->model()->index(0, 0));
    LeftBothWays(*grid->Grid);
    stop();
    EXPECT_TRUE(messages.empty()) << messages.lastText().toStdString();
}

} // namespace
