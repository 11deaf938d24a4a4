#pragma once
// The rule every output device of the network folders follows, as one table over the device kinds. Each
// folder's test binary includes this file once and instantiates the rows over its own kinds (a rig per kind:
// the device in its component and its real peer on loopback or a pty):
//   1  run, stop, change the values, run: the first writes of the second run carry the new values;
//   2  run 1 with the device absent or refusing, run 2 with it present: the held outputs arrive;
//   3  the device drops and comes back during a run: the held outputs arrive again (an edge-driven kind, or
//      one without a link of its own: what was asked for while it was away arrives once it is back);
//   4  a fresh program with every output on writes them all at its first steps;
//   5  a run that follows one ending all on, and that starts all off, switches everything off at its first
//      steps;
//   6  no edge-triggered command of the last run goes out at a run start, whatever the edge pins' levels at the
//      last stop; a kind whose run start counts its command pins as changed (`startCommands`) names them once
//      in its first steps, with the levels the run starts with, and not again while they stay.
// "First steps" are the kind's own: the steps its protocol needs once the link is up (a board visited port by
// port, a module that takes one command per exchange). A kind leaves out the rows that do not apply, saying
// why; the row then shows as skipped with that reason.

#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <QTest>

#include "support/device_harness.h"

namespace mx::test {

// The values a rig drives onto every output: all off, all on, and two patterns that differ on every output.
enum class Level { Off, On, A, B };

inline const char* LevelName(Level level)
{
    switch (level) {
    case Level::Off:
        return "off";
    case Level::On:
        return "on";
    case Level::A:
        return "A";
    default:
        return "B";
    }
}

// The A and B pattern of a digital output: A sets the even outputs, B the odd ones.
inline bool PatternBit(Level level, int output)
{
    switch (level) {
    case Level::Off:
        return false;
    case Level::On:
        return true;
    case Level::A:
        return output % 2 == 0;
    default:
        return output % 2 == 1;
    }
}

// The value an analogue output carries at a level: 0, `on`, and a value of each pattern that differs on every
// output.
inline std::string LevelAmount(Level level, int output, int on, int a = 10, int b = 40)
{
    switch (level) {
    case Level::Off:
        return "0";
    case Level::On:
        return std::to_string(on);
    case Level::A:
        return std::to_string(a + output);
    default:
        return std::to_string(b + output);
    }
}

// One write the peer received: the output it set and the value, as the peer decodes it.
struct OutWrite {
    int output = 0;
    std::string value;
};

class OutputRig {
public:
    virtual ~OutputRig() = default;
    virtual DeviceHarness& H() = 0;
    // The outputs the rig checks, and the value output i carries at a level (as the peer decodes it).
    virtual int Outputs() const = 0;
    virtual std::string ValueOf(Level level, int output) const = 0;
    // Sets every output (the component's inputs) to the level.
    virtual void Drive(Level level) = 0;
    // The writes the peer received since the last Mark, in order.
    virtual std::vector<OutWrite> Writes() = 0;
    virtual void Mark() = 0;
    // Takes the peer away (gone, silent or refusing) or brings it back; a peer that comes back has lost what
    // it held, and the rig moves the clocks on to the device's next reconnect or retry.
    virtual void Present(bool present) = 0;
    virtual void Start() { H().Start(); }
    virtual void Stop() { H().Stop(); }
    // The link the run opens is up (no step needed: connects run on their own).
    virtual bool Linked() { return true; }
    virtual void Step() { H().Step(); }
    // Edge-driven kinds: a clock edge asks for a write of the present values (one step: the clock high; the
    // next step sees it fall).
    virtual void Ask() {}
    // Sets every edge-command pin, and the edge commands the peer received since the last Mark.
    virtual void Edges(bool high) { (void)high; }
    virtual int EdgeCommands() { return 0; }
    // Steps while the edge pins are held, until the device has looked at them (some kinds look only between
    // their exchanges, which take as long as their peer's answer).
    virtual void Hold()
    {
        for (int i = 0; i < 4; ++i) {
            Step();
            QTest::qWait(30);
        }
    }
};

struct OutputKind {
    std::string name; // letters and digits (a test name part)
    std::function<std::unique_ptr<OutputRig>()> make;
    std::map<int, std::string> leftOut; // row → why it does not apply
    int firstSteps = 4;                 // steps in which a run's first writes arrive once the link is up
    bool edgeDriven = false;
    // Row 3 changes the values while the device is away: a kind that keeps no link of its own cannot tell
    // that the device came back, only that a write failed, which it then makes again.
    bool changeWhileAway = false;
    // Row 6: the edge commands a run's first steps send for the levels it starts with (0: those levels are only
    // remembered).
    int startCommands = 0;
};

inline std::string OutputKindName(const ::testing::TestParamInfo<OutputKind>& info)
{
    return info.param.name;
}

inline void PrintTo(const OutputKind& kind, std::ostream* os)
{
    *os << kind.name;
}

class OutputRule : public ::testing::TestWithParam<OutputKind> {
protected:
    const OutputKind& kind() const { return GetParam(); }
    // Why the row does not apply to this kind (empty: it does).
    std::string leftOut(int row) const
    {
        const auto at = kind().leftOut.find(row);
        return at == kind().leftOut.end() ? std::string() : at->second;
    }
    void SetUp() override
    {
        rig = kind().make();
        ASSERT_TRUE(rig) << kind().name;
    }
    void TearDown() override { rig.reset(); }

    // Lets the peers and the sockets work for a moment without stepping the device.
    static bool settle(const std::function<bool()>& done, int ms)
    {
        return QTest::qWaitFor(done, ms);
    }
    bool allWritten(Level level)
    {
        std::vector<bool> seen(std::size_t(rig->Outputs()), false);
        for (const OutWrite& w : rig->Writes())
            if (w.output >= 0 && w.output < rig->Outputs() && w.value == rig->ValueOf(level, w.output))
                seen[std::size_t(w.output)] = true;
        for (bool s : seen)
            if (!s)
                return false;
        return true;
    }
    // Steps (at most `steps`) until the peer got every output at the level since the last Mark.
    bool stepUntilWritten(Level level, int steps)
    {
        for (int i = 0; i < steps; ++i) {
            rig->Step();
            if (settle([&] { return allWritten(level); }, 300))
                return true;
        }
        return allWritten(level);
    }
    void startLinked()
    {
        rig->Start();
        ASSERT_TRUE(settle([&] { return rig->Linked(); }, 30000)) << "the run's link never came up";
    }
    // Every write since the last Mark carried the level's value.
    void expectOnly(Level level)
    {
        for (const OutWrite& w : rig->Writes())
            EXPECT_EQ(w.value, rig->ValueOf(level, w.output))
                << "output " << w.output << " got another value than " << LevelName(level);
    }
    std::string describeWrites()
    {
        std::string s;
        for (const OutWrite& w : rig->Writes())
            s += std::to_string(w.output) + "=" + w.value + " ";
        return s.empty() ? "nothing" : s;
    }
    // A run that writes `before`, then one that starts with `after`: its first writes carry `after` alone.
    void twoRuns(Level before, Level after)
    {
        rig->Drive(before);
        startLinked();
        rig->Ask();
        ASSERT_TRUE(stepUntilWritten(before, kGenerousSteps)) << describeWrites();
        rig->Stop();
        rig->Drive(after);
        rig->Mark();
        startLinked();
        rig->Ask();
        EXPECT_TRUE(stepUntilWritten(after, firstSteps())) << describeWrites();
        expectOnly(after);
    }
    // The steps a run's first writes may take: the kind's, plus the clock edge that asks for them.
    int firstSteps() const { return kind().firstSteps + (kind().edgeDriven ? 1 : 0); }
    static constexpr int kGenerousSteps = 60;

    std::unique_ptr<OutputRig> rig;
};

// One suite per row, each run over the kinds the row applies to: a row that does not apply to a kind is not
// instantiated for it (the kind's `leftOut` says why).
template <int Row> class OutputRow : public OutputRule {};
using OutputRow1 = OutputRow<1>;
using OutputRow2 = OutputRow<2>;
using OutputRow3 = OutputRow<3>;
using OutputRow4 = OutputRow<4>;
using OutputRow5 = OutputRow<5>;
using OutputRow6 = OutputRow<6>;

template <class Kinds> std::vector<OutputKind> KindsFor(const Kinds& kinds, int row)
{
    std::vector<OutputKind> applies;
    for (const OutputKind& k : kinds)
        if (!k.leftOut.contains(row))
            applies.push_back(k);
    return applies;
}

TEST_P(OutputRow1, TheFirstWritesOfTheNextRunCarryTheNewValues)
{
    twoRuns(Level::A, Level::B);
}

TEST_P(OutputRow2, OutputsHeldInARunWithoutTheDeviceArriveInTheNextRun)
{
    rig->Present(false);
    rig->Drive(Level::A);
    rig->Start();
    rig->Ask();
    for (int i = 0; i < firstSteps() + 2; ++i)
        rig->Step();
    rig->Stop();
    rig->Present(true);
    rig->Mark();
    startLinked();
    rig->Ask();
    EXPECT_TRUE(stepUntilWritten(Level::A, firstSteps())) << describeWrites();
    expectOnly(Level::A);
}

TEST_P(OutputRow3, ADeviceThatComesBackGetsTheHeldOutputsAgain)
{
    rig->Drive(Level::A);
    startLinked();
    rig->Ask();
    ASSERT_TRUE(stepUntilWritten(Level::A, kGenerousSteps)) << describeWrites();
    rig->Present(false);
    // The device notices that it is away.
    for (int i = 0; i < 3; ++i) {
        rig->Step();
        settle([] { return false; }, 50);
    }
    // An edge-driven kind is asked for new values while the device is away; the others keep theirs.
    const bool change = kind().edgeDriven || kind().changeWhileAway;
    const Level held = change ? Level::B : Level::A;
    if (change) {
        rig->Drive(held);
        rig->Ask();
        // The device tries, and is refused or finds no one.
        for (int i = 0; i < 5; ++i) {
            rig->Step();
            settle([] { return false; }, 100);
        }
    }
    rig->Mark();
    rig->Present(true);
    EXPECT_TRUE(stepUntilWritten(held, kGenerousSteps)) << describeWrites();
    expectOnly(held);
}

TEST_P(OutputRow4, AFreshProgramWithEveryOutputOnWritesThem)
{
    rig->Drive(Level::On);
    rig->Mark();
    startLinked();
    rig->Ask();
    EXPECT_TRUE(stepUntilWritten(Level::On, firstSteps())) << describeWrites();
    expectOnly(Level::On);
}

TEST_P(OutputRow5, ARunStartingAllOffAfterOneEndingAllOnSwitchesEverythingOff)
{
    twoRuns(Level::On, Level::Off);
}

TEST_P(OutputRow6, NoEdgeTriggeredCommandGoesOutAtARunStart)
{
    // Run 1 ends with every edge pin high.
    rig->Drive(Level::A);
    rig->Edges(false);
    startLinked();
    for (int i = 0; i < 3; ++i)
        rig->Step();
    rig->Edges(true);
    rig->Hold();
    rig->Stop();
    // Run 2 starts with them low: no falling edge of this run.
    rig->Edges(false);
    rig->Mark();
    startLinked();
    for (int i = 0; i < 2 * firstSteps() + 4; ++i) {
        rig->Step();
        settle([] { return false; }, 5);
    }
    EXPECT_EQ(rig->EdgeCommands(), kind().startCommands)
        << (kind().startCommands == 0 ? "an edge of the last run acted at the start of this one"
                                      : "the run's first steps act once on the levels it starts with");
    rig->Mark();
    for (int i = 0; i < firstSteps() + 2; ++i) {
        rig->Step();
        settle([] { return false; }, 5);
    }
    EXPECT_EQ(rig->EdgeCommands(), 0) << "levels held since the run start act again";
    // An edge of this run still acts.
    rig->Edges(true);
    rig->Hold();
    rig->Edges(false);
    bool acted = false;
    for (int i = 0; i < kGenerousSteps && !acted; ++i) {
        rig->Step();
        acted = settle([&] { return rig->EdgeCommands() > 0; }, 300);
    }
    EXPECT_TRUE(acted) << "a falling edge within the run sent nothing";
}

} // namespace mx::test

// A folder whose kinds all leave a row out has no test of that row.
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(OutputRow1);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(OutputRow2);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(OutputRow3);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(OutputRow4);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(OutputRow5);
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(OutputRow6);

// Every row over a folder's kinds.
#define MX_OUTPUT_RULE_SUITES(prefix, kinds)                                                                 \
    INSTANTIATE_TEST_SUITE_P(prefix, OutputRow1, ::testing::ValuesIn(KindsFor(kinds, 1)), OutputKindName);   \
    INSTANTIATE_TEST_SUITE_P(prefix, OutputRow2, ::testing::ValuesIn(KindsFor(kinds, 2)), OutputKindName);   \
    INSTANTIATE_TEST_SUITE_P(prefix, OutputRow3, ::testing::ValuesIn(KindsFor(kinds, 3)), OutputKindName);   \
    INSTANTIATE_TEST_SUITE_P(prefix, OutputRow4, ::testing::ValuesIn(KindsFor(kinds, 4)), OutputKindName);   \
    INSTANTIATE_TEST_SUITE_P(prefix, OutputRow5, ::testing::ValuesIn(KindsFor(kinds, 5)), OutputKindName);   \
    INSTANTIATE_TEST_SUITE_P(prefix, OutputRow6, ::testing::ValuesIn(KindsFor(kinds, 6)), OutputKindName)
