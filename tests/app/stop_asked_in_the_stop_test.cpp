// A stop asked for while the devices are being stopped: the project opened from its file as the command line
// opens it, F9, and a device whose stop pauses (as a relay card pauses after switching its outputs off), then
// writes its last frame and waits for its peer's answer to it, as a device that reports its outputs off does.
// Every way a user asks the stop (Esc in the main window or in the panel, the stop button, the panel's close
// box during a run, closing the main window) given while that device waits in the run's stop, or in the
// release of the devices around a dialog opened during the run: the stop is the one under way, and its waits
// run to their end, so the last frame goes out after its pause and is answered. Given while a device waits in
// the run's start, the same requests end that wait at once.

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>
#include <QCloseEvent>
#include <QDialog>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTest>
#include <QWindow>

#include "app/program_runner.h"
#include "app/sheet_builder.h"
#include "app/test_hand.h"
#include "core/folders.h"
#include "core/run_state.h"
#include "core/sheet.h"
#include "io/hardware_component.h"
#include "io/io_services.h"
#include "panel/frontplatte.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "shell/main_window.h"
#include "support/fake_device.h"
#include "support/message_capture.h"
#include "support/test_components.h"

using namespace mx;
using namespace mx::test;

namespace {

// The device's stop: a pause, the last frame, then the peer's answer, which comes this long after the frame.
// Long enough for a request to come in during each wait on a busy machine.
constexpr double kStopPauseMs = 300;
constexpr qint64 kAnswerAfterMs = 300;
constexpr int kAnswerLimitMs = 20000;
// A wait in the start that a stop request ends at once (far below its length).
constexpr double kStartWaitMs = 20000;
constexpr qint64 kStartWaitEndsWithinMs = 10000;

// Where the device waits when the request is given.
enum class Phase {
    Start,   // in the run's start
    Stop,    // in the run's stop (Esc began it)
    Release, // in the release of the devices for "Hardware" (the panel's button) opened during the run
};

const char* phaseName(Phase p)
{
    switch (p) {
    case Phase::Start:
        return "in the run's start";
    case Phase::Stop:
        return "in the run's stop";
    case Phase::Release:
        return "in the devices' release for a dialog";
    }
    return "";
}

void key(QWidget* window, Qt::Key k, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QApplication::setActiveWindow(window);
    QTest::keyClick(window, k, modifiers);
}

struct Request {
    const char* name;
    std::function<void(TForm1&)> give;
    // The phases in which it asks the stop (the panel's close box asks it only while the panel runs).
    std::vector<Phase> phases;
    bool closes;
};

const std::vector<Request>& requests()
{
    const std::vector<Phase> all{Phase::Start, Phase::Stop, Phase::Release};
    static const std::vector<Request> table = {
        {"Esc in the main window", [](TForm1& f) { key(&f, Qt::Key_Escape); }, all, false},
        {"the stop button",
         [](TForm1& f) {
             QWidget* button = f.Control(QStringLiteral("SB_Stop"));
             ASSERT_NE(button, nullptr);
             QApplication::setActiveWindow(&f);
             QTest::mouseClick(button, Qt::LeftButton);
         },
         all, false},
        {"Esc in the panel", [](TForm1& f) { key(f.Frontplatte(), Qt::Key_Escape); }, all, false},
        {"the panel's close box",
         [](TForm1& f) {
             QCloseEvent request;
             QCoreApplication::sendEvent(f.Frontplatte()->windowHandle(), &request);
         },
         {Phase::Release}, false},
        {"closing the main window",
         [](TForm1& f) {
             QCloseEvent request;
             QCoreApplication::sendEvent(f.windowHandle(), &request);
         },
         all, true},
    };
    return table;
}

// What one stop of the device did.
struct DeviceStop {
    qint64 frameAtMs = -1; // when the last frame went out, from the stop's beginning
    bool answered = false;
};

class StopAskedInTheStop : public ::testing::TestWithParam<bool> {
protected:
    bool fast() const { return GetParam(); }

    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        SetProgramFolder(dir.path() + "/");
        SetUserDataFolder(dir.path() + "/user/");
        SetRuntimeMode(false);
        SetRunActive(false);
        RegisterTestComponents();
        RegisterFakeDevices();
        IniFile speed(dir.filePath("Settings/SPEED.INI"));
        speed.WriteBool("Speed", "Fast", fast());
        speed.UpdateFile();
        path = dir.filePath(QStringLiteral("Anlage.prj"));
        // The project: the device and an LED on its first input.
        TForm1 editor;
        editor.FormShow({});
        TPlatine& sheet = *editor.MainSheet();
        auto* hw = dynamic_cast<TBTHardware*>(sheet.Add(CreateStoredObject("TFakeDevice")));
        ASSERT_NE(hw, nullptr);
        SheetBuilder b(sheet);
        b.Relayout(hw);
        TIOBauteil* led = b.Place("TBTLed", 900, 0);
        b.Net(hw, 0, {{led, 0}}, 600);
        ASSERT_TRUE(editor.SaveProject(path));
    }
    void TearDown() override
    {
        hand.stop();
        form.reset();
        SetRunActive(false);
        SetProgramFolder(QString());
        SetUserDataFolder(QString());
    }

    // The program on the project, as the command line opens it, with the device's start and stop scripted.
    void startProgram(Phase when, const Request& request)
    {
        phase = when;
        give = &request;
        given = began = false;
        waitsIn = false;
        startWaitedMs = -1;
        stops.clear();
        form = std::make_unique<TForm1>();
        closed = false;
        QObject::connect(form.get(), &TForm1::closed, [this] { closed = true; });
        form->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(form.get()));
        ASSERT_EQ(form->RunControl().FastMode(), fast());
        form->FormShow({path});
        auto* device = dynamic_cast<TFakeDevice*>(FindFirst<TBTHardware>(*form->MainSheet())->Device.get());
        ASSERT_NE(device, nullptr);
        if (when == Phase::Start)
            device->onStart = [this](TFakeDevice& d) {
                QElapsedTimer t;
                t.start();
                waitsIn = true;
                d.OutPort().WaitMs(kStartWaitMs);
                waitsIn = false;
                startWaitedMs = t.elapsed();
            };
        device->onStop = [this](TFakeDevice& d) {
            QElapsedTimer t;
            t.start();
            DeviceStop stop;
            waitsIn = true;
            d.OutPort().WaitMs(kStopPauseMs);
            stop.frameAtMs = t.elapsed();
            stop.answered =
                WaitForAnswer(kAnswerLimitMs, [&] { return t.elapsed() >= stop.frameAtMs + kAnswerAfterMs; });
            waitsIn = false;
            stops.push_back(stop);
        };
        hand.start();
    }

    // One pass of the test's hand: the stop or the dialog that brings the phase, then the request inside the
    // device's wait, once; a dialog opened once the release is over is closed.
    void pollOnce()
    {
        if (!form)
            return;
        if (auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
            dialog->reject();
            return;
        }
        if (given)
            return;
        const bool stepped = RunActive() && form->MainSheet()->StepCounter >= 3;
        if (phase != Phase::Start && stepped && !began) {
            began = true;
            if (phase == Phase::Stop)
                key(form.get(), Qt::Key_Escape);
            else
                form->HardwareHook(); // the panel's "Hardware" button
            return;
        }
        const bool now = phase == Phase::Start ? waitsIn && !RunActive() : waitsIn && began;
        if (!now)
            return;
        given = true;
        give->give(*form);
        EXPECT_FALSE(closed) << "closed inside the wait";
    }

    QTemporaryDir dir;
    QString path;
    MessageCapture messages;
    std::unique_ptr<TForm1> form;
    TestHand hand{[this] { pollOnce(); }};
    Phase phase = Phase::Stop;
    const Request* give = nullptr;
    bool given = false, began = false, waitsIn = false, closed = false;
    qint64 startWaitedMs = -1;
    std::vector<DeviceStop> stops;
};

} // namespace

TEST_P(StopAskedInTheStop, TheStopsWaitsRunToTheirEndAndTheStartsEnd)
{
    for (const Request& r : requests())
        for (const Phase p : r.phases) {
            SCOPED_TRACE(std::string(r.name) + ", given " + phaseName(p));
            messages.clear();
            startProgram(p, r);
            ASSERT_FALSE(HasFatalFailure());
            key(form.get(), Qt::Key_F9);
            ASSERT_TRUE(QTest::qWaitFor([this] { return given && !RunActive() && !StepUnderWay(); }, 60000))
                << "given: " << given;
            if (r.closes)
                ASSERT_TRUE(QTest::qWaitFor([this] { return closed; }, 30000));
            // What the request left waiting has had its turn (the dialog after a release).
            ASSERT_TRUE(QTest::qWaitFor([] { return !detail::g_workAfterStep; }, 30000));
            hand.stop();
            if (p == Phase::Start) {
                ASSERT_GE(startWaitedMs, 0);
                EXPECT_LT(startWaitedMs, kStartWaitEndsWithinMs) << "the request did not end the start's wait";
            }
            // The device stopped once (a device the release stopped is not stopped again by the run's stop),
            // paused in full, then wrote its frame, and its peer's answer was waited for.
            EXPECT_EQ(stops.size(), 1u) << "the device's stops";
            ASSERT_FALSE(stops.empty());
            for (const DeviceStop& s : stops) {
                EXPECT_GE(s.frameAtMs, qint64(kStopPauseMs)) << "the request cut the stop's pause";
                EXPECT_TRUE(s.answered) << "the request cut the wait for the answer to the last frame";
            }
            EXPECT_EQ(closed, r.closes);
            EXPECT_FALSE(RunActive());
            // Nothing was changed: closing asks nothing.
            EXPECT_TRUE(messages.empty()) << messages.lastText().toStdString();
            form.reset();
        }
}

INSTANTIATE_TEST_SUITE_P(Speeds, StopAskedInTheStop, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return std::string(info.param ? "Fast" : "Slow");
                         });
