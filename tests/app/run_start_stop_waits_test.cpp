// A device that waits in its run start or its run stop (its wait lets window events through, as a supply that
// sends its start commands with pauses does): the program's main window with its real timers, a scriptable
// device that waits in its start and in its stop, an LED on the panel and a probe. Every command a user can
// give while the device waits, given with real keys and clicks: nothing that tears the run down or frees the
// project happens inside the wait; a stop, a start or a close asked for there comes once the wait returned. The
// same with a driver's own wait in its stop: a Quancom relay card on its fake library.
// And no device is stepped before its own start or after its own stop: a K8055 on its fake library between
// two such devices.

#include <gtest/gtest.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QAbstractButton>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include "app/program_runner.h"
#include "app/sheet_builder.h"
#include "app/test_hand.h"
#include "core/folders.h"
#include "core/run_control.h"
#include "core/run_state.h"
#include "core/sheet.h"
#include "drivers/makers/quancom/qlib_binding.h"
#include "drivers/makers/velleman/fake_k8055.h"
#include "drivers/makers/velleman/k8055_binding.h"
#include "io/hardware_component.h"
#include "panel/design.h"
#include "panel/frontplatte.h"
#include "panel/panel_binding.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "platform/vendor_library.h"
#include "shell/main_window.h"
#include "support/fake_device.h"
#include "support/message_capture.h"
#include "support/test_components.h"
#include "support/test_paths.h"

using namespace mx;
using namespace mx::test;

namespace {

// Long enough for a key or a click to come in during the wait on a busy machine; each wait lets events
// through all along.
constexpr double kDeviceWaitMs = 200;

// Where the run is when the test's hand acts: the device waits in its start or its stop, the run is on and
// nothing waits, or no run is on and nothing waits.
enum class Phase { Start, Stop, Running, Idle };

void activate(QWidget* window)
{
    QApplication::setActiveWindow(window);
}

void key(QWidget* window, Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    activate(window);
    QTest::keyClick(window, k, modifiers);
}

class RunStartStopWaits : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        SetProgramFolder(dir.path() + "/");
        SetUserDataFolder(dir.path() + "/user/");
        SetDriversFolder(QString()); // the program's own: program folder + "drivers/"
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("drivers")));
        ASSERT_TRUE(
            QFile::link(QString::fromUtf8(mx::test::FakeLibPath("mx_fake_k8055")), dir.filePath("drivers/libK8055D.so")));
        ASSERT_TRUE(
            QFile::link(QString::fromUtf8(mx::test::FakeLibPath("mx_fake_qlib32")), dir.filePath("drivers/libQLIB32.so")));
        ResetK8055BindingForTest();
        ResetQLibBindingForTest();
        SetRuntimeMode(false);
        SetRunActive(false);
        RegisterTestComponents();
        RegisterFakeDevices();
        project = dir.filePath(QStringLiteral("Waits.prj"));
    }
    void TearDown() override
    {
        hand.stop();
        form.reset();
        ResetK8055BindingForTest();
        ResetQLibBindingForTest();
        SetRunActive(false);
        SetDriversFolder(QString());
        SetProgramFolder(QString());
        SetUserDataFolder(QString());
    }

    // The editor in the given speed mode with a device that waits in its start and its stop, an LED on its
    // first input bound to the panel and a probe; saved, so that it is the recent file. With `relayCard`, the
    // stop's wait is a Quancom USBREL8's instead, on its fake library: relay 1 on during the run, its stop
    // writes the relays off and waits 10 ms.
    void startEditor(bool fast, bool relayCard = false)
    {
        IniFile speed(dir.filePath("Settings/SPEED.INI"));
        speed.WriteBool("Speed", "Fast", fast);
        speed.UpdateFile();
        MainWindowOptions options;
        options.fileDialog = [this](const FileDialogRequest& request) {
            ++fileDialogs;
            // The project itself where a project is asked for: a project opened inside the wait frees the
            // run.
            const bool project =
                request.kind == FileDialogKind::OpenProject || request.kind == FileDialogKind::OpenExample;
            return project ? this->project : QString();
        };
        form = std::make_unique<TForm1>(options);
        closed = false;
        QObject::connect(form.get(), &TForm1::closed, [this] { closed = true; });
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        form->FormShow({});
        ASSERT_EQ(form->RunControl().FastMode(), fast);
        form->SetLibraryToolsVisible(true);
        TPlatine& sheet = *form->MainSheet();
        waiting = addWaitingDevice(sheet, 0, true, true);
        SheetBuilder b(sheet);
        TIOBauteil* led = b.Place("TBTLed", 900, 0);
        b.Net(hardwareOf(waiting), 0, {{led, 0}}, 600);
        ASSERT_NE(BindFrontElement(*form->Frontplatte()->RootDesign(), *led), nullptr);
        auto* probe = sheet.AddNew<TestCounter>();
        probe->onCalculate = [this] {
            if (RunActive())
                ++probeSteps;
        };
        if (relayCard) {
            waiting->onStop = nullptr;
            auto* card = static_cast<TBTHardware*>(sheet.Add(CreateStoredObject("TQuancom_USBREL8")));
            card->X = 1800;
            b.Relayout(card);
            auto* on = static_cast<TestSource*>(b.Place("TestSource", 1200, 1200));
            on->logic = true;
            on->value = kHigh;
            b.Net(on, 0, {{card, 0}}, 1500);
            cardWaits = [device = card->Device.get()] {
                for (const auto& port : device->Ports)
                    if (port->Busy)
                        return true;
                return device->Busy;
            };
        }
        ASSERT_TRUE(form->SaveProject(project));
        mainSheet = form->MainSheet();
        objects = mainSheet->ObjectCount();
    }

    // A scriptable device on a hardware component at (x, 0), waiting in its start and/or its stop.
    TFakeDevice* addWaitingDevice(TPlatine& sheet, int x, bool inStart, bool inStop)
    {
        auto component = NewObject<TBTHardware>();
        component->SetDevice(NewObject<TFakeDevice>());
        component->X = x;
        auto* hw = static_cast<TBTHardware*>(sheet.Add(std::move(component)));
        SheetBuilder(sheet).Relayout(hw);
        auto* device = static_cast<TFakeDevice*>(hw->Device.get());
        if (inStart)
            device->onStart = [this](TFakeDevice& d) { wait(d, Phase::Start); };
        if (inStop)
            device->onStop = [this](TFakeDevice& d) { wait(d, Phase::Stop); };
        return device;
    }
    void wait(TFakeDevice& device, Phase phase)
    {
        // A start or a stop run from inside another one's wait.
        if (waitingIn != Phase::Running)
            ++nestedWaits;
        waitingIn = phase;
        device.OutPort().WaitMs(kDeviceWaitMs);
        waitingIn = Phase::Running;
    }
    Phase phaseNow() const
    {
        if (waitingIn != Phase::Running)
            return waitingIn;
        if (cardWaits && cardWaits() && !RunActive())
            return Phase::Stop;
        return RunActive() ? Phase::Running : Phase::Idle;
    }
    TBTHardware* hardwareOf(TFakeDevice* device) const
    {
        for (const auto& obj : form->MainSheet()->Objects())
            if (auto* hw = dynamic_cast<TBTHardware*>(obj.get()); hw && hw->Device.get() == device)
                return hw;
        return nullptr;
    }

    // One pass of the test's hand: the action due in this phase; the stop of a run that nothing else stops,
    // once it made a few steps; any modal dialog that opened is counted and cancelled (none may open in a
    // wait).
    void pollOnce()
    {
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            ++modalDialogs;
            dialog->reject();
            return;
        }
        const Phase phase = phaseNow();
        // A run is stopped once it made a few steps: the relay card has then switched its relay on, which its
        // stop switches off again.
        const bool stepped = phase != Phase::Running || probeSteps >= 2;
        if (!pending.empty() && pending.front().first == phase && stepped) {
            const std::function<void()> act = std::move(pending.front().second);
            pending.pop_front();
            act();
            return;
        }
        if (pending.empty() && phase == Phase::Running && probeSteps >= 2 && form && form->isVisible()) {
            ++testStops;
            key(form.get(), Qt::Key_Escape);
        }
    }

    void everyCommand(bool fast, Phase phase, bool relayCard = false);

    // F9, then the hand until every action was given and the run is off (and, when asked, the window closed).
    void runCycle(std::deque<std::pair<Phase, std::function<void()>>> actions, bool closes)
    {
        pending = std::move(actions);
        testStops = 0;
        probeSteps = 0;
        hand.start();
        key(form.get(), Qt::Key_F9);
        ASSERT_TRUE(QTest::qWaitFor(
            [this] { return pending.empty() && !RunActive() && waitingIn == Phase::Running; }, 30000))
            << pending.size() << " actions not given";
        if (closes)
            ASSERT_TRUE(QTest::qWaitFor([this] { return closed; }, 30000));
        // What a command given in the wait started has its turn too.
        ASSERT_TRUE(QTest::qWaitFor(
            [] { return !RunActive() && !StepUnderWay() && !detail::g_workAfterStep; }, 30000));
        hand.stop();
        EXPECT_FALSE(StepUnderWay());
    }

    QTemporaryDir dir;
    QString project;
    MessageCapture messages;
    std::unique_ptr<TForm1> form;
    TFakeDevice* waiting = nullptr;
    int probeSteps = 0; // made while the run is on, in this cycle
    TPlatine* mainSheet = nullptr;
    int objects = 0;
    Phase waitingIn = Phase::Running;
    std::deque<std::pair<Phase, std::function<void()>>> pending;
    TestHand hand{[this] { pollOnce(); }};
    int testStops = 0;
    int fileDialogs = 0;
    int nestedWaits = 0;
    std::function<bool()> cardWaits; // the relay card's wait, when there is one
    int modalDialogs = 0;
    bool closed = false;
};

// The menu bar's menu opened with a click and its item clicked, as far as the menus let a user: false when
// the menu or the item did not open or was not there to choose.
bool chooseFromMenu(TForm1& form, const char* menuName, const char* itemName)
{
    QMenu* menu = form.Menu(QString::fromLatin1(menuName));
    QAction* item = form.Action(QString::fromLatin1(itemName));
    if (!menu || !item) {
        ADD_FAILURE() << menuName << " / " << itemName;
        return false;
    }
    activate(&form);
    QMenuBar* bar = form.menuBar();
    QTest::mouseClick(bar, Qt::LeftButton, {}, bar->actionGeometry(menu->menuAction()).center());
    QCoreApplication::processEvents();
    if (!menu->isVisible())
        return false;
    const QRect at = menu->actionGeometry(item);
    if (!item->isVisible() || !item->isEnabled() || at.isEmpty()) {
        menu->hide();
        return false;
    }
    QTest::mouseClick(menu, Qt::LeftButton, {}, at.center());
    return true;
}

void clickToolButton(TForm1& form, const char* actionName)
{
    auto* bar = qobject_cast<QToolBar*>(form.Control(QStringLiteral("ToolBar1")));
    QAction* action = form.Action(QString::fromLatin1(actionName));
    ASSERT_TRUE(bar && action) << actionName;
    QWidget* button = bar->widgetForAction(action);
    ASSERT_NE(button, nullptr) << actionName;
    activate(&form);
    QTest::mouseClick(button, Qt::LeftButton);
}

void clickButton(TForm1& form, const char* name)
{
    auto* button = qobject_cast<QAbstractButton*>(form.Control(QString::fromLatin1(name)));
    ASSERT_NE(button, nullptr) << name;
    activate(&form);
    QTest::mouseClick(button, Qt::LeftButton);
}

// What a command given inside the wait leads to, once the wait returned.
enum class After {
    Nothing,    // held off: the run goes on; the project, its circuit and its file stay; no dialog opened
    Stop,       // the run stops without the test's Esc (during the stop: the stop it is anyway)
    StartAgain, // during the stop: a new run starts once the stop returned (during the start: one run)
    Close,      // the window closes once the run is off
};

struct Command {
    const char* name;
    std::function<void(TForm1&)> give;
    After after;
};

const std::vector<Command>& commands()
{
    static const std::vector<Command> table = {
        {"Datei > Neu with Ctrl+N", [](TForm1& f) { key(&f, Qt::Key_N, Qt::ControlModifier); },
         After::Nothing},
        {"Datei > Neu from the menu", [](TForm1& f) { chooseFromMenu(f, "Datei1", "DateiNeuBtn"); },
         After::Nothing},
        {"the tool bar's Neu", [](TForm1& f) { clickToolButton(f, "ToolButton1"); }, After::Nothing},
        {"Datei > Öffnen with Ctrl+L", [](TForm1& f) { key(&f, Qt::Key_L, Qt::ControlModifier); },
         After::Nothing},
        {"the tool bar's Öffnen", [](TForm1& f) { clickToolButton(f, "ToolButton2"); }, After::Nothing},
        {"the recent file", [](TForm1& f) { chooseFromMenu(f, "Datei1", "History1"); }, After::Nothing},
        {"Datei > Beispiele with Ctrl+B", [](TForm1& f) { key(&f, Qt::Key_B, Qt::ControlModifier); },
         After::Nothing},
        {"Datei > Makro importieren with Ctrl+J", [](TForm1& f) { key(&f, Qt::Key_J, Qt::ControlModifier); },
         After::Nothing},
        {"Datei > Compilieren", [](TForm1& f) { chooseFromMenu(f, "Datei1", "Compilieren"); },
         After::Nothing},
        {"Datei > LoadBibo (Bibliothek laden)", [](TForm1& f) { chooseFromMenu(f, "Datei1", "LoadBibo"); },
         After::Nothing},
        {"the library tools' Create", [](TForm1& f) { clickButton(f, "Button1"); }, After::Nothing},
        {"Konfiguration > Hardware with Ctrl+H", [](TForm1& f) { key(&f, Qt::Key_H, Qt::ControlModifier); },
         After::Nothing},
        {"the tool bar's Hardware", [](TForm1& f) { clickToolButton(f, "tb_ConfigHW"); }, After::Nothing},
        {"Konfiguration > Anwendung", [](TForm1& f) { chooseFromMenu(f, "Konfiguration1", "Anwendung1"); },
         After::Nothing},
        {"Ctrl+A, then Entf",
         [](TForm1& f) {
             key(&f, Qt::Key_A, Qt::ControlModifier);
             key(&f, Qt::Key_Delete);
         },
         After::Nothing},
        {"Ctrl+A, then Ctrl+X",
         [](TForm1& f) {
             key(&f, Qt::Key_A, Qt::ControlModifier);
             key(&f, Qt::Key_X, Qt::ControlModifier);
         },
         After::Nothing},
        {"the panel's close box", [](TForm1& f) { f.Frontplatte()->close(); }, After::Nothing},
        {"Esc in the main window", [](TForm1& f) { key(&f, Qt::Key_Escape); }, After::Stop},
        {"the stop button", [](TForm1& f) { clickButton(f, "SB_Stop"); }, After::Stop},
        {"Esc in the panel", [](TForm1& f) { key(f.Frontplatte(), Qt::Key_Escape); }, After::Stop},
        {"F9 in the main window", [](TForm1& f) { key(&f, Qt::Key_F9); }, After::StartAgain},
        {"F9 in the panel", [](TForm1& f) { key(f.Frontplatte(), Qt::Key_F9); }, After::StartAgain},
        {"the start button clicked and the mouse moved over it",
         [](TForm1& f) {
             clickButton(f, "SB_Start");
             auto* button = f.Control(QStringLiteral("SB_Start"));
             // The move as the button receives it (another window may lie above the button on this screen).
             const QPointF at = button->rect().center() + QPoint(2, 2);
             QMouseEvent move(QEvent::MouseMove, at, button->mapToGlobal(at), Qt::NoButton, Qt::NoButton,
                              Qt::NoModifier);
             QCoreApplication::sendEvent(button, &move);
         },
         After::StartAgain},
        {"closing the main window", [](TForm1& f) { f.close(); }, After::Close},
    };
    return table;
}

// Each command of the table, given while the device waits in its run start or in its run stop.
void RunStartStopWaits::everyCommand(bool fast, Phase phase, bool relayCard)
{
    SCOPED_TRACE(fast ? "Fast" : "Slow");
    SCOPED_TRACE(phase == Phase::Start ? "while the device waits in its start"
                                       : "while the device waits in its stop");
    for (const Command& c : commands()) {
        SCOPED_TRACE(c.name);
        if (!form) {
            startEditor(fast, relayCard);
            if (HasFatalFailure())
                return;
        }
        const int starts = waiting->starts;
        const int stops = waiting->stops;
        fileDialogs = modalDialogs = nestedWaits = 0;
        messages.clear();
        const QByteArray saved = ReadFileBytes(project);
        std::deque<std::pair<Phase, std::function<void()>>> actions;
        if (phase == Phase::Stop)
            actions.emplace_back(Phase::Running, [this] {
                ++testStops;
                key(form.get(), Qt::Key_Escape);
            });
        actions.emplace_back(phase, [this, &c] {
            c.give(*form);
            // Inside the wait nothing was torn down.
            EXPECT_EQ(form->MainSheet(), mainSheet);
            EXPECT_EQ(mainSheet->ObjectCount(), objects);
            EXPECT_FALSE(closed);
        });
        runCycle(std::move(actions), c.after == After::Close);
        if (HasFatalFailure())
            return;
        // A stop the command asked for during the start comes once the start returned; a start asked for
        // during the stop comes once the stop returned.
        const bool again = c.after == After::StartAgain && phase == Phase::Stop;
        EXPECT_EQ(waiting->starts - starts, again ? 2 : 1);
        EXPECT_EQ(waiting->stops - stops, again ? 2 : 1);
        // During the start the test stops the run unless the command does; during the stop the test's Esc
        // began it, and a run the command started again is the test's to stop.
        const bool stoppedByCommand = c.after == After::Stop || c.after == After::Close;
        EXPECT_EQ(testStops, phase == Phase::Start ? (stoppedByCommand ? 0 : 1) : (again ? 2 : 1));
        EXPECT_EQ(nestedWaits, 0);
        EXPECT_EQ(fileDialogs, 0);
        EXPECT_EQ(modalDialogs, 0);
        EXPECT_EQ(form->MainSheet(), mainSheet);
        EXPECT_EQ(mainSheet->ObjectCount(), objects);
        // A run changes nothing the project stores: closing asks nothing, wherever it came.
        EXPECT_TRUE(messages.empty()) << messages.lastText().toStdString();
        EXPECT_EQ(ReadFileBytes(project), saved);
        if (c.after == After::Close) {
            EXPECT_TRUE(closed);
            EXPECT_FALSE(form->isVisible());
            form.reset();
            continue;
        }
        EXPECT_FALSE(closed);
        EXPECT_EQ(form->StatusText(), "---");
        if (HasFailure())
            return;
    }
}

} // namespace

TEST_F(RunStartStopWaits, EveryCommandWaitsForTheDevicesStartInSlow)
{
    everyCommand(false, Phase::Start);
}

TEST_F(RunStartStopWaits, EveryCommandWaitsForTheDevicesStopInSlow)
{
    everyCommand(false, Phase::Stop);
}

TEST_F(RunStartStopWaits, EveryCommandWaitsForTheDevicesStartInFast)
{
    everyCommand(true, Phase::Start);
}

TEST_F(RunStartStopWaits, EveryCommandWaitsForTheDevicesStopInFast)
{
    everyCommand(true, Phase::Stop);
}

// A driver's own wait in its stop: the relay card switching its relays off.
TEST_F(RunStartStopWaits, EveryCommandWaitsForARelayCardsStop)
{
    everyCommand(false, Phase::Stop, true);
}

// The editor is the editor again once the stop returned: Datei > Neu, asked with Ctrl+N, empties the circuit.
TEST_F(RunStartStopWaits, TheCommandsWorkAgainOnceTheRunIsOff)
{
    startEditor(false);
    ASSERT_FALSE(HasFatalFailure());
    runCycle({}, false);
    messages.answer(IDNO);
    key(form.get(), Qt::Key_N, Qt::ControlModifier);
    EXPECT_EQ(form->MainSheet()->ObjectCount(), 0);
}

// A K8055 between a device that waits in its start and one that waits in its stop: in every run its library
// hears nothing before the K8055's OpenDevice and nothing after its CloseDevice, in both speed modes, the
// second run with the library already loaded.
TEST_F(RunStartStopWaits, NoDeviceIsSteppedBeforeItsStartOrAfterItsStop)
{
    FakeK8055 k8055(mx::test::FakeLibPath("mx_fake_k8055"));
    for (const bool fast : {false, true}) {
        SCOPED_TRACE(fast ? "Fast" : "Slow");
        startEditor(fast);
        ASSERT_FALSE(HasFatalFailure());
        TPlatine& sheet = *form->MainSheet();
        // Run-list order: the waiting device of the editor first (its start waits), then the K8055, then a
        // device whose stop waits.
        waiting->onStop = nullptr;
        auto* board = static_cast<TBTHardware*>(sheet.Add(CreateStoredObject("TK8055")));
        board->X = 1500;
        SheetBuilder(sheet).Relayout(board);
        TFakeDevice* last = addWaitingDevice(sheet, 3000, false, true);
        ASSERT_NE(last, nullptr);
        for (int run = 1; run <= 2; ++run) {
            SCOPED_TRACE(run);
            k8055.Take();
            // The circuit steps between the two waits: the board is read in this run.
            runCycle({}, false);
            if (HasFatalFailure())
                return;
            const std::vector<std::string> calls = k8055.Take();
            ASSERT_FALSE(calls.empty());
            EXPECT_EQ(calls.front(), "OpenDevice(0)");
            EXPECT_EQ(calls.back(), "CloseDevice");
            EXPECT_EQ(std::count(calls.begin(), calls.end(), "OpenDevice(0)"), 1);
            EXPECT_EQ(std::count(calls.begin(), calls.end(), "CloseDevice"), 1);
            EXPECT_GT(calls.size(), 2u);
        }
        form.reset();
    }
    EXPECT_TRUE(messages.empty()) << messages.lastText().toStdString();
}
