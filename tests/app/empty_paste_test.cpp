// A paste with an X clipboard that has no owner (a fresh display, or once the program that copied has quit),
// or that holds a picture alone, does nothing in every multi-line field of the real program in German under
// openbox: Ctrl+V, Shift+Insert, Ctrl+Shift+Insert, the middle button and the context menu's "Einfügen" (also
// when the program that copied quits while the menu is open), typed through the X server one at a time with a
// person's pauses. The program goes on, the field keeps what was typed into it, and a paste of text brings
// the text each of these ways. A one-line field behaves the same. The run stopped afterwards writes its
// state.

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <string>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <QThread>

#include "app/clipboard_owner.h"
#include "app/panel_project.h"
#include "app/program_runner.h"
#include "app/scope_places.h"
#include "app/sheet_builder.h"
#include "app/window_manager_session.h"
#include "core/run_state.h"
#include "instruments/chart_dialogs.h"
#include "panel/design.h"
#include "panel/frontplatte.h"
#include "panel/keyboard_field.h"
#include "panel/list_elements.h"
#include "shell/parts_list_window.h"
#include "shell/property_dlg.h"
#include "support/modal_dialog.h"

using namespace mx;
using namespace mx::test;

namespace {

constexpr int kLimitMs = 30000;
// The pause a person leaves between two keys or clicks.
constexpr int kPauseMs = 300;
const QRect kPanelBounds(40, 60, 560, 360);
const QString kTyped = QStringLiteral("Zeile");
const QString kPasted = QStringLiteral("Hallo");

// Where the mouse goes in a field: near its right end, below its first line, so that a middle click puts the
// text cursor after what the field holds (a short line).
QPoint PointIn(const QWidget& field, const QWidget& window)
{
    return field.mapTo(&window, QPoint(field.width() - 30, field.height() * 2 / 3));
}

// A multi-line field (or a one-line one) of the program on the screen.
struct Field {
    std::function<QString()> window; // the window it is in
    QPoint at;                       // in that window's client area
    bool multiLine = true;
};

class EmptyPastes : public WindowManagerTest {
protected:
    void key(const QString& k) const
    {
        session.Tool("xdotool", {"key", k});
        QThread::msleep(kPauseMs);
    }
    void mouse(const Field& field, const char* button) const
    {
        session.Tool("xdotool", {"mousemove", "--window", field.window(), QString::number(field.at.x()),
                                 QString::number(field.at.y()), "click", button});
        QThread::msleep(kPauseMs);
    }
    // QProcess learns of the end only while it is asked (no event loop runs here).
    bool alive() const
    {
        QProcess& p = program->Process();
        return p.state() != QProcess::NotRunning && !p.waitForFinished(1);
    }
    std::string describe() const
    {
        QProcess& p = program->Process();
        const std::string state = alive() ? "runs"
                                  : p.exitStatus() == QProcess::CrashExit
                                      ? "ended, crashed"
                                      : "ended with exit code " + std::to_string(p.exitCode());
        // Where the active window's client area is: a field is clicked at its place in the window laid out
        // at its final size.
        const QRect active = session.ClientGeometry(session.ActiveWindow());
        return "the program " + state + "; " + session.Describe() + "\nthe active window's client area: " +
               QStringLiteral("%1,%2 %3x%4").arg(active.x()).arg(active.y()).arg(active.width()).arg(active.height())
                   .toStdString() +
               "\n" + p.readAll().toStdString();
    }
    bool waitActive(const std::function<QString()>& window) const
    {
        return session.WaitActive(window, kLimitMs);
    }
    // The active window once it is another than `from` (a dialog that came); empty when none came.
    QString next(const QString& from) const { return session.NextActive(from, kLimitMs); }
    int menus() const { return ProgramMenus(session, program->Process().processId()); }
    // The context menu of the field with the keys (the menu key), its paste entry "Einf&ügen" chosen with its
    // letter; `closes` when that entry is enabled, else Escape closes the menu.
    void pasteFromMenu(bool closes, const std::function<void()>& whileOpen = {}) const
    {
        key(QStringLiteral("Menu"));
        ASSERT_TRUE(WaitFor([this] { return menus() > 0 || !alive(); }, kLimitMs) && alive())
            << "no context menu; " << describe();
        if (whileOpen)
            whileOpen();
        key(QStringLiteral("udiaeresis"));
        if (!closes)
            key(QStringLiteral("Escape"));
        ASSERT_TRUE(WaitFor([this] { return menus() == 0 || !alive(); }, kLimitMs))
            << "the menu stays; " << describe();
    }
    // Every way of pasting into the field with the keys.
    void pasteEveryWay(const Field& field, bool menuPastes) const
    {
        for (const char* k : {"ctrl+v", "shift+Insert", "ctrl+shift+Insert"}) {
            key(QString::fromLatin1(k));
            ASSERT_TRUE(alive()) << "after " << k << ", " << describe();
        }
        mouse(field, "2");
        ASSERT_TRUE(alive()) << "after the middle button, " << describe();
        pasteFromMenu(menuPastes);
    }
    // What the field holds, copied by the user (Ctrl+A, Ctrl+C) and read by another program, is `expected`;
    // then the text cursor is at its end again.
    void expectHolds(const Field& field, const QString& expected) const
    {
        key(QStringLiteral("ctrl+a"));
        key(QStringLiteral("ctrl+c"));
        QString held;
        const bool read = WaitFor(
            [&] {
                held = ReadClipboard(session);
                return held == expected || !alive();
            },
            kLimitMs);
        EXPECT_TRUE(read && alive()) << "the field holds \"" << held.toStdString() << "\", not \""
                                     << expected.toStdString() << "\"; " << describe();
        key(field.multiLine ? QStringLiteral("ctrl+End") : QStringLiteral("End"));
    }

    // The field as the user meets it: clicked, its text replaced with one typed; then each way of pasting
    // with no owner of the clipboard, with its owner quitting while the context menu is open, with a picture
    // alone, and with text.
    void pasteInto(const Field& field, bool freshDisplay)
    {
        ASSERT_TRUE(waitActive(field.window)) << describe();
        mouse(field, "1");
        key(QStringLiteral("ctrl+a"));
        session.Tool("xdotool", {"type", "--delay", QString::number(kPauseMs), kTyped});
        if (!freshDisplay) {
            ClipboardOwner quitting(session, {"text", "vorher"});
            ASSERT_TRUE(quitting.Held());
        }
        pasteEveryWay(field, false);
        expectHolds(field, kTyped);
        if (HasFailure())
            return;

        // The menu opens while the program holds the clipboard (the copy just made), so its entry is enabled;
        // another program takes the clipboard and quits before the entry is chosen.
        pasteFromMenu(true, [this] {
            ClipboardOwner quitting(session, {"text", kPasted});
            ASSERT_TRUE(quitting.Held());
        });
        expectHolds(field, kTyped);
        if (HasFailure())
            return;
        {
            ClipboardOwner picture(session, {"image"});
            ASSERT_TRUE(picture.Held());
            pasteEveryWay(field, false);
        }
        expectHolds(field, kTyped);
        if (HasFailure())
            return;
        {
            ClipboardOwner text(session, {"text", kPasted});
            ASSERT_TRUE(text.Held());
            pasteEveryWay(field, true);
        }
        expectHolds(field, kTyped + kPasted.repeated(5));
    }

    // The program in German, running a panel with a keyboard field and a list element; the project's path.
    QString startRun()
    {
        const QString project = dir.filePath("prog/Felder.prj");
        QDir().mkpath(dir.filePath("prog"));
        {
            PanelProject write;
            SheetBuilder build(write.Sheet());
            TIOBauteil* keyboard = build.Place("TBTTastatur", 2000, 2000);
            TIOBauteil* list = build.Place("TBTAuswahlliste", 2000, 3000);
            EXPECT_TRUE(keyboard && list);
            if (!keyboard || !list)
                return project;
            write.Show(keyboard, QRect(20, 40, 320, 60));
            write.Show(list, QRect(20, 140, 0, 0));
            write.Save(project, kPanelBounds);
        }
        // A German keyboard: "Einf&ügen" has its letter.
        EXPECT_TRUE(session.Tool("setxkbmap", {"de"})) << "no German keyboard layout";
        program = std::make_unique<ProgramRun>(dir.filePath("prog"), "marlivox40");
        program->Process().setProcessEnvironment(
            session.ProgramEnvironment(program->Process().processEnvironment()));
        EXPECT_TRUE(program->Copied() && program->Start({project, "/RUN"}));
        EXPECT_TRUE(waitActive([this] { return session.Panel(true); })) << describe();
        return project;
    }

    // The project's panel laid out here at the size the running one has on the screen, to find its fields.
    TFrontplatte& shownAsRunning(PanelProject& reader, const QString& project) const
    {
        reader.Open(project);
        TFrontplatte& panel = reader.Window();
        panel.resize(ClientSize(session, session.Panel(true)));
        panel.show();
        return panel;
    }

    std::unique_ptr<ProgramRun> program;
};

} // namespace

// Each multi-line field of the program where a user types (and a one-line field beside one), in the order a
// user reaches them: the keyboard field element and the print caption during a run, then in design the list
// element's page with its memo row and the parts list.
TEST_F(EmptyPastes, DoNothingInEveryMultiLineFieldAndTextArrives)
{
    const QString project = startRun();
    ASSERT_FALSE(HasFatalFailure());
    const auto running = [this] { return session.Panel(true); };
    const auto editing = [this] { return session.Panel(false); };

    // Where the fields are, from the same windows laid out here at the size they have on the screen.
    QPoint keyboardField, listElement, pageMemo, caption, headline, partsList;
    {
        PanelProject reader;
        TFrontplatte& panel = shownAsRunning(reader, project);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
        for (TFP_Element* el : panel.RootDesign()->Elements()) {
            if (auto* field = dynamic_cast<TTastatur*>(el))
                keyboardField = PointIn(*field->Memo->viewport(), panel);
            if (auto* list = dynamic_cast<TAuswahlliste*>(el)) {
                listElement = CentreIn(*list, panel);
                TDefault_Dlg page;
                InstallPropPageServices(&page);
                WhenShown<TDefault_Dlg>([&pageMemo](TDefault_Dlg& shown) {
                    if (auto* memo = shown.findChild<QPlainTextEdit*>())
                        pageMemo = PointIn(*memo->viewport(), shown);
                    shown.reject();
                });
                list->EditElementProperties();
                InstallPropPageServices(nullptr);
            }
        }
        ASSERT_FALSE(pageMemo.isNull()) << "the list element's page has no memo row";
        TprTextDlg captionDlg;
        TSList partsListDlg;
        for (QWidget* w : std::initializer_list<QWidget*>{&captionDlg, &partsListDlg}) {
            w->show();
            ASSERT_TRUE(QTest::qWaitForWindowExposed(w));
        }
        caption = PointIn(*captionDlg.Memo1->viewport(), captionDlg);
        headline = PointIn(*captionDlg.HeadlineEdit, captionDlg);
        partsList = PointIn(*partsListDlg.Memo->viewport(), partsListDlg);
    }

    QString preview, window;
    const struct Row {
        const char* what;
        std::function<QString()> open; // from where the row before left off; the field's window
        QPoint at;
        bool multiLine;
        std::function<void()> close;
    } rows[] = {
        {"the keyboard field element in a run", running, keyboardField, true, {}},
        {"the print caption's Kommentar during a run (F5's preview, \"Beschriftung...\")",
         [&] {
             key(QStringLiteral("F5"));
             preview = next(running());
             key(QStringLiteral("alt+b"));
             return preview.isEmpty() ? QString() : next(preview);
         },
         caption,
         true,
         {}},
        {"the print caption's Überschrift (one line) during a run", [&] { return window; }, headline, false,
         [&] {
             key(QStringLiteral("Escape"));
             ASSERT_TRUE(waitActive([&] { return preview; })) << describe();
             key(QStringLiteral("Escape"));
             ASSERT_TRUE(waitActive(running)) << describe();
             // The run stopped writes its state.
             QFile::remove(RunStateFileName(project));
             ASSERT_TRUE(session.PressUntil(
                 running, QStringLiteral("Escape"), [&] { return !editing().isEmpty(); }, kLimitMs))
                 << describe();
             EXPECT_TRUE(WaitFor([&] { return QFile::exists(RunStateFileName(project)); }, kLimitMs))
                 << "the stopped run wrote no state";
         }},
        {"the list element's page, its memo row",
         [&] {
             session.Tool("xdotool",
                          {"windowactivate", "--sync", editing(), "mousemove", "--window", editing(),
                           QString::number(listElement.x()), QString::number(listElement.y()), "click",
                           "--repeat", "2", "--delay", "80", "1"});
             return next(editing());
         },
         pageMemo, true,
         [&] {
             key(QStringLiteral("Escape"));
             ASSERT_TRUE(waitActive(editing)) << describe();
         }},
        {"the parts list (\"Optionen\", \"Stückliste erstellen...\")",
         [&] {
             session.Tool("xdotool", {"windowactivate", "--sync", session.MainWindow()});
             key(QStringLiteral("alt+o"));
             WaitFor([this] { return menus() > 0; }, kLimitMs);
             key(QStringLiteral("s"));
             const auto partsListWindow = [this] {
                 const QStringList found = session.VisibleWindows(QStringLiteral("^Stückliste$"));
                 return found.size() == 1 ? found.first() : QString();
             };
             return waitActive(partsListWindow) ? partsListWindow() : QString();
         },
         partsList, true,
         [&] {
             key(QStringLiteral("Escape"));
             ASSERT_TRUE(waitActive([this] { return session.MainWindow(); })) << describe();
         }},
    };
    bool freshDisplay = true;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        window = row.open();
        ASSERT_FALSE(window.isEmpty()) << "the field's window did not come; " << describe();
        pasteInto({[&] { return window; }, row.at, row.multiLine}, freshDisplay);
        if (HasFailure())
            return;
        freshDisplay = false;
        if (row.close)
            row.close();
        if (HasFatalFailure())
            return;
    }
    closeWith(program->Process(), [this] { return session.MainWindow(); });
}

// Another program holds the clipboard and the primary selection but never answers when asked for them (it
// hangs), or quits when asked: each way of pasting into the keyboard field during a run pastes nothing after
// a moment, not after five seconds per question (a quarter of a minute for one Ctrl+V with a hung owner), and
// the program goes on. An owner that answers after a fraction of a second, an old program offering Latin-1
// alone and one holding a long text bring their text whole each way (the middle button, which pastes where it
// is clicked, while the field's text fits).
TEST_F(EmptyPastes, OwnersThatNeverAnswerHoldNothingUpAndSlowOnesStillPaste)
{
    const QString project = startRun();
    ASSERT_FALSE(HasFatalFailure());
    const auto running = [this] { return session.Panel(true); };
    QPoint keyboardField;
    {
        PanelProject reader;
        TFrontplatte& panel = shownAsRunning(reader, project);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel));
        for (TFP_Element* el : panel.RootDesign()->Elements())
            if (auto* field = dynamic_cast<TTastatur*>(el))
                keyboardField = PointIn(*field->Memo->viewport(), panel);
    }
    ASSERT_FALSE(keyboardField.isNull());
    const Field field{running, keyboardField, true};
    mouse(field, "1");
    key(QStringLiteral("ctrl+a"));
    session.Tool("xdotool", {"type", "--delay", QString::number(kPauseMs), kTyped});

    constexpr int kMiddleButton = 3;
    const std::function<void(bool)> ways[] = {
        [this](bool) { key(QStringLiteral("ctrl+v")); },
        [this](bool) { key(QStringLiteral("shift+Insert")); },
        [this](bool) { key(QStringLiteral("ctrl+shift+Insert")); },
        [this, &field](bool) { mouse(field, "2"); },
        [this](bool pastes) { pasteFromMenu(pastes); },
    };
    // A hundred kilobytes of text, tabs and umlauts in each line.
    QStringList lines;
    for (int i = 0; i < 4000; ++i)
        lines << QStringLiteral("Zeile %1\täöü ß €").arg(i);
    const QString huge = lines.join('\n');
    const QString hugeFile = dir.filePath("gross.txt");
    {
        QFile file(hugeFile);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write(huge.toUtf8()) > 0);
    }
    const struct Row {
        const char* what;
        QStringList owner;
        bool quits; // once asked: another one for each way
        QString pasted;
        bool middle; // the middle button pastes where it is clicked: at the end while the field's text fits
        int limitMs; // for all ways and the check: a second or two each; five seconds a question before
    } rows[] = {
        {"an owner that never answers", {"mute"}, false, {}, true, 45000},
        {"an owner that quits when asked", {"quit"}, true, {}, true, 20000},
        {"an owner that answers after 200 ms",
         {"late", "200", "Spät"},
         false,
         QStringLiteral("Spät"),
         true,
         45000},
        {"an old program offering Latin-1 alone",
         {"latin1", "Größe"},
         false,
         QStringLiteral("Größe"),
         true,
         45000},
        {"an owner of a huge text", {"file", hugeFile}, false, huge, false, 240000},
    };
    QString holds = kTyped;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        QElapsedTimer took;
        took.start();
        // It holds them until the program takes the clipboard (the copy that checks what the field holds).
        std::unique_ptr<ClipboardOwner> owner;
        for (const auto& way : ways) {
            if (&way == &ways[kMiddleButton] && !row.middle)
                continue;
            if (!owner || row.quits) {
                owner.reset();
                owner = std::make_unique<ClipboardOwner>(session, row.owner);
                ASSERT_TRUE(owner->Held());
            }
            way(!row.pasted.isEmpty());
            if (HasFatalFailure())
                return;
            ASSERT_TRUE(alive()) << describe();
            holds += row.pasted;
        }
        expectHolds(field, holds);
        EXPECT_LT(took.elapsed(), row.limitMs) << "the pastes held the program up";
        if (HasFailure())
            return;
    }
    closeWith(program->Process(), [this] { return session.MainWindow(); });
}
