/*
 * Checks how a channel of samples is reduced for drawing: to one span per pixel column, to a
 * minimum and maximum over an index range, and to the part visible in a time window. The first two
 * are compared with plain scans over the same samples, the last with worked indices. The random
 * tests use fixed seeds, so a failure repeats with the same data.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "instruments/chart_channel.h"

namespace mx {
namespace {

// Reference: one pass over every sample, a new span whenever the column changes.
std::vector<TColumnSpan> bruteForce(const std::vector<TSample>& s, std::size_t begin, std::size_t end,
                                    const ColumnOf& column)
{
    std::vector<TColumnSpan> out;
    for (std::size_t i = begin; i < end; ++i) {
        const int c = column(s[i].t);
        // Only the previous span is compared, so a trace that leaves a column and returns to it
        // opens a second span for the same column.
        if (out.empty() || out.back().Column != c)
            out.push_back({c, s[i].y, s[i].y, 0, 0, false});
        TColumnSpan& span = out.back();
        span.Last = s[i].y;
        // First and Last take any value, but Lo and Hi only finite ones. The values 1, NaN, 3 in
        // one column give First 1, Last 3, Lo 1 and Hi 3; a column holding nothing but NaN keeps
        // HasRange false.
        if (std::isfinite(s[i].y)) {
            if (!span.HasRange) {
                span.Lo = span.Hi = s[i].y;
                span.HasRange = true;
            } else {
                span.Lo = std::min(span.Lo, s[i].y);
                span.Hi = std::max(span.Hi, s[i].y);
            }
        }
    }
    return out;
}

// NaN never equals itself; compare spans with NaN first/last values as equal.
void expectSameSpans(const std::vector<TColumnSpan>& a, const std::vector<TColumnSpan>& b)
{
    ASSERT_EQ(a.size(), b.size());
    auto same = [](double x, double y) { return (std::isnan(x) && std::isnan(y)) || x == y; };
    for (std::size_t i = 0; i < a.size(); ++i) {
        EXPECT_EQ(a[i].Column, b[i].Column) << i;
        EXPECT_TRUE(same(a[i].First, b[i].First)) << i;
        EXPECT_TRUE(same(a[i].Last, b[i].Last)) << i;
        EXPECT_EQ(a[i].HasRange, b[i].HasRange) << i;
        // Without a range, Lo and Hi carry no meaning and are not compared.
        if (a[i].HasRange && b[i].HasRange) {
            EXPECT_EQ(a[i].Lo, b[i].Lo) << i;
            EXPECT_EQ(a[i].Hi, b[i].Hi) << i;
        }
    }
}

TEST(ChannelDecimation, MinMaxPerColumnEqualsBruteForceOnRandomData)
{
    std::mt19937 rng(20260501);
    std::uniform_real_distribution<double> value(-100, 100);
    std::uniform_int_distribution<int> gap(0, 3);
    // Draws from 0 to 200, so about one sample in 201 becomes NaN and as many become infinite.
    std::uniform_int_distribution<int> special(0, 200);
    for (int round = 0; round < 30; ++round) {
        TChannel ch;
        double t = 0;
        const int n = 1 + int(rng() % 20000);
        for (int i = 0; i < n; ++i) {
            t += gap(rng) * 0.25; // equal times happen too
            double y = value(rng);
            const int k = special(rng);
            if (k == 0)
                y = std::numeric_limits<double>::quiet_NaN();
            else if (k == 1)
                y = std::numeric_limits<double>::infinity();
            ch.Append(t, y);
        }
        // The time steps are never negative, so the channel counts as ordered; an unordered one
        // would not test the same path.
        ASSERT_TRUE(ch.TimeOrdered());
        const double xMin = value(rng) * 10, span = 1 + std::fabs(value(rng)) * 100;
        const int width = 50 + int(rng() % 900);
        // floor keeps the columns equally wide on both sides of zero; a cast alone would put -0.5
        // and 0.5 into the same column.
        ColumnOf column = [&](double x) { return int(std::floor((x - xMin) * width / span)); };
        // end is drawn from begin up to the sample count, so empty ranges and ranges that start or
        // end inside a block occur too.
        std::size_t begin = rng() % ch.Count(), end = begin + rng() % (ch.Count() - begin + 1);
        std::vector<TColumnSpan> fast;
        DecimateColumns(ch, begin, end, column, fast);
        expectSameSpans(fast, bruteForce(ch.Samples(), begin, end, column));
    }
}

TEST(ChannelDecimation, UnorderedSamplesTakeTheLinearPath)
{
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> d(0, 50);
    TChannel ch;
    for (int i = 0; i < 5000; ++i)
        ch.Append(d(rng), d(rng)); // an X/Y trace: x jumps back and forth
    ASSERT_FALSE(ch.TimeOrdered());
    ColumnOf column = [](double x) { return int(x * 4); };
    std::vector<TColumnSpan> spans;
    DecimateColumns(ch, 0, ch.Count(), column, spans);
    expectSameSpans(spans, bruteForce(ch.Samples(), 0, ch.Count(), column));
}

TEST(ChannelDecimation, OneMillionSamplesGiveOneSpanPerColumn)
{
    TChannel ch;
    for (int i = 0; i < 1000000; ++i)
        ch.Append(i * 0.001, i == 654321 ? 99.0 : std::sin(i * 0.001));
    // The times run from 0 to 999.999 s and map to 500 columns of 2000 samples each. The spike at
    // 654.321 s falls into column 327, as 654.321 * 0.5 = 327.16, and must not leak into column
    // 328, where the sine stays at or below 1.
    ColumnOf column = [](double t) { return int(std::floor(t * 500 / 1000.0)); };
    std::vector<TColumnSpan> spans;
    DecimateColumns(ch, 0, ch.Count(), column, spans);
    ASSERT_EQ(spans.size(), 500u);
    EXPECT_EQ(spans[327].Hi, 99.0) << "a single spike survives the reduction";
    EXPECT_LT(spans[328].Hi, 1.01);
}

TEST(ChannelRange, BlockSummariesMatchAScan)
{
    std::mt19937 rng(3);
    std::uniform_real_distribution<double> d(-5, 5);
    TChannel ch;
    for (int i = 0; i < 3000; ++i)
        ch.Append(i, d(rng));
    TChannel copy;
    // Assign takes all samples at once, whereas ch got them one by one; both must answer every
    // range alike.
    copy.Assign(ch.Samples());
    for (int k = 0; k < 500; ++k) {
        const std::size_t a = rng() % 3000, b = a + rng() % (3000 - a + 1);
        double lo = 0, hi = 0, lo2 = 0, hi2 = 0;
        const bool any = ch.RangeMinMax(a, b, lo, hi);
        // An empty range has no minimum, so the call reports false when a equals b.
        ASSERT_EQ(any, a < b);
        ASSERT_EQ(copy.RangeMinMax(a, b, lo2, hi2), any) << "Assign builds the same summaries as Append";
        if (!any)
            continue;
        double elo = 1e9, ehi = -1e9;
        for (std::size_t i = a; i < b; ++i) {
            elo = std::min(elo, ch[i].y);
            ehi = std::max(ehi, ch[i].y);
        }
        // Exact comparison is right here, because a minimum or maximum is one of the stored values
        // and not a computed one.
        EXPECT_EQ(lo, elo);
        EXPECT_EQ(hi, ehi);
        EXPECT_EQ(lo2, elo);
        EXPECT_EQ(hi2, ehi);
    }
}

TEST(ChannelRange, VisibleRangeKeepsOneNeighbourOnEachSide)
{
    TChannel ch;
    for (int i = 0; i < 100; ++i)
        ch.Append(i, 0);
    std::size_t b = 0, e = 0;
    // Samples 11 to 20 lie inside the window. Neighbours 10 and 21 are added so that the lines
    // crossing the edges are drawn, and the end is exclusive, hence 22.
    VisibleRange(ch, 10.5, 20.5, b, e);
    EXPECT_EQ(b, 10u);
    EXPECT_EQ(e, 22u);
    VisibleRange(ch, -5, 500, b, e);
    EXPECT_EQ(b, 0u);
    EXPECT_EQ(e, 100u);
    VisibleRange(ch, 200, 300, b, e);
    EXPECT_EQ(b, 99u) << "the last sample still draws the line into the view";
    EXPECT_EQ(e, 100u);
}

} // namespace
} // namespace mx
