// The real program under a real window manager (openbox on a private display), driven with xdotool: whenever
// a dialog, box, print preview or file dialog opened from the front panel or a floating instrument window
// closes, however it closes, the window it came from is the active window again and takes the next key. The
// window manager, answering the dialog's close, hands the activation to a window of its own choosing (never a
// tool window such as the panel): the main window would take a Delete meant for the panel.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTest>
#include <QThread>
#include <QToolButton>

#include "app/panel_project.h"
#include "app/program_runner.h"
#include "app/scope_places.h"
#include "app/sheet_builder.h"
#include "app/window_manager_session.h"
#include "instruments/yt_recorder.h"
#include "panel/design.h"
#include "panel/frontplatte.h"
#include "support/test_paths.h"

using namespace mx;
using namespace mx::test;

namespace {

constexpr int kLimitMs = 30000;
// Each way is tried again: the window manager's answer to a close races with the program's request.
constexpr int kTries = 3;
// Long beyond the time a dialog takes to come on a busy machine.
constexpr int kReopenAfterMs = 10000;
// Alt+F4 on a machine too busy for the window manager to answer at once: it has the keyboard from the
// press on, while the program waits for it back (a program counts itself inactive after a while), and sends
// the close a second later, the key still down. No race: tried once.
constexpr const char* kLateAltF4 = "alt+F4 answered late";
constexpr int kAnswerLateMs = 1000;

int TriesOf(const char* close)
{
    return QLatin1String(close) == QLatin1String(kLateAltF4) ? 1 : kTries;
}

class DialogsOnScreen : public WindowManagerTest {
protected:
    QString activeWindow() const { return session.ActiveWindow(); }
    QString nameOf(const QString& window) const
    {
        return session.Tool("xdotool", {"getwindowname", window}).value_or(QString()).trimmed();
    }
    bool mapped(const QString& window) const { return session.Mapped(window); }
    // Typed into whichever window has the keys, as the user's next key is.
    void type(const QString& key) const { session.Tool("xdotool", {"key", key}); }
    // `close` typed to close the dialog; the late Alt+F4 held until the dialog went.
    void typeClose(const QString& close, const QString& dialog) const
    {
        if (close != QLatin1String(kLateAltF4))
            return type(close);
        session.HoldWindowManager(true);
        session.Tool("xdotool", {"keydown", "alt+F4"});
        QThread::msleep(kAnswerLateMs); // how late the window manager answers, not a wait for it
        session.HoldWindowManager(false);
        WaitFor([&] { return !mapped(dialog); }, kLimitMs);
        session.Tool("xdotool", {"keyup", "alt+F4"});
    }
    // A click as the user's: the window manager activates the window clicked.
    void click(const QString& window, QPoint at, int clicks = 1) const
    {
        session.Tool("xdotool",
                     {"mousemove", "--window", window, QString::number(at.x()), QString::number(at.y()),
                      "click", "--repeat", QString::number(clicks), "--delay", "80", "1"});
    }
    // The window `find` names, looked for again only once the one found last is gone (a window made anew).
    std::function<QString()> kept(const std::function<QString()>& find) const
    {
        auto last = std::make_shared<QString>();
        return [this, find, last] {
            if (last->isEmpty() || !mapped(*last))
                *last = find();
            return *last;
        };
    }
    bool waitActive(const std::function<QString()>& window) const
    {
        return session.WaitActive(window, kLimitMs);
    }
    std::string activeText() const
    {
        const QString w = activeWindow();
        return "the active window is " + w.toStdString() + " \"" + nameOf(w).toStdString() + "\"\n" +
               session.Describe();
    }

    // Saved with Ctrl+S in the main window, the program closes without a question.
    void saveAndClose(ProgramRun& program, const QString& project)
    {
        const auto modified = [&project] {
            return QFileInfo(project).fileTime(QFileDevice::FileModificationTime);
        };
        const QDateTime before = modified();
        EXPECT_TRUE(session.PressUntil([this] { return session.MainWindow(); }, QStringLiteral("ctrl+s"),
                                       [&] { return modified() != before; }, kLimitMs))
            << session.Describe();
        closeWith(program.Process(), [this] { return session.MainWindow(); });
    }

    // `open` brings up a dialog from the window `back` names (active now), which takes the keys; `inside`
    // works it; the key `close` closes it. Afterwards `back` is the active window again.
    void roundTrip(const std::function<void()>& open, const QString& close,
                   const std::function<QString()>& back,
                   const std::function<void(const QString& dialog)>& inside = {})
    {
        const QString from = activeWindow();
        const QString main = session.MainWindow();
        QString dialog;
        const auto came = [&] {
            dialog = activeWindow();
            return !dialog.isEmpty() && dialog != from && dialog != main && mapped(dialog);
        };
        // A click or key the window system lost (seen once in many runs: the print button's click, no
        // preview): the user would click again, while the window it came from still has the keys.
        QElapsedTimer since;
        since.start();
        open();
        while (!WaitFor(came, kReopenAfterMs) && since.elapsed() < kLimitMs)
            if (activeWindow() == from)
                open();
        ASSERT_TRUE(came()) << "no dialog came; " << activeText();
        const std::string title = nameOf(dialog).toStdString();
        SCOPED_TRACE("the dialog \"" + title + "\"");
        if (inside) {
            inside(dialog);
            if (HasFatalFailure())
                return;
        }
        typeClose(close, dialog);
        ASSERT_TRUE(WaitFor([&] { return !mapped(dialog); }, kLimitMs))
            << close.toStdString() << " left it open";
        EXPECT_TRUE(waitActive(back))
            << "after \"" << title << "\" closed with " << close.toStdString() << ", " << activeText();
    }
};

// Where the user clicks, taken from the project's panel laid out at the size it has on the screen.
struct Places {
    QPoint print, appConfig, hardware, options; // the tool bar's buttons
    QPoint emptySpot;                           // a spot of the panel without an element
    QPoint recorderPrint, recorderLoad;         // the Y(t) element's buttons
};

Places PlacesOf(const QString& project, QSize client)
{
    Places places;
    PanelProject reader;
    reader.Open(project);
    TFrontplatte& window = reader.Window();
    window.resize(client);
    window.show();
    EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    places.print = CentreIn(*window.Button("PrintBtn"), window);
    places.appConfig = CentreIn(*window.Button("InternalBtn"), window);
    places.hardware = CentreIn(*window.Button("HWBtn"), window);
    places.options = CentreIn(*window.Button("DlgBtn"), window);
    QRect taken;
    for (TFP_Element* el : window.RootDesign()->Elements()) {
        taken |= el->geometry();
        if (auto* recorder = dynamic_cast<TFPGraf*>(el)) {
            places.recorderPrint = CentreIn(*recorder->ControlBar->SB_Print, window);
            places.recorderLoad = CentreIn(*recorder->ControlBar->SB_Load, window);
        }
    }
    // Right of every element, below the tool bar.
    places.emptySpot = QPoint(taken.right() + (client.width() - taken.right()) / 2, client.height() / 2);
    EXPECT_LT(taken.right() + 10, client.width()) << "the panel has no room beside its elements";
    window.hide();
    return places;
}

} // namespace

// Examples/Demo.prj in the editor, everything on the sheet chosen (Ctrl+A): each dialog the panel opens, in
// design mode (its tool bar's print preview, panel options, hardware connections and object list, the help
// box of F1, the preview's caption dialog inside the preview) and during a run (F5's print preview, F2's and
// F3's file dialogs, F7's options, the Y(t) element's print preview and its file dialog to open a
// recording), closed with Escape, Alt+F4 (the close box) and its buttons' keys, leaves the panel the active
// window, also when the window manager answers Alt+F4 a second late (a busy machine; the panel's box, the
// preview and the caption dialog inside it, F5's preview in the run, the floating oscilloscope's preview);
// Delete typed after each deletes nothing, and each key of the run's tool bar reaches the panel.
// Then a project with an oscilloscope: its window taken out of the element during a run, its print preview
// closed leaves that window active.
TEST_F(DialogsOnScreen, EveryDialogFromThePanelGivesItsWindowTheKeysBack)
{
    QDir().mkpath(dir.filePath("prog"));
    const QString demo = dir.filePath("prog/Demo.prj");
    ASSERT_TRUE(QFile::copy(QString::fromUtf8(SourcePath("examples/Demo.prj")), demo));
    QFile::setPermissions(demo, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    int objects = 0;
    {
        PanelProject reader;
        reader.Open(demo);
        objects = reader.Sheet().ObjectCount();
    }
    const QString scopeProject = dir.filePath("prog/Scope.prj");
    {
        PanelProject project;
        SheetBuilder build(project.Sheet());
        auto* scope = build.Place("TBT_Scope", 2000, 2000);
        ASSERT_NE(scope, nullptr);
        project.Show(scope, QRect(20, 40, 420, 240));
        project.Save(scopeProject, QRect(60, 80, 480, 360));
    }

    ProgramRun program(dir.filePath("prog"), "marlivox40");
    ASSERT_TRUE(program.Copied());
    program.Process().setProcessEnvironment(
        session.ProgramEnvironment(program.Process().processEnvironment()));
    ASSERT_TRUE(program.Start({demo}));
    ASSERT_TRUE(
        WaitFor([&] { return !session.Panel(false).isEmpty() && !session.MainWindow().isEmpty(); }, kLimitMs))
        << program.Output().toStdString() << session.Describe();
    const Places at = PlacesOf(demo, session.ClientSize(session.Panel(false)));
    // Everything on the sheet chosen, as Ctrl+A in the main window does.
    session.Tool("xdotool", {"windowactivate", "--sync", session.MainWindow(), "mousemove", "--window",
                             session.MainWindow(), "900", "700", "click", "1", "key", "ctrl+a"});

    const auto panel = kept([this] { return session.Panel(false); });
    const auto clickPanel = [this, panel](QPoint p) { return [this, panel, p] { click(panel(), p); }; };
    const auto key = [this](const char* k) { return [this, k] { type(QString::fromLatin1(k)); }; };
    const struct Row {
        const char* what;
        std::function<void()> open;
        std::vector<const char*> closes;
        std::function<void(const QString& dialog)> inside = {};
    } editing[] = {
        {"the print button after a click on an empty spot (the preview)",
         [&] {
             click(panel(), at.emptySpot);
             ASSERT_TRUE(waitActive(panel)) << activeText();
             click(panel(), at.print);
         },
         {"Escape", "alt+F4", "alt+a"}},
        {"the print preview's caption dialog",
         clickPanel(at.print),
         {"Escape"},
         [&](const QString& preview) {
             roundTrip(key("alt+b"), QStringLiteral("Escape"), [preview] { return preview; });
         }},
        {"the print preview's caption dialog, each closed late",
         clickPanel(at.print),
         {kLateAltF4},
         [&](const QString& preview) {
             roundTrip(key("alt+b"), QLatin1String(kLateAltF4), [preview] { return preview; });
         }},
        {"F1's box (no help file)", key("F1"), {"Escape", "Return", "alt+F4", kLateAltF4}},
        {"the panel options", clickPanel(at.options), {"Escape", "alt+F4", "Return"}},
        {"the hardware connections", clickPanel(at.hardware), {"Escape", "alt+F4"}},
        {"the object list", clickPanel(at.appConfig), {"Escape", "alt+F4"}},
    };
    for (const Row& row : editing)
        for (const char* close : row.closes)
            for (int t = 1; t <= TriesOf(close); ++t) {
                SCOPED_TRACE(std::string(row.what) + ", closed with " + close + ", try " + std::to_string(t));
                if (activeWindow() != panel())
                    click(panel(), at.emptySpot);
                ASSERT_TRUE(waitActive(panel)) << activeText();
                roundTrip(row.open, QString::fromLatin1(close), panel, row.inside);
                if (HasFatalFailure())
                    return;
                type(QStringLiteral("Delete"));
            }

    // The run: its tool bar's keys typed into whichever window has the keys.
    const auto running = kept([this] { return session.Panel(true); });
    const auto stopped = [this] { return session.Panel(false); };
    click(panel(), at.emptySpot);
    ASSERT_TRUE(waitActive(panel)) << activeText();
    type(QStringLiteral("F9"));
    ASSERT_TRUE(waitActive(running)) << activeText();
    const auto clickRunning = [this, running](QPoint p) {
        return [this, running, p] { click(running(), p); };
    };
    const struct Row inRun[] = {
        {"F5's print preview", key("F5"), {"Escape", "alt+F4", kLateAltF4}},
        {"F2's file dialog", key("F2"), {"Escape", "alt+F4"}},
        {"F3's file dialog", key("F3"), {"Escape", "alt+F4"}},
        {"F7's panel options", key("F7"), {"Escape", "alt+F4", "Return"}},
        {"the Y(t) element's print preview", clickRunning(at.recorderPrint), {"Escape", "alt+F4"}},
        {"the Y(t) element's file dialog to open", clickRunning(at.recorderLoad), {"Escape", "alt+F4"}},
    };
    for (const Row& row : inRun)
        for (const char* close : row.closes)
            for (int t = 1; t <= TriesOf(close); ++t) {
                SCOPED_TRACE(std::string(row.what) + " during the run, closed with " + close + ", try " +
                             std::to_string(t));
                roundTrip(row.open, QString::fromLatin1(close), running, row.inside);
                if (HasFatalFailure())
                    return;
            }
    type(QStringLiteral("Escape"));
    ASSERT_TRUE(waitActive(stopped)) << activeText();

    // Saved, the project holds every object it had: no Delete reached the sheet.
    saveAndClose(program, demo);
    {
        PanelProject reader;
        reader.Open(demo);
        EXPECT_EQ(reader.Sheet().ObjectCount(), objects);
    }

    // A floating oscilloscope window.
    ASSERT_TRUE(program.Start({scopeProject, "/RUN"}));
    ASSERT_TRUE(waitActive(running)) << program.Output().toStdString() << activeText();
    const std::optional<ScopePlaces> scopeAt = ScopePlacesOf(scopeProject, ClientSize(session, running()));
    ASSERT_TRUE(scopeAt);
    click(running(), scopeAt->strip, 2);
    const auto scopeWindow = [this] {
        // Titled with the element's name.
        const QStringList found = session.VisibleWindows(QStringLiteral("^2-Kanal-Scope"));
        return found.size() == 1 ? found.first() : QString();
    };
    ASSERT_TRUE(WaitFor([&] { return !scopeWindow().isEmpty(); }, kLimitMs)) << "no floating window\n"
                                                                             << session.Describe();
    for (const char* close : {"Escape", "alt+F4", kLateAltF4})
        for (int t = 1; t <= TriesOf(close); ++t) {
            SCOPED_TRACE(std::string("the floating oscilloscope's print preview, closed with ") + close +
                         ", try " + std::to_string(t));
            const QString scope = scopeWindow();
            if (activeWindow() != scope)
                click(scope, FromRightEdge(session, scope, scopeAt->stripFree));
            ASSERT_TRUE(waitActive(scopeWindow)) << activeText();
            roundTrip([&] { click(scope, FromRightEdge(session, scope, scopeAt->print)); },
                      QString::fromLatin1(close), scopeWindow);
            if (HasFatalFailure())
                return;
        }
    // Put back with a double click on its tool strip, it gives the panel the keys; Esc stops the run.
    {
        const QString scope = scopeWindow();
        click(scope, FromRightEdge(session, scope, scopeAt->stripFree), 2);
    }
    ASSERT_TRUE(waitActive(running)) << activeText();
    type(QStringLiteral("Escape"));
    ASSERT_TRUE(waitActive(stopped)) << activeText();
    saveAndClose(program, scopeProject);
}
