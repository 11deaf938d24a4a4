// A fast run of the main window as the program makes it (real timers, front panel): the loop lets the 50 ms
// display ticks through while it steps, a stop that a timer asks for through the event loop ends the run, and
// a Y(t) recorder at the shortest time bases samples at its own period.

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "app/sheet_builder.h"
#include "core/folders.h"
#include "core/run_control.h"
#include "core/run_state.h"
#include "core/sheet.h"
#include "instruments/bt_graf.h"
#include "instruments/yt_recorder.h"
#include "panel/frontplatte.h"
#include "panel/panel_binding.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "shell/main_window.h"
#include "support/message_capture.h"
#include "support/test_components.h"

using namespace mx;
using namespace mx::test;

TEST(FastRun, EventsComeThroughAndATimedStopEndsTheRun)
{
    struct Case {
        const char* name;
        std::function<void(TForm1&)> stop;
    };
    const Case cases[] = {
        {"the stop button",
         [](TForm1& form) {
             if (QAction* button = form.findChild<QAction*>(QStringLiteral("SB_Stop")))
                 button->trigger();
         }},
        {"a stop request (as the timed exit asks)", [](TForm1& form) { form.RunControl().RequestStop(); }},
    };
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    SetProgramFolder(dir.path() + "/");
    SetUserDataFolder(dir.path() + "/user/");
    SetRuntimeMode(false);
    SetRunActive(false);
    RegisterTestComponents();
    MessageCapture messages;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TForm1 form;
        form.show();
        ASSERT_TRUE(form.RunControl().FastMode());
        auto* counter = form.MainSheet()->AddNew<TestCounter>();
        std::int64_t steps = 0;
        counter->onCalculate = [&] { ++steps; };
        // Display ticks come every 50 ms: the stop is asked for once a few came through (a busy machine may
        // start the run late), or after a generous limit, so that a loop that lets none through fails below.
        QElapsedTimer since;
        since.start();
        QTimer stopper;
        stopper.setInterval(20);
        QObject::connect(&stopper, &QTimer::timeout, &form, [&] {
            if (counter->ticks >= 3 || since.hasExpired(60000)) {
                stopper.stop();
                c.stop(form);
            }
        });
        stopper.start();
        // Started from the message loop, as the program starts a run; a fast run returns once it stopped (a loop
        // that never lets the stop through hangs here until the test's time limit).
        bool returned = false;
        QTimer::singleShot(0, &form, [&] {
            form.StartRunFromKey();
            returned = true;
        });
        while (!returned)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        EXPECT_FALSE(RunActive());
        EXPECT_GT(steps, 0);
        EXPECT_GT(counter->ticks, 0) << "no display tick came through while the loop stepped";
        EXPECT_EQ(form.StatusText(), "---");
        EXPECT_FALSE(form.MainSheet()->Running);
    }
    SetProgramFolder(QString());
    SetUserDataFolder(QString());
}

// "Fast" serves every timer at its own period: a recorder at 1 ms takes one sample per millisecond of wall
// time, at 2 ms one per two, and its time axis (t = period × sample count) keeps up with the clock. Recorded
// for two seconds, started and stopped with the recorder's own buttons during the run; the tolerance leaves
// room for a busy machine (a run that lets events through every 5 ms takes a fifth or two fifths).
TEST(FastRun, ARecorderAtOneAndTwoMillisecondsKeepsWallTime)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    SetProgramFolder(dir.path() + "/");
    SetUserDataFolder(dir.path() + "/user/");
    SetRuntimeMode(false);
    SetRunActive(false);
    MessageCapture messages;
    {
        TForm1 form;
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        form.FormShow({});
        ASSERT_TRUE(form.RunControl().FastMode());
        SheetBuilder b(*form.MainSheet());
        TIOBauteil* supply = b.Place("TBTVcc", 0, 400);
        auto* recorder = dynamic_cast<TBTGraf*>(b.Place("TBTGraf", 600, 0));
        ASSERT_NE(recorder, nullptr);
        b.Net(supply, 0, {{recorder, 2}}, 400); // "E1"
        ASSERT_NE(BindFrontElement(*form.Frontplatte()->RootDesign(), *recorder), nullptr);
        TFPGraf* element = recorder->Graf();
        ASSERT_NE(element, nullptr);
        TYT_Control& bar = *element->ControlBar;

        struct Case {
            const char* timebase;
            int periodMs;
        };
        for (const Case& c : {Case{"1 ms", 1}, Case{"2 ms", 2}}) {
            SCOPED_TRACE(c.timebase);
            constexpr qint64 kRecordMs = 2000;
            QElapsedTimer wall;
            qint64 recordedMs = 0;
            std::size_t samples = 0;
            double lastT = -1;
            // Inside the fast loop: the time base picked in the recorder's selector, Start, two seconds of
            // recording, Stop, then Esc.
            QTimer operate;
            operate.setInterval(10);
            QObject::connect(&operate, &QTimer::timeout, &form, [&] {
                if (!wall.isValid()) {
                    while (bar.TB_Combo->currentText() != QLatin1String(c.timebase)) {
                        const int before = bar.TB_Combo->currentIndex();
                        QTest::keyClick(bar.TB_Combo, Qt::Key_Down);
                        if (bar.TB_Combo->currentIndex() == before) {
                            ADD_FAILURE() << "the selector offers no " << c.timebase;
                            break;
                        }
                    }
                    QTest::mouseClick(bar.SB_Start, Qt::LeftButton);
                    wall.start();
                    return;
                }
                if (wall.elapsed() < kRecordMs)
                    return;
                QTest::mouseClick(bar.SB_Stop, Qt::LeftButton);
                recordedMs = wall.elapsed();
                samples = element->SampleCount(0);
                lastT = samples > 0 ? element->Channel(0)[samples - 1].t : -1;
                operate.stop();
                QApplication::setActiveWindow(&form);
                QTest::keyClick(&form, Qt::Key_Escape);
            });
            operate.start();
            bool returned = false;
            QTimer::singleShot(0, &form, [&] {
                QApplication::setActiveWindow(&form);
                QTest::keyClick(&form, Qt::Key_F9); // the fast loop returns once the run stopped
                returned = true;
            });
            QTRY_VERIFY_WITH_TIMEOUT(returned, 60000);
            EXPECT_FALSE(RunActive());
            ASSERT_GE(recordedMs, kRecordMs);
            const double expected = double(recordedMs) / c.periodMs;
            EXPECT_GE(double(samples), 0.8 * expected) << samples << " samples in " << recordedMs << " ms";
            EXPECT_LE(double(samples), expected + 2) << samples << " samples in " << recordedMs << " ms";
            EXPECT_GE(lastT, 0.8 * double(recordedMs) / 1000.0) << "last t " << lastT;
            EXPECT_LE(lastT, double(recordedMs) / 1000.0) << "last t " << lastT;
        }
    }
    EXPECT_TRUE(messages.empty()) << messages.lastText().toStdString();
    SetProgramFolder(QString());
    SetUserDataFolder(QString());
}
