// Editing the example's front panel in the real program: every command of the design's context menu and tool
// bar that changes the panel marks the project modified, so closing asks to save; and the switch's and push
// button's properties dialog, opened by a double click under a real window manager, takes clicks and keys; once
// a page opened so has closed, the panel has the keys again.

#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include <QAction>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTest>
#include <QToolButton>

#include "app/manual_program.h"
#include "app/page_rows.h"
#include "app/panel_project.h"
#include "app/program_runner.h"
#include "app/window_manager_session.h"
#include "core/folders.h"
#include "core/run_state.h"
#include "core/translation.h"
#include "panel/decorations.h"
#include "panel/design.h"
#include "panel/design_commands.h"
#include "panel/frontplatte.h"
#include "panel/switch_element.h"
#include "platform/message.h"
#include "platform/text.h"
#include "shell/frame_dlg.h"
#include "shell/main_window.h"
#include "shell/property_dlg.h"
#include "support/message_capture.h"
#include "support/modal_dialog.h"
#include "support/test_paths.h"

using namespace mx;
using namespace mx::test;

namespace {

const QString kDemo = QString::fromUtf8(mx::test::SourcePath("examples/Demo.prj"));

void ClickOk(QWidget& dlg)
{
    for (QPushButton* b : dlg.findChildren<QPushButton*>())
        if (b->text().remove('&') == QLatin1String("OK") && b->isVisible()) {
            QTest::mouseClick(b, Qt::LeftButton);
            return;
        }
    ADD_FAILURE() << "the dialog has no OK button";
}

void PressEscape(QWidget& dlg)
{
    QTest::keyClick(&dlg, Qt::Key_Escape);
}

class PanelEditing : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(program.dir.isValid());
        SetRuntimeMode(false);
        SetRunActive(false);
        SetLanguageIndex(0);
        // The shared property dialog and the frame dialog as the program's start-up installs them.
        previousServices = GetPropPageServices();
        InstallPropPageServices(&propertyDialog);
        frameDialog = InstallFrameDialog();
        form = std::make_unique<TForm1>();
        form->show();
        path = program.dir.filePath("Demo.prj");
        ASSERT_TRUE(QFile::copy(kDemo, path));
        QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        ASSERT_TRUE(form->OpenProject(path));
        panel = form->Frontplatte();
        ASSERT_NE(panel, nullptr);
        panel->show();
        root = panel->RootDesign();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
        ASSERT_TRUE(panel->Editing());
    }
    void TearDown() override
    {
        form.reset();
        frameDialog.reset();
        SetPropPageServices(previousServices);
        SetRunActive(false);
        SetProgramFolder(QString());
        SetUserDataFolder(QString());
    }

    // The switch (push button) of the example.
    TSchalter* switchElement(bool taster) const
    {
        for (TFP_Element* el : root->Elements())
            if (auto* s = dynamic_cast<TSchalter*>(el); s && s->Taster() == taster)
                return s;
        ADD_FAILURE() << "no " << (taster ? "push button" : "switch") << " on the panel";
        return nullptr;
    }

    TFP_Element* label(const char* text) const
    {
        for (TFP_Element* el : root->Elements())
            if (auto* l = dynamic_cast<TBeschriftung*>(el); l && l->Text == QToAnsi(QString::fromUtf8(text)))
                return l;
        ADD_FAILURE() << "no label " << text << " on the panel";
        return nullptr;
    }

    void select(const std::vector<TFP_Element*>& elements)
    {
        root->DeselectElement(-1);
        for (TFP_Element* el : elements)
            root->SelectElement(root->IndexOfElement(el));
    }

    // A right click on the design, then a click on the menu item.
    void chooseFromMenu(int item, const char* caption)
    {
        TDesignMenu* menu = DesignContextMenu(*root);
        ASSERT_NE(menu, nullptr);
        const QPoint at(300, 200);
        QContextMenuEvent context(QContextMenuEvent::Mouse, at, root->mapToGlobal(at));
        QCoreApplication::sendEvent(root, &context);
        ASSERT_TRUE(menu->isVisible());
        QAction* action = menu->Item(item);
        ASSERT_EQ(action->text(), QString::fromUtf8(caption));
        ASSERT_TRUE(action->isEnabled()) << caption;
        QTest::mouseClick(menu, Qt::LeftButton, {}, menu->actionGeometry(action).center());
        EXPECT_FALSE(menu->isVisible());
    }

    ManualProgram program;
    MessageCapture messages;
    PropPageServices previousServices;
    TDefault_Dlg propertyDialog;
    std::unique_ptr<TPanelDlg> frameDialog;
    std::unique_ptr<TForm1> form;
    QString path;
    TFrontplatte* panel = nullptr;
    TDesign* root = nullptr;
};

} // namespace

TEST_F(PanelEditing, EveryCommandThatChangesThePanelMarksTheProjectModified)
{
    TFP_Element* sw = switchElement(false);
    TFP_Element* button = switchElement(true);
    TFP_Element* switchLabel = label("Schalter");
    TFP_Element* buttonLabel = label("Taster");
    ASSERT_TRUE(sw && button && switchLabel && buttonLabel);
    ASSERT_NE(sw->x(), button->x());

    auto menu = [this](int item, const char* caption) {
        return [=, this] { chooseFromMenu(item, caption); };
    };
    auto borderUp = [](QWidget& dlg) {
        auto* frame = qobject_cast<TPanelDlg*>(&dlg);
        ASSERT_NE(frame, nullptr);
        QTest::keyClick(frame->se_Border, Qt::Key_Up);
        ClickOk(dlg);
    };
    // The control of a row of the shared property dialog changed with `change`, then OK.
    auto changeThenOk = [](const char* caption, std::function<void(QWidget*)> change) {
        return [=](QWidget& dlg) {
            auto* page = qobject_cast<TDefault_Dlg*>(&dlg);
            ASSERT_NE(page, nullptr);
            TPropEditor* row = PageRow(*page, QToAnsi(QString::fromUtf8(caption)));
            ASSERT_TRUE(row && row->MainControl()) << caption;
            change(row->MainControl());
            ClickOk(dlg);
        };
    };
    auto typeHauptschalter = [](QWidget* edit) {
        edit->setFocus();
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, QStringLiteral("Hauptschalter"));
    };
    auto tick = [](QWidget* box) {
        QTest::mouseClick(box, Qt::LeftButton, {}, QPoint(6, box->height() / 2));
    };
    const struct {
        const char* what;
        std::vector<TFP_Element*> selection;
        std::function<void()> command;
        std::function<void(QWidget&)> dialog; // the answer of the dialog the command opens
        bool modified;
    } cases[] = {
        {"Eigenschaften..., nothing changed, OK", {sw}, menu(0, "Eigenschaften..."), ClickOk, false},
        {"Eigenschaften..., Escape", {sw}, menu(0, "Eigenschaften..."), PressEscape, false},
        {"Eigenschaften... of a label, its text changed, OK", {switchLabel}, menu(0, "Eigenschaften..."),
         changeThenOk("Text", typeHauptschalter), true},
        {"Rahmen & Hintergrund..., OK", {sw}, menu(1, "Rahmen && Hintergrund..."), borderUp, true},
        {"Rahmen & Hintergrund..., Escape", {sw}, menu(1, "Rahmen && Hintergrund..."), PressEscape, false},
        {"Web..., nothing changed, OK", {sw}, menu(2, "Web..."), ClickOk, false},
        {"Web..., Escape", {sw}, menu(2, "Web..."), PressEscape, false},
        {"Web..., Veröffentlichen ticked, OK", {sw}, menu(2, "Web..."), changeThenOk("Veröffentlichen", tick),
         true},
        {"Nach vorne holen", {sw}, menu(4, "Nach vorne holen"), nullptr, true},
        {"Nach hinten setzen", {sw}, menu(5, "Nach hinten setzen"), nullptr, true},
        {"Neuer Text", {}, menu(7, "Neuer Text"), nullptr, true},
        {"Duplizieren", {switchLabel}, menu(15, "Duplizieren"), nullptr, true},
        {"Löschen", {buttonLabel}, menu(13, "Löschen"), nullptr, true},
        {"Links ausrichten",
         {sw, button},
         [this] { QTest::mouseClick(panel->Button("ar_Links_Btn"), Qt::LeftButton); },
         nullptr,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(form->SaveProject(path));
        ASSERT_FALSE(form->ProjectModified());
        select(c.selection);
        if (c.dialog)
            AtNextModalDialog(c.dialog);
        c.command();
        // What a dialog changed is found as the program goes on after it.
        if (c.modified) {
            EXPECT_TRUE(QTest::qWaitFor([this] { return form->ProjectModified(); }, 10000));
        }
        QCoreApplication::processEvents();
        EXPECT_EQ(form->ProjectModified(), c.modified);
    }
    EXPECT_EQ(button->x(), sw->x());

    // After a save, a deleted decoration makes closing ask to save it.
    ASSERT_TRUE(form->SaveProject(path));
    select({switchLabel});
    chooseFromMenu(13, "Löschen");
    messages.clear();
    messages.answer(IDCANCEL);
    form->close();
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.messages().front().text,
              QString::fromUtf8("Möchten Sie die aktuelle Schaltung speichern?"));
    EXPECT_TRUE(form->isVisible());
}

namespace {

constexpr int kPanelLimitMs = 30000;

// The switch dialog's controls, in its window (its form is laid out in fixed places; it grows to its lists'
// longest items, and what lies right of them moves over).
const QPoint kHintEdit(189, 321);
const QPoint kTurnBack(262, 261); // "<" of the built-in pictures, in the form's 375-pixel width
const int kFormWidth = 375;
const QPoint kOk(150, 377);
const QPoint kCancel(236, 377);

// The example's editor under openbox on a private display.
class SwitchDialogWindows : public WindowManagerTest {
protected:
    bool xdotool(const QStringList& args) const { return session.Tool("xdotool", args).has_value(); }

    void click(const QString& window, QPoint at) const
    {
        xdotool({"windowactivate", "--sync", window, "mousemove", "--window", window, QString::number(at.x()),
                 QString::number(at.y()), "click", "1"});
    }

    void keys(const QString& window, const QStringList& args) const
    {
        xdotool(QStringList{"windowactivate", "--sync", window} + args);
    }

    // The "<" of the built-in pictures: as far from the dialog's right edge as in the form.
    QPoint turnBack(const QString& dialog) const
    {
        const std::optional<QString> shell =
            session.Tool("xdotool", {"getwindowgeometry", "--shell", dialog});
        const QRegularExpressionMatch width =
            QRegularExpression(QStringLiteral("WIDTH=(\\d+)")).match(shell.value_or(QString()));
        const int grown = width.hasMatch() ? width.captured(1).toInt() - kFormWidth : 0;
        return kTurnBack + QPoint(grown, 0);
    }

    QString activeWindow() const
    {
        return session.Tool("xdotool", {"getactivewindow"}).value_or(QString()).trimmed();
    }

    // The one window on the screen titled exactly so; empty when there is none.
    QString windowTitled(const QString& title) const
    {
        const QStringList found = session.VisibleWindows('^' + QRegularExpression::escape(title) + '$');
        return found.size() == 1 ? found.first() : QString();
    }

    // Double-clicks the panel at `at` until the dialog titled `title` is on the screen.
    QString openDialog(QPoint at, const QString& title) const
    {
        QString dialog;
        WaitFor(
            [&] {
                if (const QString panel = session.Panel(false); !panel.isEmpty())
                    xdotool({"windowactivate", "--sync", panel, "mousemove", "--window", panel,
                             QString::number(at.x()), QString::number(at.y()), "click", "--repeat", "2",
                             "--delay", "80", "1"});
                return WaitFor([&] { return !(dialog = windowTitled(title)).isEmpty(); }, kRetypeAfterMs);
            },
            kPanelLimitMs);
        return dialog;
    }
};

QDateTime ModifiedAt(const QString& path)
{
    return QFileInfo(path).fileTime(QFileDevice::FileModificationTime);
}

// Ctrl+S typed into the main window until the project file is written.
void SaveWithCtrlS(const WindowManagerSession& session, const QString& project)
{
    const QDateTime before = ModifiedAt(project);
    EXPECT_TRUE(session.PressUntil([&session] { return session.MainWindow(); }, QStringLiteral("ctrl+s"),
                                   [&] { return ModifiedAt(project) != before; }, kEndLimitMs))
        << session.Describe();
}

} // namespace

// Opened by a double click on the example's panel, the dialog of the switch and of the push button takes
// typed text and the turn button; OK and Return apply, Escape and Abbrechen leave the element as it was; the
// saved project holds what was applied.
TEST_F(SwitchDialogWindows, DoubleClickedDialogTakesClicksAndKeys)
{
    QDir().mkpath(dir.filePath("prog"));
    const QString project = dir.filePath("prog/Demo.prj");
    ASSERT_TRUE(QFile::copy(kDemo, project));
    QFile::setPermissions(project, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    // Where the switch and the push button sit on the panel (the design fills the window from its top left).
    QPoint switchAt, buttonAt;
    {
        PanelProject reader;
        reader.Open(project);
        for (TFP_Element* el : reader.Window().RootDesign()->Elements())
            if (auto* s = dynamic_cast<TSchalter*>(el))
                (s->Taster() ? buttonAt : switchAt) = s->geometry().center();
    }
    ASSERT_FALSE(switchAt.isNull());
    ASSERT_FALSE(buttonAt.isNull());

    ProgramRun program(dir.filePath("prog"), "marlivox40");
    ASSERT_TRUE(program.Copied());
    program.Process().setProcessEnvironment(
        session.ProgramEnvironment(program.Process().processEnvironment()));
    ASSERT_TRUE(program.Start({project}));
    ASSERT_TRUE(WaitFor([&] { return !session.Panel(false).isEmpty(); }, kPanelLimitMs))
        << program.Output().toStdString() << session.Describe();

    // The dialog is titled with the element's hint, which the rounds change.
    const struct {
        const char* what;
        QPoint at;
        const char* title;
        const char* hint; // typed into "Hinweistext"
        bool turn;
        std::function<void(const QString& dialog)> close;
    } rounds[] = {
        {"switch, OK", switchAt, "Schalter", "Eins", true, [this](const QString& d) { click(d, kOk); }},
        {"switch, Escape", switchAt, "Eins", "Zwei", true,
         [this](const QString& d) {
             keys(d, {"key", "Escape"});
         }},
        {"switch, Abbrechen", switchAt, "Eins", "Drei", true,
         [this](const QString& d) { click(d, kCancel); }},
        {"push button, Return", buttonAt, "Taster", "Vier", false,
         [this](const QString& d) {
             keys(d, {"key", "Return"});
         }},
    };
    for (const auto& r : rounds) {
        SCOPED_TRACE(r.what);
        const QString dialog = openDialog(r.at, QString::fromUtf8(r.title));
        ASSERT_FALSE(dialog.isEmpty()) << "no dialog after a double click\n" << session.Describe();
        click(dialog, kHintEdit);
        keys(dialog, {"key", "ctrl+a", "type", "--delay", "40", QString::fromUtf8(r.hint)});
        if (r.turn)
            click(dialog, turnBack(dialog));
        r.close(dialog);
        const QString title = QString::fromUtf8(r.title);
        if (!WaitFor([&] { return windowTitled(title).isEmpty(); }, kPanelLimitMs)) {
            ADD_FAILURE() << "the dialog did not close\n" << session.Describe();
            session.PressUntil([&] { return windowTitled(title); }, QStringLiteral("alt+F4"),
                               [&] { return windowTitled(title).isEmpty(); }, kEndLimitMs);
        }
    }

    // Saved with Ctrl+S, the project holds the switch's new hint and turn and the push button's new hint.
    SaveWithCtrlS(session, project);
    {
        PanelProject reader;
        reader.Open(project);
        for (TFP_Element* el : reader.Window().RootDesign()->Elements())
            if (auto* s = dynamic_cast<TSchalter*>(el)) {
                SCOPED_TRACE(s->Taster() ? "push button" : "switch");
                EXPECT_EQ(s->Hint, s->Taster() ? "Vier" : "Eins");
                EXPECT_EQ(s->Drehung, s->Taster() ? 0 : 3);
            }
    }

    // Saved, the editor closes without asking.
    closeWith(program.Process(), [this] { return session.MainWindow(); });
}

// Demo.prj in the editor, every object of the sheet selected (Ctrl+A in the main window): the lamp's page,
// opened with a double click on the panel, closed with Escape and with the close box (Alt+F4 through the window
// manager). The panel is the active window afterwards, and Delete typed next deletes nothing on the sheet.
TEST_F(SwitchDialogWindows, ThePanelKeepsTheKeysAfterTheLampsPage)
{
    QDir().mkpath(dir.filePath("prog"));
    const QString project = dir.filePath("prog/Demo.prj");
    ASSERT_TRUE(QFile::copy(kDemo, project));
    QFile::setPermissions(project, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    QPoint lampAt;
    int objects = 0;
    {
        PanelProject reader;
        reader.Open(project);
        objects = reader.Sheet().ObjectCount();
        for (TFP_Element* el : reader.Window().RootDesign()->Elements())
            if (AnsiToQ(el->Hint) == QStringLiteral("Plastiklampe"))
                lampAt = el->geometry().center();
    }
    ASSERT_FALSE(lampAt.isNull()) << "Demo.prj has no lamp";

    ProgramRun program(dir.filePath("prog"), "marlivox40");
    ASSERT_TRUE(program.Copied());
    program.Process().setProcessEnvironment(
        session.ProgramEnvironment(program.Process().processEnvironment()));
    ASSERT_TRUE(program.Start({project}));
    ASSERT_TRUE(WaitFor([&] { return !session.Panel(false).isEmpty() && !session.MainWindow().isEmpty(); },
                        kPanelLimitMs))
        << program.Output().toStdString() << session.Describe();
    // A click on the sheet gives it the keys.
    xdotool({"windowactivate", "--sync", session.MainWindow(), "mousemove", "--window", session.MainWindow(),
             "600", "400", "click", "1", "key", "ctrl+a"});

    const struct {
        const char* what;
        const char* key;
    } ways[] = {{"Escape", "Escape"}, {"the close box", "alt+F4"}};
    for (const auto& way : ways) {
        SCOPED_TRACE(way.what);
        const QString title = QStringLiteral("Plastiklampe");
        const QString dialog = openDialog(lampAt, title);
        ASSERT_FALSE(dialog.isEmpty()) << "no page after a double click\n" << session.Describe();
        keys(dialog, {"key", way.key});
        ASSERT_TRUE(WaitFor([&] { return windowTitled(title).isEmpty(); }, kPanelLimitMs)) << session.Describe();
        const QString panel = session.Panel(false);
        EXPECT_TRUE(WaitFor([&] { return !panel.isEmpty() && activeWindow() == panel; }, kPanelLimitMs))
            << "active: " << activeWindow().toStdString() << "\n"
            << session.Describe();
        // Typed to whichever window has the keys, as the user's next key is.
        xdotool({"key", "Delete"});
    }

    // Saved with Ctrl+S, the project holds every object it had.
    const auto savedObjects = [&] {
        SaveWithCtrlS(session, project);
        PanelProject reader;
        reader.Open(project);
        return reader.Sheet().ObjectCount();
    };
    EXPECT_EQ(savedObjects(), objects);
    // The selection stood all along: Delete typed into the main window deletes it.
    xdotool({"windowactivate", "--sync", session.MainWindow(), "key", "Delete"});
    EXPECT_LT(savedObjects(), objects);
    closeWith(program.Process(), [this] { return session.MainWindow(); });
}
