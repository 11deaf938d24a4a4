// The real program under a real window manager (openbox on a private display), in German, on a project opened
// with " /RUN" whose circuit plays a key into the panel at every falling edge of a clock ("Hotkey senden"),
// each kind at a slow clock (2 or 5 Hz) and a fast one (100 Hz or 1 kHz). Whatever the key opens (a tool-bar
// key's dialog, a settings list's or a recorder's hot key, the print pin's box), the person stops the run with
// keys and clicks sent through the X server one at a time, at a person's pace: Escape on what the key opened
// and Escape again 0.3 s later (or, for a tool-bar key's dialog, 3 s later on the panel: no new window came
// meanwhile); a click on the main window's stop button while it stands; Esc typed into the main window while it
// stands. A window a tool-bar key opened goes with the stop. One window of the circuit at
// a time. The tool-bar keys that open none (help, clipboard) leave the stop as it is without them.

#include <gtest/gtest.h>

#include <functional>
#include <iostream>
#include <string>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTest>
#include <QThread>
#include <QToolButton>

#include "app/manual_program.h"
#include "app/panel_project.h"
#include "app/program_runner.h"
#include "app/sheet_builder.h"
#include "app/window_manager_session.h"
#include "components/comm/companion.h"
#include "components/sequential/clocks.h"
#include "core/folders.h"
#include "core/translation.h"
#include "panel/bt_inputs.h"
#include "panel/fp_element.h"
#include "panel/frontplatte.h"
#include "panel/panel_binding.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "shell/main_window.h"

using namespace mx;
using namespace mx::test;

namespace {

constexpr int kLimitMs = 30000;
// The program's start: on a machine whose cores are all busy, with other sessions beside, it takes long.
constexpr int kStartLimitMs = 120000;
// The person's pause between the Escape that closed the window and the next one.
constexpr int kPauseMs = 300;
// A second Escape typed later than this after the close was the test's lateness on a busy machine, not a
// person's pace: such a try does not count, and the person tries again.
constexpr int kLateMs = 1000;
constexpr int kTries = 3;

constexpr std::uint16_t kVkF1 = 0x70;

// What the clock's key reaches: `build` places it on the sheet (and its element on the panel).
struct Row {
    const char* name;
    int hz;
    std::function<void(PanelProject&, SheetBuilder&, TIOBauteil* clock, const QString& folder)> build;
    // The window is a tool-bar key's dialog, which goes with the stop (a run's box stays).
    bool goesWithTheStop;
    // The key opens no window of the program (help, clipboard, hints): the person stops the run it plays in.
    bool opensNone = false;
};

void Sender(SheetBuilder& b, TIOBauteil* clock, std::uint16_t key)
{
    auto* s = dynamic_cast<TBTHotkey_Senden*>(b.Attach("TBTHotkey_Senden", clock->X + 600, clock, 0));
    ASSERT_NE(s, nullptr);
    s->Hotkey.SetKey(key);
    s->Hotkey.SetShiftState(0);
}

Row ToolBarKey(const char* name, int hz, std::uint16_t key, bool opensNone = false)
{
    return {
        name, hz,
        [key](PanelProject&, SheetBuilder& b, TIOBauteil* clock, const QString&) { Sender(b, clock, key); },
        !opensNone, opensNone};
}

// An element with its first hot key on `key` doing the entry `action` (a settings file of another project
// lies beside the project).
Row ElementHotKey(const char* name, int hz, const char* cls, char key, int action)
{
    return {name, hz,
            [cls, key, action](PanelProject& p, SheetBuilder& b, TIOBauteil* clock, const QString& folder) {
                TIOBauteil* c = b.Place(cls, 3000, 400);
                ASSERT_NE(c, nullptr);
                TFP_Element* element = p.Show(c, QRect(20, 60, 0, 0));
                ASSERT_NE(element, nullptr);
                ASSERT_FALSE(element->Hotkeys.empty());
                element->Hotkeys[0].SetKey(key);
                element->Hotkeys[0].SetShiftState(0);
                element->Hotkeys[0].SetListIndex(action);
                IniFile foreign(folder + QStringLiteral("Fremd.EST"));
                foreign.WriteString("Marlivox", "Project", "ANDERES");
                ASSERT_TRUE(foreign.UpdateFile());
                Sender(b, clock, std::uint16_t(key));
            },
            false};
}

// The panel activation prints the panel at each falling edge.
Row PrintPin(const char* name, int hz)
{
    return {name, hz,
            [](PanelProject&, SheetBuilder& b, TIOBauteil* clock, const QString&) {
                auto* activation =
                    dynamic_cast<TBTFPActivate*>(b.Attach("TBTFPActivate", clock->X + 600, clock, 0));
                ASSERT_NE(activation, nullptr);
                activation->PanelSelect = 1 | 0x1000;
            },
            false};
}

// Each kind at a slow clock and a fast one.
const Row kRows[] = {
    // The tool bar's keys: help, save and load settings, clipboard, print preview, hardware connections,
    // panel options. The hints key (F8) is walked in the program's own process: it switches a panel option the
    // project keeps, and the close at the end would ask about it.
    ToolBarKey("HelpF1At2Hz", 2, kVkF1, true),
    ToolBarKey("HelpF1At1kHz", 1000, kVkF1, true),
    ToolBarKey("SaveSettingsF2At5Hz", 5, kVkF1 + 1),
    ToolBarKey("SaveSettingsF2At1kHz", 1000, kVkF1 + 1),
    ToolBarKey("LoadSettingsF3At2Hz", 2, kVkF1 + 2),
    ToolBarKey("LoadSettingsF3At100Hz", 100, kVkF1 + 2),
    ToolBarKey("ClipboardF4At2Hz", 2, kVkF1 + 3, true),
    ToolBarKey("ClipboardF4At1kHz", 1000, kVkF1 + 3, true),
    ToolBarKey("PrintPreviewF5At2Hz", 2, kVkF1 + 4),
    ToolBarKey("PrintPreviewF5At1kHz", 1000, kVkF1 + 4),
    ToolBarKey("HardwareF6At2Hz", 2, kVkF1 + 5),
    ToolBarKey("HardwareF6At100Hz", 100, kVkF1 + 5),
    ToolBarKey("PanelOptionsF7At2Hz", 2, kVkF1 + 6),
    ToolBarKey("PanelOptionsF7At1kHz", 1000, kVkF1 + 6),
    // "= RST": a settings file of another project, refused in a box; the recorders' "= PRT".
    ElementHotKey("SettingsListHotKeyAt2Hz", 2, "TBTSetliste", 'L', 3),
    ElementHotKey("SettingsListHotKeyAt1kHz", 1000, "TBTSetliste", 'L', 3),
    ElementHotKey("RecorderPrintHotKeyAt5Hz", 5, "TBTGraf", 'P', 5),
    ElementHotKey("RecorderPrintHotKeyAt1kHz", 1000, "TBTGraf", 'P', 5),
    ElementHotKey("XYRecorderPrintHotKeyAt2Hz", 2, "TBTXY", 'P', 4),
    ElementHotKey("XYRecorderPrintHotKeyAt1kHz", 1000, "TBTXY", 'P', 4),
    PrintPin("PrintPinAt2Hz", 2),
    PrintPin("PrintPinAt100Hz", 100),
    PrintPin("PrintPinAt1kHz", 1000),
};

enum class Way { EscapeTwice, StopButton, MainWindowEscape, EscapeAfterALook };
const char* const kWayNames[] = {"Escape on it, Escape 0.3 s later", "the stop button",
                                 "Esc in the main window", "Escape on it, Escape on the panel 3 s later"};
// A person who looks before the next key, or whose first try went astray (typed while the window manager moved
// the focus, delayed by a busy machine), types it seconds after the close.
constexpr int kLookMs = 3000;

// The centre of the main window's stop button in its client area, from the main window laid out here at the
// size it has on the screen.
QPoint StopButtonPlace(QSize client)
{
    QPoint place;
    {
        ManualProgram program;
        const ScopedLanguage german(kGerman);
        if (!TranslationTableBuilt())
            BuildTranslationTable();
        TForm1 form(program.options);
        form.resize(client);
        form.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&form));
        if (auto* stop = form.findChild<QToolButton*>(QStringLiteral("SB_Stop")))
            place = stop->mapTo(&form, stop->rect().center());
    }
    SetProgramFolder(QString());
    SetUserDataFolder(QString());
    return place;
}

class CircuitWindowsOnScreen : public WindowManagerTest, public ::testing::WithParamInterface<std::size_t> {
protected:
    QString activeWindow() const { return session.ActiveWindow(); }
    bool mapped(const QString& window) const { return session.Mapped(window); }
    // The dialogs and boxes of the program on the screen (the panel is a tool window, the main window a
    // normal one).
    QStringList dialogs() const
    {
        QStringList found;
        for (const QString& w : session.VisibleWindows(QStringLiteral(".")))
            if (session.Tool("xprop", {"-id", w, "_NET_WM_WINDOW_TYPE"})
                    .value_or(QString())
                    .contains("_NET_WM_WINDOW_TYPE_DIALOG"))
                found << w;
        return found;
    }
    bool stopped() const { return !session.Panel(false).isEmpty(); }
    void type(const QString& key) const { session.Tool("xdotool", {"key", key}); }
    std::string screen() const
    {
        std::string said;
        if (program) {
            said = "\nthe program said: " + program->Output().toStdString();
            if (program->Process().state() == QProcess::NotRunning)
                said += "\nthe program ended: exit code " + std::to_string(program->Process().exitCode());
        }
        return "the active window is " + activeWindow().toStdString() + "\n" + session.Describe() + said;
    }

    // The run is on and the circuit's key opened its window: the one window of the circuit on the screen.
    QString circuitWindow()
    {
        QString window;
        const bool came = WaitFor(
            [&] {
                const QStringList found = dialogs();
                window = found.size() == 1 ? found.first() : QString();
                EXPECT_LE(found.size(), 1) << "windows of the circuit at once";
                return !window.isEmpty();
            },
            kStartLimitMs);
        EXPECT_TRUE(came) << "the circuit's key opened no window; " << screen();
        return window;
    }

    ProgramRun* program = nullptr;

    // One run stopped the way given, while the window the circuit's key opened stands.
    void stopWith(Way way, const Row& row, QPoint stopButton)
    {
        if (row.opensNone) {
            stopWhatOpensNone(way, row, stopButton);
            return;
        }
        QString window = circuitWindow();
        ASSERT_FALSE(window.isEmpty());
        QElapsedTimer took;
        switch (way) {
        case Way::EscapeTwice:
            for (int attempt = 1;; ++attempt) {
                // Typed again when the window did not get it (a busy machine lost the activation).
                ASSERT_TRUE(session.PressUntil([&] { return window; }, QStringLiteral("Escape"),
                                               [&] { return !mapped(window); }, kLimitMs))
                    << "Escape left it open; " << screen();
                QElapsedTimer sinceClosed;
                sinceClosed.start();
                QThread::msleep(kPauseMs); // the person's pause
                type(QStringLiteral("Escape"));
                const bool late = sinceClosed.elapsed() > kLateMs;
                took.start();
                if (WaitFor([&] { return stopped(); }, late ? 5000 : kLimitMs))
                    break;
                ASSERT_TRUE(late) << "the second Escape did not stop the run; " << screen();
                std::cout << "  " << row.name << ": the test typed late, once more\n";
                ASSERT_LT(attempt, kTries) << "the test was late at every try; " << screen();
                window = circuitWindow();
                ASSERT_FALSE(window.isEmpty());
            }
            break;
        case Way::StopButton: {
            const QString main = session.MainWindow();
            ASSERT_FALSE(main.isEmpty()) << screen();
            // A window over the button is moved aside first, as a person drags it; one that fills the screen
            // (the print preview) leaves the person Esc in the main window (reached through the window
            // manager).
            const QPoint onScreen = session.ClientGeometry(main).topLeft() + stopButton;
            const auto covers = [&] {
                return session.ClientGeometry(window).adjusted(-20, -40, 20, 20).contains(onScreen);
            };
            if (covers())
                session.Tool("xdotool", {"windowmove", "--sync", window, QString::number(onScreen.x() + 100),
                                         QString::number(session.ClientGeometry(window).y())});
            if (covers()) {
                std::cout << "  " << row.name << ": the window covers the stop button\n";
                stopWith(Way::MainWindowEscape, row, stopButton);
                return;
            }
            took.start();
            session.Tool("xdotool", {"mousemove", "--window", main, QString::number(stopButton.x()),
                                     QString::number(stopButton.y()), "click", "1"});
            break;
        }
        case Way::MainWindowEscape: {
            const QString main = session.MainWindow();
            ASSERT_FALSE(main.isEmpty()) << screen();
            // The person went to the main window (after closing a box and starting the run again with F9 on
            // the panel a moment before): it keeps the keys.
            session.Tool("xdotool", {"windowactivate", "--sync", main});
            EXPECT_EQ(activeWindow(), main)
                << "the main window lost the keys the person went there for; " << screen();
            took.start();
            type(QStringLiteral("Escape"));
            break;
        }
        case Way::EscapeAfterALook: {
            ASSERT_TRUE(session.PressUntil([&] { return window; }, QStringLiteral("Escape"),
                                           [&] { return !mapped(window); }, kLimitMs))
                << "Escape left it open; " << screen();
            QThread::msleep(kLookMs); // the person's look
            EXPECT_TRUE(dialogs().isEmpty()) << "the circuit opened a window before the person's next key; "
                                             << screen();
            escapeOnThePanel(took);
            break;
        }
        }
        ASSERT_TRUE(WaitFor([&] { return stopped(); }, kLimitMs)) << "the run did not stop; " << screen();
        std::cout << "  " << row.name << ", " << kWayNames[int(way)] << ": stopped after " << took.elapsed()
                  << " ms\n";
        if (row.goesWithTheStop) {
            EXPECT_TRUE(WaitFor([&] { return !mapped(window); }, kLimitMs))
                << "the window stayed after the stop; " << screen();
        }
        // What a run left standing (its boxes) is closed before the next start.
        for (const QString& w : dialogs())
            EXPECT_TRUE(session.PressUntil([&] { return w; }, QStringLiteral("Escape"),
                                           [&] { return !mapped(w); }, kLimitMs))
                << screen();
    }

    // Escape typed into the running panel (activated as a click on it would); `took` starts with the key.
    void escapeOnThePanel(QElapsedTimer& took)
    {
        const QString panel = session.Panel(true);
        ASSERT_FALSE(panel.isEmpty()) << "the run stopped by itself; " << screen();
        session.Tool("xdotool", {"windowactivate", "--sync", panel});
        took.start();
        type(QStringLiteral("Escape"));
    }

    // A key that opens no window: the run plays it while the person looks on, and one Escape on the panel,
    // a click on the stop button or Esc in the main window stops it.
    void stopWhatOpensNone(Way way, const Row& row, QPoint stopButton)
    {
        ASSERT_TRUE(WaitFor([&] { return !session.Panel(true).isEmpty(); }, kStartLimitMs))
            << "the run did not start; " << screen();
        // The person's look at the running program: the circuit plays its key meanwhile.
        QThread::msleep(2 * kLateMs);
        EXPECT_TRUE(dialogs().isEmpty()) << "the key opened a window; " << screen();
        const QString main = session.MainWindow();
        ASSERT_FALSE(main.isEmpty()) << screen();
        QElapsedTimer took;
        switch (way) {
        case Way::EscapeTwice:
        case Way::EscapeAfterALook:
            escapeOnThePanel(took);
            break;
        case Way::StopButton:
            took.start();
            session.Tool("xdotool", {"mousemove", "--window", main, QString::number(stopButton.x()),
                                     QString::number(stopButton.y()), "click", "1"});
            break;
        case Way::MainWindowEscape:
            session.Tool("xdotool", {"windowactivate", "--sync", main});
            took.start();
            type(QStringLiteral("Escape"));
            break;
        }
        ASSERT_TRUE(WaitFor([&] { return stopped(); }, kLimitMs)) << "the run did not stop; " << screen();
        std::cout << "  " << row.name << ", "
                  << (way == Way::EscapeTwice || way == Way::EscapeAfterALook ? "Escape on the panel"
                                                                               : kWayNames[int(way)])
                  << ": stopped after " << took.elapsed() << " ms\n";
        EXPECT_TRUE(dialogs().isEmpty()) << "a window stood after the stop; " << screen();
    }
};

} // namespace

TEST_P(CircuitWindowsOnScreen, APersonStopsTheRunAtAPersonsPace)
{
    const Row& row = kRows[GetParam()];
    const QString folder = dir.filePath("prog") + QLatin1Char('/');
    QDir().mkpath(folder);
    const QString path = folder + QStringLiteral("Tasten.prj");
    {
        PanelProject project;
        FrontOptions& options = project.Window().Options;
        options.OpenBtn = options.SaveBtn = options.PrintBtn = options.CopyBtn = true;
        options.HWBtn = options.DlgBtn = options.HintBtn = true;
        SheetBuilder builder(project.Sheet());
        auto* clock = dynamic_cast<TBTHiTakt*>(builder.Place("TBTHiTakt", 100, 1200));
        ASSERT_NE(clock, nullptr);
        clock->Frequency = row.hz;
        row.build(project, builder, clock, folder);
        ASSERT_FALSE(HasFatalFailure());
        project.Save(path, QRect(60, 80, 520, 360));
    }

    ProgramRun run(folder, "marlivox40");
    ASSERT_TRUE(run.Copied());
    run.Process().setProcessEnvironment(session.ProgramEnvironment(run.Process().processEnvironment()));
    ASSERT_TRUE(run.Start({path, "/RUN"}));
    program = &run;
    ASSERT_TRUE(WaitFor([&] { return !session.MainWindow().isEmpty(); }, kStartLimitMs)) << screen();
    const QPoint stopButton = StopButtonPlace(session.ClientGeometry(session.MainWindow()).size());
    ASSERT_FALSE(stopButton.isNull());

    // The circuit rests after a tool-bar key's window closed until the person's next key; the other windows
    // (a run's boxes) come as the circuit asks.
    const Way ways[] = {Way::EscapeTwice, Way::StopButton, Way::MainWindowEscape, Way::EscapeTwice,
                        Way::EscapeAfterALook};
    bool first = true;
    for (Way way : ways) {
        if (way == Way::EscapeAfterALook && !row.goesWithTheStop)
            continue;
        SCOPED_TRACE(std::string(row.name) + ", stopped with " + kWayNames[int(way)]);
        if (!first) {
            // Started again with F9 on the panel.
            ASSERT_TRUE(session.PressUntil([this] { return session.Panel(false); }, QStringLiteral("F9"),
                                           [this] { return !stopped(); }, kLimitMs))
                << screen();
        }
        first = false;
        stopWith(way, row, stopButton);
        if (HasFatalFailure())
            break;
    }
    // Once more, and Alt+F4 on the main window while the window stands ends the program.
    if (!HasFatalFailure()) {
        ASSERT_TRUE(session.PressUntil([this] { return session.Panel(false); }, QStringLiteral("F9"),
                                       [this] { return !stopped(); }, kLimitMs))
            << screen();
        if (!row.opensNone)
            ASSERT_FALSE(circuitWindow().isEmpty());
        else
            ASSERT_TRUE(WaitFor([&] { return !session.Panel(true).isEmpty(); }, kLimitMs)) << screen();
    }
    closeWith(run.Process(), [this] { return session.MainWindow(); });
    program = nullptr;
}

INSTANTIATE_TEST_SUITE_P(EveryKind, CircuitWindowsOnScreen,
                         ::testing::Range<std::size_t>(0, std::size(kRows)),
                         [](const ::testing::TestParamInfo<std::size_t>& info) {
                             return std::string(kRows[info.param].name);
                         });
