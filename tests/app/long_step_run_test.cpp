// A run whose step sometimes takes long stops as soon as that step returned. The circuit: a user library that
// waits 300 ms whenever its input rises (code asking a slow instrument), fed by the 1 Hz...1 kHz clock at 10 Hz,
// which catches up one toggle a step, so that after each wait every other step is a rising edge and waits again.
// The user presses Escape on the panel, or clicks the stop button, while a wait is under way: in "Fast" and in
// "Slow" the stop acts once that step returned, before any further step begins, wherever the step ran (in the
// loop, or in the run's own event pass that a busy machine held up for a period).

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include <dlfcn.h>

#include <QAbstractButton>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QTest>
#include <QToolButton>
#include <QWindow>

#include "app/editor_session.h"
#include "app/sheet_builder.h"
#include "components/comm/user_dll.h"
#include "components/sequential/clocks.h"
#include "core/run_control.h"
#include "core/run_state.h"
#include "core/sheet.h"
#include "panel/frontplatte.h"
#include "support/test_paths.h"

using namespace mx;
using namespace mx::test;

namespace {

constexpr int kLimitMs = 60000;

// The library's counters, read and set from the test (the program binds the same library).
struct SlowLibrary {
    void* handle = nullptr;
    std::atomic<int>* hold = nullptr;
    std::atomic<int>* waitsBegun = nullptr;
    std::atomic<int>* waitsEnded = nullptr;
    std::atomic<long>* calls = nullptr;
    long* callsAtWaitEnd = nullptr;
    std::atomic<long>* callsAtStop = nullptr;

    bool Open(const char* path)
    {
        handle = dlopen(path, RTLD_NOW | RTLD_LOCAL);
        if (!handle)
            return false;
        hold = static_cast<std::atomic<int>*>(dlsym(handle, "mx_slow_hold"));
        waitsBegun = static_cast<std::atomic<int>*>(dlsym(handle, "mx_slow_waits_begun"));
        waitsEnded = static_cast<std::atomic<int>*>(dlsym(handle, "mx_slow_waits_ended"));
        calls = static_cast<std::atomic<long>*>(dlsym(handle, "mx_slow_calls"));
        callsAtWaitEnd = static_cast<long*>(dlsym(handle, "mx_slow_calls_at_wait_end"));
        callsAtStop = static_cast<std::atomic<long>*>(dlsym(handle, "mx_slow_calls_at_stop"));
        return hold && waitsBegun && waitsEnded && calls && callsAtWaitEnd && callsAtStop;
    }
    ~SlowLibrary()
    {
        if (handle)
            dlclose(handle);
    }
    void Reset()
    {
        *hold = 1;
        *waitsBegun = 0;
        *waitsEnded = 0;
        *calls = 0;
        *callsAtStop = -1;
    }
};

// What the user's hand does while the step waits: it reaches the program queued, as the window system's events
// do, while the program is busy in the step. A click is queued whole and made once the program lets events
// through: mouse events made ahead (and in another thread) share the pointer's state with those Qt delivers
// meanwhile, which may move the release off the button, as no click of the window system's would.
void PostClick(QAbstractButton* button)
{
    QMetaObject::invokeMethod(
        button, [button] { QTest::mouseClick(button, Qt::LeftButton); }, Qt::QueuedConnection);
}
void PostKey(QWindow* window, Qt::Key key)
{
    QCoreApplication::postEvent(window, new QKeyEvent(QEvent::KeyPress, key, Qt::NoModifier));
    QCoreApplication::postEvent(window, new QKeyEvent(QEvent::KeyRelease, key, Qt::NoModifier));
}

class LongStepRun : public GermanEditorSession {
protected:
    void beforeStart() override
    {
        // The program's own timers.
        program.options.displayTimer = nullptr;
        program.options.simTimer = nullptr;
    }
    void SetUp() override
    {
        GermanEditorSession::SetUp();
        if (HasFatalFailure())
            return;
        panel = shownPanel(QRect(0, 0, 600, 400));
        ASSERT_NE(panel, nullptr);
        const char* path = FakeLibPath("mx_slow_userlib");
        TPlatine& sheet = *form->MainSheet();
        SheetBuilder builder(sheet);
        auto* clock = dynamic_cast<TBTHiTakt*>(builder.Place("TBTHiTakt", 100, 400));
        ASSERT_NE(clock, nullptr);
        clock->Frequency = 10;
        auto* dll = dynamic_cast<TBTDLL*>(builder.Place("TBTDLL", 1200, 400));
        ASSERT_NE(dll, nullptr);
        ConfirmUserLibrary(QString::fromUtf8(path));
        dll->LoadUserDll(QString::fromUtf8(path));
        ASSERT_TRUE(dll->Bound());
        ASSERT_EQ(dll->InputCount, 1);
        builder.Relayout(dll);
        builder.Net(clock, 0, {{dll, 0}}, 800);
        ASSERT_TRUE(library.Open(path)) << dlerror();
    }

    TFrontplatte* panel = nullptr;
    SlowLibrary library;
};

} // namespace

TEST_F(LongStepRun, TheUsersStopActsAsSoonAsTheStepReturned)
{
    auto* stopButton = form->findChild<QToolButton*>(QStringLiteral("SB_Stop"));
    ASSERT_NE(stopButton, nullptr);
    struct Way {
        const char* name;
        std::function<void()> act; // from another thread: only posts
    };
    QWindow* panelWindow = panel->windowHandle();
    ASSERT_TRUE(panelWindow);
    const Way ways[] = {
        {"Escape on the panel", [panelWindow] { PostKey(panelWindow, Qt::Key_Escape); }},
        {"a click on the stop button", [stopButton] { PostClick(stopButton); }},
    };
    for (const bool fast : {true, false}) {
        for (const Way& way : ways) {
            SCOPED_TRACE(std::string(fast ? "Fast, " : "Slow, ") + way.name);
            form->RunControl().SetSpeedMode(fast);
            library.Reset();
            // The hand: once a wait began, the user's stop, then the wait may end. It stops the run however
            // long the wait is in coming, and a stop that never acts ends the run another way, so that a fault
            // fails the test instead of holding it.
            std::atomic<bool> acted{false}, stopLost{false};
            std::thread hand([&] {
                const auto waitFor = [](const std::function<bool()>& done) {
                    const auto limit = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLimitMs);
                    while (!done() && std::chrono::steady_clock::now() < limit)
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    return done();
                };
                acted = waitFor([&] { return *library.waitsBegun > 0; });
                way.act();
                *library.hold = 0;
                if (!waitFor([&] { return *library.callsAtStop >= 0; })) {
                    stopLost = true;
                    QMetaObject::invokeMethod(
                        form.get(), [this] { form->RunControl().RequestStop(); }, Qt::QueuedConnection);
                }
            });
            key(Qt::Key_F9); // "Fast": returns once the run stopped
            const bool stopped = QTest::qWaitFor([] { return !RunActive(); }, 2 * kLimitMs);
            hand.join();
            if (!stopped) {
                form->RunControl().RequestStop();
                QTest::qWaitFor([] { return !RunActive(); }, kLimitMs);
            }
            ASSERT_FALSE(stopLost || !stopped) << "the user's stop did not end the run";
            ASSERT_TRUE(acted) << "no wait began";
            ASSERT_GE(*library.waitsEnded, 1);
            EXPECT_EQ(*library.waitsEnded, 1) << "waits after the one the user stopped in";
            EXPECT_EQ(*library.callsAtStop - library.callsAtWaitEnd[0], 0) << "steps after the wait";
        }
    }
}
