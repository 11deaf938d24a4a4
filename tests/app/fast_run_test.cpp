// A fast run of the main window as the program makes it (real timers, front panel): the loop lets the 50 ms
// display ticks through while it steps, and a stop that a timer asks for through the event loop ends the run.

#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTemporaryDir>
#include <QTimer>

#include "core/folders.h"
#include "core/run_control.h"
#include "core/run_state.h"
#include "core/sheet.h"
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
