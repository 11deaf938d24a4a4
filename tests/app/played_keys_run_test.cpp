// A key the circuit plays into the panel on a fast clock ("Hotkey senden" on a 100 Hz clock), in a project the
// program opens with " /RUN", in both speed modes: every action the circuit reaches through keys and pins (the
// tool bar's keys F1 to F8, the hot keys of the settings list and of the recorders, the panel activation's print
// pin) opens at most one window of a kind, never one over another, and the run steps on while one stands. The
// person stops the run at a person's pace: Escape on the window, and a person's pause later Escape on the panel
// (the circuit's presses open no new window in between); or a click on the main window's stop button while the
// window stands, which closes it. Presses played while a tool-bar key's dialog stands do nothing: once the user
// closed it, no dialog comes until the next press. A stop the circuit asks for in the step that plays a tool-bar
// key comes first: the key's dialog never opens.

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>

#include <QApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QElapsedTimer>
#include <QFile>
#include <QMessageBox>
#include <QPointer>
#include <QPrinter>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include "app/editor_session.h"
#include "app/sheet_builder.h"
#include "app/test_hand.h"
#include "components/comm/companion.h"
#include "components/files/audio.h"
#include "components/files/program_start.h"
#include "components/sequential/clocks.h"
#include "components/sequential/timers.h"
#include "core/run_state.h"
#include "core/sheet.h"
#include "instruments/chart.h"
#include "panel/bt_inputs.h"
#include "panel/circuit_windows.h"
#include "panel/fp_element.h"
#include "panel/frontplatte.h"
#include "panel/list_elements.h"
#include "panel/panel_binding.h"
#include "platform/ini_file.h"
#include "platform/message.h"
#include "platform/text.h"
#include "shell/startup.h"
#include "support/modal_dialog.h"

using namespace mx;
using namespace mx::test;

namespace {

constexpr int kClockHz = 100;
// How long a dialog stands, and how many steps the run makes meanwhile, before the user stops the run: at the
// clock's rate some fifty presses are played under it.
constexpr std::int64_t kSteps = 300;
constexpr int kStandsMs = 500;
constexpr int kLimitMs = 30000;
// Steps after the gate's pulse ended by which its last press has been played.
constexpr std::int64_t kLastPressSteps = 20;
// The person's pause between the Escape that closed the window and the next key, and the slowest pace of a
// person's next key: a window of the circuit that comes sooner after the close took that key.
constexpr int kPauseMs = 300;
constexpr int kPersonsPaceMs = 500;
constexpr int kTries = 3;

constexpr std::uint16_t kVkF1 = 0x70;

// The desktop's document viewer: counts the documents the program hands it.
class DesktopViewer : public QObject {
    Q_OBJECT
public:
    int opened = 0;
public slots:
    void open(const QUrl&) { ++opened; }
};

// The window in front of the panel: a modal dialog, or the window the circuit opened.
QWidget* Front()
{
    if (QWidget* modal = QApplication::activeModalWidget())
        return modal;
    return StandingCircuitWindow();
}

// The windows of the program that stand now, by class: dialogs, pages, file dialogs, boxes; `front` counts
// those in front of the panel.
std::map<std::string, int> StandingWindows(int* front)
{
    std::map<std::string, int> standing;
    *front = 0;
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!qobject_cast<QDialog*>(w) || !w->isVisible())
            continue;
        ++standing[w->metaObject()->className()];
        if (w->windowModality() != Qt::NonModal || IsCircuitWindow(w))
            ++*front;
    }
    return standing;
}

// Escape on the dialog; one that kept standing is rejected.
void Close(QWidget& dialog)
{
    QPointer<QWidget> w(&dialog);
    QTest::keyClick(&KeysOf(dialog), Qt::Key_Escape);
    if (w && w->isVisible())
        if (auto* d = qobject_cast<QDialog*>(w.data()))
            d->reject();
}

// The steps of the main sheet since the watch began (the rate display sets its counter back every second).
class StepWatch {
public:
    void Begin(const TPlatine& sheet)
    {
        m_sheet = &sheet;
        m_last = sheet.StepCounter;
        m_total = 0;
    }
    std::int64_t Steps()
    {
        if (!m_sheet)
            return 0;
        const std::int64_t now = m_sheet->StepCounter;
        m_total += now >= m_last ? now - m_last : now;
        m_last = now;
        return m_total;
    }

private:
    const TPlatine* m_sheet = nullptr;
    std::int64_t m_last = 0;
    std::int64_t m_total = 0;
};

class PlayedKeys;

struct PlayedAction {
    const char* name;
    // The class of the window the action opens; none for one that opens none.
    const char* stands;
    // Builds what the clock drives: the key sender and what its key reaches, or the pin's component.
    std::function<void(PlayedKeys&, SheetBuilder&, TIOBauteil* clock)> build;
    // What the action did outside the program, seen by the test: the run goes on until it is seen.
    std::function<bool(const PlayedKeys&)> acted = {};
};

// How the user stops the run once the dialog stood a while: Escape on the dialog, then a person's pause later
// Escape on the panel; or a click on the main window's stop button while the dialog stands.
enum class StopWith { PanelEscape, StopButton };

class PlayedKeys : public GermanEditorSession {
public:
    // A component as the project brings it, its element (if any) on the panel.
    template <class T = TIOBauteil> T* place(const char* className, QPoint at) { return addToSheet<T>(className, at); }
    // A file of the program's folder.
    QString file(const char* name) const { return program.dir.filePath(QString::fromUtf8(name)); }
    // The key sender on the clock (or what passes its presses), playing `key`.
    static void sender(SheetBuilder& b, TIOBauteil* clock, std::uint16_t key)
    {
        auto* s = dynamic_cast<TBTHotkey_Senden*>(b.Attach("TBTHotkey_Senden", clock->X + 600, clock, 0));
        ASSERT_NE(s, nullptr);
        s->Hotkey.SetKey(key);
        s->Hotkey.SetShiftState(0);
    }
    // The element of a placed component with its first hot key bound to `key` and the action `action`.
    void elementKey(const char* className, QPoint at, std::uint16_t key, int action)
    {
        TIOBauteil* c = place(className, at);
        ASSERT_NE(c, nullptr);
        TFP_Element* element = ElementOf(*c);
        ASSERT_NE(element, nullptr);
        ASSERT_FALSE(element->Hotkeys.empty());
        element->Hotkeys[0].SetKey(key);
        element->Hotkeys[0].SetShiftState(0);
        element->Hotkeys[0].SetListIndex(action);
    }
    // Documents the program handed to the desktop's viewer.
    int documentsOpened() const { return viewer.opened; }

protected:
    void beforeStart() override
    {
        // The program's own timers and file dialogs; the speed mode of the case.
        program.options.displayTimer = nullptr;
        program.options.simTimer = nullptr;
        program.options.fileDialog = nullptr;
        IniFile speed(program.dir.filePath("Settings/SPEED.INI"));
        speed.WriteBool("Speed", "Fast", fast());
        speed.UpdateFile();
    }
    void SetUp() override
    {
        // A printer that never begins: every print fails (and says so once).
        const QString nowhere = program.dir.filePath("no-such-folder/print.pdf");
        previousPrinter = SetPrinterHook([nowhere](QPrinter& p) {
            p.setOutputFormat(QPrinter::PdfFormat);
            p.setOutputFileName(nowhere);
        });
        QDesktopServices::setUrlHandler(QStringLiteral("file"), &viewer, "open");
        GermanEditorSession::SetUp();
        if (HasFatalFailure())
            return;
        // The program's own boxes.
        captured = SetMessageHandler({});
        previousMoment = SetRunMomentQuery({});
        InstallMessageBoxes();
    }
    void TearDown() override
    {
        hand.stop();
        if (RunActive() && form)
            form->RunControl().RequestStop();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (qobject_cast<QMessageBox*>(w))
                delete w;
        GermanEditorSession::TearDown();
        SetRunMomentQuery(previousMoment);
        SetMessageHandler(captured);
        QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
        SetPrinterHook(previousPrinter);
    }
    virtual bool fast() const = 0;

    // The project: every tool-bar button shown in a run, a help document, a settings file of another project,
    // the fast clock and what the action builds on it; saved, and opened by the program with " /RUN".
    void buildAndRun(const PlayedAction& action)
    {
        this->action = &action;
        TFrontplatte* panel = form->Frontplatte();
        ASSERT_NE(panel, nullptr);
        FrontOptions& options = panel->Options;
        options.OpenBtn = options.SaveBtn = options.PrintBtn = options.CopyBtn = true;
        options.HWBtn = options.DlgBtn = options.HintBtn = options.HelpBtn = true;
        QFile help(program.dir.filePath(QStringLiteral("Hilfe.pdf")));
        ASSERT_TRUE(help.open(QIODevice::WriteOnly));
        help.write("%PDF-1.4\n");
        help.close();
        options.HelpFile = "Hilfe.pdf";
        IniFile foreign(program.dir.filePath(QStringLiteral("Fremd.EST")));
        foreign.WriteString("Marlivox", "Project", "ANDERES");
        foreign.WriteString("MainModul.Frontplatte.Unbekannt", "Wert", "1");
        ASSERT_TRUE(foreign.UpdateFile());

        TPlatine& sheet = *form->MainSheet();
        SheetBuilder builder(sheet);
        auto* clock = dynamic_cast<TBTHiTakt*>(builder.Place("TBTHiTakt", 100, 1200));
        ASSERT_NE(clock, nullptr);
        clock->Frequency = kClockHz;
        TIOBauteil* keys = clock;
        if (gated) {
            // The clock passes for one second from the run's start: the power-on reset's falling edge starts a
            // monoflop's pulse, which opens an AND gate.
            TIOBauteil* gate = builder.Attach("TBTAnd", 900, clock, 0, 0);
            TIOBauteil* power = builder.Place("TBTPowerOnReset", 100, 2000);
            auto* pulse = dynamic_cast<TBTMonoFlop*>(builder.Attach("TBTMonoFlop", 400, power, 0));
            ASSERT_TRUE(gate && power && pulse);
            pulse->Duration = 1.0L;
            builder.Net(pulse, 1, {{gate, 1}}, 700);
            keys = gate;
        }
        action.build(*this, builder, keys);
        ASSERT_FALSE(HasFatalFailure());
        if (stopsInTheStep) {
            // The stop component on the same edge, after the sender in the step.
            TIOBauteil* stop = builder.Place("TBTStop", 700, 2000);
            ASSERT_NE(stop, nullptr);
            builder.Net(clock, 0, {{stop, 0}}, 500);
        }
        const QString path = program.dir.filePath(QStringLiteral("Tasten.prj"));
        ASSERT_TRUE(form->SaveProject(path));

        // The program started on the project with " /RUN"; in "Fast" the start-up returns once the run stopped.
        form.reset();
        form = std::make_unique<TForm1>(program.options);
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        const unsigned runsBefore = RunsStarted();
        hand.start();
        form->FormShow({path, QStringLiteral("/RUN")});
        // The stop component ends the run by itself.
        const auto ended = [&] { return stopsInTheStep ? RunsStarted() > runsBefore && !RunActive() : done; };
        ASSERT_TRUE(QTest::qWaitFor(ended, 4 * kLimitMs)) << "the run was never stopped";
        ASSERT_TRUE(QTest::qWaitFor(
            [] { return !RunActive() && !WorkWaitsForStep() && !Front(); }, kLimitMs));
        hand.stop();
    }

    // One turn of the user's hand: notes what stands; once the action's window stood long enough (or the run
    // stepped long enough, for an action that opens none), stops the run.
    void turn()
    {
        if (!form || done)
            return;
        int modal = 0;
        for (const auto& [name, count] : StandingWindows(&modal))
            mostOf[name] = std::max(mostOf[name], count);
        mostModal = std::max(mostModal, modal);
        if (gated) {
            gatedTurn();
            return;
        }
        if (stopsInTheStep) {
            // Nothing is to stand: a window that does is noted above and closed.
            if (QWidget* w = Front())
                Close(*w);
            return;
        }
        TFrontplatte* panel = form->Frontplatte();
        if (!started) {
            if (!RunActive() || !panel)
                return;
            started = true;
            since.start();
        }
        if (stopping) {
            stopRun(*panel);
            return;
        }
        const bool stands = !expected || (Front() && std::string(Front()->metaObject()->className()) == expected);
        if (stands && !watching) {
            watching = true;
            stood = true;
            steps.Begin(*form->MainSheet());
            standing.start();
        }
        if (watching) {
            stepsWhileItStood = steps.Steps();
            if (!stands) {
                watching = false; // it went away without the user: noted, the watch goes on
                wentAway = true;
            }
        }
        // However slowly a busy machine steps, the action has acted before the user stops.
        const bool acted = !action || !action->acted || action->acted(*this);
        if ((watching && stepsWhileItStood >= kSteps && standing.hasExpired(kStandsMs) && acted) ||
            since.hasExpired(kLimitMs))
            stopping = true;
    }

    // The gated clock: the dialog stands until the presses have ended, the user closes it, and for a while
    // nothing comes; then Escape on the panel.
    void gatedTurn()
    {
        QWidget* modal = Front();
        TFrontplatte* panel = form->Frontplatte();
        if (!started) {
            if (!RunActive() || !panel)
                return;
            started = true;
            since.start();
        }
        if (stopping) {
            stopRun(*panel);
            return;
        }
        const auto* pulse = FindFirst<TBTMonoFlop>(*form->MainSheet());
        if (!closedByUser) {
            if (modal && std::string(modal->metaObject()->className()) == expected && !watching) {
                watching = stood = true;
                standing.start();
            }
            // Presses go on under it for the rest of the second; the gate's fall as the pulse ends is the last
            // one, a few steps after it (through the gate and the sender).
            if (watching && pulse && !pulse->Triggered && !pulseEnded) {
                pulseEnded = true;
                afterPulse.Begin(*form->MainSheet());
            }
            if (pulseEnded && afterPulse.Steps() >= kLastPressSteps && standing.hasExpired(kStandsMs)) {
                closedByUser = true;
                watching = false;
                if (modal)
                    Close(*modal);
                steps.Begin(*form->MainSheet());
                standing.start();
            }
        } else {
            if (modal) {
                cameAgain = modal->metaObject()->className();
                Close(*modal);
            }
            stepsWhileItStood = steps.Steps();
            if (stepsWhileItStood >= kSteps && standing.hasExpired(kStandsMs))
                stopping = true;
        }
        if (since.hasExpired(kLimitMs))
            stopping = true;
    }

    // The person's way to stop: Escape on what stands and, a person's pause after it closed, Escape on the
    // panel; or the stop button clicked while it stands.
    void stopRun(TFrontplatte& panel)
    {
        if (!RunActive()) {
            done = true;
            return;
        }
        QWidget* front = Front();
        if (stopWith == StopWith::StopButton) {
            if (!clicked) {
                clicked = true;
                standsAtTheClick = front != nullptr;
                QTest::mouseClick(form->findChild<QToolButton*>(QStringLiteral("SB_Stop")), Qt::LeftButton);
            }
            return;
        }
        if (front) {
            // Came again after the person closed it, before their next key: within a person's pace it would
            // have taken that key; later, the test was late (a busy machine), and the person closes it again.
            if (closed.isValid() && !escapePressed) {
                if (!closed.hasExpired(kPersonsPaceMs))
                    cameBeforeTheKey = true;
                else
                    ++lateTries;
            }
            Close(*front);
            closed.start();
            escapePressed = false;
            return;
        }
        if (escapePressed || (closed.isValid() && !closed.hasExpired(kPauseMs)))
            return;
        escapePressed = true;
        QTest::keyClick(&KeysOf(panel), Qt::Key_Escape);
    }

    const PlayedAction* action = nullptr;
    const char* expected = nullptr;
    StopWith stopWith = StopWith::PanelEscape;
    bool stopsInTheStep = false;
    // The clock's presses pass for a second only.
    bool gated = false;
    bool closedByUser = false;
    bool pulseEnded = false;
    StepWatch afterPulse;
    std::string cameAgain;
    bool started = false, stopping = false, done = false, watching = false, stood = false, wentAway = false;
    // The stop: the person's Escape that closed what stood, their Escape on the panel, the stop button.
    QElapsedTimer closed;
    bool escapePressed = false, cameBeforeTheKey = false, clicked = false, standsAtTheClick = false;
    int lateTries = 0;
    QElapsedTimer since, standing;
    StepWatch steps;
    std::int64_t stepsWhileItStood = 0;
    std::map<std::string, int> mostOf;
    int mostModal = 0;
    TestHand hand{[this] { turn(); }, 5};
    DesktopViewer viewer;
    PrinterHook previousPrinter;
    MessageHandler captured;
    RunMomentQuery previousMoment;
};

// A tool-bar key played by the circuit: the key and the window it opens.
PlayedAction ToolBarKey(const char* name, std::uint16_t key, const char* stands)
{
    return {name, stands, [key](PlayedKeys&, SheetBuilder& b, TIOBauteil* clock) {
                PlayedKeys::sender(b, clock, key);
            }};
}

// An element's hot key played by the circuit: the element placed with the key on its `entry`; it opens no
// window of its own.
PlayedAction ElementHotKey(const char* name, const char* cls, char key, int entry)
{
    return {name, nullptr, [cls, key, entry](PlayedKeys& t, SheetBuilder& b, TIOBauteil* clock) {
                t.elementKey(cls, {3000, 400}, key, entry);
                PlayedKeys::sender(b, clock, key);
            }};
}

const PlayedAction kActions[] = {
    // The tool bar's keys: help, save settings, load settings, clipboard, print, hardware, panel options, hints.
    {"HelpKeyF1", nullptr,
     [](PlayedKeys&, SheetBuilder& b, TIOBauteil* clock) { PlayedKeys::sender(b, clock, kVkF1); },
     [](const PlayedKeys& t) { return t.documentsOpened() > 0; }},
    ToolBarKey("SaveSettingsKeyF2", kVkF1 + 1, "QFileDialog"),
    ToolBarKey("LoadSettingsKeyF3", kVkF1 + 2, "QFileDialog"),
    ToolBarKey("ClipboardKeyF4", kVkF1 + 3, nullptr),
    ToolBarKey("PrintKeyF5", kVkF1 + 4, "mx::TPreviewDlg"),
    ToolBarKey("HardwareKeyF6", kVkF1 + 5, "QDialog"),
    ToolBarKey("PanelOptionsKeyF7", kVkF1 + 6, "mx::TDefault_Dlg"),
    ToolBarKey("HintsKeyF8", kVkF1 + 7, nullptr),
    // The elements' hot keys: the settings list loads a settings file of another project ("= RST", its first
    // entry), the recorders print ("= PRT" on the release).
    ElementHotKey("SettingsListHotKey", "TBTSetliste", 'L', 3),
    ElementHotKey("RecorderPrintHotKey", "TBTGraf", 'P', 5),
    ElementHotKey("XYRecorderPrintHotKey", "TBTXY", 'P', 4),
    // The other instruments' keys: the oscilloscope's and the logic analyser's "= PRT", the pen plotter's print
    // and picture ("= SAV", a file in the data folder at each press), the table's "= TXT" (the desktop's text
    // viewer).
    ElementHotKey("ScopePrintHotKey", "TBT_Scope", 'P', 10),
    ElementHotKey("AnalyserPrintHotKey", "TBT_Analyser", 'P', 9),
    ElementHotKey("PenPlotterPrintHotKey", "TBTStiftplotter", 'P', 3),
    ElementHotKey("PenPlotterPictureHotKey", "TBTStiftplotter", 'S', 2),
    ElementHotKey("TableTextHotKey", "TBTTabelle", 'T', 6),
    // Pins that start something at each falling edge: a program that is not there, a sound file that is no
    // WAV file. Each is told once.
    {"ProgramStartPin", nullptr,
     [](PlayedKeys&, SheetBuilder& b, TIOBauteil* clock) {
         auto* start = dynamic_cast<TBTEXE*>(b.Attach("TBTEXE", clock->X + 600, clock, 0));
         ASSERT_NE(start, nullptr);
         start->FileName = "/no-such-folder/Programm";
     }},
    {"SoundPin", nullptr,
     [](PlayedKeys& t, SheetBuilder& b, TIOBauteil* clock) {
         const QString name = t.file("Ton.wav");
         QFile noWave(name);
         ASSERT_TRUE(noWave.open(QIODevice::WriteOnly));
         noWave.write("kein Klang");
         noWave.close();
         auto* sound = dynamic_cast<TBTSound*>(b.Attach("TBTSound", clock->X + 600, clock, 0));
         ASSERT_NE(sound, nullptr);
         sound->SetWaveFile(QToAnsi(name));
     }},
    // A pin: the panel activation component prints the panel at each falling edge.
    {"PanelActivationPrint", nullptr,
     [](PlayedKeys&, SheetBuilder& b, TIOBauteil* clock) {
         auto* activation = dynamic_cast<TBTFPActivate*>(b.Attach("TBTFPActivate", clock->X + 600, clock, 0));
         ASSERT_NE(activation, nullptr);
         activation->PanelSelect = 1 | 0x1000;
     }},
};

class PlayedKeysWalk : public PlayedKeys,
                       public ::testing::WithParamInterface<std::tuple<std::size_t, bool, StopWith>> {
protected:
    bool fast() const override { return std::get<1>(GetParam()); }
};

TEST_P(PlayedKeysWalk, OneWindowAtATimeTheRunStepsAndStops)
{
    const PlayedAction& action = kActions[std::get<0>(GetParam())];
    expected = action.stands;
    stopWith = std::get<2>(GetParam());
    buildAndRun(action);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_FALSE(RunActive());
    for (const auto& [name, count] : mostOf)
        EXPECT_LE(count, 1) << count << " windows of class " << name << " stood at once";
    EXPECT_LE(mostModal, 1) << "a window opened over another";
    if (expected) {
        EXPECT_TRUE(stood) << "no " << expected << " stood";
        EXPECT_FALSE(wentAway) << "the " << expected << " closed without the user";
        EXPECT_GE(stepsWhileItStood, kSteps) << "steps while the " << expected << " stood";
        if (stopWith == StopWith::StopButton) {
            EXPECT_TRUE(standsAtTheClick) << "the " << expected << " was not standing at the click";
            EXPECT_EQ(Front(), nullptr) << "the " << expected << " outlived the run";
        } else {
            EXPECT_FALSE(cameBeforeTheKey) << "a window came again before the person's next key";
            EXPECT_LT(lateTries, kTries) << "the test was late at every try";
        }
    } else {
        EXPECT_EQ(mostModal, 0) << "a window stood";
        EXPECT_GE(stepsWhileItStood, kSteps) << "steps of the run";
    }
    if (std::string(action.name) == "HelpKeyF1") {
        EXPECT_GT(viewer.opened, 0) << "the help document never went to the desktop";
    }
}

const char* const kStopNames[] = {"ThenEscape", "ThenStopButton"};

INSTANTIATE_TEST_SUITE_P(
    EveryAction, PlayedKeysWalk,
    ::testing::Combine(::testing::Range<std::size_t>(0, std::size(kActions)), ::testing::Bool(),
                       ::testing::Values(StopWith::PanelEscape, StopWith::StopButton)),
    [](const ::testing::TestParamInfo<std::tuple<std::size_t, bool, StopWith>>& info) {
        return std::string(kActions[std::get<0>(info.param)].name) + (std::get<1>(info.param) ? "Fast" : "Slow") +
               kStopNames[int(std::get<2>(info.param))];
    });

// The clock's presses pass for the run's first second: the dialog the first one opens stands past it, so that
// the others are played under it. Closed by the user, it does not come again, the run steps on, and Escape on the
// panel stops it.
class PressesUnderTheDialog : public PlayedKeys, public ::testing::WithParamInterface<std::tuple<std::size_t, bool>> {
protected:
    bool fast() const override { return std::get<1>(GetParam()); }
};

TEST_P(PressesUnderTheDialog, DoNothingOnceItClosed)
{
    const PlayedAction& action = kActions[std::get<0>(GetParam())];
    expected = action.stands;
    gated = true;
    buildAndRun(action);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_FALSE(RunActive());
    EXPECT_TRUE(stood) << "no " << expected << " stood";
    EXPECT_TRUE(closedByUser) << "the presses did not end under the " << expected;
    EXPECT_EQ(cameAgain, "") << "came again once the user closed the " << expected;
    EXPECT_GE(stepsWhileItStood, kSteps) << "steps after it closed";
    EXPECT_LE(mostModal, 1) << "a window opened over another";
}

// The tool-bar keys that open a dialog; not the hardware key: its dialog resets the circuit once it closed, and
// the gate's second begins again.
const std::size_t kDialogKeys[] = {1, 2, 4, 6};

INSTANTIATE_TEST_SUITE_P(ToolBarKeys, PressesUnderTheDialog,
                         ::testing::Combine(::testing::ValuesIn(kDialogKeys), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<std::size_t, bool>>& info) {
                             return std::string(kActions[std::get<0>(info.param)].name) +
                                    (std::get<1>(info.param) ? "Fast" : "Slow");
                         });

// The stop component on the same falling edge as the key sender (after it in the step): the run stops, and the
// key's window never opens.
class StopWithTheKey : public PlayedKeys, public ::testing::WithParamInterface<std::tuple<std::size_t, bool>> {
protected:
    bool fast() const override { return std::get<1>(GetParam()); }
};

TEST_P(StopWithTheKey, TheStopComesBeforeTheKeysWindow)
{
    const PlayedAction& action = kActions[std::get<0>(GetParam())];
    stopsInTheStep = true;
    buildAndRun(action);
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_FALSE(RunActive()) << "the stop component did not stop the run";
    EXPECT_EQ(mostModal, 0) << "the key's window opened";
    EXPECT_EQ(viewer.opened, 0) << "the help document went to the desktop";
}

// The tool-bar keys whose action opens something: the help document and the dialogs.
const std::size_t kOpeningKeys[] = {0, 1, 2, 4, 5, 6};

INSTANTIATE_TEST_SUITE_P(ToolBarKeys, StopWithTheKey,
                         ::testing::Combine(::testing::ValuesIn(kOpeningKeys), ::testing::Bool()),
                         [](const ::testing::TestParamInfo<std::tuple<std::size_t, bool>>& info) {
                             return std::string(kActions[std::get<0>(info.param)].name) +
                                    (std::get<1>(info.param) ? "Fast" : "Slow");
                         });

} // namespace

#include "played_keys_run_test.moc"
