// The example projects in German, English and French: the files in the repository are what the generators
// write with the current classes, their wires make exactly the intended connections, the circuits do what
// their descriptions say when stepped like a run (ticks every 50 ms, a few steps between ticks), and each
// shipped file, started with " /RUN" in its language, runs until the user stops it and shows its results on
// the front panel meanwhile.

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <cmath>
#include <functional>
#include <map>
#include <set>

#include "app/example_projects.h"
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
#include "core/folders.h"
#include "core/project_file.h"
#include "core/run_requests.h"
#include "core/run_state.h"
#include "core/sheet.h"
#include "panel/bt_displays.h"
#include "panel/bt_leds.h"
#include "panel/digit_displays.h"
#include "panel/leds.h"
#include "panel/num_display.h"
#include "platform/clock.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "shell/main_window.h"
#include "support/message_capture.h"
#include "support/test_paths.h"

using namespace mx;
using namespace mx::test;

namespace {

struct Example {
    const char* file;
    void (*write)(const QString&, int);
    std::vector<ExpectedLink> (*build)(TPlatine&, int);
    // What its front panel shows during a run: at least this many different pictures (LEDs, digits and
    // numbers together), and these numbers on its numeric displays in object order.
    int panelStates;
    std::vector<double> numbers;
};

const Example kExamples[] = {
    // Every digit 0..9.
    {"Counter.prj", WriteCounterProject, BuildCounterCircuit, 10, {}},
    {"FlipFlops.prj", WriteFlipFlopsProject, BuildFlipFlopsCircuit, 6, {}},
    // The counter's bits (and the blinking LED while its switch is on).
    {"Demo.prj", WriteDemoProject, BuildDemoCircuit, 8, {}},
    // The table's output held at 100, the value before it at 90.
    {"Analog.prj", WriteAnalogProject, BuildAnalogCircuit, 1, {100, 90}},
    // The mean of the loop's output settled on the set point 3.
    {"Controller.prj", WriteControllerProject, BuildControllerCircuit, 2, {3}},
    // The counter's bits change; the gates' LEDs stay lit.
    {"Gates.prj", WriteGatesProject, BuildGatesCircuit, 4, {}},
};

TIOBauteil* FindComponent(const TPlatine& sheet, const std::string& designator)
{
    for (const auto& obj : sheet.Objects())
        if (auto* c = dynamic_cast<TIOBauteil*>(obj.get()); c && c->Designator() == designator)
            return c;
    return nullptr;
}

// Whether `pin` is output `output` of the component with this designator (supply and ground have none: any of
// them counts).
bool IsOutputOf(const TPlatine& sheet, const TBauteilPin* pin, const std::string& designator, int output)
{
    for (const auto& obj : sheet.Objects())
        if (auto* c = dynamic_cast<TIOBauteil*>(obj.get()); c && c->Designator() == designator &&
                                                            output < int(c->Outputs.size()) &&
                                                            c->Outputs[std::size_t(output)] == pin)
            return true;
    return false;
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

// Steps a prepared sheet like a run for `ticks` ticks of 50 ms with a few steps after each. Answers whether a
// component asked for the run's end: an example runs until the user stops it.
bool RunTicks(TPlatine& sheet, FakeClock& clock, int ticks, const std::function<void(int tick)>& afterTick)
{
    bool stopRequested = false;
    auto previous = SetRunStopHandler([&] { stopRequested = true; });
    sheet.StepSheet();
    for (int tick = 1; tick <= ticks; ++tick) {
        clock.AdvanceMs(50);
        sheet.TickSheet();
        for (int step = 0; step < 4; ++step) {
            clock.AdvanceUs(500);
            sheet.StepSheet();
        }
        if (afterTick)
            afterTick(tick);
    }
    SetRunStopHandler(previous);
    return stopRequested;
}

// The segments a..g (bit 0 = a) of a digit, from its lit segment letters.
int Segments(const char* letters)
{
    int pattern = 0;
    for (const char* c = letters; *c; ++c)
        pattern |= 1 << (*c - 'a');
    return pattern;
}

// What the front panel shows of the circuit's LEDs, seven-segment digits and numeric displays, in object
// order.
std::vector<double> PanelPicture(const TPlatine& sheet)
{
    std::vector<double> picture;
    for (const auto& obj : sheet.Objects()) {
        if (auto* led = dynamic_cast<TBTLed*>(obj.get()); led && led->Led()) {
            picture.push_back(led->Led()->Eingeschaltet() ? 1 : 0);
        } else if (auto* digit = dynamic_cast<TBT7Segment*>(obj.get()); digit && digit->Segment()) {
            int pattern = 0;
            for (int i = 0; i < 7; ++i)
                pattern |= digit->Segment()->Digit->Seg(i) ? 1 << i : 0;
            picture.push_back(pattern);
        } else if (auto* display = dynamic_cast<TBTNumDisplay*>(obj.get()); display && display->Display()) {
            picture.push_back(display->Display()->NDValue());
        }
    }
    return picture;
}

// An example in one language.
struct ExampleIn {
    Example example;
    int language;
};

std::vector<ExampleIn> EveryExampleInEveryLanguage()
{
    std::vector<ExampleIn> all;
    for (const Example& example : kExamples)
        for (int language : kExampleLanguages)
            all.push_back({example, language});
    return all;
}

void PrintTo(const ExampleIn& e, std::ostream* os)
{
    *os << e.example.file << " in " << LanguageName(e.language);
}

class ExampleFiles : public ::testing::TestWithParam<ExampleIn> {
protected:
    // The builders make the circuits with the program's classes, whichever test of the binary runs first.
    void SetUp() override { RegisterComponentClasses(); }
    const Example& example() const { return GetParam().example; }
    int language() const { return GetParam().language; }
};

class InEachLanguage : public ::testing::TestWithParam<int> {
protected:
    int language() const { return GetParam(); }
};
class CounterExample : public InEachLanguage {};
class FlipFlopsExample : public InEachLanguage {};
class ControllerExample : public InEachLanguage {};

} // namespace

// The checked-in example is what the generator writes. Set MX_UPDATE_EXAMPLES=1 to rewrite it after a
// deliberate change of the circuit or of the file format.
TEST_P(ExampleFiles, MatchTheCode)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString written = dir.filePath(example().file);
    example().write(written, language());
    const QString checkedIn = ShippedExample(example().file, language());
    if (qEnvironmentVariableIntValue("MX_UPDATE_EXAMPLES") == 1) {
        QDir().mkpath(QFileInfo(checkedIn).path());
        QFile::remove(checkedIn);
        ASSERT_TRUE(QFile::copy(written, checkedIn));
    }
    const QByteArray expected = ReadFileBytes(written);
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_EQ(ReadFileBytes(checkedIn), expected)
        << checkedIn.toStdString() << " is stale; rerun with MX_UPDATE_EXAMPLES=1";
}

// Read back from its file, every input is driven by exactly the output the circuit meant, every other input
// is open, and no two outputs share a wire.
TEST_P(ExampleFiles, WiresMakeExactlyTheIntendedConnections)
{
    const ScopedLanguage scoped(language());
    const QString file = ShippedExample(example().file, language());
    std::vector<ExpectedLink> links;
    {
        TProject scratch;
        links = example().build(*scratch.MainSheet(), language());
    }
    PanelProject project(language());
    project.Open(file);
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
            EXPECT_TRUE(IsOutputOf(sheet, source, it->second.first, it->second.second))
                << c->Designator() << " input " << i << " should be driven by " << it->second.first
                << " output " << it->second.second;
        }
        for (const auto& out : c->Outputs)
            EXPECT_LE(out->Shorted.size(), 1u) << c->Designator() << " has an output on a shared wire";
    }
    sheet.FinishSimulation();
    EXPECT_GE(components, 4);
    EXPECT_EQ(expected.size(), links.size()) << "an input was wired twice";
}

// The shipped file as the user starts it ("marlivox40 <file> /RUN", the editor in its default fast mode, the
// program's own timers): long after the examples used to end by themselves the run still goes on, the front
// panel shows the circuit's results meanwhile, and Esc ends the run.
TEST_P(ExampleFiles, RunsUntilTheUserStopsItShowingItsResults)
{
    const Example& example = this->example();
    const ScopedLanguage scoped(language());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString previousDir = QDir::currentPath();
    SetProgramFolder(dir.path() + "/");
    SetUserDataFolder(dir.path() + "/user/");
    SetRuntimeMode(false);
    SetRunActive(false);
    const QString project = dir.filePath(example.file);
    ASSERT_TRUE(QFile::copy(ShippedExample(example.file, language()), project));
    MessageCapture messages;
    MainWindowOptions options;
    options.fileDialog = [](const FileDialogRequest&) { return QString(); };
    auto form = std::make_unique<TForm1>(options);
    form->show();

    // The examples used to end within four seconds; the run has to last well beyond that, and the panel has
    // to have shown what the example is about, before the user stops it.
    constexpr qint64 kMinRunMs = 6000;
    constexpr qint64 kLimitMs = 60000;
    std::set<std::vector<double>> pictures;
    std::vector<double> numbers;
    QElapsedTimer running;
    qint64 ranMs = 0;
    bool stoppedByUser = false;
    QTimer look;
    look.setInterval(50);
    QObject::connect(&look, &QTimer::timeout, [&] {
        if (!RunActive() || stoppedByUser)
            return;
        if (!running.isValid())
            running.start();
        ranMs = running.elapsed();
        const TPlatine& sheet = *form->MainSheet();
        pictures.insert(PanelPicture(sheet));
        numbers = PanelNumbers(sheet);
        bool shown = int(pictures.size()) >= example.panelStates && numbers.size() == example.numbers.size();
        for (std::size_t i = 0; shown && i < numbers.size(); ++i)
            shown = std::abs(numbers[i] - example.numbers[i]) <= 0.01 * std::abs(example.numbers[i]);
        if ((shown && ranMs >= kMinRunMs) || ranMs >= kLimitMs) {
            stoppedByUser = true;
            form->StopRunFromKey(); // Esc
        }
    });
    look.start();
    // In fast mode the run loops inside the start-up and returns once it stopped.
    form->FormShow({project, QStringLiteral("/RUN")});
    look.stop();

    EXPECT_TRUE(stoppedByUser) << "the run ended by itself after " << ranMs << " ms";
    EXPECT_FALSE(RunActive());
    EXPECT_GE(ranMs, kMinRunMs);
    EXPECT_GE(int(pictures.size()), example.panelStates);
    ASSERT_EQ(numbers.size(), example.numbers.size());
    for (std::size_t i = 0; i < numbers.size(); ++i)
        EXPECT_NEAR(numbers[i], example.numbers[i], 0.01 * std::abs(example.numbers[i])) << "display " << i;
    EXPECT_TRUE(messages.empty()) << messages.lastText().toStdString();

    form.reset();
    QDir::setCurrent(previousDir);
    SetProgramFolder(QString());
    SetUserDataFolder(QString());
}

INSTANTIATE_TEST_SUITE_P(Examples, ExampleFiles, ::testing::ValuesIn(EveryExampleInEveryLanguage()),
                         [](const auto& info) {
                             const std::string name = info.param.example.file;
                             return name.substr(0, name.find('.')) + "_" + LanguageName(info.param.language);
                         });

// The decade counter counts once per 200 ms (four ticks) for as long as the run goes on, and the panel's
// digit shows each count; a stopped run keeps the count in the run-state file and the next run continues from
// it.
TEST_P(CounterExample, CountsOnWhileTheRunGoesOnAndTheNextRunContinues)
{
    const ScopedLanguage scoped(language());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    WriteCounterProject(dir.filePath("Counter.prj"), language());
    PanelProject project(language());
    project.Open(dir.filePath("Counter.prj"));
    TPlatine& sheet = project.Sheet();
    auto* counter = dynamic_cast<TBTCounterBase*>(FindComponent(sheet, kCounterDesignator));
    auto* digit = FindFirst<TBT7Segment>(sheet);
    ASSERT_NE(counter, nullptr);
    ASSERT_TRUE(digit && digit->Segment());
    // The lit segments of the digits 0..9.
    const char* const digits[] = {"abcdef", "bc",     "abdeg", "abcdg",   "bcfg",
                                  "acdfg",  "acdefg", "abc",   "abcdefg", "abcdfg"};

    FakeClock fc;
    ScopedClock sc(&fc);
    const QString states = dir.filePath("COUNTER_Default.set");
    for (int run = 1; run <= 3; ++run) {
        SCOPED_TRACE(run);
        sheet.PrepareSimulation();
        {
            IniFile file(states);
            sheet.LoadStates(file);
        }
        std::set<int> shown;
        const bool stopRequested = RunTicks(sheet, fc, 48, [&](int tick) {
            SCOPED_TRACE(tick);
            ASSERT_GE(counter->Count, 0);
            ASSERT_LE(counter->Count, 9);
            EXPECT_EQ(PanelPicture(sheet), std::vector<double>{double(Segments(digits[counter->Count]))});
            shown.insert(counter->Count);
        });
        EXPECT_FALSE(stopRequested);
        // Twelve counts in 2.4 seconds: every digit was on the panel.
        EXPECT_EQ(shown.size(), 10u);
        const int expected = (12 * run) % 10;
        EXPECT_EQ(counter->Count, expected);
        {
            IniFile file(states);
            sheet.SaveStates(file);
        }
        sheet.FinishSimulation();
        EXPECT_EQ(IniFile(states).ReadInteger(QStringLiteral("MAIN.") + kCounterDesignator, "Z", -1),
                  expected);
    }
}

// Each part of the flip-flop example, checked tick by tick while the run goes on, and the panel's LEDs with
// them.
TEST_P(FlipFlopsExample, PartsWorkTogetherAndThePanelShowsThemWhileTheRunGoesOn)
{
    const ScopedLanguage scoped(language());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    WriteFlipFlopsProject(dir.filePath("FlipFlops.prj"), language());
    PanelProject project(language());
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
    int toggles = 0, monoPulses = 0, delayedOn = 0, previousShift = -1, shifts = 0, csRises = 0;
    bool lastMono = false, lastCs = false;
    const bool stopRequested = RunTicks(sheet, fc, 40, [&](int tick) {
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
        const bool cs = a >= 4 && a <= 7;
        EXPECT_EQ(High(decoder->Outputs[0]), cs);
        csRises += cs && !lastCs ? 1 : 0;
        lastCs = cs;
        // The panel: "CS" (over the jump), "Q", and the sum's "S3" and "S1".
        const int sum = a + b;
        EXPECT_EQ(PanelPicture(sheet), (std::vector<double>{cs ? 1. : 0., q ? 1. : 0., double((sum >> 3) & 1),
                                                            double((sum >> 1) & 1)}));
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
    const int finalCount = counter->Count;
    const int finalShift = shift->State;
    sheet.FinishSimulation();

    // Twenty counts of the 100 ms clock in four seconds: the counter wrapped past 15 to 4, so the decoder's
    // range 4..7 came twice.
    EXPECT_FALSE(stopRequested);
    EXPECT_EQ(finalCount, 4);
    EXPECT_EQ(csRises, 2);
    EXPECT_EQ(toggles, 20);
    EXPECT_GE(shifts, 10);
    // J = K = 1 alternates the bits shifted in.
    EXPECT_TRUE(finalShift == 5 || finalShift == 10) << finalShift;
    EXPECT_EQ(monoPulses, 10); // one per falling edge of "Q"
    EXPECT_GE(delayedOn, 10);
}

// The loop settles on the set point within ten seconds of 50 ms ticks; the next run starts where the last one
// ended, because the controller's integral and the lag's state come back from the run-state file.
TEST_P(ControllerExample, LoopSettlesAndTheNextRunContinuesSettled)
{
    const ScopedLanguage scoped(language());
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    WriteControllerProject(dir.filePath("Controller.prj"), language());
    PanelProject project(language());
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
        const bool stopRequested = RunTicks(sheet, fc, 200, [&](int tick) {
            const Extended y = pt1->Outputs[0]->Value;
            peak = std::max(peak, y);
            if (tick == 1)
                firstTick = y;
        });
        EXPECT_FALSE(stopRequested);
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

INSTANTIATE_TEST_SUITE_P(Examples, CounterExample, ::testing::ValuesIn(kExampleLanguages),
                         [](const auto& info) { return std::string(LanguageName(info.param)); });
INSTANTIATE_TEST_SUITE_P(Examples, FlipFlopsExample, ::testing::ValuesIn(kExampleLanguages),
                         [](const auto& info) { return std::string(LanguageName(info.param)); });
INSTANTIATE_TEST_SUITE_P(Examples, ControllerExample, ::testing::ValuesIn(kExampleLanguages),
                         [](const auto& info) { return std::string(LanguageName(info.param)); });
