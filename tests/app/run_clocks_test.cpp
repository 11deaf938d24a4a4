// Every timer of a run keeps wall time in the real main window: in "Fast" and in "Slow", with the line-state and
// component-state views on, in a circuit of more than a thousand components whose wires all toggle. A pause (a
// paint, a busy machine) is made up at once, so counts over ten seconds of wall time match the periods.

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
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
#include "panel/frontplatte.h"
#include "panel/panel_binding.h"
#include "platform/paths.h"
#include "shell/main_window.h"
#include "support/message_capture.h"

using namespace mx;
using namespace mx::test;

namespace {

// Counts the falling edges at its input.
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
    }
    std::int64_t falls = 0;
    std::int64_t steps = 0;

private:
    bool m_previous = false;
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
            // A pulse lasts its time on the clock, while the steps that make up a pause come close together:
            // the clock's edges in them fall into one pulse. The monoflops' bounds leave room for the pauses a
            // busy machine makes.
            {"adjustable monoflop, 5 ms on 100 Hz", counter(monoDyn, 1), 100, 100, 0.2},
            // A pulse that ends half a millisecond before the next edge: a step held up by the machine at that
            // moment costs a pulse.
            {"monoflop, 9.5 ms on 1 kHz", counter(mono, 1), 100, 0, 0.1},
        };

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
            };
            auto take = [&] {
                Counts c;
                for (const Timer& t : timers)
                    c.edges.push_back(t.edges->falls);
                c.steps = timers[0].edges->steps;
                c.frames = QFileInfo(sampler->TempFileName).size() / 4; // one channel: 4 bytes a frame
                c.lines = lineCount(lines->FilePath);
                return c;
            };
            Counts before, after;
            QElapsedTimer run, wall;
            qint64 measuredMs = 0;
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
                if (!wall.isValid()) {
                    if (run.elapsed() < kSettleMs)
                        return;
                    QTest::mouseClick(bar.SB_Start, Qt::LeftButton);
                    before = take();
                    wall.start();
                    return;
                }
                if (wall.elapsed() < kMeasureMs) {
                    if (wall.elapsed() >= 500 + 1000 * qint64(rates.size())) // once a second
                        rates.push_back(status->text().section(QLatin1Char(' '), 0, 0).toInt());
                    return;
                }
                after = take();
                measuredMs = wall.elapsed();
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
            const double seconds = double(measuredMs) / 1000.0;
            auto expectRate = [&](const char* what, double count, double perSecond, double tolerance) {
                const double expected = perSecond * seconds;
                EXPECT_NEAR(count, expected, std::max(1.0, tolerance * expected))
                    << what << ": " << count << " in " << measuredMs << " ms, " << perSecond << " a second expected";
            };
            for (std::size_t i = 0; i < std::size(timers); ++i) {
                const Timer& t = timers[i];
                const double perSecond = r.slow ? t.slow : t.fast;
                if (perSecond > 0)
                    expectRate(t.name, double(after.edges[i] - before.edges[i]), perSecond, t.tolerance);
            }
            expectRate("sampler, 1 ms", double(after.frames - before.frames), 1000, 0.02);
            expectRate("data recorder on the 0.1 s clock", double(after.lines - before.lines), 10, 0.01);
            // The Y(t) recorder stamps sample n with n ms: its time axis keeps up with the clock.
            EXPECT_NEAR(lastT, seconds, 0.02 * seconds) << "Y(t) recorder at 1 ms: last t " << lastT;
            if (r.slow) {
                // One step per millisecond, and the rate display shows what was achieved, a second at a time (a
                // pause at the end of one is made up in the next).
                expectRate("steps in \"Slow\"", double(after.steps - before.steps), 1000, 0.02);
                ASSERT_GE(rates.size(), 5u);
                std::sort(rates.begin(), rates.end());
                EXPECT_NEAR(rates[rates.size() / 2], 1000, 20) << "the middle of " << rates.size() << " rates shown";
            }
        }
    }
    EXPECT_TRUE(messages.empty()) << messages.lastText().toStdString();
    SetProgramFolder(QString());
    SetUserDataFolder(QString());
}
