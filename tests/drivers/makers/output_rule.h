#pragma once
// The rule every output device follows, checked the same way for each device kind of the makers' folders:
//
//   1. run, stop, change the value, run: the first exchange of run 2 carries the new value (and a third run with
//      the value unchanged writes it again);
//   2. run 1 with the device absent or refusing, run 2 with it present: the held outputs arrive;
//   3. writes that stop reaching the device during a run (refused, timed out, the link down) and reach it again:
//      the held outputs arrive again;
//   4. a fresh device with all outputs on writes them at the first exchange (all off too);
//   5. a run that follows one ending all on and starts all off switches everything off at its first exchange;
//   6. no edge-triggered command of the last run acts at run start, whatever level the last run left; an edge
//      within the run acts once. A kind whose run start sets its edge input's last level HIGH (`lowActsAtStart`)
//      acts once in the first exchange on an input held LOW from the start, in every run; the others only
//      remember the level a run starts with.
// Every run start must send no output value (configuration is no output value: rigs leave it out of their
// writes). Each folder's test lists its device kinds in a table with the writes its Part names for each level;
// rows that do not apply to a kind carry the reason.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/device_harness.h"

namespace mx::test::outputs {

using Writes = std::vector<std::string>;

// The output states a row sets, every output of the device at once: all off, all on, and two other values
// (A, then B) that differ in every output.
enum class Level { Off, On, A, B };

// One device of a kind on its fake library, pty peer or fake bus.
class Rig {
public:
    virtual ~Rig() = default;
    DeviceHarness& H() { return *h; }
    // Every output of the device to `level`.
    virtual void Set(Level level) = 0;
    // The output writes that reached the fake or the peer since the last call, oldest first. Writes that
    // change nothing the device puts out (configuration, input requests) are left out.
    virtual Writes Take() = 0;
    // Only the edge-triggered commands of Take (row 6); the same as Take for kinds with no level outputs.
    virtual Writes Commands() { return Take(); }
    // From the next run start on the device is absent or refuses every write (true), or is there (false).
    virtual void Absent(bool) {}
    // During a run: writes stop reaching the device (true) or reach it again (false).
    virtual void Drop(bool) {}
    // The edge input of row 6 to a level.
    virtual void Edge(bool) {}
    // One exchange with the device: one step, more for a device that serves one output per step or paces itself.
    virtual void Exchange() { h->Step(); }

    std::unique_ptr<DeviceHarness> h;
};

struct Kind {
    std::string name{};
    std::function<std::unique_ptr<Rig>()> make{};
    // The writes of the first exchange of a run that holds all outputs at each level; all empty with `noLevels`.
    Writes off{}, on{}, a{}, b{};
    // The reason rows 1..5 do not apply (a kind with edge-triggered commands only), else empty.
    std::string noLevels{};
    // The reasons rows 2 and 3 do not apply, else empty.
    std::string noAbsent{}, noDrop{};
    // Why a run with unchanged outputs need not write them again (a device that reads back what the hardware
    // holds), else empty.
    std::string noRewrite{};
    // The command one falling edge sends (row 6); empty when the kind has no edge input.
    Writes edge{};
    // The run start sets the edge input's last level HIGH: a LOW held from the start acts in the first exchange.
    bool lowActsAtStart = false;
    // Exchanges allowed for the held outputs to arrive again after the writes reach the device again (a device
    // that restarts its link first needs more than one).
    int reconnectExchanges = 1;
};

inline void PrintTo(const Kind& kind, std::ostream* os)
{
    *os << kind.name;
}

// A test name from a kind name: letters and digits only.
inline std::string KindTestName(const ::testing::TestParamInfo<Kind>& info)
{
    std::string name;
    for (char c : info.param.name)
        if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'))
            name += c;
    return name;
}

inline void StartRun(Rig& rig)
{
    rig.H().Start();
    EXPECT_EQ(rig.Take(), Writes{}) << "the run start sends no output value";
}

inline Writes FirstExchange(Rig& rig)
{
    rig.Exchange();
    return rig.Take();
}

inline void StopRun(Rig& rig)
{
    rig.H().Stop();
    rig.Take();
}

inline void CheckNewValueInTheNextRun(const Kind& k)
{
    SCOPED_TRACE("1: run, stop, change the value, run");
    auto rig = k.make();
    rig->Set(Level::A);
    StartRun(*rig);
    EXPECT_EQ(FirstExchange(*rig), k.a);
    StopRun(*rig);
    rig->Set(Level::B);
    StartRun(*rig);
    EXPECT_EQ(FirstExchange(*rig), k.b) << "the first exchange of the next run carries the new value";
    StopRun(*rig);
    if (!k.noRewrite.empty())
        return;
    StartRun(*rig);
    EXPECT_EQ(FirstExchange(*rig), k.b) << "every run writes its outputs, changed or not";
    StopRun(*rig);
}

inline void CheckAbsentThenPresent(const Kind& k)
{
    SCOPED_TRACE("2: absent or refusing in run 1, present in run 2");
    auto rig = k.make();
    rig->Absent(true);
    rig->Set(Level::A);
    rig->H().Start();
    for (int i = 0; i < 3; ++i)
        rig->Exchange();
    StopRun(*rig);
    rig->Absent(false);
    StartRun(*rig);
    EXPECT_EQ(FirstExchange(*rig), k.a) << "the held outputs arrive";
    StopRun(*rig);
}

inline void CheckDropAndBack(const Kind& k)
{
    SCOPED_TRACE("3: writes lost during the run, then reaching the device again");
    auto rig = k.make();
    rig->Set(Level::A);
    StartRun(*rig);
    EXPECT_EQ(FirstExchange(*rig), k.a);
    rig->Drop(true);
    rig->Set(Level::B);
    for (int i = 0; i < 3; ++i)
        rig->Exchange();
    rig->Take();
    rig->Drop(false);
    Writes again;
    for (int i = 0; i < k.reconnectExchanges && again.empty(); ++i)
        again = FirstExchange(*rig);
    EXPECT_EQ(again, k.b) << "the held outputs arrive again";
    StopRun(*rig);
}

inline void CheckFreshAllOn(const Kind& k)
{
    SCOPED_TRACE("4: a fresh device with all outputs on, or all off");
    for (Level level : {Level::On, Level::Off}) {
        auto rig = k.make();
        rig->Set(level);
        StartRun(*rig);
        EXPECT_EQ(FirstExchange(*rig), level == Level::On ? k.on : k.off);
        StopRun(*rig);
    }
}

inline void CheckAllOffAfterAllOn(const Kind& k)
{
    SCOPED_TRACE("5: a run ending all on, the next starting all off");
    auto rig = k.make();
    rig->Set(Level::On);
    StartRun(*rig);
    EXPECT_EQ(FirstExchange(*rig), k.on);
    rig->Exchange();
    StopRun(*rig);
    rig->Set(Level::Off);
    StartRun(*rig);
    EXPECT_EQ(FirstExchange(*rig), k.off) << "everything goes off at the first exchange";
    StopRun(*rig);
}

inline void CheckEdgesOfTheRun(const Kind& k)
{
    SCOPED_TRACE(k.lowActsAtStart ? "6: a LOW held from the run start acts once in the first exchange"
                                  : "6: no edge-triggered command at run start");
    // What the first exchange of a run starting LOW sends: the run's own level, or nothing.
    const Writes lowAtStart = k.lowActsAtStart ? k.edge : Writes{};
    auto rig = k.make();
    rig->Set(Level::Off);
    rig->Edge(true);
    StartRun(*rig);
    rig->Exchange();
    EXPECT_EQ(rig->Commands(), Writes{}) << "a run starting HIGH";
    rig->Edge(false);
    rig->Exchange();
    EXPECT_EQ(rig->Commands(), k.edge) << "a falling edge within the run acts";
    rig->Edge(true);
    rig->Exchange();
    StopRun(*rig); // ends HIGH
    rig->Edge(false);
    StartRun(*rig);
    rig->Exchange();
    EXPECT_EQ(rig->Commands(), lowAtStart) << "a run starting LOW after one that ended HIGH";
    rig->Exchange();
    EXPECT_EQ(rig->Commands(), Writes{}) << "LOW held after the first exchange";
    StopRun(*rig); // ends LOW
    StartRun(*rig);
    rig->Exchange();
    EXPECT_EQ(rig->Commands(), lowAtStart) << "a run starting LOW after one that ended LOW";
    rig->Exchange();
    EXPECT_EQ(rig->Commands(), Writes{}) << "LOW held after the first exchange";
    rig->Edge(true);
    rig->Exchange();
    rig->Edge(false);
    rig->Exchange();
    EXPECT_EQ(rig->Commands(), k.edge) << "the first falling edge of the run acts once";
    StopRun(*rig);
}

// Every row that applies to the kind.
inline void CheckOutputRule(const Kind& k)
{
    if (k.noLevels.empty()) {
        CheckNewValueInTheNextRun(k);
        if (k.noAbsent.empty())
            CheckAbsentThenPresent(k);
        if (k.noDrop.empty())
            CheckDropAndBack(k);
        CheckFreshAllOn(k);
        CheckAllOffAfterAllOn(k);
    }
    if (!k.edge.empty())
        CheckEdgesOfTheRun(k);
}

// ---- helpers for the rigs

// A pattern of `bits` outputs for a level: none, all, `a`, and the complement of `a` for B.
inline std::uint64_t PatternOf(Level level, std::uint64_t a, int bits)
{
    const std::uint64_t all = bits >= 64 ? ~std::uint64_t(0) : (std::uint64_t(1) << bits) - 1;
    switch (level) {
    case Level::Off: return 0;
    case Level::On: return all;
    case Level::A: return a & all;
    default: return ~a & all;
    }
}

// One of four values by level.
inline Extended ValueOf(Level level, Extended off, Extended on, Extended a, Extended b)
{
    switch (level) {
    case Level::Off: return off;
    case Level::On: return on;
    case Level::A: return a;
    default: return b;
    }
}

// Sets the named component inputs (the device's outputs).
inline void SetInputs(DeviceHarness& h, const std::vector<std::string>& names, Extended value)
{
    for (const std::string& name : names) {
        const int i = h.InputIndex(name);
        ASSERT_GE(i, 0) << name;
        h.Set(i, value);
    }
}

// Sets named logic inputs from the bits of a pattern (bit n to names[n]).
inline void SetBits(DeviceHarness& h, const std::vector<std::string>& names, std::uint64_t pattern)
{
    for (std::size_t n = 0; n < names.size(); ++n)
        SetInputs(h, {names[n]}, (pattern >> n) & 1 ? kHigh : kLow);
}

// "<prefix><first>" .. "<prefix><first + count - 1>".
inline std::vector<std::string> Numbered(const std::string& prefix, int first, int count)
{
    std::vector<std::string> names;
    for (int n = first; n < first + count; ++n)
        names.push_back(prefix + std::to_string(n));
    return names;
}

// Bytes as upper-case hexadecimal pairs separated by blanks ("01 02 FF").
inline std::string Hex(const std::string& bytes)
{
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (unsigned char c : bytes) {
        if (!text.empty())
            text += ' ';
        text += digits[c >> 4];
        text += digits[c & 15];
    }
    return text;
}

} // namespace mx::test::outputs
