// Every timer of a run keeps wall time in the real main window: in "Fast" and in "Slow", with the line-state and
// component-state views on, in a circuit of more than a thousand components whose wires all toggle. A pause (a
// paint, a busy machine) is made up at once, so counts over ten seconds of wall time match the periods. And
// painting does not pace the run: windows paint at a few tens of Hz.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>

#include <time.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QScreen>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "app/sheet_builder.h"
#include "components/analog/analog_arith.h"
#include "components/control/measure.h"
#include "components/files/recorder.h"
#include "components/files/sampler.h"
#include "components/sequential/clocks.h"
#include "components/sequential/timers.h"
#include "core/folders.h"
#include "core/registry.h"
#include "core/run_control.h"
#include "core/run_state.h"
#include "core/sheet.h"
#include "instruments/bt_graf.h"
#include "instruments/yt_recorder.h"
#include "panel/design.h"
#include "panel/frontplatte.h"
#include "panel/leds.h"
#include "panel/panel_binding.h"
#include "platform/clock.h"
#include "platform/paths.h"
#include "shell/main_window.h"
#include "support/message_capture.h"
#include "support/test_components.h"

using namespace mx;
using namespace mx::test;

namespace {

std::int64_t nowNs(clockid_t clock)
{
    timespec ts{};
    clock_gettime(clock, &ts);
    return std::int64_t(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}

// How long this thread has waited for a processor while it had work (the machine busy with others), ns.
std::int64_t runQueueWaitNs()
{
    QFile f(QStringLiteral("/proc/thread-self/schedstat"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    return f.readAll().split(' ').value(1).trimmed().toLongLong();
}

// The pauses between two steps, with the part in which the machine did not run the program (the thread off the
// processor): what a busy machine takes, not what the program spends.
struct Pause {
    std::int64_t end; // steady clock, ns
    std::int64_t length, offCpu;
};

// Counts the falling edges at its input; the one that meters also records the pauses between steps.
class EdgeCounter : public TGrundBT {
    MX_CLASS(EdgeCounter, TGrundBT)
public:
    EdgeCounter() = default;
    void Create() override
    {
        inherited::Create();
        SetInputCount(1);
        SetOutputCount(0);
        ShortName = "EDG";
    }
    void Calculate() override
    {
        const bool level = ReadInputLogic(0);
        if (!level && m_previous)
            ++falls;
        m_previous = level;
        ++steps;
        if (!meter)
            return;
        const std::int64_t wall = nowNs(CLOCK_MONOTONIC), cpu = nowNs(CLOCK_THREAD_CPUTIME_ID);
        if (lastStep != 0) {
            std::rotate(lastGaps.begin(), lastGaps.begin() + 1, lastGaps.end());
            lastGaps.back() = wall - lastStep;
            const std::int64_t offCpu = (wall - lastStep) - (cpu - m_lastCpu);
            if (offCpu > 300000 || wall - lastStep > 500000)
                pauses.push_back({wall, wall - lastStep, offCpu});
        }
        lastStep = wall;
        m_lastCpu = cpu;
    }
    std::int64_t falls = 0;
    std::int64_t steps = 0;
    bool meter = false;
    std::int64_t lastStep = 0; // steady clock, ns
    std::array<std::int64_t, 3> lastGaps{}; // between the last steps, ns
    std::vector<Pause> pauses;

private:
    bool m_previous = false;
    std::int64_t m_lastCpu = 0;
};
MX_CLASS_IMPL(EdgeCounter)

qint64 lineCount(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    return f.readAll().count('\n');
}

} // namespace

TEST(RunClocks, EveryTimerKeepsWallTimeInBothSpeedModesWithTheLiveViewsOnABigCircuit)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    SetProgramFolder(dir.path() + "/");
    SetUserDataFolder(dir.path() + "/user/");
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("Data"))); // the data recorder's folder
    SetRuntimeMode(false);
    SetRunActive(false);
    RegisterClass<EdgeCounter>();
    MessageCapture messages;
    {
        TForm1 form;
        form.resize(1280, 900);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        form.FormShow({});
        TPlatine& sheet = *form.MainSheet();
        SheetBuilder b(sheet);
        int channel = 0;
        auto counter = [&](TIOBauteil* from, int output) {
            auto made = NewObject<EdgeCounter>();
            made->X = 5000;
            made->Y = from->Y;
            made->DoLayout();
            auto* c = static_cast<EdgeCounter*>(sheet.Add(std::move(made)));
            b.Net(from, output, {{c, 0}}, 4000 + (channel += 20));
            return c;
        };

        // The timers of the run, each with what it makes a second: falling edges of a clock, pulses of a
        // monoflop, frames of the sampler, lines of the data recorder. Sources on the left, each on a row of
        // its own, what they drive further right on rows below them.
        auto* clock100ms = dynamic_cast<TBTTaktgeber*>(b.Place("TBTTaktgeber", 0, 0));
        clock100ms->Interval = 1; // 100 ms: the level changes at every 50 ms tick
        auto* adjustable = dynamic_cast<TBTTaktgeber_ES*>(b.Place("TBTTaktgeber_ES", 0, 600));
        // "f" open reads 0: n = 1, a change every second tick, a period of 200 ms
        auto* clock1kHz = dynamic_cast<TBTHiTakt*>(b.Place("TBTHiTakt", 0, 1200));
        clock1kHz->Frequency = 1000;
        auto* clock100Hz = dynamic_cast<TBTHiTakt*>(b.Place("TBTHiTakt", 0, 1800));
        clock100Hz->Frequency = 100;
        auto* twenty = dynamic_cast<TBTFest*>(b.Place("TBTFest", 0, 2400));
        twenty->Value = 20;
        auto* five = dynamic_cast<TBTFest*>(b.Place("TBTFest", 0, 3000));
        five->Value = 0.005L;
        TIOBauteil* supply = b.Place("TBTVcc", 0, 3600);
        auto* delay = dynamic_cast<TBTOnOffDelay*>(b.Place("TBTOnOffDelay", 2000, 4200));
        delay->OnDelay = delay->OffDelay = 1; // the 100 ms clock, one 50 ms tick later
        auto* vco = dynamic_cast<TBTVCO*>(b.Place("TBTVCO", 2000, 4800));
        auto* mono = dynamic_cast<TBTMonoFlop*>(b.Place("TBTMonoFlop", 2000, 5400));
        mono->Duration = 0.0095L;
        mono->Retrigger = false;
        auto* monoDyn = dynamic_cast<TBTMonoFlopDyn*>(b.Place("TBTMonoFlopDyn", 2000, 6000));
        monoDyn->Retrigger = false;
        auto* lines = dynamic_cast<TBTMesswertRecorder*>(b.Place("TBTMesswertRecorder", 2000, 6600));
        lines->FilePrefix = "Zeilen";
        auto* sampler = dynamic_cast<TBTSampler*>(b.Place("TBTSampler", 2000, 7200));
        ASSERT_NE(sampler, nullptr);
        sampler->SampleInterval = 1; // "RUN" and "P/R" open read HIGH: it records from the first step
        sampler->SetChannelCount(1);
        b.Relayout(sampler);
        auto* recorder = dynamic_cast<TBTGraf*>(b.Place("TBTGraf", 2000, 7800));
        auto* clock400ms = dynamic_cast<TBTTaktgeber*>(b.Place("TBTTaktgeber", 0, -600));
        clock400ms->Interval = 4;
        // Two samples every 0.1 s of the 0.4 s clock: 0, 2.5, 5, 2.5, 0, ... a falling edge every 0.4 s
        auto* mean = dynamic_cast<TBTMittelwert*>(b.Place("TBTMittelwert", 2000, 8400));
        mean->SetSampleInterval(0.1L);
        mean->SampleCount = 2;
        ASSERT_TRUE(clock100ms && adjustable && clock1kHz && clock100Hz && twenty && five && supply && delay &&
                    vco && mono && monoDyn && lines && recorder && clock400ms && mean);
        b.Net(clock100ms, 0, {{delay, 0}, {lines, 1}}, 800); // the recorder's "|Add"
        b.Net(clock1kHz, 0, {{mono, 0}}, 900);
        b.Net(clock100Hz, 0, {{monoDyn, 0}}, 1000);
        b.Net(twenty, 0, {{vco, 0}}, 1100);
        b.Net(five, 0, {{monoDyn, 1}}, 1200); // "T"
        b.Net(supply, 0, {{recorder, 2}}, 1300); // "E1"
        b.Net(clock400ms, 0, {{mean, 0}}, 1400);

        struct Timer {
            const char* name;
            EdgeCounter* edges;
            double fast, slow; // per second; 0: not measured in that mode
            double tolerance;
            // A pulse lasts its time on the clock while the steps that make up a pause come close together:
            // the edges in them fall into one pulse. A pause longer than the time from a pulse's end to the next
            // edge (`slack`) that the machine made, or made long (the program off the processor for longer than
            // the slack, or its own part within the slack), may cost the pulses of its length and one edge
            // period (`quantum`); a pause the program's own work made that long is not excused. Shorter pauses
            // cost a pulse only when they add up to the slack within one period (the edge seen late, then the
            // pulse's end and the next edge in one step): the machine's share of them is bounded by the time
            // the run's thread waited for a processor, a pulse for every slack of it.
            double slackMs = 0, quantumMs = 0;
        };
        const Timer timers[] = {
            {"slow clock, 0.1 s", counter(clock100ms, 0), 10, 10, 0.01},
            {"adjustable slow clock, n = 1", counter(adjustable, 0), 5, 5, 0.01},
            {"switch delay, 1 x 50 ms", counter(delay, 0), 10, 10, 0.01},
            // one step per millisecond in "Slow": a change per step, about 500 Hz
            {"fast clock, 1 kHz", counter(clock1kHz, 0), 1000, 500, 0.01},
            {"fast clock, 100 Hz", counter(clock100Hz, 0), 100, 100, 0.01},
            {"voltage-controlled clock, 20 Hz", counter(vco, 0), 20, 20, 0.01},
            {"mean value, a sample every 0.1 s", counter(mean, 0), 2.5, 2.5, 0.01},
            {"adjustable monoflop, 5 ms on 100 Hz", counter(monoDyn, 1), 100, 100, 0.01, 5, 10},
            {"monoflop, 9.5 ms on 1 kHz", counter(mono, 1), 100, 0, 0.01, 0.5, 1},
        };
        timers[0].edges->meter = true;
        const EdgeCounter& meter = *timers[0].edges;

        // More than a thousand inverters in chains on a 100 Hz clock: every wire changes its level.
        auto* chainClock = dynamic_cast<TBTHiTakt*>(b.Place("TBTHiTakt", 0, 9000));
        chainClock->Frequency = 100;
        std::vector<std::pair<TIOBauteil*, int>> heads;
        for (int row = 0; row < 40; ++row) {
            TIOBauteil* previous = b.Place("TBTInverter", 800, 9000 + row * 300);
            heads.push_back({previous, 0});
            for (int i = 1; i < 30; ++i)
                previous = b.Attach("TBTInverter", 800 + i * 300, previous, 0, 0);
        }
        b.Net(chainClock, 0, heads, 500);

        ASSERT_NE(BindFrontElement(*form.Frontplatte()->RootDesign(), *recorder), nullptr);
        TFPGraf* element = recorder->Graf();
        ASSERT_NE(element, nullptr);
        TYT_Control& bar = *element->ControlBar;
        auto* speed = qobject_cast<QComboBox*>(form.Control(QStringLiteral("cbSpeed")));
        auto* levels = qobject_cast<QToolButton*>(form.Control(QStringLiteral("SB_HILO")));
        auto* states = qobject_cast<QToolButton*>(form.Control(QStringLiteral("SB_Status")));
        auto* status = qobject_cast<QLabel*>(form.Control(QStringLiteral("Status")));
        ASSERT_TRUE(speed && levels && states && status);

        struct Run {
            const char* name;
            bool slow;
            bool views; // line-state and component-state views
        };
        for (const Run& r : {Run{"Fast", false, false}, Run{"Fast, live views", false, true},
                             Run{"Slow, live views", true, true}, Run{"Slow", true, false}}) {
            SCOPED_TRACE(r.name);
            // The speed box and the view buttons as the user sets them before F9.
            speed->setFocus();
            QTest::keyClick(speed, r.slow ? Qt::Key_Down : Qt::Key_Up);
            ASSERT_EQ(form.RunControl().FastMode(), !r.slow);
            if (levels->isChecked() != r.views)
                QTest::mouseClick(levels, Qt::LeftButton);
            if (states->isChecked() != r.views)
                QTest::mouseClick(states, Qt::LeftButton);

            // Inside the run: the recorder's time base chosen, a second to settle, then Start; ten seconds of
            // wall time later the counts are taken and Stop pressed, then Esc.
            constexpr qint64 kSettleMs = 1000, kMeasureMs = 10000;
            struct Counts {
                std::vector<std::int64_t> edges;
                std::int64_t steps = 0;
                qint64 frames = 0, lines = 0;
                std::int64_t at = 0; // steady clock, ns
                std::int64_t waited = 0; // the run's thread waiting for a processor, ns
            };
            // The counts are taken when the run made up every pause: the 100 Hz clock is less than one of its
            // periods behind the clock, the last step is fresh and, in "Slow", the last steps came a millisecond
            // apart (made-up steps come back to back).
            auto caughtUp = [&] {
                const std::int64_t now = nowNs(CLOCK_MONOTONIC);
                if (meter.lastStep == 0 || now - meter.lastStep > 3000000)
                    return false;
                const double behind = double(GetClock().PerformanceCounter() - clock100Hz->StartStamp) /
                                          double(PerfFrequency()) -
                                      double(clock100Hz->ToggleIndex) / 200.0;
                if (behind > 0.01)
                    return false;
                if (!r.slow)
                    return true;
                return std::all_of(meter.lastGaps.begin(), meter.lastGaps.end(),
                                   [](std::int64_t gap) { return gap >= 600000; });
            };
            auto take = [&] {
                Counts c;
                c.at = nowNs(CLOCK_MONOTONIC);
                c.waited = runQueueWaitNs();
                for (const Timer& t : timers)
                    c.edges.push_back(t.edges->falls);
                c.steps = timers[0].edges->steps;
                c.frames = QFileInfo(sampler->TempFileName).size() / 4; // one channel: 4 bytes a frame
                c.lines = lineCount(lines->FilePath);
                return c;
            };
            Counts before, after;
            QElapsedTimer run, recording, wall;
            qint64 measuredMs = 0, recordedMs = 0;
            std::int64_t waitedAtStart = 0, waitedWhileRecording = 0;
            double lastT = -1;
            std::vector<int> rates; // what the rate display shows, once a second while measuring
            bool done = false;
            QTimer operate;
            operate.setInterval(10);
            QObject::connect(&operate, &QTimer::timeout, &form, [&] {
                if (!RunActive() || done)
                    return;
                if (!run.isValid()) {
                    while (bar.TB_Combo->currentText() != QLatin1String("1 ms")) {
                        const int was = bar.TB_Combo->currentIndex();
                        QTest::keyClick(bar.TB_Combo, Qt::Key_Down);
                        if (bar.TB_Combo->currentIndex() == was)
                            break;
                    }
                    run.start();
                    return;
                }
                if (!recording.isValid()) {
                    if (run.elapsed() < kSettleMs)
                        return;
                    QTest::mouseClick(bar.SB_Start, Qt::LeftButton);
                    recording.start();
                    waitedAtStart = runQueueWaitNs();
                    return;
                }
                // The counts start a moment after the click, once the run made up what the click held up.
                if (!wall.isValid()) {
                    if (recording.elapsed() < 200 || !caughtUp())
                        return;
                    before = take();
                    wall.start();
                    return;
                }
                if (wall.elapsed() < kMeasureMs) {
                    if (wall.elapsed() >= 500 + 1000 * qint64(rates.size())) // once a second
                        rates.push_back(status->text().section(QLatin1Char(' '), 0, 0).toInt());
                    return;
                }
                if (!caughtUp())
                    return;
                after = take();
                measuredMs = (after.at - before.at) / 1000000;
                recordedMs = recording.elapsed();
                waitedWhileRecording = after.waited - waitedAtStart;
                QTest::mouseClick(bar.SB_Stop, Qt::LeftButton);
                const std::size_t samples = element->SampleCount(0);
                lastT = samples > 0 ? element->Channel(0)[samples - 1].t : -1;
                done = true;
                QApplication::setActiveWindow(&form);
                QTest::keyClick(&form, Qt::Key_Escape);
            });
            operate.start();
            bool returned = false;
            QTimer::singleShot(0, &form, [&] {
                QApplication::setActiveWindow(&form);
                QTest::keyClick(&form, Qt::Key_F9); // "Fast" returns once the run stopped
                returned = true;
            });
            // The program's own way of waiting: the event loop sleeps until the next event.
            QElapsedTimer limit;
            limit.start();
            while (!(returned && done && !RunActive()) && limit.elapsed() < 120000)
                QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
            ASSERT_TRUE(returned && done && !RunActive());
            ASSERT_GE(measuredMs, kMeasureMs);
            const double seconds = double(after.at - before.at) / 1e9;
            // A machine too busy to give the run's thread a processor whenever it has work (other programs, not
            // the run) leaves "Slow" behind the clock for good, beyond what a pause asks to make up: a count may
            // fall short by what fits into the time the thread waited for one, and by no more.
            const double starvedSeconds = double(after.waited - before.waited) / 1e9;
            auto expectRate = [&](const char* what, double count, double perSecond, double tolerance) {
                const double expected = perSecond * seconds;
                const double margin = std::max(1.0, tolerance * expected);
                EXPECT_GE(count, expected - margin - perSecond * starvedSeconds)
                    << what << ": " << count << " in " << measuredMs << " ms, " << perSecond
                    << " a second expected; the run waited " << starvedSeconds << " s for a processor";
                EXPECT_LE(count, expected + margin)
                    << what << ": " << count << " in " << measuredMs << " ms, " << perSecond << " a second expected";
            };
            for (std::size_t i = 0; i < std::size(timers); ++i) {
                const Timer& t = timers[i];
                const double perSecond = r.slow ? t.slow : t.fast;
                if (perSecond <= 0)
                    continue;
                const double count = double(after.edges[i] - before.edges[i]);
                if (t.slackMs == 0) {
                    expectRate(t.name, count, perSecond, t.tolerance);
                    continue;
                }
                double excusedMs = 0, longestMs = 0;
                int excused = 0;
                // In "Slow" a pulse starts and ends at steps a millisecond apart: a pulse whose edge was seen
                // late ends up to a step later, so a pause one step shorter than the slack may already make
                // its end and the next edge meet in one step, and the non-retriggering monoflop drops the edge.
                const double slack = (r.slow ? t.slackMs - 1.0 : t.slackMs) * 1e6;
                auto inWindow = [&](const Pause& p) { return p.end > before.at && p.end <= after.at; };
                auto machines = [&](const Pause& p) {
                    return p.length > slack && !(p.offCpu <= slack && p.length - p.offCpu > slack);
                };
                // What a failure needs to tell the program's pauses from the machine's: those not excused that
                // still came close to the slack, and how many of them the program's own work made long.
                int near = 0, own = 0;
                for (const Pause& p : meter.pauses) {
                    if (!inWindow(p))
                        continue;
                    if (machines(p)) {
                        excusedMs += double(p.length) / 1e6 + t.quantumMs;
                        longestMs = std::max(longestMs, double(p.length) / 1e6);
                        ++excused;
                    } else if (p.length > slack / 2) {
                        ++near;
                        if (p.length - p.offCpu > slack / 2)
                            ++own;
                    }
                }
                const double expected = perSecond * seconds;
                const double least =
                    perSecond * std::max(0.0, seconds - excusedMs / 1000.0) - starvedSeconds * 1e9 / slack;
                EXPECT_GE(count, least - std::max(1.0, t.tolerance * least))
                    << t.name << ": " << count << " in " << measuredMs << " ms, " << perSecond
                    << " a second expected; " << excused << " pauses of the machine excused, " << excusedMs
                    << " ms, the longest " << longestMs << " ms; the run waited " << starvedSeconds
                    << " s for a processor; " << near << " pauses over half the slack not "
                    << "excused, " << own << " of them mostly the program's own work";
                EXPECT_LE(count, expected + std::max(1.0, t.tolerance * expected))
                    << t.name << ": " << count << " in " << measuredMs << " ms";
            }
            expectRate("sampler, 1 ms", double(after.frames - before.frames), 1000, 0.01);
            expectRate("data recorder on the 0.1 s clock", double(after.lines - before.lines), 10, 0.01);
            // The Y(t) recorder stamps sample n with n ms: its time axis keeps up with the clock.
            const double recorded = double(recordedMs) / 1000.0;
            EXPECT_GE(lastT, recorded - 0.02 * recorded - double(waitedWhileRecording) / 1e9)
                << "Y(t) recorder at 1 ms: last t " << lastT << " after " << recordedMs << " ms";
            EXPECT_LE(lastT, recorded + 0.02 * recorded)
                << "Y(t) recorder at 1 ms: last t " << lastT << " after " << recordedMs << " ms";
            if (r.slow) {
                // One step per millisecond, and the rate display shows what was achieved, a second at a time (a
                // pause at the end of one is made up in the next).
                expectRate("steps in \"Slow\"", double(after.steps - before.steps), 1000, 0.02);
                ASSERT_GE(rates.size(), 5u);
                std::sort(rates.begin(), rates.end());
                const int middle = rates[rates.size() / 2];
                EXPECT_GE(middle, 1000 - 20 - 1000 * starvedSeconds / seconds)
                    << "the middle of " << rates.size() << " rates shown; the run waited " << starvedSeconds
                    << " s for a processor";
                EXPECT_LE(middle, 1000 + 20) << "the middle of " << rates.size() << " rates shown";
            }
        }
    }
    EXPECT_TRUE(messages.empty()) << messages.lastText().toStdString();
    SetProgramFolder(QString());
    SetUserDataFolder(QString());
}

// While a run is on, a window paints at a few tens of Hz however often its elements change: twenty LEDs on a
// 1 kHz clock ask for a paint at every event pass, more than a thousand times a second. A change still shows
// within a paint or two: a LED switched on by the test is green on the screen soon after.
TEST(RunClocks, WindowsPaintAtAFewTensOfHertzAndShowTheLatestState)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    SetProgramFolder(dir.path() + "/");
    SetUserDataFolder(dir.path() + "/user/");
    SetRuntimeMode(false);
    SetRunActive(false);
    RegisterTestComponents();
    MessageCapture messages;
    {
        TForm1 form;
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        form.FormShow({});
        SheetBuilder b(*form.MainSheet());
        TDesign& design = *form.Frontplatte()->RootDesign();
        auto* clock = dynamic_cast<TBTHiTakt*>(b.Place("TBTHiTakt", 0, 0));
        ASSERT_NE(clock, nullptr);
        clock->Frequency = 1000;
        std::vector<std::pair<TIOBauteil*, int>> blinking;
        for (int i = 0; i < 20; ++i) {
            TIOBauteil* led = b.Place("TBTLed", 1000, i * 300);
            ASSERT_NE(BindFrontElement(design, *led), nullptr);
            blinking.push_back({led, 0});
        }
        b.Net(clock, 0, blinking, 500);
        auto* source = dynamic_cast<TestSource*>(b.Place("TestSource", 0, 7000));
        ASSERT_NE(source, nullptr);
        source->logic = true;
        TIOBauteil* switched = b.Place("TBTLed", 1000, 7000);
        auto* led = dynamic_cast<TPLED*>(BindFrontElement(design, *switched));
        ASSERT_NE(led, nullptr);
        b.Net(source, 0, {{switched, 0}}, 500);
        // What the screen shows at the LED's centre.
        auto shown = [&] {
            QWidget* window = led->window();
            const QImage screen = window->screen()->grabWindow(window->winId()).toImage();
            return screen.pixelColor(led->mapTo(window, led->rect().center()) * screen.devicePixelRatio());
        };
        const QColor green(0, 255, 0); // the LED's first colour, 65280

        struct Paints : QObject {
            std::int64_t count = 0;
            bool eventFilter(QObject*, QEvent* e) override
            {
                count += e->type() == QEvent::UpdateRequest;
                return false;
            }
        };
        for (const bool slow : {false, true}) {
            SCOPED_TRACE(slow ? "Slow" : "Fast");
            form.RunControl().SetSpeedMode(!slow);
            source->value = 0;
            Paints paints;
            QElapsedTimer wall;
            qint64 countedMs = 0;
            std::int64_t painted = 0;
            QColor before, after;
            qint64 onAfterMs = -1;
            QElapsedTimer switchedOn;
            QTimer operate;
            operate.setInterval(10);
            QObject::connect(&operate, &QTimer::timeout, &form, [&] {
                if (!RunActive())
                    return;
                if (!wall.isValid()) {
                    led->window()->installEventFilter(&paints);
                    wall.start();
                    return;
                }
                if (!switchedOn.isValid()) {
                    if (wall.elapsed() < 2000)
                        return;
                    painted = paints.count;
                    countedMs = wall.elapsed();
                    before = shown();
                    source->value = 5;
                    switchedOn.start();
                    return;
                }
                if (shown() != green && switchedOn.elapsed() < 5000)
                    return;
                onAfterMs = switchedOn.elapsed();
                after = shown();
                led->window()->removeEventFilter(&paints);
                operate.stop();
                form.RunControl().RequestStop();
            });
            operate.start();
            bool returned = false;
            QTimer::singleShot(0, &form, [&] {
                form.StartRunFromKey();
                returned = true;
            });
            QElapsedTimer limit;
            limit.start();
            while (!(returned && onAfterMs >= 0 && !RunActive()) && limit.elapsed() < 60000)
                QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
            ASSERT_TRUE(returned && onAfterMs >= 0 && !RunActive());
            const double perSecond = double(painted) * 1000.0 / double(countedMs);
            EXPECT_LE(perSecond, 60) << painted << " paints in " << countedMs << " ms";
            EXPECT_GE(perSecond, 10) << painted << " paints in " << countedMs << " ms";
            EXPECT_NE(before, green) << "the LED was on before the test switched it";
            EXPECT_EQ(after, green) << "the LED still not green " << onAfterMs << " ms after the switch";
        }
    }
    EXPECT_TRUE(messages.empty()) << messages.lastText().toStdString();
    SetProgramFolder(QString());
    SetUserDataFolder(QString());
}
