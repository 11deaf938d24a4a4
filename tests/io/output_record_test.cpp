// The write-on-change record and the run edge every output device shares.

#include <gtest/gtest.h>

#include "io/io_interface.h"
#include "io/output_record.h"

namespace mx {
namespace {

// Update returns whether a write was attempted, not whether it succeeded; only an accepted write
// makes the value known and suppresses the next one.
TEST(SentRecord, WritesUntilTheDeviceTookTheValueAndAgainAfterForget)
{
    SentRecord<int> rec;
    int writes = 0;
    bool accept = false;
    auto write = [&](int) {
        ++writes;
        return accept;
    };
    // Nothing known: even the type's default value goes out; a refused write is tried again.
    EXPECT_TRUE(rec.Update(0, write));
    EXPECT_TRUE(rec.Update(0, write));
    EXPECT_EQ(writes, 2);
    accept = true;
    // This third write is accepted, so the identical update after it is skipped and the count
    // stays at 3.
    EXPECT_TRUE(rec.Update(0, write));
    EXPECT_FALSE(rec.Update(0, write));
    EXPECT_EQ(writes, 3);
    EXPECT_TRUE(rec.Update(5, write));
    EXPECT_EQ(rec.Value(), 5);
    rec.Forget();
    EXPECT_TRUE(rec.Differs(5));
    EXPECT_TRUE(rec.Update(5, write));
    // The change to 5 was the fourth write, and repeating 5 after Forget the fifth.
    EXPECT_EQ(writes, 5);
}

TEST(RunEdge, TheFirstLevelOfARunIsNoEdge)
{
    struct Case {
        bool first, second;
        RunEdge::Kind edge;
    };
    for (const Case& c : {Case{false, true, RunEdge::Rising}, Case{true, false, RunEdge::Falling},
                          Case{true, true, RunEdge::None}, Case{false, false, RunEdge::None}}) {
        RunEdge e;
        // A Reset that kept this opposite level would report an edge on the first Feed below.
        e.Feed(!c.first); // the last run ended on the other level
        e.Reset();
        EXPECT_EQ(e.Feed(c.first), RunEdge::None);
        EXPECT_EQ(e.Feed(c.second), c.edge);
    }
}

TEST(RunEdge, ARunStartingFromADefinedLevelActsOnTheFirstLevel)
{
    struct Case {
        bool start, first;
        RunEdge::Kind edge;
    };
    for (const Case& c : {Case{true, false, RunEdge::Falling}, Case{false, true, RunEdge::Rising},
                          Case{true, true, RunEdge::None}, Case{false, false, RunEdge::None}}) {
        // Both earlier levels are tried because ResetTo must replace whatever the last run left:
        // start true and first false is Falling either way.
        for (bool lastRunEnded : {false, true}) {
            RunEdge e;
            e.Feed(lastRunEnded);
            e.ResetTo(c.start);
            EXPECT_EQ(e.Feed(c.first), c.edge) << c.start << " " << c.first << " after " << lastRunEnded;
            EXPECT_EQ(e.Feed(c.first), RunEdge::None) << "held";
        }
    }
}

TEST(SentRecord, ARunStartForgetsWhatEveryPinSent)
{
    auto dev = NewObject<TIOInterface>();
    auto* port = dev->AddPort<TDOutPort>();
    port->AddPin("A", "A", 0, 1, false).IsOutput = true;
    // The flat list has to be built before the device's own Pin(0) can be used.
    dev->BuildFlatPinList();
    // The mark is set through the port and through the flat list, since after SimStart both must
    // ask for a send again, even for the unchanged value 1.
    port->Pin(0).MarkSent(1);
    dev->Pin(0).MarkSent(1);
    EXPECT_FALSE(port->Pin(0).NeedsSend(1));
    dev->SimStart();
    EXPECT_TRUE(port->Pin(0).NeedsSend(1));
    EXPECT_TRUE(dev->Pin(0).NeedsSend(1));
    dev->SimStop();
}

} // namespace
} // namespace mx
