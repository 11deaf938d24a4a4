// Stopping a run while a device waits inside its step: the program's main window with its real timers, a
// PMD-1008 on the fake Universal Library from the program's drivers folder (each of its digital reads waits
// 2 ms with the event pump running), two LEDs on its inputs and a probe stepped after them. The stop is
// delivered the way a user gives it, while the device waits: the stop takes effect once the step returned,
// the run ends cleanly, and the next run starts and stops again.

#include <gtest/gtest.h>

#include <deque>
#include <functional>
#include <memory>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "app/sheet_builder.h"
#include "core/folders.h"
#include "core/run_control.h"
#include "core/run_state.h"
#include "core/sheet.h"
#include "drivers/makers/ul/ul_binding.h"
#include "io/hardware_component.h"
#include "panel/design.h"
#include "panel/frontplatte.h"
#include "panel/panel_binding.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "platform/vendor_library.h"
#include "shell/hardware_dlg.h"
#include "shell/main_window.h"
#include "support/message_capture.h"
#include "support/modal_dialog.h"
#include "support/test_components.h"
#include "support/test_paths.h"

using namespace mx;
using namespace mx::test;

namespace {

constexpr int kRuns = 5;

class StopWhileADeviceWaits : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        SetProgramFolder(dir.path() + "/");
        SetUserDataFolder(dir.path() + "/user/");
        SetDriversFolder(QString()); // the program's own: program folder + "drivers/"
        ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("drivers")));
        ASSERT_TRUE(
            QFile::link(QString::fromUtf8(mx::test::FakeLibPath("mx_fake_cbw32")), dir.filePath("drivers/libcbw32.so")));
        ResetUniversalLibraryForTest();
        SetRuntimeMode(false);
        SetRunActive(false);
        RegisterTestComponents();
    }
    void TearDown() override
    {
        form.reset();
        ResetUniversalLibraryForTest();
        SetRunActive(false);
        SetProgramFolder(QString());
        SetUserDataFolder(QString());
    }

    // The editor in the speed mode stored in "Settings\SPEED.INI", with the device first, two LEDs on its
    // inputs and the probe last.
    void startEditor(bool fast)
    {
        IniFile speed(dir.filePath("Settings/SPEED.INI"));
        speed.WriteBool("Speed", "Fast", fast);
        speed.UpdateFile();
        form = std::make_unique<TForm1>();
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        form->FormShow({});
        ASSERT_EQ(form->RunControl().FastMode(), fast);
        TPlatine& sheet = *form->MainSheet();
        TDesign& root = *form->Frontplatte()->RootDesign();
        hardware = dynamic_cast<TBTHardware*>(sheet.Add(CreateStoredObject("TPMD1008")));
        ASSERT_NE(hardware, nullptr);
        hardware->X = 0;
        hardware->Y = 0;
        SheetBuilder b(sheet);
        b.Relayout(hardware);
        ASSERT_GE(hardware->OutputCount, 2);
        TIOBauteil* led1 = b.Place("TBTLed", 900, 0);
        TIOBauteil* led2 = b.Place("TBTLed", 900, 400);
        b.Net(hardware, 0, {{led1, 0}}, 600);
        b.Net(hardware, 1, {{led2, 0}}, 700);
        for (TIOBauteil* led : {led1, led2})
            ASSERT_NE(BindFrontElement(root, *led), nullptr);
        probe = sheet.AddNew<TestCounter>();
        probe->onCalculate = [this] {
            ++probeSteps;
            // Every step of the probe belongs to a run that is still on.
            if (!RunActive() || !form->MainSheet()->Running)
                ++stepsOfAStoppedRun;
        };
    }

    // True while the device or one of its ports waits inside the step.
    bool deviceWaits() const
    {
        const TIOInterface& device = *hardware->Device;
        if (device.Busy)
            return true;
        for (const auto& port : device.Ports)
            if (port->Busy)
                return true;
        return false;
    }

    // Each action runs inside a later wait of the device than the one before, with no dialog open; the wait
    // lets the timer through as it lets a user's key or click through.
    void whileTheDeviceWaits(std::deque<std::function<void()>> actions)
    {
        pending = std::move(actions);
        poll.setInterval(0);
        QObject::disconnect(&poll, nullptr, nullptr, nullptr);
        QObject::connect(&poll, &QTimer::timeout, [this] {
            if (pending.empty() || !RunActive() || QApplication::activeModalWidget() || !deviceWaits())
                return;
            const std::function<void()> act = std::move(pending.front());
            pending.pop_front();
            probeStepsAtLastAction = probeSteps;
            act();
        });
        poll.start();
    }

    // F9 in the main window; returns once the run is over (a fast run returns from F9 itself).
    void runUntilStopped()
    {
        QApplication::setActiveWindow(form.get());
        QTest::keyClick(form.get(), Qt::Key_F9);
        QTRY_VERIFY_WITH_TIMEOUT(!RunActive(), 30000);
        poll.stop();
        EXPECT_TRUE(pending.empty()) << "the device did not wait for every action";
        EXPECT_GT(probeSteps, probeStepsAtLastAction)
            << "the step in which the last action came did not finish";
        EXPECT_EQ(stepsOfAStoppedRun, 0);
        EXPECT_FALSE(form->MainSheet()->Running);
        EXPECT_FALSE(StepUnderWay());
    }

    void expectStoppedCleanly()
    {
        EXPECT_EQ(form->StatusText(), "---");
        EXPECT_TRUE(form->ActionStop()->isChecked());
        EXPECT_FALSE(form->ActionStart()->isChecked());
    }

    QTemporaryDir dir;
    MessageCapture messages;
    std::unique_ptr<TForm1> form;
    TBTHardware* hardware = nullptr;
    TestCounter* probe = nullptr;
    std::int64_t probeSteps = 0;
    std::int64_t probeStepsAtLastAction = 0;
    int stepsOfAStoppedRun = 0;
    QTimer poll;
    std::deque<std::function<void()>> pending;
};

} // namespace

namespace {

void pressEsc(QWidget* window)
{
    QApplication::setActiveWindow(window);
    QTest::keyClick(window, Qt::Key_Escape);
}

} // namespace

TEST_F(StopWhileADeviceWaits, EveryStopWaitsForTheStepInBothSpeedModes)
{
    struct Case {
        const char* name;
        std::function<void(TForm1&)> stop;
    };
    const Case cases[] = {
        {"Esc in the main window", [](TForm1& form) { pressEsc(&form); }},
        {"the stop button",
         [](TForm1& form) {
             auto* button = qobject_cast<QToolButton*>(form.Control(QStringLiteral("SB_Stop")));
             ASSERT_NE(button, nullptr);
             QTest::mouseClick(button, Qt::LeftButton);
         }},
        {"Esc in the front panel", [](TForm1& form) { pressEsc(form.Frontplatte()); }},
        {"the front panel's close box", [](TForm1& form) { form.Frontplatte()->close(); }},
    };
    for (const bool fast : {true, false}) {
        SCOPED_TRACE(fast ? "Fast" : "Slow");
        startEditor(fast);
        if (HasFatalFailure())
            return;
        for (const Case& c : cases) {
            SCOPED_TRACE(c.name);
            for (int run = 0; run < kRuns; ++run) {
                SCOPED_TRACE(run);
                whileTheDeviceWaits({[&] {
                    c.stop(*form);
                    // Asked for inside the step: the run goes on until the step returned.
                    EXPECT_TRUE(RunActive());
                }});
                runUntilStopped();
                expectStoppedCleanly();
                if (HasFailure())
                    return;
            }
        }
        form.reset();
    }
    EXPECT_TRUE(messages.empty()) << messages.lastText().toStdString();
}

// The panel's hardware button releases the devices around its dialog, a speed change enters or leaves the
// fast loop, closing the main window stops the run: asked for while the device waits, each waits for the
// step.
TEST_F(StopWhileADeviceWaits, DialogsSpeedChangesAndClosingWaitForTheStep)
{
    for (const bool fast : {true, false}) {
        SCOPED_TRACE(fast ? "Fast" : "Slow");
        startEditor(fast);
        if (HasFatalFailure())
            return;
        TFrontplatte* panel = form->Frontplatte();
        panel->Options.HWBtn = true;
        {
            SCOPED_TRACE("the panel's hardware button, then Abbrechen");
            bool shown = false;
            // Esc comes in a wait after the dialog was answered: pressed while the click still waits for its
            // step, it would stop the run under the open dialog (the run goes on while the dialog is open).
            whileTheDeviceWaits({[&] {
                WhenShown<THardware_Dlg>([&](THardware_Dlg& dlg) {
                    shown = true;
                    EXPECT_FALSE(StepUnderWay());
                    EXPECT_TRUE(RunActive());
                    QTest::mouseClick(dlg.CancelBtn, Qt::LeftButton);
                    pending.push_back([&] { pressEsc(form.get()); });
                });
                QTest::mouseClick(panel->Button("HWBtn"), Qt::LeftButton);
                EXPECT_FALSE(shown) << "the dialog opened inside the step";
            }});
            runUntilStopped();
            EXPECT_TRUE(shown);
            expectStoppedCleanly();
        }
        {
            SCOPED_TRACE("the other speed chosen in the speed box, then Esc");
            auto* box = qobject_cast<QComboBox*>(form->Control(QStringLiteral("cbSpeed")));
            ASSERT_NE(box, nullptr);
            std::int64_t stepsAtChange = 0;
            whileTheDeviceWaits({[&] {
                                     QTest::keyClick(box, fast ? Qt::Key_Down : Qt::Key_Up);
                                     EXPECT_EQ(form->RunControl().FastMode(), !fast);
                                     stepsAtChange = probeSteps;
                                 },
                                 [&] {
                                     // The run went on in the other mode.
                                     EXPECT_GT(probeSteps, stepsAtChange);
                                     pressEsc(form.get());
                                 }});
            runUntilStopped();
            expectStoppedCleanly();
            EXPECT_EQ(IniFile(dir.filePath("Settings/SPEED.INI")).ReadBool("Speed", "Fast", fast), !fast);
            // Back to the mode of this round, as the user chooses it.
            QTest::keyClick(box, fast ? Qt::Key_Up : Qt::Key_Down);
            ASSERT_EQ(form->RunControl().FastMode(), fast);
        }
        {
            SCOPED_TRACE("closing the main window");
            bool closed = false;
            QObject::connect(form.get(), &TForm1::closed, [&] { closed = true; });
            // The circuit was never saved: once the run has stopped, closing asks, answered "Nein".
            messages.answer(IDNO);
            whileTheDeviceWaits({[&] { form->close(); }});
            runUntilStopped();
            expectStoppedCleanly();
            QTRY_VERIFY_WITH_TIMEOUT(closed, 30000);
            EXPECT_FALSE(form->isVisible());
            EXPECT_EQ(messages.lastText(), QString::fromUtf8("Möchten Sie die aktuelle Schaltung speichern?"));
            messages.clear();
        }
        form.reset();
    }
    EXPECT_TRUE(messages.empty()) << messages.lastText().toStdString();
}
