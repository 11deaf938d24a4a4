// What the user sets on the panel after a run stopped (an element's dialog, the window moved) is what the next
// run starts with, in the run and in the files, whatever "Letzte Einstellung merken" went through; what the
// user left alone comes back from the last run. Every element kind whose settings the run-state file holds,
// edited through its own dialog in the program as it starts, in German.

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QToolButton>
#include <QTest>

#include "app/editor_session.h"
#include "app/page_rows.h"
#include "app/sheet_builder.h"
#include "core/project_file.h"
#include "instruments/analyser.h"
#include "instruments/clock_elements.h"
#include "instruments/scope.h"
#include "instruments/switch_times_dlg.h"
#include "instruments/yt_recorder.h"
#include "panel/design.h"
#include "panel/design_commands.h"
#include "panel/digit_displays.h"
#include "panel/fp_element.h"
#include "panel/frontplatte.h"
#include "panel/hex_input.h"
#include "panel/input_fields.h"
#include "panel/joystick.h"
#include "panel/keyboard_field.h"
#include "panel/list_elements.h"
#include "panel/panel_binding.h"
#include "panel/poti.h"
#include "panel/sizer.h"
#include "panel/slider.h"
#include "panel/switch_dlg.h"
#include "panel/switch_element.h"
#include "platform/ini_file.h"
#include "platform/message.h"
#include "platform/text.h"
#include "shell/property_dlg.h"
#include "support/modal_dialog.h"
#include "support/test_paths.h"

using namespace mx;
using namespace mx::test;

namespace {

constexpr int kLimitMs = 30000;

// Keys of an element's run-state section and what they hold.
using Values = std::vector<std::pair<const char*, const char*>>;

// The value controls of class W of the page rows with this caption, in row order.
template <class W> W* Control(QWidget& dialog, const char* caption, std::size_t index = 0)
{
    auto* page = dynamic_cast<TDefault_Dlg*>(&dialog);
    if (!page) {
        ADD_FAILURE() << "another dialog came: " << dialog.metaObject()->className();
        return nullptr;
    }
    std::vector<W*> found;
    const AnsiString wanted = QToAnsi(QString::fromUtf8(caption));
    for (TPropEditor* editor : page->PropScrollbox->Editors())
        if (editor->Prop().RowCaption == wanted)
            for (QWidget* control : editor->Controls())
                if (auto* w = qobject_cast<W*>(control))
                    found.push_back(w);
    if (index >= found.size()) {
        PageRow(*page, wanted); // names the page's rows
        ADD_FAILURE() << "no control " << index << " in the row " << caption;
        return nullptr;
    }
    return found[index];
}

void Type(QLineEdit* edit, const char* text)
{
    ASSERT_NE(edit, nullptr) << text;
    edit->setFocus();
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(edit, QString::fromUtf8(text));
}

void Type(QSpinBox* spin, int value)
{
    ASSERT_NE(spin, nullptr) << value;
    spin->setFocus();
    QTest::keyClick(spin, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(spin, QString::number(value));
    EXPECT_EQ(spin->value(), value);
}

// `steps` entries further down the list, chosen with the arrow key.
void Down(QComboBox* combo, int steps)
{
    ASSERT_NE(combo, nullptr);
    combo->setFocus();
    for (int i = 0; i < steps; ++i)
        QTest::keyClick(combo, Qt::Key_Down);
}

// A click on the box of a check box or radio button.
void ClickBox(QAbstractButton* button)
{
    ASSERT_NE(button, nullptr);
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
}

// How a dialog is left: OK, or one of the three ways without it.
enum class Closing { Ok, Abbrechen, Escape, CloseBox };

// "OK" or "Abbrechen" of whichever dialog an element opened.
void Close(QWidget& dialog, bool ok)
{
    QAbstractButton* button = nullptr;
    if (auto* page = dynamic_cast<TDefault_Dlg*>(&dialog))
        button = ok ? page->OKBtn : page->CancelBtn;
    else if (auto* sw = dynamic_cast<TSchalterDlg*>(&dialog))
        button = ok ? sw->Button1 : sw->Button2;
    else if (auto* timer = dynamic_cast<TWochenUhr_Dlg*>(&dialog))
        button = ok ? timer->Button1 : timer->Button2;
    ASSERT_NE(button, nullptr) << dialog.metaObject()->className();
    QTest::mouseClick(button, Qt::LeftButton);
}

void Close(QWidget& dialog, Closing closing)
{
    switch (closing) {
    case Closing::Ok:
    case Closing::Abbrechen:
        Close(dialog, closing == Closing::Ok);
        break;
    case Closing::Escape:
        QTest::keyClick(&KeysOf(dialog), Qt::Key_Escape);
        break;
    case Closing::CloseBox: {
        // What the window system sends when the title bar's close button is pressed.
        QCloseEvent close;
        QCoreApplication::sendEvent(dialog.windowHandle(), &close);
        break;
    }
    }
}

void Hint(QWidget& dialog, const char* text)
{
    Type(Control<QLineEdit>(dialog, "Hinweistext"), text);
}

// The switching-times editor: one entry added with the day (none for the daily timer), time and action.
void AddSwitchTime(QWidget& dialog, int dayIndex, int hour, int minute, bool on)
{
    auto* dlg = dynamic_cast<TWochenUhr_Dlg*>(&dialog);
    ASSERT_NE(dlg, nullptr) << dialog.metaObject()->className();
    if (dayIndex >= 0) {
        ASSERT_TRUE(dlg->TagCombo->isVisible());
        ASSERT_EQ(dlg->TagCombo->currentIndex(), 0);
        Down(dlg->TagCombo, dayIndex);
    }
    Type(dlg->STD, hour);
    Type(dlg->MIN, minute);
    ClickBox(on ? dlg->RB_Ein : dlg->RB_Aus);
    QTest::mouseClick(dlg->NeuBtn, Qt::LeftButton);
    EXPECT_EQ(dlg->ZeitenListbox->count(), 1);
}

// An element kind whose settings the run-state file holds: what a run leaves in its section, a field a user
// edits in its dialog, and the section after OK, after "Abbrechen", and after a run with the option off
// (which sets operating elements to their presets). Empty lists are the list before.
struct Kind {
    const char* component;
    std::function<void(TFP_Element&)> duringRun; // the user's hand during the run
    Values ran;
    std::function<void(QWidget&)> edit;
    Values edited;
    Values cancelled;
    Values reset;
    bool stored; // what the dialog changes is part of the project
};

const std::vector<Kind>& Kinds()
{
    static const std::vector<Kind> kinds = {
        {"TBTGraf", {},
         {{"yRangeLow", "-10"}, {"yRangeHigh", "10"}, {"yRangeUnit", "mV"}, {"TimebaseIndex", "0"}},
         [](QWidget& d) {
             Type(Control<QLineEdit>(d, "Bereich", 0), "-2");
             Type(Control<QLineEdit>(d, "Bereich", 1), "3");
             Type(Control<QLineEdit>(d, "Einheit"), "V");
             Down(Control<QComboBox>(d, "Abtastrate"), 2); // "5 ms"
         },
         {{"yRangeLow", "-2"}, {"yRangeHigh", "3"}, {"yRangeUnit", "V"}, {"TimebaseIndex", "2"}},
         {},
         {},
         true},
        {"TBTXY", {},
         {{"xRangeLow", "-10"}, {"xRangeHigh", "10"}, {"xRangeUnit", "mV"},
          {"yRangeLow", "-10"}, {"yRangeHigh", "10"}, {"yRangeUnit", "mA"}},
         [](QWidget& d) {
             Type(Control<QLineEdit>(d, "Bereich", 0), "-4");
             Type(Control<QLineEdit>(d, "Bereich", 1), "4");
             Type(Control<QLineEdit>(d, "Einheit", 0), "s");
             Type(Control<QLineEdit>(d, "Bereich", 2), "-6");
             Type(Control<QLineEdit>(d, "Bereich", 3), "6");
             Type(Control<QLineEdit>(d, "Einheit", 1), "A");
         },
         {{"xRangeLow", "-4"}, {"xRangeHigh", "4"}, {"xRangeUnit", "s"},
          {"yRangeLow", "-6"}, {"yRangeHigh", "6"}, {"yRangeUnit", "A"}},
         {},
         {},
         true},
        {"TBT_Analyser", {},
         {{"ChName0", "Data 0"}, {"ChName1", "Data 1"}},
         [](QWidget& d) {
             Type(Control<QLineEdit>(d, "Kanal 0"), "Takt");
             Type(Control<QLineEdit>(d, "Kanal 1"), "Reset");
         },
         {{"ChName0", "Takt"}, {"ChName1", "Reset"}},
         {},
         {},
         true},
        {"TBTWochenSchaltuhr", {},
         {{"ActionCount", "0"}},
         [](QWidget& d) { AddSwitchTime(d, 0, 6, 0, true); }, // So 06:00 EIN
         {{"ActionCount", "1"}, {"Hour1", "6"}, {"Minute1", "0"}, {"Second1", "0"}, {"Day1", "1"}, {"Action1", "1"}},
         {},
         {},
         true},
        {"TBTTagesSchaltuhr", {},
         {{"ActionCount", "0"}},
         [](QWidget& d) { AddSwitchTime(d, -1, 7, 15, false); },
         {{"ActionCount", "1"}, {"Hour1", "7"}, {"Minute1", "15"}, {"Second1", "0"}, {"Action1", "0"}},
         {},
         {},
         true},
        {"TBTSchaltUhr", {},
         {{"Hour", "0"}, {"Minute", "0"}, {"Second", "0"}},
         [](QWidget& d) {
             Type(Control<QSpinBox>(d, "Zeit", 0), 7);
             Type(Control<QSpinBox>(d, "Zeit", 1), 30);
         },
         {{"Hour", "7"}, {"Minute", "30"}, {"Second", "0"}},
         {},
         {},
         true},
        // In design mode the counter's OK sets the count to the preset; a cancelled dialog leaves the count.
        {"TBTCounter", [](TFP_Element& e) { dynamic_cast<TCounter&>(e).SetCZaehlerstand(17); },
         {{"Count", "17"}},
         [](QWidget& d) { Type(Control<QLineEdit>(d, "Vorgabe"), "42"); },
         {{"Count", "42"}},
         {},
         {},
         true},
        // A new default state chosen in the switch's dialog sets the switch to it.
        {"TBTSchalter", [](TFP_Element& e) { dynamic_cast<TSchalter&>(e).SetEingeschaltet(true); },
         {{"Status", "1"}},
         [](QWidget& d) {
             auto* dlg = dynamic_cast<TSchalterDlg*>(&d);
             ASSERT_NE(dlg, nullptr) << d.metaObject()->className();
             ClickBox(dlg->RB_DefOn);
             Type(dlg->HintEdit, "Hauptschalter");
         },
         {{"Status", "1"}},
         {},
         {},
         true},
        // Knob and slider take their preset with their dialog's OK in design mode; a cancelled dialog leaves them.
        {"TBTPoti", [](TFP_Element& e) { dynamic_cast<TPoti&>(e).SetValue(80); },
         {{"Value", "80"}},
         [](QWidget& d) { Type(Control<QLineEdit>(d, "Vorgabe"), "25"); },
         {{"Value", "25"}},
         {},
         {},
         true},
        {"TBTSlider", [](TFP_Element& e) { dynamic_cast<TSlider&>(e).SetWert(200); },
         {{"Value", "200"}},
         [](QWidget& d) { Type(Control<QLineEdit>(d, "Vorgabe"), "30"); },
         {{"Value", "30"}},
         {},
         {},
         true},
        // Presets edited apart from the value: the last run's value comes back.
        {"TBTJoyst", [](TFP_Element& e) { dynamic_cast<TFPJoystick&>(e).SetPosition(QPoint(50, -50)); },
         {{"ValueX", "50"}, {"ValueY", "-50"}},
         [](QWidget& d) { Type(Control<QSpinBox>(d, "Vorgabe [X]"), 10); },
         {{"ValueX", "50"}, {"ValueY", "-50"}},
         {},
         {{"ValueX", "10"}, {"ValueY", "0"}},
         false},
        {"TBTNumEingabe", [](TFP_Element& e) { e.WebSubmit("12"); },
         {{"Value", "12"}},
         [](QWidget& d) { Type(Control<QLineEdit>(d, "Vorgabe"), "3"); },
         {{"Value", "12"}},
         {},
         {{"Value", "3"}},
         false},
        {"TBTStrEdit", [](TFP_Element& e) { e.WebSubmit("Pumpe an"); },
         {{"Value", "Pumpe an"}},
         [](QWidget& d) { Type(Control<QLineEdit>(d, "Vorgabe"), "aus"); },
         {{"Value", "Pumpe an"}},
         {},
         {{"Value", "aus"}},
         false},
        {"TBTHexInput", [](TFP_Element& e) { dynamic_cast<THexInput&>(e).SetStand(11); },
         {{"Value", "11"}},
         [](QWidget& d) { Type(Control<QSpinBox>(d, "Vorgabe"), 3); },
         {{"Value", "11"}},
         {},
         {{"Value", "3"}},
         false},
        {"TBTAuswahlliste", [](TFP_Element& e) { dynamic_cast<TAuswahlliste&>(e).SetIndex(2); },
         {{"Value", "2"}},
         [](QWidget& d) { Type(Control<QSpinBox>(d, "Vorgabe"), 1); },
         {{"Value", "2"}},
         {},
         {{"Value", "1"}},
         false},
        {"TBTSetliste", [](TFP_Element& e) { dynamic_cast<TSetliste&>(e).SetIndex(1); },
         {{"Index", "1"}},
         [](QWidget& d) { Hint(d, "Rezepte"); },
         {{"Index", "1"}},
         {},
         {{"Index", "0"}},
         false},
        {"TBTTastatur", [](TFP_Element& e) { dynamic_cast<TTastatur&>(e).LastChar = 'A'; },
         {{"Value", "65"}},
         [](QWidget& d) { Hint(d, "Tasten"); },
         {{"Value", "65"}},
         {},
         {},
         false},
        {"TBT_Scope",
         [](TFP_Element& e) {
             TOscillograph* w = dynamic_cast<TFP_Scope&>(e).Window;
             ASSERT_NE(w, nullptr);
             w->CB_TimeBase->setCurrentIndex(3);
         },
         {{"TimebaseIndex", "3"}},
         [](QWidget& d) { Down(Control<QComboBox>(d, "Anzeige"), 1); },
         {{"TimebaseIndex", "3"}},
         {},
         {},
         false},
    };
    return kinds;
}

const Kind& KindNamed(const std::string& component)
{
    for (const Kind& k : Kinds())
        if (component == k.component)
            return k;
    throw std::logic_error(component);
}

const Values& Cancelled(const Kind& k)
{
    return k.cancelled.empty() ? k.ran : k.cancelled;
}

const Values& Reset(const Kind& k)
{
    return k.reset.empty() ? k.edited : k.reset;
}

class RunStateEdits : public GermanNewProjectSession {
protected:
    void SetUp() override
    {
        GermanNewProjectSession::SetUp();
        if (HasFatalFailure())
            return;
        TPlatine& sheet = *form->MainSheet();
        int place = 0;
        for (const Kind& k : Kinds()) {
            auto* c = static_cast<TIOBauteil*>(sheet.Add(CreateStoredObject(k.component)));
            ASSERT_NE(c, nullptr) << k.component;
            sheet.OnObjectLoaded(c, kCurrentFileVersion);
            TFP_Element* e = ElementOf(*c);
            ASSERT_NE(e, nullptr) << k.component;
            e->move(10 + 60 * (place % 6), 10 + 60 * (place / 6));
            ++place;
        }
        dynamic_cast<TAuswahlliste&>(*element(KindNamed("TBTAuswahlliste"))).SetItems({"Aus", "Halb", "Voll"});
        // The settings files the set list offers.
        for (const char* name : {"Nacht.EST", "Tag.EST"}) {
            QFile file(program.dir.filePath(QString::fromLatin1(name)));
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        }
        base = program.dir.filePath("Basis.prj");
        ASSERT_TRUE(form->SaveProject(base));
    }

    TFP_Element* element(const Kind& k) const
    {
        for (const auto& obj : form->MainSheet()->Objects())
            if (obj->ClassName() == k.component)
                if (auto* c = dynamic_cast<TIOBauteil*>(obj.get()))
                    return ElementOf(*c);
        return nullptr;
    }

    // A copy of the saved project under its own name (so with no run-state file of its own), opened.
    QString openCopy(const char* name)
    {
        const QString path = program.dir.filePath(QString::fromLatin1(name));
        QFile::remove(path);
        EXPECT_TRUE(QFile::copy(base, path));
        EXPECT_TRUE(form->OpenProject(path));
        return path;
    }
    QString stateFile(const QString& project) const { return RunStateFileName(project); }

    // F9 and Esc as the user presses them in the main window.
    void startRun()
    {
        key(Qt::Key_F9);
        ASSERT_TRUE(RunActive());
        program.sim.Fire();
    }
    void stopRun()
    {
        key(Qt::Key_Escape);
        ASSERT_FALSE(RunActive());
    }
    // A run in which the user's hand sets every element as the kinds say.
    void runAndSet()
    {
        startRun();
        for (const Kind& k : Kinds())
            if (k.duringRun)
                k.duringRun(*element(k));
        program.sim.Fire();
        stopRun();
    }

    // Every element's page opened with a double click on its frame while the panel is edited; the edit typed,
    // then the dialog left as given.
    void editAll(Closing closing)
    {
        for (const Kind& k : Kinds()) {
            SCOPED_TRACE(k.component);
            edit(element(k), k.edit, closing);
            ASSERT_FALSE(HasFatalFailure());
        }
    }
    void edit(TFP_Element* e, const std::function<void(QWidget&)>& typing, Closing closing)
    {
        ASSERT_NE(e, nullptr);
        TDesign* design = e->OwnerDesign;
        ASSERT_NE(design, nullptr);
        design->DeselectElement(-1);
        design->SelectElement(design->IndexOfElement(e));
        TSizer* frame = design->FrameOf(e);
        ASSERT_NE(frame, nullptr);
        frame->raise();
        bool done = false;
        AtNextModalDialog([&](QWidget& dialog) {
            typing(dialog);
            Close(dialog, closing);
            done = true;
        });
        QTest::mouseDClick(frame, Qt::LeftButton, {}, frame->rect().center());
        ASSERT_TRUE(QTest::qWaitFor([&done] { return done; }, kLimitMs)) << "no dialog";
        QApplication::processEvents();
        design->DeselectElement(-1);
    }

    // The element's section as the run-state file gets it.
    static QString Held(TFP_Element& e, const char* key)
    {
        IniFile memory{QString()};
        e.SaveSettings(memory, "P");
        return memory.ReadString("P." + AnsiToQ(e.ElementName), QString::fromLatin1(key), "(none)").trimmed();
    }
    // Each kind's element holds the values `pick` gives it.
    void expectElements(const char* when, const std::function<const Values&(const Kind&)>& pick,
                        bool storedOnly = false)
    {
        for (const Kind& k : Kinds()) {
            if (storedOnly && !k.stored)
                continue;
            TFP_Element* e = element(k);
            ASSERT_NE(e, nullptr) << k.component;
            for (const auto& [key, value] : pick(k))
                EXPECT_EQ(Held(*e, key).toStdString(), value) << when << ": " << k.component << " " << key;
        }
    }
    // The run-state file holds them.
    void expectFile(const char* when, const QString& project, const std::function<const Values&(const Kind&)>& pick,
                    bool storedOnly = false)
    {
        const IniFile file(stateFile(project));
        const QString title = AnsiToQ(panel->RootDesign()->ElementName);
        const QString prefix = QStringLiteral("MainModul") + (title.isEmpty() ? QString() : "." + title) + ".";
        for (const Kind& k : Kinds()) {
            if (storedOnly && !k.stored)
                continue;
            TFP_Element* e = element(k);
            ASSERT_NE(e, nullptr) << k.component;
            for (const auto& [key, value] : pick(k))
                EXPECT_EQ(file.ReadString(prefix + AnsiToQ(e->ElementName), QString::fromLatin1(key), "(none)")
                              .trimmed()
                              .toStdString(),
                          value)
                    << when << ": " << k.component << " " << key;
        }
    }

    // "Letzte Einstellung merken" set in the panel options dialog (F7 in the panel), OK.
    void remember(bool on)
    {
        bool done = false;
        AtNextModalDialog([&](QWidget& dialog) {
            auto* box = Control<QCheckBox>(dialog, "Letzte Einstellung merken");
            ASSERT_NE(box, nullptr);
            if (box->isChecked() != on)
                ClickBox(box);
            Close(dialog, true);
            done = true;
        });
        QTest::mouseClick(panel->Button("DlgBtn"), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&done] { return done; }, kLimitMs)) << "no options dialog";
        ASSERT_EQ(panel->RememberLastSetting(), on);
    }

    QString base;
};

const Values& Ran(const Kind& k)
{
    return k.ran;
}
const Values& Edited(const Kind& k)
{
    return k.edited;
}

} // namespace

// After a run and Esc, each element edited through its dialog: the next F9 starts with the edits (with and
// without Ctrl+S in between), the stop writes them into the run-state file, and the project saved and opened
// again starts with them. A dialog left with "Abbrechen", Escape or the close box leaves what the last run left.
TEST_F(RunStateEdits, WhatTheUserSetAfterTheStopIsWhatTheNextRunStartsWith)
{
    const struct {
        const char* what;
        const char* file;
        Closing closing;
        bool save;
    } rows[] = {
        {"OK, F9", "OhneSpeichern.prj", Closing::Ok, false},
        {"OK, Strg+S, F9", "MitSpeichern.prj", Closing::Ok, true},
        {"Abbrechen, F9", "Abgebrochen.prj", Closing::Abbrechen, false},
        {"Escape, F9", "Escape.prj", Closing::Escape, false},
        {"close box, F9", "Geschlossen.prj", Closing::CloseBox, false},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const QString project = openCopy(row.file);
        runAndSet();
        expectFile("the first stop", project, Ran);
        editAll(row.closing);
        ASSERT_FALSE(HasFatalFailure());
        const bool ok = row.closing == Closing::Ok;
        const auto expected = ok ? Edited : Cancelled;
        if (row.save)
            key(Qt::Key_S, Qt::ControlModifier);
        startRun();
        expectElements("F9", expected);
        stopRun();
        expectFile("Esc", project, expected);
        key(Qt::Key_S, Qt::ControlModifier);
        messages.clear();
        ASSERT_TRUE(form->OpenProject(project));
        EXPECT_TRUE(messages.empty()) << messages.lastText().toStdString();
        if (ok)
            expectElements("opened again", Edited, true);
        startRun();
        expectElements("opened again, F9", expected);
        stopRun();
    }
}

// After a run and Esc, each element's page opened and left with OK, nothing changed on it: the next F9 starts
// with what the last run left (a counter, knob, slider or switch stays where the run left it rather than at its
// preset), and Esc writes that again.
TEST_F(RunStateEdits, OkOnAnUntouchedPageKeepsWhatTheLastRunLeft)
{
    const QString project = openCopy("Unberuehrt.prj");
    runAndSet();
    for (const Kind& k : Kinds()) {
        SCOPED_TRACE(k.component);
        edit(element(k), [](QWidget&) {}, Closing::Ok);
        ASSERT_FALSE(HasFatalFailure());
    }
    expectElements("OK", Ran);
    startRun();
    expectElements("F9", Ran);
    stopRun();
    expectFile("Esc", project, Ran);
}

// Edited after the stop and saved, then the program started afresh on the project beside the run-state file
// of that older run: F9 starts with the edits.
TEST_F(RunStateEdits, AFreshStartOnTheSavedProjectStartsWithTheEdits)
{
    const QString project = openCopy("Anlage.prj");
    runAndSet();
    editAll(Closing::Ok);
    ASSERT_FALSE(HasFatalFailure());
    key(Qt::Key_S, Qt::ControlModifier);
    form.reset();
    startEditor();
    panel = form->Frontplatte();
    ASSERT_TRUE(form->OpenProject(project));
    panel->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
    startRun();
    expectElements("F9", Edited);
    stopRun();
}

// The option switched off after a run, the elements edited and run with it off, then switched on again: F9
// starts with what the panel shows, not with what the last run with the option on left.
TEST_F(RunStateEdits, TheOptionOffThenOnKeepsWhatWasSetMeanwhile)
{
    const QString project = openCopy("Schalter.prj");
    runAndSet();
    remember(false);
    editAll(Closing::Ok);
    ASSERT_FALSE(HasFatalFailure());
    startRun();
    stopRun();
    expectElements("a run with the option off", Reset);
    remember(true);
    startRun();
    expectElements("switched on again, F9", Reset);
    stopRun();
    expectFile("Esc", project, Reset);
}

// The panel window moved between runs keeps its place and size at the next F9; the run-state file gets it.
TEST_F(RunStateEdits, ThePanelWindowMovedBetweenRunsKeepsItsPlace)
{
    const QString project = openCopy("Fenster.prj");
    startRun();
    stopRun();
    const QRect before = panel->Bounds();
    const QRect moved(QPoint(100, 80), before.size());
    ASSERT_NE(before, moved);
    panel->move(panel->pos() + (moved.topLeft() - before.topLeft()));
    ASSERT_EQ(panel->Bounds(), moved);
    startRun();
    EXPECT_EQ(panel->Bounds(), moved);
    stopRun();
    EXPECT_EQ(panel->Bounds(), moved);
    const IniFile file(stateFile(project));
    EXPECT_EQ(file.ReadInteger("Marlivox", "Left", 0), moved.x());
    EXPECT_EQ(file.ReadInteger("Marlivox", "Top", 0), moved.y());
}

// The panel window moved during a run, Esc; the project opened again shows the window where the project has
// it. A panel option changed in the options dialog ("Drucken"), OK, then F9 (with and without Strg+S between):
// the window stands where the last run left it, and the file holds the option as changed.
TEST_F(RunStateEdits, AnOptionChangedBetweenRunsLeavesTheWindowWhereTheLastRunLeftIt)
{
    const struct {
        const char* what;
        const char* file;
        bool save;
    } rows[] = {
        {"OK, F9", "Option.prj", false},
        {"OK, Strg+S, F9", "OptionGespeichert.prj", true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.what);
        const QString project = openCopy(row.file);
        const QRect stored = panel->Bounds();
        startRun();
        // Up and to the left: the window stays on the screen.
        const QRect moved(stored.topLeft() - QPoint(60, 40), stored.size());
        ASSERT_GE(moved.top(), 0);
        panel->move(panel->pos() + (moved.topLeft() - stored.topLeft()));
        ASSERT_EQ(panel->Bounds(), moved);
        stopRun();
        messages.clear();
        messages.answer(IDNO);
        ASSERT_TRUE(form->OpenProject(project));
        ASSERT_EQ(panel->Bounds(), stored) << "the project's place";
        bool printing = false;
        bool done = false;
        AtNextModalDialog([&](QWidget& dialog) {
            auto* box = Control<QCheckBox>(dialog, "Drucken");
            ASSERT_NE(box, nullptr);
            ClickBox(box);
            printing = box->isChecked();
            Close(dialog, true);
            done = true;
        });
        QTest::mouseClick(panel->Button("DlgBtn"), Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&done] { return done; }, kLimitMs)) << "no options dialog";
        if (row.save)
            key(Qt::Key_S, Qt::ControlModifier);
        startRun();
        EXPECT_EQ(panel->Bounds(), moved) << "F9";
        stopRun();
        const IniFile file(stateFile(project));
        EXPECT_EQ(file.ReadInteger("Marlivox", "Left", 0), moved.x());
        EXPECT_EQ(file.ReadInteger("Marlivox", "Top", 0), moved.y());
        EXPECT_EQ(file.ReadBool("Marlivox", "PrintBtn", !printing), printing);
    }
}

// The first run of a saved project, with no run-state file yet, keeps every element as the project has it
// (the switching times, the alarm, the channel names, ...), and its stop writes that into the file.
TEST_F(RunStateEdits, TheFirstRunWithoutARunStateFileKeepsTheElements)
{
    const QString project = openCopy("Neu.prj");
    editAll(Closing::Ok);
    ASSERT_FALSE(HasFatalFailure());
    key(Qt::Key_S, Qt::ControlModifier);
    ASSERT_FALSE(QFile::exists(stateFile(project)));
    startRun();
    expectElements("the first F9", Edited, true);
    stopRun();
    expectFile("Esc", project, Edited, true);
}

// A run-state file without an element's section, or with the section but not its keys, leaves the element
// as it is: every kind.
TEST_F(RunStateEdits, AMissingSectionOrKeyLeavesTheElementAsItIs)
{
    runAndSet();
    IniFile none{QString()};
    IniFile other{QString()};
    for (const Kind& k : Kinds()) {
        SCOPED_TRACE(k.component);
        TFP_Element* e = element(k);
        ASSERT_NE(e, nullptr);
        other.WriteString("P." + AnsiToQ(e->ElementName), "Other", "1");
        for (IniFile* file : {&none, &other}) {
            EXPECT_TRUE(e->LoadSettings(*file, "P", false));
            for (const auto& [key, value] : k.ran)
                EXPECT_EQ(Held(*e, key).toStdString(), value) << key;
        }
    }
}

// A run left its values in an element's section; the project opened again shows the element as the project
// has it, and one value is edited on the element's page, OK: F9 starts with that value and with the last
// run's others, the ones that hold one value with it excepted (the alarm's time is one value; a timer's list
// is one list), and Esc writes them so.
TEST_F(RunStateEdits, AnEditAfterOpeningChangesOnlyWhatWasEdited)
{
    const struct {
        const char* component;
        Values lastRun;
        std::function<void(QWidget&)> edit;
        Values started;
    } rows[] = {
        {"TBTGraf",
         {{"yRangeLow", "-2"}, {"yRangeHigh", "3"}, {"yRangeUnit", "V"}, {"TimebaseIndex", "9"}},
         [](QWidget& d) { Type(Control<QLineEdit>(d, "Bereich", 0), "-5"); },
         {{"yRangeLow", "-5"}, {"yRangeHigh", "3"}, {"yRangeUnit", "V"}, {"TimebaseIndex", "9"}}},
        {"TBTXY",
         {{"xRangeLow", "-4"}, {"xRangeHigh", "4"}, {"xRangeUnit", "s"},
          {"yRangeLow", "-6"}, {"yRangeHigh", "6"}, {"yRangeUnit", "A"}},
         [](QWidget& d) { Type(Control<QLineEdit>(d, "Einheit", 1), "V"); },
         {{"xRangeLow", "-4"}, {"xRangeHigh", "4"}, {"xRangeUnit", "s"},
          {"yRangeLow", "-6"}, {"yRangeHigh", "6"}, {"yRangeUnit", "V"}}},
        {"TBT_Analyser",
         {{"ChName0", "Takt"}, {"ChName1", "Reset"}},
         [](QWidget& d) { Type(Control<QLineEdit>(d, "Kanal 1"), "Start"); },
         {{"ChName0", "Takt"}, {"ChName1", "Start"}}},
        {"TBTSchaltUhr",
         {{"Hour", "7"}, {"Minute", "30"}, {"Second", "0"}, {"Day", "3"}},
         [](QWidget& d) { Down(Control<QComboBox>(d, "Wochentag"), 2); },
         {{"Hour", "7"}, {"Minute", "30"}, {"Second", "0"}, {"Day", "2"}}},
        // The hour typed: the time is the page's (its minute the project's 0), the weekday the last run's.
        {"TBTSchaltUhr",
         {{"Hour", "7"}, {"Minute", "30"}, {"Second", "0"}, {"Day", "3"}},
         [](QWidget& d) { Type(Control<QSpinBox>(d, "Zeit", 0), 9); },
         {{"Hour", "9"}, {"Minute", "0"}, {"Second", "0"}, {"Day", "3"}}},
        // An entry added to the list the project has (none): the list is the page's.
        {"TBTWochenSchaltuhr",
         {{"ActionCount", "1"}, {"Hour1", "6"}, {"Minute1", "0"}, {"Second1", "0"}, {"Day1", "1"}, {"Action1", "1"}},
         [](QWidget& d) { AddSwitchTime(d, 1, 8, 45, false); }, // Mo 08:45 AUS
         {{"ActionCount", "1"}, {"Hour1", "8"}, {"Minute1", "45"}, {"Second1", "0"}, {"Day1", "2"}, {"Action1", "0"}}},
    };
    int n = 0;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.component);
        const QString project = openCopy(("Wert" + std::to_string(++n) + ".prj").c_str());
        TFP_Element* e = element(KindNamed(row.component));
        ASSERT_NE(e, nullptr);
        const QString section = "MainModul." + AnsiToQ(panel->Title) + "." + AnsiToQ(e->ElementName);
        {
            IniFile file(stateFile(project));
            for (const auto& [key, value] : row.lastRun)
                file.WriteString(section, QString::fromLatin1(key), QString::fromUtf8(value));
            ASSERT_TRUE(file.UpdateFile());
        }
        ASSERT_TRUE(form->OpenProject(project));
        e = element(KindNamed(row.component));
        edit(e, row.edit, Closing::Ok);
        ASSERT_FALSE(HasFatalFailure());
        startRun();
        for (const auto& [key, value] : row.started)
            EXPECT_EQ(Held(*e, key).toStdString(), value) << "F9: " << key;
        stopRun();
        const IniFile file(stateFile(project));
        for (const auto& [key, value] : row.started)
            EXPECT_EQ(file.ReadString(section, QString::fromLatin1(key), "(none)").trimmed().toStdString(), value)
                << "Esc: " << key;
    }
}

// The demonstration project as the user has it: F9, the Y(t) recorder's time base set to "1 s", Esc; the
// program closed with "Nein" and the project opened again; only the low end of "Bereich" set to -2 on the
// recorder's page, OK; F9: the recorder runs with "1 s" and from -2.
TEST_F(RunStateEdits, TheDemoRecorderKeepsItsTimeBaseWhenOnlyItsRangeIsEdited)
{
    const QString project = program.dir.filePath(QStringLiteral("Demo.prj"));
    ASSERT_TRUE(QFile::copy(QString::fromUtf8(SourcePath("examples/Demo.prj")), project));
    ASSERT_TRUE(form->OpenProject(project));
    auto recorder = [this] {
        TFPGraf* found = nullptr;
        for (const auto& obj : form->MainSheet()->Objects())
            if (auto* c = dynamic_cast<TIOBauteil*>(obj.get()))
                if (auto* g = dynamic_cast<TFPGraf*>(ElementOf(*c)))
                    found = g;
        return found;
    };
    ASSERT_NE(recorder(), nullptr);
    startRun();
    QComboBox* timeBase = recorder()->ControlBar->TB_Combo;
    timeBase->setFocus();
    while (timeBase->currentText() != QLatin1String("1 s")) {
        const int before = timeBase->currentIndex();
        QTest::keyClick(timeBase, Qt::Key_Down);
        ASSERT_NE(timeBase->currentIndex(), before) << "the selector offers no 1 s";
    }
    stopRun();
    const QString section = "MainModul." + AnsiToQ(panel->Title) + "." + AnsiToQ(recorder()->ElementName);
    EXPECT_EQ(IniFile(stateFile(project)).ReadInteger(section, "TimebaseIndex", -1), 9);

    messages.clear();
    messages.answer(IDNO);
    form->close();
    ASSERT_EQ(messages.messages().size(), 1u) << "no save question";
    form.reset();
    startEditor();
    panel = shownPanel();
    ASSERT_NE(panel, nullptr);
    ASSERT_TRUE(form->OpenProject(project));
    ASSERT_NE(recorder()->ControlBar->TB_Combo->currentText(), QLatin1String("1 s")) << "the project's time base";
    edit(recorder(), [](QWidget& d) { Type(Control<QLineEdit>(d, "Bereich", 0), "-2"); }, Closing::Ok);
    ASSERT_FALSE(HasFatalFailure());
    startRun();
    EXPECT_EQ(recorder()->ControlBar->TB_Combo->currentText().toStdString(), "1 s");
    EXPECT_EQ(Held(*recorder(), "yRangeLow").toStdString(), "-2");
    stopRun();
    const IniFile file(stateFile(project));
    EXPECT_EQ(file.ReadInteger(section, "TimebaseIndex", -1), 9);
    EXPECT_EQ(file.ReadFloat(section, "yRangeLow", 0), -2);
}


// A second element of every kind, set by the hand during a run; after the stop the first and the second
// selected on the panel, the first's page opened from the panel menu's "Eigenschaften..." and left with OK, and
// "Ja" to copying all properties: the second keeps what the last run left (its presets are those it had), F9
// starts with it and Esc writes it. "Nein" copies nothing.
TEST_F(RunStateEdits, PropertiesCopiedToSelectedElementsKeepWhatTheLastRunLeft)
{
    std::vector<std::pair<const Kind*, TFP_Element*>> seconds;
    int place = 0;
    for (const Kind& k : Kinds()) {
        auto* c = addToSheet(k.component, QPoint(300 + 700 * place, 3000));
        ASSERT_NE(c, nullptr) << k.component;
        TFP_Element* e = ElementOf(*c);
        ASSERT_NE(e, nullptr) << k.component;
        e->move(400 + 60 * (place % 6), 10 + 60 * (place / 6));
        seconds.push_back({&k, e});
        ++place;
    }
    dynamic_cast<TAuswahlliste&>(*seconds[std::size_t(&KindNamed("TBTAuswahlliste") - Kinds().data())].second)
        .SetItems({"Aus", "Halb", "Voll"});
    const QString project = program.dir.filePath("Kopie.prj");
    ASSERT_TRUE(form->SaveProject(project));
    startRun();
    for (const auto& [k, e] : seconds)
        if (k->duringRun)
            k->duringRun(*e);
    program.sim.Fire();
    stopRun();
    auto expectSeconds = [&](const char* when) {
        const IniFile file(stateFile(project));
        const QString prefix = QStringLiteral("MainModul.") + AnsiToQ(panel->RootDesign()->ElementName) + ".";
        for (const auto& [k, e] : seconds)
            for (const auto& [key, value] : k->ran) {
                EXPECT_EQ(Held(*e, key).toStdString(), value) << when << ": " << k->component << " " << key;
                EXPECT_EQ(file.ReadString(prefix + AnsiToQ(e->ElementName), QString::fromLatin1(key), "(none)")
                              .trimmed()
                              .toStdString(),
                          value)
                    << when << " (file): " << k->component << " " << key;
            }
    };
    TDesign* design = panel->RootDesign();
    for (const int answer : {IDNO, IDYES}) {
        SCOPED_TRACE(answer == IDYES ? "Ja" : "Nein");
        for (const auto& [k, second] : seconds) {
            SCOPED_TRACE(k->component);
            design->DeselectElement(-1);
            design->SelectElement(design->IndexOfElement(element(*k)));
            design->SelectElement(design->IndexOfElement(second));
            TDesignMenu* menu = DesignContextMenu(*design);
            ASSERT_NE(menu, nullptr);
            menu->Prepare();
            QAction* properties = nullptr;
            for (QAction* a : menu->actions())
                if (a->text() == QStringLiteral("Eigenschaften..."))
                    properties = a;
            ASSERT_NE(properties, nullptr);
            bool done = false;
            AtNextModalDialog([&](QWidget& dialog) {
                Close(dialog, Closing::Ok);
                done = true;
            });
            messages.clear();
            messages.answer(answer);
            properties->trigger();
            ASSERT_TRUE(QTest::qWaitFor([&done] { return done; }, kLimitMs)) << "no page";
            ASSERT_EQ(messages.messages().size(), 1u);
            EXPECT_EQ(messages.messages().front().text, "Sämtliche Eigenschaften für gewählte Objekte übernehmen?");
            design->DeselectElement(-1);
        }
        startRun();
        expectSeconds("F9");
        stopRun();
        expectSeconds("Esc");
    }
}
