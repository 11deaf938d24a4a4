// The example projects "Counter.prj" and "FlipFlops.prj": the files in the repository are what the generators
// write with the current classes, their wires make exactly the intended connections, and the circuits do what
// their descriptions say when stepped like a run (ticks every 50 ms, a few steps between ticks).

#include <gtest/gtest.h>

#include <QFile>
#include <QTemporaryDir>

#include <functional>
#include <map>

#include "app/analog_project.h"
#include "app/controller_project.h"
#include "app/counter_project.h"
#include "app/demo_project.h"
#include "app/flipflops_project.h"
#include "app/panel_project.h"
#include "app/program_runner.h"
#include "components/control/controllers.h"
#include "components/control/measure.h"
#include "components/control/transfer.h"
#include "components/counters/counters.h"
#include "components/counters/shift_registers.h"
#include "components/logic/bt_arith.h"
#include "components/logic/bt_decoders.h"
#include "components/sequential/flip_flops.h"
#include "components/sequential/timers.h"
#include "core/project_file.h"
#include "core/run_requests.h"
#include "core/sheet.h"
#include "platform/clock.h"
#include "platform/ini_file.h"
#include "shell/main_window.h"

using namespace mx;
using namespace mx::test;

namespace {

struct Example {
    const char* file;
    void (*write)(const QString&);
    std::vector<ExpectedLink> (*build)(TPlatine&);
};

const Example kExamples[] = {
    {"Counter.prj", WriteCounterProject, BuildCounterCircuit},
    {"FlipFlops.prj", WriteFlipFlopsProject, BuildFlipFlopsCircuit},
    {"Demo.prj", WriteDemoProject, BuildDemoCircuit},
    {"Analog.prj", WriteAnalogProject, BuildAnalogCircuit},
    {"Controller.prj", WriteControllerProject, BuildControllerCircuit},
};

TIOBauteil* FindComponent(const TPlatine& sheet, const std::string& designator)
{
    for (const auto& obj : sheet.Objects())
        if (auto* c = dynamic_cast<TIOBauteil*>(obj.get()); c && c->Designator() == designator)
            return c;
    return nullptr;
}

bool High(const TBauteilPin* pin)
{
    return pin->Value >= kThreshold;
}

// The value on outputs first .. first+width-1, most significant bit first.
int Word(const TIOBauteil& c, int first, int width)
{
    int v = 0;
    for (int i = 0; i < width; ++i)
        v = (v << 1) | (High(c.Outputs[first + i]) ? 1 : 0);
    return v;
}

// Steps a prepared sheet like a run: a tick every 50 ms with a few steps after it, until the stop component
// asks for the end or `maxTicks` passed. Answers the tick of the stop request, or -1.
int RunUntilStop(TPlatine& sheet, FakeClock& clock, int maxTicks,
                 const std::function<void(int tick)>& afterTick)
{
    bool stopped = false;
    auto previous = SetRunStopHandler([&] { stopped = true; });
    int tick = 0;
    for (sheet.StepSheet(); tick < maxTicks && !stopped;) {
        ++tick;
        clock.AdvanceMs(50);
        sheet.TickSheet();
        for (int step = 0; step < 4 && !stopped; ++step) {
            clock.AdvanceUs(500);
            sheet.StepSheet();
        }
        if (afterTick && !stopped)
            afterTick(tick);
    }
    SetRunStopHandler(previous);
    return stopped ? tick : -1;
}

void PrintTo(const Example& example, std::ostream* os)
{
    *os << example.file;
}

class ExampleFiles : public ::testing::TestWithParam<Example> {};

} // namespace

// The checked-in example is what the generator writes. Set MX_UPDATE_EXAMPLES=1 to rewrite it after a
// deliberate change of the circuit or of the file format.
TEST_P(ExampleFiles, MatchTheCode)
{
    const Example& example = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString written = dir.filePath(example.file);
    example.write(written);
    const QString checkedIn = QStringLiteral(MX_SOURCE_DIR "/examples/") + example.file;
    if (qEnvironmentVariableIntValue("MX_UPDATE_EXAMPLES") == 1) {
        QFile::remove(checkedIn);
        ASSERT_TRUE(QFile::copy(written, checkedIn));
    }
    const QByteArray expected = ReadFileBytes(written);
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(ReadFileBytes(checkedIn), expected)
        << "examples/" << example.file << " is stale; rerun with MX_UPDATE_EXAMPLES=1";
}

// Read back from its file, every input is driven by exactly the output the circuit meant, every other input
// is open, and no two outputs share a wire.
TEST_P(ExampleFiles, WiresMakeExactlyTheIntendedConnections)
{
    const Example& example = GetParam();
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    example.write(dir.filePath(example.file));
    std::vector<ExpectedLink> links;
    {
        TProject scratch;
        links = example.build(*scratch.MainSheet());
    }
    PanelProject project;
    project.Open(dir.filePath(example.file));
    TPlatine& sheet = project.Sheet();

    std::map<std::pair<std::string, int>, std::pair<std::string, int>> expected;
    for (const ExpectedLink& l : links)
        expected[{l.to, l.input}] = {l.from, l.output};

    FakeClock fc;
    ScopedClock sc(&fc);
    sheet.PrepareSimulation();
    int components = 0;
    for (const auto& obj : sheet.Objects()) {
        auto* c = dynamic_cast<TIOBauteil*>(obj.get());
        if (!c)
            continue;
        ++components;
        for (int i = 0; i < int(c->Inputs.size()); ++i) {
            const auto it = expected.find({c->Designator(), i});
            const TBauteilPin* source = c->Inputs[i]->Source;
            if (it == expected.end()) {
                EXPECT_EQ(source, nullptr) << c->Designator() << " input " << i << " should stay open";
                continue;
            }
            TIOBauteil* driver = FindComponent(sheet, it->second.first);
            ASSERT_NE(driver, nullptr) << it->second.first;
            EXPECT_EQ(source, driver->Outputs[it->second.second])
                << c->Designator() << " input " << i << " should be driven by " << it->second.first
                << " output " << it->second.second;
        }
        for (const auto& out : c->Outputs)
            EXPECT_LE(out->Shorted.size(), 1u) << c->Designator() << " has an output on a shared wire";
    }
    sheet.FinishSimulation();
    EXPECT_GE(components, 5);
    EXPECT_EQ(expected.size(), links.size()) << "an input was wired twice";
}

INSTANTIATE_TEST_SUITE_P(Examples, ExampleFiles, ::testing::ValuesIn(kExamples), [](const auto& info) {
    std::string name = info.param.file;
    return name.substr(0, name.find('.'));
});

// The run counter ends each run after four counts of the 200 ms clock (16 ticks); the kept counter, shown on
// the decoder, continues from the run-state file in the next run.
TEST(CounterExample, EachRunAddsFourCountsAndTheNextRunContinues)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    WriteCounterProject(dir.filePath("Counter.prj"));
    PanelProject project;
    project.Open(dir.filePath("Counter.prj"));
    TPlatine& sheet = project.Sheet();
    auto* counter = dynamic_cast<TBTCounterBase*>(FindComponent(sheet, kCounterDesignator));
    auto* decoder = FindFirst<TBTSeg7Decoder>(sheet);
    ASSERT_NE(counter, nullptr);
    ASSERT_NE(decoder, nullptr);

    FakeClock fc;
    ScopedClock sc(&fc);
    const QString states = dir.filePath("COUNTER_Default.set");
    for (int run = 1; run <= 5; ++run) {
        SCOPED_TRACE(run);
        sheet.PrepareSimulation();
        {
            IniFile file(states);
            sheet.LoadStates(file);
        }
        const int start = counter->Count;
        EXPECT_EQ(RunUntilStop(sheet, fc, 100, {}), 16);
        const int expected = (4 * run) % 16; // the 4-bit counter wraps in the fourth run
        EXPECT_EQ(counter->Count, expected);
        EXPECT_EQ(counter->Count, (start + kCounterStepsPerRun) % 16);
        // Segments a (output 6) .. g (output 0) of the digit.
        int segments = 0;
        for (int s = 0; s < 7; ++s)
            segments |= (High(decoder->Outputs[6 - s]) ? 1 : 0) << s;
        EXPECT_EQ(segments, TBTSeg7Decoder::kSegments[std::size_t(expected)]);
        {
            IniFile file(states);
            sheet.SaveStates(file);
        }
        sheet.FinishSimulation();
        EXPECT_EQ(IniFile(states).ReadInteger(QStringLiteral("MAIN.") + kCounterDesignator, "Z", -1),
                  expected);
        // The run counter keeps nothing: the next run again lasts four counts.
        EXPECT_FALSE(IniFile(states).SectionExists("MAIN.ZBINL1"));
    }
}

// Each part of the flip-flop example, checked tick by tick while the run lasts.
TEST(FlipFlopsExample, PartsWorkTogetherUntilTheJumpedDecoderOutputStopsTheRun)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    WriteFlipFlopsProject(dir.filePath("FlipFlops.prj"));
    PanelProject project;
    project.Open(dir.filePath("FlipFlops.prj"));
    TPlatine& sheet = project.Sheet();
    auto* jk = FindFirst<TBTJKFF>(sheet);
    auto* shift = FindFirst<TBTShiftRegisterBase>(sheet);
    auto* counter = FindFirst<TBTCounterBase>(sheet);
    auto* adder = FindFirst<TBTADD4>(sheet);
    auto* comparator = FindFirst<TBTVGL4>(sheet);
    auto* decoder = FindFirst<TBTAdressdekoder>(sheet);
    auto* mono = FindFirst<TBTMonoFlop>(sheet);
    auto* delay = FindFirst<TBTOnOffDelay>(sheet);
    ASSERT_TRUE(jk && shift && counter && adder && comparator && decoder && mono && delay);

    FakeClock fc;
    ScopedClock sc(&fc);
    sheet.PrepareSimulation();
    bool lastQ = High(jk->Outputs[1]);
    int toggles = 0, monoPulses = 0, delayedOn = 0, previousShift = -1, shifts = 0;
    bool lastMono = false;
    const int stopTick = RunUntilStop(sheet, fc, 200, [&](int tick) {
        SCOPED_TRACE(tick);
        const bool q = High(jk->Outputs[1]);
        if (q != lastQ)
            ++toggles;
        lastQ = q;
        const int a = counter->Count;
        const int b = shift->State;
        if (previousShift >= 0 && b != previousShift) {
            ++shifts;
            EXPECT_EQ(b >> 1, previousShift & 7) << "shifts towards Q3";
        }
        previousShift = b;
        // Adder (carry input grounded) and comparator on the words, address decoder on 4..7.
        EXPECT_EQ(Word(*adder, 0, 5), a + b);
        EXPECT_EQ(High(comparator->Outputs[0]), a == b);
        EXPECT_EQ(High(comparator->Outputs[1]), a > b);
        EXPECT_EQ(High(comparator->Outputs[2]), a < b);
        EXPECT_EQ(High(decoder->Outputs[0]), a >= 4 && a <= 7);
        // The switch-on delay is HIGH only while the flip-flop's "Q" is.
        if (High(delay->Outputs[0])) {
            ++delayedOn;
            EXPECT_TRUE(q);
        }
        const bool pulse = High(mono->Outputs[1]);
        if (pulse && !lastMono)
            ++monoPulses;
        lastMono = pulse;
    });
    if (High(jk->Outputs[1]) != lastQ)
        ++toggles; // the toggle of the last tick
    const int finalCount = counter->Count;
    const int finalShift = shift->State;
    sheet.FinishSimulation();

    // Eight counts of the 100 ms clock: the decoder's "CS" fell when the counter reached 8.
    EXPECT_EQ(stopTick, 16);
    EXPECT_EQ(finalCount, 8);
    EXPECT_EQ(toggles, 8);
    EXPECT_GE(shifts, 4);
    // J = K = 1 alternates the bits shifted in.
    EXPECT_TRUE(finalShift == 5 || finalShift == 10) << finalShift;
    EXPECT_EQ(monoPulses, 4); // one per falling edge of "Q"
    EXPECT_GE(delayedOn, 4);
}

// The loop settles on the set point within ten seconds of 50 ms ticks; the next run starts where the last one
// ended, because the controller's integral and the lag's state come back from the run-state file.
TEST(ControllerExample, LoopSettlesAndTheNextRunContinuesSettled)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    WriteControllerProject(dir.filePath("Controller.prj"));
    PanelProject project;
    project.Open(dir.filePath("Controller.prj"));
    TPlatine& sheet = project.Sheet();
    auto* pi = FindFirst<TBT_PI_Regler>(sheet);
    auto* pt1 = FindFirst<TBTPT1>(sheet);
    auto* mean = FindFirst<TBTMittelwert>(sheet);
    ASSERT_TRUE(pi && pt1 && mean);

    FakeClock fc;
    ScopedClock sc(&fc);
    const QString states = dir.filePath("CONTROLLER_Default.set");
    for (int run = 1; run <= 2; ++run) {
        SCOPED_TRACE(run);
        sheet.PrepareSimulation();
        {
            IniFile file(states);
            sheet.LoadStates(file);
        }
        Extended peak = 0;
        Extended firstTick = -1;
        RunUntilStop(sheet, fc, 200, [&](int tick) {
            const Extended y = pt1->Outputs[0]->Value;
            peak = std::max(peak, y);
            if (tick == 1)
                firstTick = y;
        });
        const Extended y = pt1->Outputs[0]->Value;
        EXPECT_NEAR(double(y), double(kControllerSetPoint), 2e-3);
        EXPECT_NEAR(double(mean->Outputs[0]->Value), double(kControllerSetPoint), 5e-3);
        EXPECT_NEAR(double(pi->Integral), double(kControllerSetPoint), 5e-3); // u = y at rest, e = 0
        EXPECT_LT(peak, kControllerSetPoint * 1.05);
        if (run == 1)
            EXPECT_LT(firstTick, 0.5);
        else
            EXPECT_NEAR(double(firstTick), double(kControllerSetPoint), 5e-3);
        {
            IniFile file(states);
            sheet.SaveStates(file);
        }
        sheet.FinishSimulation();
    }
    EXPECT_NEAR(IniFile(states).ReadFloat(QStringLiteral("MAIN.PI-1"), "Value", 0), 3.0, 5e-3);
}
