// Enter and Alt in the lists and fields of the program as it starts, in German. Enter on the row chosen with
// the keys does what a double click on it does, in every list where a double click acts, and the dialog stays
// open as it does after the double click. The first arrow, Home or End in a list that the focus entered
// chooses a row, the row the focus framed included. An Alt combination that names no control types nothing,
// in the custom dialogs, the property pages and the panel's fields during a run; what was typed stays and OK
// stores it. AltGr types its characters as before, and so it is in the windows of the stand-alone tools. Page
// headings take the focus with Tab and fold with the keys; the info window's link opens with the keys; the
// colour fields and the print preview's size are reached with Tab and worked with the keys as with the mouse.

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QAbstractSpinBox>
#include <QApplication>
#include <QColorDialog>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QKeyEvent>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPrinter>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollBar>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QUrl>

#include "../net/opc/opc_fixture.h"
#include "app/editor_session.h"
#include "app/page_rows.h"
#include "components/analog/correction.h"
#include "components/comm/email.h"
#include "components/files/program_start.h"
#include "components/files/sampler.h"
#include "components/system/bt_i2c_master.h"
#include "core/macro.h"
#include "instruments/analyser.h"
#include "instruments/bt_analyser.h"
#include "instruments/chart.h"
#include "instruments/chart_dialogs.h"
#include "instruments/clock_elements.h"
#include "instruments/switch_times_dlg.h"
#include "net/modbus/modbus_list_device.h"
#include "panel/design.h"
#include "panel/fp_element.h"
#include "panel/gradient_button.h"
#include "panel/input_fields.h"
#include "panel/keyboard_field.h"
#include "panel/lamp3d.h"
#include "panel/list_elements.h"
#include "panel/panel_binding.h"
#include "panel/sizer.h"
#include "panel/switch_dlg.h"
#include "panel/switch_element.h"
#include "platform/text.h"
#include "shell/com_ports_dlg.h"
#include "shell/correction_dlg.h"
#include "shell/dravo18_config_dlg.h"
#include "shell/hardware_dlg.h"
#include "shell/i2c_editor_dlg.h"
#include "shell/info_dlg.h"
#include "shell/kelvo12_dlg.h"
#include "shell/lcd_dlg.h"
#include "shell/library_browser.h"
#include "shell/modbus_list_dlg.h"
#include "shell/object_list.h"
#include "shell/opc_client_dlg.h"
#include "shell/parts_list_window.h"
#include "shell/pin_port_dlg.h"
#include "shell/shell_tools.h"
#include "shell/startup.h"
#include "shell/tool_modes.h"
#include "support/modal_dialog.h"
#include "support/tab_walk.h"

using namespace mx;
using namespace mx::test;

namespace {

constexpr int kLimitMs = 30000;

// ---- lists

// The row with the text chosen as a user chooses it with the keys: the list takes the focus (which chooses
// nothing), the arrows go to the row, and Space highlights it when the arrows did not.
void ChooseWithKeys(QAbstractItemView& view, const QString& text)
{
    view.setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(QTest::qWaitFor([&view] { return view.hasFocus(); }, kLimitMs));
    QTest::keyClick(&view, Qt::Key_Home);
    for (int i = 0; i < 200 && view.currentIndex().data().toString() != text; ++i)
        QTest::keyClick(&view, Qt::Key_Down);
    ASSERT_EQ(view.currentIndex().data().toString(), text) << "the arrows never reached the row";
    if (!view.selectionModel()->isSelected(view.currentIndex()))
        QTest::keyClick(&view, Qt::Key_Space);
    ASSERT_TRUE(view.selectionModel()->isSelected(view.currentIndex()));
}

// A double click on the row with the text, as the mouse makes it: a click, then a press that is a double
// click.
void DoubleClickRow(QAbstractItemView& view, const QString& text)
{
    const QModelIndexList found = view.model()->match(view.model()->index(0, 0), Qt::DisplayRole, text, 1,
                                                      Qt::MatchExactly | Qt::MatchRecursive);
    ASSERT_FALSE(found.isEmpty()) << "no row " << text.toStdString();
    view.scrollTo(found.front());
    const QPoint at = view.visualRect(found.front()).center();
    QTest::mouseClick(view.viewport(), Qt::LeftButton, {}, at);
    QTest::mousePress(view.viewport(), Qt::LeftButton, {}, at);
    QTest::mouseDClick(view.viewport(), Qt::LeftButton, {}, at);
    QTest::mouseRelease(view.viewport(), Qt::LeftButton, {}, at);
}

// The lines of a list, as it shows them.
QString Lines(const QListWidget& list)
{
    QStringList lines;
    for (int i = 0; i < list.count(); ++i)
        lines << list.item(i)->text();
    return lines.join(QStringLiteral(", "));
}

enum class Way { DoubleClick, Enter };

// The row acted on the way given; the titles of the dialogs that opened, each closed once seen.
QStringList ActOnRow(QAbstractItemView& view, const QString& text, Way way)
{
    QWidget* under = QApplication::activeModalWidget();
    QStringList opened;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* top = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (top && top != under && top->isVisible()) {
            opened << top->windowTitle();
            top->reject();
        }
    });
    poll.start(10);
    if (way == Way::Enter) {
        ChooseWithKeys(view, text);
        QTest::keyClick(&view, Qt::Key_Return);
    } else {
        DoubleClickRow(view, text);
    }
    QApplication::processEvents();
    return opened;
}

// ---- fields

// A piece of what the user types: text, a letter with Alt held, or a character of the keyboard's third
// level typed with AltGr. Qt on X11 reports AltGr as the group switch over the native Mod5, not as Alt; with
// Alt held too, both.
struct Keys {
    enum Kind { Text, Alt, AltGr, AltGrWithAlt } kind;
    QString text;
};
Keys T(const char* text)
{
    return {Keys::Text, QString::fromUtf8(text)};
}
Keys Alt(char letter)
{
    return {Keys::Alt, QString(QLatin1Char(letter))};
}
Keys AltGr(const char* character)
{
    return {Keys::AltGr, QString::fromUtf8(character)};
}
Keys AltGrWithAlt(const char* character)
{
    return {Keys::AltGrWithAlt, QString::fromUtf8(character)};
}

// The key of a letter or digit as Qt names it.
Qt::Key KeyOf(QChar c)
{
    return Qt::Key(c.toUpper().unicode());
}

void TypeKeys(QWidget& field, const std::vector<Keys>& keys)
{
    constexpr quint32 kAltMask = 0x08, kLevelThreeMask = 0x80; // X11 Mod1, Mod5
    for (const Keys& k : keys) {
        switch (k.kind) {
        case Keys::Text:
            QTest::keyClicks(&field, k.text);
            break;
        case Keys::Alt:
            QTest::keyClick(&field, KeyOf(k.text.front()), Qt::AltModifier);
            break;
        case Keys::AltGr:
        case Keys::AltGrWithAlt: {
            const bool alt = k.kind == Keys::AltGrWithAlt;
            const Qt::KeyboardModifiers mods =
                Qt::GroupSwitchModifier | (alt ? Qt::AltModifier : Qt::NoModifier);
            const quint32 native = kLevelThreeMask | (alt ? kAltMask : 0);
            QKeyEvent press(QEvent::KeyPress, k.text.front().unicode(), mods, 0, 0, native, k.text);
            QApplication::sendEvent(&field, &press);
            QKeyEvent release(QEvent::KeyRelease, k.text.front().unicode(), mods, 0, 0, native, k.text);
            QApplication::sendEvent(&field, &release);
            break;
        }
        }
    }
}

// What a field shows.
QString Shown(QWidget& field)
{
    if (auto* e = qobject_cast<QLineEdit*>(&field))
        return e->text();
    if (auto* m = qobject_cast<QPlainTextEdit*>(&field))
        return m->toPlainText();
    if (auto* s = qobject_cast<QAbstractSpinBox*>(&field))
        return s->text();
    if (auto* c = qobject_cast<QComboBox*>(&field))
        return c->currentText();
    return QStringLiteral("?");
}

// Into the field with a click, its text chosen (Ctrl+A), then the keys.
void TypeOver(QWidget& field, const std::vector<Keys>& keys)
{
    QWidget* target = &field;
    if (auto* m = qobject_cast<QPlainTextEdit*>(&field))
        target = m->viewport();
    QTest::mouseClick(target, Qt::LeftButton, {}, QPoint(4, target->height() / 2));
    QWidget* focus = QApplication::focusWidget();
    ASSERT_TRUE(focus == &field || field.isAncestorOf(focus)) << "the click gave the field no focus";
    QTest::keyClick(focus, Qt::Key_A, Qt::ControlModifier);
    TypeKeys(*focus, keys);
}

// The value control of the page's row.
QWidget* RowField(TDefault_Dlg& page, const AnsiString& caption)
{
    TPropEditor* row = PageRow(page, caption);
    if (!row)
        return nullptr;
    page.PropScrollbox->ensureWidgetVisible(row);
    return row->MainControl();
}

class ListAndFieldKeys : public GermanEditorSession {
protected:
    void beforeStart() override
    {
        // As the program's start-up.
        previousCorrection = SetCorrectionEditorHook(nullptr);
        InstallCorrectionEditor();
        InstallLcdEditor();
        InstallOpcClientDialog();
        previousI2C = SetI2CEditorHook(nullptr);
        InstallI2CEditor();
        previousModbus = SetModbusListEditorHook(nullptr);
        InstallModbusListEditor();
        InstallPinPortDialog(propertyDialog);
        // What a button prints goes to a file.
        previousPrinter = SetPrinterHook([this](QPrinter& p) {
            p.setOutputFormat(QPrinter::PdfFormat);
            p.setOutputFileName(program.dir.filePath(QStringLiteral("printed.pdf")));
        });
        opc.keys = {{"Fake.OPC", "", true, "{F}"}};
        opc.servers << QStringLiteral("Fake.OPC");
        opc.items = {{QStringLiteral("Plant.Running"), 11, QStringLiteral("True")},
                     {QStringLiteral("Plant.Level"), 5, QStringLiteral("12.5")}};
    }
    void SetUp() override
    {
        GermanEditorSession::SetUp();
        if (HasFatalFailure())
            return;
        panel = shownPanel(QRect(0, 0, 600, 400));
        ASSERT_NE(panel, nullptr);
    }
    void TearDown() override
    {
        GermanEditorSession::TearDown();
        SetCorrectionEditorHook(previousCorrection);
        SetI2CEditorHook(previousI2C);
        SetModbusListEditorHook(previousModbus);
        SetPrinterHook(previousPrinter);
    }

    // A component added to the sheet at the n-th place of a grid that keeps them apart, its element on the
    // panel beside the others.
    template <class T = TIOBauteil> T* add(const char* className, int place)
    {
        T* c = addToSheet<T>(className, QPoint(1000, 1000 + 600 * place));
        if (TFP_Element* e = c ? ElementOf(*c) : nullptr)
            e->move(10 + 100 * (place % 5), 10 + 80 * (place / 5));
        return c;
    }
    // The component's page or dialog, opened with "Eigenschaften"; `use` works it and closes it.
    void withProperties(TBauteil& component, const std::function<void(QWidget&)>& use)
    {
        bool done = false;
        AtNextModalDialog([&](QWidget& dialog) {
            EXPECT_TRUE(Activate(dialog));
            use(dialog);
            done = true;
        });
        TPlatine* sheet = form->MainSheet();
        sheet->SelectAllObjects(false);
        sheet->SelectObject(&component, true);
        form->UpdateEditButtons(); // as after a click on the component
        form->Action(QStringLiteral("Eigenschaften"))->trigger();
        EXPECT_TRUE(done) << "no dialog";
    }
    // The element's page, opened with a double click on its frame while the panel is edited.
    void withElementPage(TFP_Element& element, const std::function<void(QWidget&)>& use)
    {
        openElementDialog(element, [&](QWidget& dialog) {
            EXPECT_TRUE(Activate(dialog));
            use(dialog);
        });
    }
    // The dialog a main-window command opens; `use` works it and closes it.
    void withCommand(const char* action, const std::function<void(QWidget&)>& use)
    {
        bool done = false;
        AtNextModalDialog([&](QWidget& dialog) {
            EXPECT_TRUE(Activate(dialog));
            use(dialog);
            done = true;
        });
        form->Action(QString::fromLatin1(action))->trigger();
        EXPECT_TRUE(done) << action << " opened no dialog";
    }
    // The LCD device's screen editor, opened from its page's "Konfiguration"; the page is left with
    // Abbrechen.
    void withLcdEditor(TBauteil& lcd, const std::function<void(TLCDDlg&)>& use)
    {
        withProperties(lcd, [&](QWidget& page) {
            TPropEditor* row = PageRow(propertyDialog, "Konfiguration");
            ASSERT_NE(row, nullptr);
            AtNextModalDialog([&](QWidget& editor) {
                auto* dlg = dynamic_cast<TLCDDlg*>(&editor);
                ASSERT_NE(dlg, nullptr);
                EXPECT_TRUE(Activate(*dlg));
                use(*dlg);
                dlg->reject();
            });
            QTest::mouseClick(row->ChangeBtn, Qt::LeftButton);
            static_cast<QDialog&>(page).reject();
        });
    }

    // The dialog a button of the component's page opens (a row's "...", the pins); `use` works it. The dialog
    // and the page are left with Abbrechen where they still stand.
    void withPageDialog(TBauteil& component, const std::function<QAbstractButton*()>& button,
                        const std::function<void(QWidget&)>& use)
    {
        const auto leave = [](QWidget& w) {
            if (auto* d = qobject_cast<QDialog*>(&w); d && d->isVisible())
                d->reject();
        };
        withProperties(component, [&](QWidget& page) {
            QAbstractButton* b = button();
            ASSERT_NE(b, nullptr);
            AtNextModalDialog([&](QWidget& w) {
                EXPECT_TRUE(Activate(w));
                use(w);
                leave(w);
            });
            propertyDialog.PropScrollbox->ensureWidgetVisible(b);
            QTest::mouseClick(b, Qt::LeftButton);
            leave(page);
        });
    }
    QAbstractButton* rowButton(const char* caption)
    {
        TPropEditor* row = PageRow(propertyDialog, QToAnsi(QString::fromUtf8(caption)));
        return row ? row->ChangeBtn : nullptr;
    }

    FakeOpcBackend opc;
    ScopedOpcBackend opcBackend{&opc};
    CorrectionEditorHook previousCorrection;
    I2CEditorHook previousI2C;
    ModbusListEditorHook previousModbus;
    PrinterHook previousPrinter;
    TFrontplatte* panel = nullptr;
};

// What the user meets after acting on a row: the dialogs that opened and what the list's window shows then.
struct ListCase {
    const char* what;
    // Opens the window of the list, runs `act` on its list and leaves the window with Abbrechen.
    std::function<void(const std::function<void(QAbstractItemView&)>& act)> within;
    const char* row;
    std::function<QString()> shown; // what the window shows after the row was acted on
    const char* expected;
};

} // namespace

// Every list where a double click acts: Enter on the row chosen with the keys does the same and leaves the
// window open; the double click's outcome is the Part's.
TEST_F(ListAndFieldKeys, EnterOnTheChosenRowDoesWhatTheDoubleClickDoes)
{
    auto* jump = add("TBTJump", 0);
    ASSERT_NE(jump, nullptr);
    jump->SetLabel("Tor");
    auto* sw = add("TBTSchalter", 1);
    ASSERT_NE(sw, nullptr);
    sw->SetLabel("Pumpe");
    // A macro holding a gate.
    auto* macro = add<TMakro>("TMakro", 2);
    ASSERT_NE(macro, nullptr);
    macro->Name = "Regler";
    macro->InnerSheet()->Add(CreateStoredObject("TBTAnd"));
    TIOBauteil* lcd = add("TLCD", 3);
    TIOBauteil* bus = add("TEasyBus", 4);
    TIOBauteil* opcClient = add("TOPC_DA2_ReadClient", 5);
    ASSERT_TRUE(lcd && bus && opcClient);

    QPointer<QDialog> window;
    const auto keepWindow = [&window](QWidget& w) { window = qobject_cast<QDialog*>(&w); };
    const auto stillOpen = [&window] { return QString(window && window->isVisible() ? "open" : "closed"); };
    const auto command = [&](const char* action, auto list) {
        return [this, action, list, keepWindow](const std::function<void(QAbstractItemView&)>& act) {
            withCommand(action, [&](QWidget& w) {
                keepWindow(w);
                act(*list(w));
                static_cast<QDialog&>(w).reject();
            });
        };
    };
    TLCDDlg* lcdDialog = nullptr;
    const auto inLcd = [&](QListWidget* TLCDDlg::*list) {
        return [&, list](const std::function<void(QAbstractItemView&)>& act) {
            withLcdEditor(*lcd, [&](TLCDDlg& d) {
                keepWindow(d);
                lcdDialog = &d;
                act(*(d.*list));
            });
        };
    };
    const auto objectList =
        command("Anwendung1", [](QWidget& w) { return dynamic_cast<TObjektliste&>(w).VTree; });
    TComPorts_Dlg* comPorts = nullptr;
    TOPCclientDlg* opcDialog = nullptr;
    int objectsBefore = 0;
    const std::vector<ListCase> cases = {
        {"object list, a component", objectList, "Tor (JMP1)", stillOpen, "Sprung | open"},
        {"object list, a panel element", objectList, "Pumpe (S1) (Frontplatte 1->S1)", stillOpen,
         "Schalter | open"},
        {"object list, a macro (opens nothing)", objectList, "Regler (MCR1)", stillOpen, " | open"},
        {"hardware connections",
         command("Hardware2", [](QWidget& w) { return dynamic_cast<THardware_Dlg&>(w).NewGrid; }), "1.EsyB-2",
         stillOpen, "EasyBus - EBTransmit | open"},
        {"serial ports, a device present",
         [&](const std::function<void(QAbstractItemView&)>& act) {
             withCommand("ComPorts1", [&](QWidget& w) {
                 keepWindow(w);
                 comPorts = &dynamic_cast<TComPorts_Dlg&>(w);
                 comPorts->DeviceList->addItem(QStringLiteral("/dev/ttyUSB7")); // plugged in
                 act(*comPorts->DeviceList);
                 static_cast<QDialog&>(w).reject();
             });
         },
         "/dev/ttyUSB7", [&] { return "COM1 = " + comPorts->Mapping(1) + " | " + stillOpen(); },
         " | COM1 = /dev/ttyUSB7 | open"},
        {"LCD screen editor, the kinds", inLcd(&TLCDDlg::lbInsertType), "INT",
         [&] { return Lines(*lcdDialog->lbProgramm) + " | " + stillOpen(); },
         " | TEXT(\"[#0]\"), INT(IN0) | open"},
        {"LCD screen editor, the screen's inserts", inLcd(&TLCDDlg::lbProgramm), "TEXT(\"[#0]\")", stillOpen,
         "TEXT(\"[#0]\") | open"},
        {"OPC client, the server's items",
         [&](const std::function<void(QAbstractItemView&)>& act) {
             withProperties(*opcClient, [&](QWidget& w) {
                 keepWindow(w);
                 opcDialog = &dynamic_cast<TOPCclientDlg&>(w);
                 opcDialog->cbServers->setFocus(Qt::TabFocusReason);
                 QTest::keyClick(opcDialog->cbServers, Qt::Key_Down); // the one server
                 act(*opcDialog->lbItems);
                 static_cast<QDialog&>(w).reject();
             });
         },
         "Plant.Level", [&] { return Lines(*opcDialog->lbUsedItems) + " | " + stillOpen(); },
         " | Plant.Level | open"},
        {"library quick search",
         [&](const std::function<void(QAbstractItemView&)>& act) {
             TLibraryBrowser& browser = *form->LibraryBrowser();
             form->activateWindow();
             ASSERT_TRUE(
                 QTest::qWaitFor([&] { return QApplication::activeWindow() == form.get(); }, kLimitMs));
             if (!browser.SearchVisible())
                 QTest::mouseClick(browser.SearchButton(), Qt::LeftButton);
             ASSERT_TRUE(browser.SearchVisible());
             QTest::keyClicks(browser.SearchEdit(), QStringLiteral("and"));
             objectsBefore = int(form->MainSheet()->Objects().size());
             act(*browser.SearchResults());
             // The new component follows the mouse: a click on the sheet puts it down.
             dropAt(QPoint(3000, 1000));
             browser.SearchEdit()->clear();
         },
         "NAND",
         [&] {
             QStringList placed;
             const auto& objects = form->MainSheet()->Objects();
             for (std::size_t i = std::size_t(objectsBefore); i < objects.size(); ++i)
                 if (dynamic_cast<TIOBauteil*>(objects[i].get()))
                     placed << QString::fromStdString(objects[i]->ClassName());
             return "placed: " + placed.join(QStringLiteral(", "));
         },
         " | placed: TBTNand"},
    };
    for (const ListCase& c : cases)
        for (Way way : {Way::DoubleClick, Way::Enter}) {
            SCOPED_TRACE(std::string(c.what) + (way == Way::Enter ? ", Enter" : ", double click"));
            QString outcome;
            c.within([&](QAbstractItemView& view) {
                const QStringList opened = ActOnRow(view, QString::fromUtf8(c.row), way);
                outcome = opened.join(QStringLiteral(", ")) + " | " + c.shown();
            });
            EXPECT_EQ(outcome.toStdString(), c.expected);
        }
    EXPECT_TRUE(messages.empty()) << messages.lastText().toStdString();
}

namespace {

// The lists of a window whose rows the user chooses: shown, with rows, one row (or a range) chosen at a time,
// reached with Tab; not the grids, whose cells are edited.
std::vector<QAbstractItemView*> ChoosableLists(QWidget& window)
{
    std::vector<QAbstractItemView*> lists;
    for (QAbstractItemView* v : window.findChildren<QAbstractItemView*>()) {
        const QAbstractItemView::SelectionMode mode = v->selectionMode();
        if (v->isVisible() && v->isEnabled() && !qobject_cast<QTableView*>(v) && v->model() &&
            v->model()->rowCount(v->rootIndex()) > 0 && (v->focusPolicy() & Qt::TabFocus) &&
            v->window() == &window &&
            (mode == QAbstractItemView::SingleSelection || mode == QAbstractItemView::ExtendedSelection ||
             mode == QAbstractItemView::ContiguousSelection))
            lists.push_back(v);
    }
    return lists;
}

// The control before the list that takes Tab, given the focus.
QWidget* FocusBefore(QAbstractItemView& view)
{
    // A widget around the list (an element whose focus goes to its list) is not before it.
    QWidget* before = view.previousInFocusChain();
    while (before && before != &view &&
           !(before->isVisible() && before->isEnabled() && (before->focusPolicy() & Qt::TabFocus) &&
             before->window() == view.window() && !before->isAncestorOf(&view)))
        before = before->previousInFocusChain();
    if (!before || before == &view)
        return nullptr;
    before->setFocus(Qt::OtherFocusReason);
    return QTest::qWaitFor([before] { return before->hasFocus(); }, kLimitMs) ? before : nullptr;
}

// Into the list with Tab from the control before it, as the user comes to it.
void TabInto(QAbstractItemView& view, QWidget* before)
{
    ASSERT_NE(before, nullptr) << "nothing before the list takes Tab";
    QTest::keyClick(before, Qt::Key_Tab);
    ASSERT_TRUE(view.hasFocus()) << "Tab went to "
                                 << (QApplication::focusWidget()
                                         ? QApplication::focusWidget()->metaObject()->className()
                                         : "nothing");
}

// The rows as the list shows them, top to bottom (a tree's unfolded branches included).
std::vector<QModelIndex> ShownRows(const QAbstractItemView& view)
{
    std::vector<QModelIndex> rows;
    const QAbstractItemModel& model = *view.model();
    if (auto* tree = qobject_cast<const QTreeView*>(&view)) {
        for (QModelIndex i = model.index(0, 0, view.rootIndex()); i.isValid(); i = tree->indexBelow(i))
            rows.push_back(i);
        return rows;
    }
    for (int r = 0; r < model.rowCount(view.rootIndex()); ++r)
        rows.push_back(model.index(r, 0, view.rootIndex()));
    return rows;
}

// The row the list highlights, which the user has chosen; none while no row or more than one is.
QModelIndex Highlighted(const QAbstractItemView& view)
{
    QModelIndexList rows;
    for (const QModelIndex& i : view.selectionModel()->selectedIndexes())
        if (!rows.contains(i.siblingAtColumn(0)))
            rows << i.siblingAtColumn(0);
    return rows.size() == 1 ? rows.front() : QModelIndex();
}

QString RowText(const QModelIndex& index)
{
    return index.isValid() ? index.siblingAtColumn(0).data().toString() : QStringLiteral("(none)");
}

// A window with lists: `within` opens it, runs `act` on it and closes it; the lists are those `lists` gives
// (by default every list of the window whose rows are chosen). `focused`: the window opens with its first
// list holding the focus.
struct ListsWindow {
    const char* what;
    std::function<void(const std::function<void(QWidget&)>& act)> within;
    std::function<std::vector<QAbstractItemView*>(QWidget&)> lists;
    bool focused = false;
};

} // namespace

// After Tab into a list (or as the object list opens) its first row is framed, not chosen; the first arrow
// chooses that row, as a click on it would, Home the first row, End the last one, and the next Down moves on
// to the second row. So it is in every list of the program whose rows are chosen, a single hit of the quick
// search included.
TEST_F(ListAndFieldKeys, TheFirstKeyChoosesARowAsAClickWould)
{
    auto* jump = add("TBTJump", 0);
    auto* sw = add("TBTSchalter", 1);
    TIOBauteil* lcd = add("TLCD", 2);
    TIOBauteil* bus = add("TEasyBus", 3);
    TIOBauteil* opcClient = add("TOPC_DA2_ReadClient", 4);
    TIOBauteil* device = add("TK8000", 5);
    TIOBauteil* modbus = add("TModbusList", 6);
    TIOBauteil* settings = add("TBTSetliste", 7);
    auto* i2c = add<TBT_I2C_Master>("TBT_I2C_Master", 8);
    TIOBauteil* weekTimer = add("TBTWochenSchaltuhr", 9);
    ASSERT_TRUE(jump && sw && lcd && bus && opcClient && device && modbus && settings && i2c && weekTimer);
    i2c->Program = {0, 1, 0}; // three lines
    auto* timerElement = dynamic_cast<TSwitchTimerElement*>(ElementOf(*weekTimer));
    ASSERT_NE(timerElement, nullptr);
    for (std::uint16_t hour : {9, 10}) { // Monday 09:00 and 10:00
        auto time = std::make_unique<TSchaltZeit>();
        time->Day = 2;
        time->Hour = hour;
        timerElement->SwitchTimes.push_back(std::move(time));
    }
    // Two settings files for the settings list, which each run starts without a choice.
    for (const char* name : {"Eins.EST", "Zwei.EST"})
        ASSERT_TRUE(panel->SaveSettingsFile(program.dir.filePath(QString::fromLatin1(name))));
    panel->Options.AutoSave = false;

    const auto command = [this](const char* action) {
        return [this, action](const std::function<void(QWidget&)>& act) {
            withCommand(action, [&](QWidget& w) {
                act(w);
                static_cast<QDialog&>(w).reject();
            });
        };
    };
    const auto search = [this](const char* text) {
        return [this, text](const std::function<void(QWidget&)>& act) {
            TLibraryBrowser& browser = *form->LibraryBrowser();
            ASSERT_TRUE(Activate(*form));
            if (!browser.SearchVisible())
                QTest::mouseClick(browser.SearchButton(), Qt::LeftButton);
            ASSERT_TRUE(browser.SearchVisible());
            browser.SearchEdit()->clear();
            QTest::keyClicks(browser.SearchEdit(), QString::fromUtf8(text));
            act(*form);
            browser.SearchEdit()->clear();
        };
    };
    const auto results = [this](QWidget&) {
        return std::vector<QAbstractItemView*>{form->LibraryBrowser()->SearchResults()};
    };
    const std::vector<ListsWindow> windows = {
        {"the object list", command("Anwendung1"), ChoosableLists, true},
        {"the quick search's hits", search("and"), results},
        {"the quick search's single hit", search("2-Kanal-Scope"), results},
        {"the hardware connections", command("Hardware2"), ChoosableLists},
        {"the serial ports",
         [&](const std::function<void(QWidget&)>& act) {
             command("ComPorts1")([&](QWidget& w) {
                 dynamic_cast<TComPorts_Dlg&>(w).DeviceList->addItem(QStringLiteral("/dev/ttyUSB7"));
                 act(w);
             });
         },
         ChoosableLists},
        {"the LCD screen editor",
         [&](const std::function<void(QWidget&)>& act) { withLcdEditor(*lcd, [&](TLCDDlg& d) { act(d); }); },
         ChoosableLists},
        {"the OPC client",
         [&](const std::function<void(QWidget&)>& act) {
             withProperties(*opcClient, [&](QWidget& w) {
                 auto& d = dynamic_cast<TOPCclientDlg&>(w);
                 d.cbServers->setFocus(Qt::TabFocusReason);
                 QTest::keyClick(d.cbServers, Qt::Key_Down); // the one server
                 act(w);
                 d.reject();
             });
         },
         ChoosableLists},
        {"the pins and ports",
         [&](const std::function<void(QWidget&)>& act) {
             withPageDialog(
                 *device, [this] { return propertyDialog.PinBtn; }, act);
         },
         ChoosableLists},
        {"the I2C program",
         [&](const std::function<void(QWidget&)>& act) {
             withProperties(*i2c, [&](QWidget& w) {
                 act(w);
                 static_cast<QDialog&>(w).reject();
             });
         },
         ChoosableLists},
        {"the Modbus requests",
         [&](const std::function<void(QWidget&)>& act) {
             withPageDialog(
                 *modbus, [this] { return rowButton("Konfiguration"); }, act);
         },
         ChoosableLists},
        {"the supported hardware", command("UntersttzeHardware1"), ChoosableLists},
        {"the week timer's switch times",
         [&](const std::function<void(QWidget&)>& act) {
             withElementPage(*timerElement, [&](QWidget& w) {
                 act(w);
                 static_cast<QDialog&>(w).reject();
             });
         },
         ChoosableLists},
        {"the settings list on the running panel",
         [&](const std::function<void(QWidget&)>& act) {
             key(Qt::Key_F9);
             ASSERT_TRUE(QTest::qWaitFor([] { return RunActive(); }, kLimitMs));
             ASSERT_TRUE(Activate(*panel));
             act(*panel);
             key(Qt::Key_Escape);
             ASSERT_TRUE(QTest::qWaitFor([] { return !RunActive(); }, kLimitMs));
             // The bus without its maker's driver tells so at each start.
             messages.clear();
         },
         [&](QWidget&) {
             return std::vector<QAbstractItemView*>{dynamic_cast<TSetliste&>(*ElementOf(*settings)).List};
         }},
    };
    const Qt::Key keys[] = {Qt::Key_Down, Qt::Key_Up, Qt::Key_Home, Qt::Key_End};
    for (const ListsWindow& window : windows) {
        SCOPED_TRACE(window.what);
        std::size_t count = 0;
        window.within([&](QWidget& w) { count = window.lists(w).size(); });
        ASSERT_GT(count, 0u) << "no list";
        for (std::size_t i = 0; i < count; ++i)
            for (Qt::Key k : keys) {
                QString list, before, framed, chosen, next, expected, second;
                window.within([&](QWidget& w) {
                    QAbstractItemView& view = *window.lists(w).at(i);
                    list = view.objectName().isEmpty() ? QString::fromLatin1(view.metaObject()->className())
                                                       : view.objectName();
                    // The user comes to the list; one that shows a row chosen moves on from it.
                    const bool opensInList = window.focused && i == 0;
                    QWidget* previous = opensInList ? nullptr : FocusBefore(view);
                    const QModelIndex shown = Highlighted(view);
                    before = RowText(shown);
                    if (opensInList) {
                        ASSERT_TRUE(QTest::qWaitFor([&view] { return view.hasFocus(); }, kLimitMs))
                            << "the list opened without the focus";
                    } else {
                        TabInto(view, previous);
                    }
                    const std::vector<QModelIndex> rows = ShownRows(view);
                    const int last = int(rows.size()) - 1;
                    const auto at = [&rows, last](int n) {
                        return RowText(rows[std::size_t(std::clamp(n, 0, last))]);
                    };
                    const int from = int(std::find(rows.begin(), rows.end(), shown) - rows.begin());
                    framed = shown.isValid() ? QString() : RowText(view.currentIndex());
                    EXPECT_EQ(RowText(Highlighted(view)), before) << "the focus chose a row";
                    QTest::keyClick(&view, k);
                    chosen = RowText(Highlighted(view));
                    // Without a chosen row, an arrow and Home choose the first row, End the last one the
                    // list shows.
                    switch (k) {
                    case Qt::Key_Down:
                        expected = at(shown.isValid() ? from + 1 : 0);
                        break;
                    case Qt::Key_Up:
                        expected = at(shown.isValid() ? from - 1 : 0);
                        break;
                    case Qt::Key_Home:
                        expected = at(0);
                        break;
                    default:
                        expected = at(last);
                        break;
                    }
                    if (k == Qt::Key_Down && last > 0) {
                        QTest::keyClick(&view, Qt::Key_Down);
                        next = RowText(Highlighted(view));
                        second = at(shown.isValid() ? from + 2 : 1);
                    }
                    if (!shown.isValid()) {
                        EXPECT_EQ(framed.toStdString(), at(0).toStdString())
                            << "the focus framed another row";
                    }
                });
                SCOPED_TRACE(
                    list.toStdString() + ", " + QKeySequence(k).toString().toStdString() +
                    (before == RowText(QModelIndex()) ? std::string() : ", chosen: " + before.toStdString()));
                EXPECT_EQ(chosen.toStdString(), expected.toStdString());
                EXPECT_EQ(next.toStdString(), second.toStdString()) << "the second Down";
            }
    }

    // Enter acts on the framed row: the single hit is placed; the object list's first row, the oscilloscope
    // just placed, opens its page.
    {
        SCOPED_TRACE("Enter on the quick search's single hit");
        QStringList placed;
        search("2-Kanal-Scope")([&](QWidget&) {
            QListWidget& hits = *form->LibraryBrowser()->SearchResults();
            ASSERT_EQ(hits.count(), 1);
            const std::size_t before = form->MainSheet()->Objects().size();
            TabInto(hits, FocusBefore(hits));
            ASSERT_EQ(RowText(Highlighted(hits)), RowText(QModelIndex()));
            QTest::keyClick(&hits, Qt::Key_Return);
            dropAt(QPoint(3000, 4000));
            const auto& objects = form->MainSheet()->Objects();
            for (std::size_t i = before; i < objects.size(); ++i)
                if (dynamic_cast<TIOBauteil*>(objects[i].get()))
                    placed << QString::fromStdString(objects[i]->ClassName());
        });
        EXPECT_EQ(placed.join(QStringLiteral(", ")).toStdString(), "TBT_Scope");
    }
    {
        SCOPED_TRACE("Enter in the object list as it opens");
        QStringList opened;
        command("Anwendung1")([&](QWidget& w) {
            auto& list = dynamic_cast<TObjektliste&>(w);
            ASSERT_TRUE(QTest::qWaitFor([&list] { return list.VTree->hasFocus(); }, kLimitMs));
            // Each page that opens is seen and closed.
            QTimer poll;
            QObject::connect(&poll, &QTimer::timeout, [&] {
                auto* top = qobject_cast<QDialog*>(QApplication::activeModalWidget());
                if (top && top != &w && top->isVisible()) {
                    opened << top->windowTitle();
                    top->reject();
                }
            });
            poll.start(10);
            QTest::keyClick(list.VTree, Qt::Key_Return);
            QApplication::processEvents();
        });
        EXPECT_EQ(opened.join(QStringLiteral(", ")).toStdString(), "2-Kanal-Scope");
    }
    EXPECT_TRUE(messages.empty()) << messages.lastText().toStdString();
}

namespace {

// A field as the user meets it: the window it is in opened, the field found, the keys typed into it; what
// the field then shows, and what the program keeps after OK.
struct FieldCase {
    const char* what;
    int language;
    // Opens the field's window, runs `type` on it, then closes it with OK as `ok` says.
    std::function<void(const std::function<void(QWidget&)>& type)> within;
    std::function<QWidget*(QWidget& window)> field;
    std::vector<Keys> keys;
    const char* shown;
    std::function<void(QWidget& window)> ok;
    std::function<QString()> stored;
    const char* kept;
};

// Alt+O: the OK of the pages and dialogs in German and English.
void AltO(QWidget& window)
{
    QTest::keyClick(&KeysOf(window), Qt::Key_O, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&window] { return !window.isVisible(); }, kLimitMs)) << "Alt+O left it open";
}

QString Joined(const std::vector<AnsiString>& lines)
{
    QStringList texts;
    for (const AnsiString& line : lines)
        texts << AnsiToQ(line);
    return texts.join(QLatin1Char('|'));
}

} // namespace

// An Alt combination that names no control types nothing, in every kind of field the pages, the dialogs and
// the panel have: the field keeps what was typed around it and OK keeps that. AltGr still types "@" and "{".
TEST_F(ListAndFieldKeys, AnAltCombinationTypesNothing)
{
    auto* correction = add<TBTKorrekturtabelle>("TBTKorrekturtabelle", 0);
    auto* jump = add("TBTJump", 1);
    auto* mail = add<TBTEmailSenden>("TBTEmailSenden", 2);
    auto* program = add<TBTEXE>("TBTEXE", 3);
    auto* sampler = add<TBTSampler>("TBTSampler", 4);
    auto* text = add("TBTStrEdit", 5);
    auto* keyboard = add("TBTTastatur", 6);
    TBT_Analyser* analyser = nullptr;
    {
        ScopedLanguage english(kEnglish);
        analyser = add<TBT_Analyser>("TBT_Analyser", 7);
    }
    ASSERT_TRUE(correction && jump && mail && program && sampler && text && keyboard && analyser);
    ASSERT_TRUE(ElementOf(*analyser) && ElementOf(*text) && ElementOf(*keyboard));
    ElementOf(*analyser)->resize(300, 200);

    const auto properties = [this](TBauteil* c) {
        return [this, c](const std::function<void(QWidget&)>& type) { withProperties(*c, type); };
    };
    const auto pageRow = [](const char* caption) {
        return [caption](QWidget& page) {
            return RowField(dynamic_cast<TDefault_Dlg&>(page), QToAnsi(QString::fromUtf8(caption)));
        };
    };
    const auto inRun = [this](const std::function<void(QWidget&)>& type) {
        key(Qt::Key_F9);
        ASSERT_TRUE(QTest::qWaitFor([] { return RunActive(); }, kLimitMs));
        panel->activateWindow();
        type(*panel);
        key(Qt::Key_Escape);
        ASSERT_TRUE(QTest::qWaitFor([] { return !RunActive(); }, kLimitMs));
    };
    const auto fieldOf = [](TIOBauteil* c, auto* kind) {
        return [c, kind](QWidget&) -> QWidget* {
            return ElementOf(*c)->findChild<std::remove_pointer_t<decltype(kind)>*>();
        };
    };
    QString accepted; // what the text input took with Return during the run
    const std::vector<FieldCase> cases = {
        {"correction table, \"Eingang\"",
         kGerman,
         properties(correction),
         [](QWidget& w) { return dynamic_cast<TKorrekturtabelleDlg&>(w).E_Edit; },
         {T("2"), Alt('q'), Alt('w'), T(",5")},
         "2,5",
         [](QWidget& w) {
             auto& d = dynamic_cast<TKorrekturtabelleDlg&>(w);
             QTest::mouseClick(d.A_Edit, Qt::LeftButton);
             QTest::keyClick(d.A_Edit, Qt::Key_A, Qt::ControlModifier);
             QTest::keyClicks(d.A_Edit, QStringLiteral("7"));
             QTest::mouseClick(d.AddBtn, Qt::LeftButton);
             QTest::mouseClick(d.OKBtn, Qt::LeftButton);
         },
         [&] {
             QStringList pairs;
             for (const TKorrekturwert& p : correction->Points.Points())
                 pairs << QString::number(double(p.Input)) + ":" + QString::number(double(p.Output));
             return pairs.join(QLatin1Char(' '));
         },
         "0:0 1:1 2.5:7"},
        {"English analyser page, a channel's name",
         kEnglish,
         [&](const std::function<void(QWidget&)>& type) {
             // The shared page as a program started in English makes it ("&Cancel").
             TDefault_Dlg englishPage;
             const PropPageServices german = GetPropPageServices();
             InstallPropPageServices(&englishPage);
             withElementPage(*ElementOf(*analyser), type);
             SetPropPageServices(german);
         },
         pageRow("Channel 0"),
         {Alt('a'), Alt('a'), T("Clk"), Alt('d'), Alt('d'), Alt('z'), Alt('q')},
         "Clk",
         AltO,
         [&] { return analyser->Window()->Labels[0]->text(); },
         "Clk"},
        {"a jump's name",
         kGerman,
         properties(jump),
         pageRow("Name"),
         {T("Tor"), Alt('q'), Alt('w'), T("1")},
         "Tor1",
         AltO,
         [&] { return AnsiToQ(jump->GetLabel()); },
         "Tor1"},
        {"a jump's name with AltGr",
         kGerman,
         properties(jump),
         pageRow("Name"),
         {T("T"), AltGr("@"), AltGrWithAlt("{"), Alt('e')},
         "T@{",
         AltO,
         [&] { return AnsiToQ(jump->GetLabel()); },
         "T@{"},
        {"an e-mail's text (several lines)",
         kGerman,
         properties(mail),
         pageRow("Text"),
         {T("Hallo"), Alt('q'), Alt('w'), T(" Welt")},
         "Hallo Welt",
         AltO,
         [&] { return Joined(mail->TextLines); },
         "Hallo Welt"},
        {"a program start's action (a list to type into)",
         kGerman,
         properties(program),
         pageRow("Aktion"),
         {T("edit"), Alt('q'), Alt('w')},
         "edit",
         AltO,
         [&] { return AnsiToQ(program->Verb); },
         "edit"},
        {"a sampler's rate (a number)",
         kGerman,
         properties(sampler),
         pageRow("Abtastrate [ms]"),
         {T("2"), Alt('5'), T("5")},
         "25",
         AltO,
         [&] { return QString::number(sampler->SampleInterval); },
         "25"},
        {"the panel's text input during a run",
         kGerman,
         inRun,
         fieldOf(text, (QLineEdit*)nullptr),
         {T("Ventil"), Alt('q'), Alt('w')},
         "Ventil",
         [&](QWidget&) {
             QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
             accepted = AnsiToQ(dynamic_cast<TFP_Str_Edit&>(*ElementOf(*text)).CurrentText);
         },
         [&] { return accepted; },
         "Ventil"},
        {"the panel's keyboard field during a run",
         kGerman,
         inRun,
         fieldOf(keyboard, (QPlainTextEdit*)nullptr),
         {T("ab"), Alt('q')},
         "ab",
         [](QWidget&) {},
         [&] { return QString(QChar(dynamic_cast<TTastatur&>(*ElementOf(*keyboard)).LastChar)); },
         "b"},
    };
    for (const FieldCase& c : cases) {
        SCOPED_TRACE(c.what);
        ScopedLanguage language(c.language);
        bool typed = false;
        c.within([&](QWidget& window) {
            QWidget* field = c.field(window);
            ASSERT_NE(field, nullptr);
            TypeOver(*field, c.keys);
            EXPECT_EQ(Shown(*field).toStdString(), c.shown);
            c.ok(window);
            typed = true;
        });
        EXPECT_TRUE(typed);
        EXPECT_EQ(c.stored().toStdString(), c.kept);
    }
    EXPECT_TRUE(messages.empty()) << messages.lastText().toStdString();
}

// The page's section headings are reached with Tab and fold and unfold with Space, Enter, + and -; Enter on a
// heading leaves the page open; OK afterwards keeps the page's values.
TEST_F(ListAndFieldKeys, PageHeadingsFoldWithTheKeys)
{
    auto* analyser = add<TBT_Analyser>("TBT_Analyser", 0);
    ASSERT_TRUE(analyser && ElementOf(*analyser));
    ElementOf(*analyser)->resize(300, 200);
    withElementPage(*ElementOf(*analyser), [&](QWidget& page) {
        std::vector<TPropEditor*> headings;
        for (TPropEditor* row : propertyDialog.PropScrollbox->Editors())
            if (row->Prop().Kind() == TPropKind::Caption)
                headings.push_back(row);
        ASSERT_EQ(headings.size(), 4u); // "Name", "Farbe", "Hotkeys", "Optionen"
        const std::set<QWidget*> chain = TabChain(page);
        for (TPropEditor* heading : headings)
            EXPECT_TRUE(chain.count(heading->PropPanel)) << heading->HeadingLabel->text().toStdString();

        // The "Farbe" section and its first row.
        TPropEditor* colours = headings[1];
        const auto& rows = propertyDialog.PropScrollbox->Editors();
        const auto at = std::find(rows.begin(), rows.end(), colours);
        ASSERT_TRUE(at != rows.end() && at + 1 != rows.end());
        TPropEditor* firstColour = *(at + 1);
        colours->PropPanel->setFocus(Qt::TabFocusReason);
        const struct {
            Qt::Key key;
            const char* heading;
            bool rowsShown;
        } steps[] = {{Qt::Key_Space, "Farbe...", false}, {Qt::Key_Return, "Farbe", true},
                     {Qt::Key_Minus, "Farbe...", false}, {Qt::Key_Minus, "Farbe...", false},
                     {Qt::Key_Plus, "Farbe", true},      {Qt::Key_Plus, "Farbe", true},
                     {Qt::Key_Enter, "Farbe...", false}};
        for (const auto& s : steps) {
            QTest::keyClick(QApplication::focusWidget(), s.key);
            EXPECT_EQ(colours->HeadingLabel->text().toStdString(), s.heading) << QTest::toString(s.key);
            EXPECT_EQ(firstColour->isVisibleTo(&page), s.rowsShown) << QTest::toString(s.key);
            EXPECT_TRUE(page.isVisible());
            EXPECT_EQ(QApplication::focusWidget(), colours->PropPanel);
        }
        AltO(page);
    });
    EXPECT_TRUE(messages.empty()) << messages.lastText().toStdString();
}

// "Info...": the link to the maker's page is reached with Tab and opens with Enter and with Space, the window
// staying open; Shift+Tab goes back to OK.
TEST_F(ListAndFieldKeys, InfoLinkOpensWithTheKeys)
{
    std::vector<QString> opened;
    withCommand("Info1", [&](QWidget& w) {
        auto& info = dynamic_cast<TInfoDlg&>(w);
        info.OnOpenUrl = [&opened](const QUrl& url) { opened.push_back(url.toString()); };
        for (int i = 0; i < 10 && QApplication::focusWidget() != info.WebLabel; ++i)
            QTest::keyClick(&KeysOf(info), Qt::Key_Tab);
        ASSERT_EQ(QApplication::focusWidget(), info.WebLabel) << "Tab never reached the link";
        EXPECT_TRUE(info.WebLabel->font().underline());
        QTest::keyClick(info.WebLabel, Qt::Key_Return);
        QTest::keyClick(info.WebLabel, Qt::Key_Space);
        EXPECT_TRUE(info.isVisible());
        QTest::keyClick(info.WebLabel, Qt::Key_Backtab);
        EXPECT_EQ(QApplication::focusWidget(), info.OKBtn);
        EXPECT_FALSE(info.WebLabel->font().underline());
        QTest::keyClick(info.OKBtn, Qt::Key_Return);
    });
    EXPECT_EQ(opened, (std::vector<QString>{QStringLiteral("https://www.marlivox.example/de/"),
                                            QStringLiteral("https://www.marlivox.example/de/")}));
}

namespace {

// Tab from the control that has the focus until `control` has it; false when Tab never gets there.
bool TabTo(QWidget& control)
{
    for (int i = 0; i < 100 && FocusedWidget() != &control; ++i) {
        if (!FocusedWidget())
            return false;
        QTest::keyClick(FocusedWidget(), Qt::Key_Tab);
    }
    return FocusedWidget() == &control;
}

// The colour dialog, standing over the window it was opened from, answered with the colour as the user picks
// it there and presses OK.
void PickInColourDialog(const QColor& colour, QWidget& from)
{
    AtNextModalDialog([colour, &from](QWidget& w) {
        auto* dialog = qobject_cast<QColorDialog*>(&w);
        ASSERT_NE(dialog, nullptr) << w.metaObject()->className();
        EXPECT_EQ(dialog->windowHandle()->transientParent(), from.windowHandle())
            << "it stands over another window";
        dialog->setCurrentColor(colour);
        auto* buttons = dialog->findChild<QDialogButtonBox*>();
        ASSERT_NE(buttons, nullptr);
        QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
    });
}

QString Hex(TColor c)
{
    return QString::number(c, 16);
}

// A control that the style does not draw as one (a colour field, a scroll bar standing alone), as the user
// works it without a mouse: the window opened, a choice made first when the control shows only then, every
// control the window shows reached with Tab, Tab on to the control and the key pressed there; OK with Alt+O.
struct KeyWorkedCase {
    const char* what;
    std::function<void(const std::function<void(QWidget&)>& act)> within;
    std::function<void(QWidget&)> choose; // or null
    std::function<QWidget*(QWidget&)> control;
    Qt::Key key;
    Qt::KeyboardModifiers modifiers;
    QColor picked; // the colour dialog's answer; none when the key opens no colour dialog
    std::function<QString()> stored;
    const char* kept;
};

} // namespace

// The colour fields of the switch dialog (each representation's) and of the timers' dialog, and the print
// preview's size: Tab reaches them with every other control, Space or Enter on a colour field opens the
// colour dialog as the click does and the keys come back to the field, and the arrows, Home and End move the
// size. OK keeps what was chosen.
TEST_F(ListAndFieldKeys, ControlsTheStyleDoesNotDrawAreWorkedWithTheKeys)
{
    auto* sw = add("TBTSchalter", 0);
    auto* timer = add("TBTWochenSchaltuhr", 1);
    ASSERT_TRUE(sw && timer);
    auto* switchElement = dynamic_cast<TSchalter*>(ElementOf(*sw));
    auto* timerElement = dynamic_cast<TSwitchTimerElement*>(ElementOf(*timer));
    ASSERT_TRUE(switchElement && timerElement);

    const auto inSwitch = [&](const std::function<void(QWidget&)>& act) {
        withElementPage(*switchElement, act);
    };
    const auto inTimer = [&](const std::function<void(QWidget&)>& act) {
        withElementPage(*timerElement, act);
    };
    // "Darstellung" chosen with the keys: "Schaltfläche" (1) or "Plastiklampenschalter" (3).
    const auto representation = [](int index) {
        return [index](QWidget& w) {
            auto& d = dynamic_cast<TSchalterDlg&>(w);
            d.TypCombo->setFocus(Qt::TabFocusReason);
            QTest::keyClick(d.TypCombo, Qt::Key_Home);
            for (int i = 0; i < index; ++i)
                QTest::keyClick(d.TypCombo, Qt::Key_Down);
        };
    };
    const auto switchShape = [](TColourShape* TSchalterDlg::*shape) {
        return [shape](QWidget& w) -> QWidget* { return dynamic_cast<TSchalterDlg&>(w).*shape; };
    };
    const auto timerShape = [](TColourShape* TWochenUhr_Dlg::*shape) {
        return [shape](QWidget& w) -> QWidget* { return dynamic_cast<TWochenUhr_Dlg&>(w).*shape; };
    };
    // A colour field's row: the colour dialog answers 0x12, 0x34, 0x56, which the element stores as 0x563412.
    const auto colour = [](const char* what, const auto& within, const auto& choose, const auto& control,
                           Qt::Key key, Qt::KeyboardModifiers mods, const std::function<TColor()>& stored) {
        return KeyWorkedCase{what,
                             within,
                             choose,
                             control,
                             key,
                             mods,
                             QColor(0x12, 0x34, 0x56),
                             [stored] { return Hex(stored()); },
                             "563412"};
    };
    const std::vector<KeyWorkedCase> cases = {
        colour("switch button, text colour", inSwitch, representation(1),
               switchShape(&TSchalterDlg::FontColShape), Qt::Key_Space, {},
               [&] { return switchElement->Knopf->FontColor(); }),
        colour("switch button, first colour", inSwitch, representation(1),
               switchShape(&TSchalterDlg::VonColShape), Qt::Key_Return, {},
               [&] { return switchElement->Knopf->BeginColor(); }),
        colour("switch button, second colour", inSwitch, representation(1),
               switchShape(&TSchalterDlg::bisColShape), Qt::Key_Enter, Qt::KeypadModifier,
               [&] { return switchElement->Knopf->EndColor(); }),
        colour("plastic lamp switch, colour", inSwitch, representation(3),
               switchShape(&TSchalterDlg::PlastikColShape), Qt::Key_Space, {},
               [&] { return switchElement->Lampe->LedPlasticColor(); }),
        colour("week timer, text colour", inTimer, nullptr, timerShape(&TWochenUhr_Dlg::S_Zeichen),
               Qt::Key_Space, {}, [&] { return timerElement->TextColour; }),
        colour("week timer, background", inTimer, nullptr, timerShape(&TWochenUhr_Dlg::S_BK), Qt::Key_Return,
               {}, [&] { return timerElement->HintergrundFarbe(); }),
        {"panel print preview, size",
         [&](const std::function<void(QWidget&)>& act) { withCommand("Drucken2", act); },
         nullptr,
         [](QWidget& w) -> QWidget* { return dynamic_cast<TPreviewDlg&>(w).ZoomScroller; },
         Qt::Key_End,
         {},
         {},
         [&] { return QString::number(panel->Print.ZoomPosition); },
         "200"},
    };
    for (const KeyWorkedCase& c : cases) {
        SCOPED_TRACE(c.what);
        bool worked = false;
        c.within([&](QWidget& window) {
            if (c.choose)
                c.choose(window);
            QWidget* control = c.control(window);
            ASSERT_NE(control, nullptr);
            ASSERT_TRUE(control->isVisible());
            const QStringList missing = NotReached(window, TabChain(window));
            EXPECT_TRUE(missing.isEmpty()) << "not reached with Tab: " << missing.join(", ").toStdString();
            ASSERT_TRUE(TabTo(*control)) << "Tab never reached it";
            if (c.picked.isValid())
                PickInColourDialog(c.picked, window);
            QTest::keyClick(control, c.key, c.modifiers);
            // The window it was opened from is active again (the window manager's doing) with the focus where
            // it was.
            ASSERT_TRUE(Activate(window));
            EXPECT_EQ(FocusedWidget(), control) << "the keys did not come back to it";
            AltO(window);
            worked = true;
        });
        EXPECT_TRUE(worked);
        EXPECT_EQ(c.stored().toStdString(), c.kept);
    }
    EXPECT_TRUE(messages.empty()) << messages.lastText().toStdString();
}

namespace {

// The buttons of the window that Enter reached only through the window before: the tool buttons and the push
// buttons that are not the dialog's automatic default, shown, enabled and on the Tab chain.
std::vector<QAbstractButton*> ButtonsLeavingEnter(QWidget& window)
{
    std::vector<QAbstractButton*> buttons;
    for (QAbstractButton* b : window.findChildren<QAbstractButton*>()) {
        auto* push = qobject_cast<QPushButton*>(b);
        const bool leaves =
            qobject_cast<QToolButton*>(b) || (push && !push->autoDefault() && !push->isDefault());
        if (leaves && b->isVisible() && b->isEnabled() && (b->focusPolicy() & Qt::TabFocus))
            buttons.push_back(b);
    }
    return buttons;
}

QString NameOf(const QAbstractButton& b)
{
    return !b.text().isEmpty() ? b.text() : !b.toolTip().isEmpty() ? b.toolTip() : b.objectName();
}

// The button pressed the way given (Tab to it and Enter, or a click): how often it clicked, its state, the
// dialogs it opened (each closed once seen), and the window open or closed with its result.
enum class Press { Click, Enter };

QString Pressed(QAbstractButton& button, QWidget& window, Press way)
{
    int clicks = 0;
    const QMetaObject::Connection counting =
        QObject::connect(&button, &QAbstractButton::clicked, [&clicks] { ++clicks; });
    QStringList opened;
    // The dialogs standing already (the page under the window) were not opened by the button.
    QList<QWidget*> standing;
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible())
            standing << w;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        auto* top = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (top && top != &window && top->isVisible() && !standing.contains(top)) {
            opened << top->metaObject()->className();
            top->reject();
        }
    });
    poll.start(10);
    if (way == Press::Enter) {
        if (!Activate(window) || !TabTo(button))
            return QStringLiteral("Tab never reached it");
        QTest::keyClick(&button, Qt::Key_Return);
    } else {
        QTest::mouseClick(&button, Qt::LeftButton);
    }
    QApplication::processEvents();
    QObject::disconnect(counting);
    auto* dialog = qobject_cast<QDialog*>(&window);
    return QString::number(clicks) + (button.isCheckable() ? (button.isChecked() ? " on" : " off") : "") +
           " | " + opened.join(QStringLiteral(", ")) + " | " +
           (window.isVisible() ? QStringLiteral("open")
                               : QStringLiteral("closed ") + QString::number(dialog ? dialog->result() : -1));
}

struct ButtonsCase {
    const char* what;
    // Opens the window, runs `act` on it, and closes it when it is still open.
    std::function<void(const std::function<void(QWidget&)>& act)> within;
};

} // namespace

// Every tool button and every push button that is not a dialog's automatic default (Abbrechen, a row's "...",
// a page's pins, a dialog's own tools, the toggles of a page's style and hot-key rows): Tab to it and Enter
// does what a click does, and Enter neither closes the window with OK nor leaves the button alone.
TEST_F(ListAndFieldKeys, EnterOnAButtonDoesWhatTheClickDoes)
{
    TIOBauteil* device = add("TK8000", 0);
    TIOBauteil* bytes = add("TComBytefolgeSenden", 1);
    TIOBauteil* program = add("TBTEXE", 2);
    TIOBauteil* led = add("TBTLed", 3);
    TIOBauteil* correction = add("TBTKorrekturtabelle", 4);
    TIOBauteil* i2c = add("TBT_I2C_Master", 5);
    TIOBauteil* opcClient = add("TOPC_DA2_ReadClient", 6);
    TIOBauteil* modbus = add("TModbusList", 7);
    TIOBauteil* sw = add("TBTSchalter", 8);
    TIOBauteil* hotkey = add("TBTHotkey_Senden", 9);
    ASSERT_TRUE(device && bytes && program && led && correction && i2c && opcClient && modbus && sw &&
                hotkey);
    const auto closed = [](QWidget& w) {
        if (auto* d = qobject_cast<QDialog*>(&w); d && d->isVisible())
            d->reject();
    };
    const auto properties = [&](TBauteil* c) {
        return [&, c](const std::function<void(QWidget&)>& act) {
            withProperties(*c, [&](QWidget& w) {
                act(w);
                closed(w);
            });
        };
    };
    const auto pageRowDialog = [&](TBauteil* c, const char* row) {
        return [&, c, row](const std::function<void(QWidget&)>& act) {
            withPageDialog(
                *c, [this, row] { return rowButton(row); }, act);
        };
    };
    const auto command = [&](const char* action) {
        return [&, action](const std::function<void(QWidget&)>& act) {
            withCommand(action, [&](QWidget& w) {
                act(w);
                closed(w);
            });
        };
    };
    const std::vector<ButtonsCase> cases = {
        {"a device's page", properties(device)},
        {"a page with dialog rows", properties(bytes)},
        {"a page with a file row", properties(program)},
        {"a page with a hot-key row", properties(hotkey)},
        {"an element's page with a style row",
         [&](const std::function<void(QWidget&)>& act) {
             withElementPage(*ElementOf(*led), [&](QWidget& w) {
                 act(w);
                 closed(w);
             });
         }},
        {"the pins and ports",
         [&](const std::function<void(QWidget&)>& act) {
             withPageDialog(
                 *device, [this] { return propertyDialog.PinBtn; }, act);
         }},
        {"the correction table", properties(correction)},
        {"the I2C program", properties(i2c)},
        {"the OPC client", properties(opcClient)},
        {"the Modbus requests", pageRowDialog(modbus, "Konfiguration")},
        {"the switch",
         [&](const std::function<void(QWidget&)>& act) {
             withElementPage(*ElementOf(*sw), [&](QWidget& w) {
                 auto& d = dynamic_cast<TSchalterDlg&>(w);
                 d.TypCombo->setFocus(Qt::TabFocusReason);
                 QTest::keyClick(d.TypCombo, Qt::Key_Home);
                 QTest::keyClick(d.TypCombo, Qt::Key_Down); // "Schaltfläche": its style buttons
                 act(w);
                 closed(w);
             });
         }},
        {"the panel's print preview", command("Drucken2")},
        {"the compiler", command("Compilieren")},
        {"the parts list",
         [&](const std::function<void(QWidget&)>& act) {
             form->Action(QStringLiteral("Stueckliste"))->trigger();
             TSList& parts = form->Tools().PartsListWindow();
             ASSERT_TRUE(QTest::qWaitForWindowExposed(&parts));
             ASSERT_TRUE(Activate(parts));
             act(parts);
             parts.close();
         }},
    };
    for (const ButtonsCase& c : cases) {
        SCOPED_TRACE(c.what);
        QStringList names;
        c.within([&](QWidget& w) {
            for (QAbstractButton* b : ButtonsLeavingEnter(w))
                names << NameOf(*b);
        });
        EXPECT_FALSE(names.isEmpty());
        for (int i = 0; i < names.size(); ++i) {
            SCOPED_TRACE(names[i].toStdString());
            QString outcome[2];
            for (Press way : {Press::Click, Press::Enter})
                c.within([&](QWidget& w) {
                    const std::vector<QAbstractButton*> buttons = ButtonsLeavingEnter(w);
                    ASSERT_EQ(int(buttons.size()), names.size());
                    outcome[way == Press::Enter] = Pressed(*buttons[std::size_t(i)], w, way);
                });
            EXPECT_EQ(outcome[1].toStdString(), outcome[0].toStdString())
                << "Enter did not what the click did";
            EXPECT_TRUE(outcome[1].startsWith(QStringLiteral("1"))) << outcome[1].toStdString();
        }
    }
    EXPECT_TRUE(messages.empty()) << messages.lastText().toStdString();
}

namespace {

// A stand-alone tool started as the program starts it under the tool's name: its window found once shown and
// active, `act` run in it, then the window left with Escape, which ends the tool.
template <class W> void InTool(const char* name, const std::function<void(W&)>& act)
{
    RegisterToolModes();
    const ToolMain* tool = FindToolMode(QString::fromLatin1(name));
    ASSERT_NE(tool, nullptr) << name;
    bool acted = false;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* window = dynamic_cast<W*>(w); window && window->isVisible() && !acted) {
                if (!Activate(*window))
                    return;
                acted = true;
                act(*window);
                QTest::keyClick(&KeysOf(*window), Qt::Key_Escape);
            }
    });
    poll.start(20);
    // A tool that never shows its window ends too.
    QTimer::singleShot(60000, [&acted] {
        if (!acted)
            QCoreApplication::exit(1);
    });
    EXPECT_EQ(RunToolMode(*tool), 0) << name;
    EXPECT_TRUE(acted) << name << " showed no window";
}

} // namespace

// The configuration tools started under their names: an Alt combination typed into their fields types
// nothing, AltGr types "@" as always.
TEST(ToolKeys, AnAltCombinationTypesNothingInTheToolsFields)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QByteArray oldHome = qgetenv("HOME"), oldData = qgetenv("XDG_DATA_HOME"),
                     oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_DATA_HOME", home.filePath("data").toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", home.filePath("config").toLocal8Bit());
    struct Case {
        const char* tool;
        std::function<void(const std::function<void(QWidget&)>& type)> within;
        std::vector<Keys> keys;
        const char* shown;
    };
    const auto kelvo = [](const char* name, QLineEdit* TKelvo12ConfigDlg::*field) {
        return [name, field](const std::function<void(QWidget&)>& type) {
            InTool<TKelvo12ConfigDlg>(name, [&](TKelvo12ConfigDlg& d) { type(*(d.*field)); });
        };
    };
    const std::vector<Case> cases = {
        {"Kelvo12_Config",
         kelvo("Kelvo12_Config", &TKelvo12ConfigDlg::Name_Edit),
         {T("Tank"), Alt('q'), Alt('w'), T("1")},
         "Tank1"},
        {"Corvel_Kelvo12_Config",
         kelvo("Corvel_Kelvo12_Config", &TKelvo12ConfigDlg::IP_Edit),
         {T("127.0.0."), Alt('q'), T("5")},
         "127.0.0.5"},
        {"DRAVO18_CONFIG_TOOL",
         [](const std::function<void(QWidget&)>& type) {
             InTool<TDravo18ConfigForm>("DRAVO18_CONFIG_TOOL", [&](TDravo18ConfigForm& d) {
                 QTest::mouseClick(d.rbNET, Qt::LeftButton, {}, QPoint(4, d.rbNET->height() / 2));
                 ASSERT_TRUE(QTest::qWaitFor([&d] { return d.IP_Edit->isEnabled(); }, kLimitMs));
                 type(*d.IP_Edit);
             });
         },
         {T("host"), Alt('q'), AltGr("@"), T("net")},
         "host@net"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tool);
        QString shown;
        c.within([&](QWidget& field) {
            TypeOver(field, c.keys);
            shown = Shown(field);
        });
        EXPECT_EQ(shown.toStdString(), c.shown);
    }
    qputenv("HOME", oldHome);
    qputenv("XDG_DATA_HOME", oldData);
    qputenv("XDG_CONFIG_HOME", oldConfig);
}
