// Enter and Alt in the lists and fields of the program as it starts, in German. Enter on the row chosen with
// the keys does what a double click on it does, in every list where a double click acts, and the dialog stays
// open as it does after the double click. An Alt combination that names no control types nothing, in the
// custom dialogs, the property pages and the panel's fields during a run; what was typed stays and OK stores
// it. AltGr types its characters as before. Page headings take the focus with Tab and fold with the keys; the
// info window's link opens with the keys.

#include <algorithm>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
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
#include "core/macro.h"
#include "instruments/analyser.h"
#include "instruments/bt_analyser.h"
#include "panel/design.h"
#include "panel/fp_element.h"
#include "panel/input_fields.h"
#include "panel/keyboard_field.h"
#include "panel/panel_binding.h"
#include "panel/sizer.h"
#include "platform/text.h"
#include "shell/com_ports_dlg.h"
#include "shell/correction_dlg.h"
#include "shell/hardware_dlg.h"
#include "shell/info_dlg.h"
#include "shell/lcd_dlg.h"
#include "shell/library_browser.h"
#include "shell/object_list.h"
#include "shell/opc_client_dlg.h"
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

    FakeOpcBackend opc;
    ScopedOpcBackend opcBackend{&opc};
    CorrectionEditorHook previousCorrection;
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
