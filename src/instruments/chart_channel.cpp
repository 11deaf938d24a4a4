/*
 * Keeps a channel's samples together with the minimum and maximum of each block of kBlock samples,
 * and cuts an index range into spans of equal column. Append and Assign keep the blocks and the
 * time-order flag in step with the samples, and the shortcuts further down rely on both.
 * VisibleRange turns a view into indices; DecimateColumns turns an index range into spans, asking
 * RangeMinMax for the extremes when the samples are in time order and reading them one by one
 * otherwise.
 */
#include "instruments/chart_channel.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace mx {

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

// NaN and infinities are passed over, so a range without a finite value stays inverted, lo at
// +infinity and hi at -infinity, and merges into others without effect.
inline void take(double y, double& lo, double& hi)
{
    if (!std::isfinite(y))
        return;
    if (y < lo)
        lo = y;
    if (y > hi)
        hi = y;
}

} // namespace

void TChannel::Append(double t, double y)
{
    // Comparisons with NaN are false, so a NaN time needs its own test. Later samples do not raise
    // the flag again.
    if (std::isnan(t) || (!m_samples.empty() && t < m_samples.back().t))
        m_ordered = false;
    m_samples.push_back({t, y});
    const std::size_t i = m_samples.size() - 1;
    if (i % kBlock == 0)
        m_blocks.push_back({kInf, -kInf});
    take(y, m_blocks.back().lo, m_blocks.back().hi);
}

void TChannel::Assign(std::vector<TSample> samples)
{
    m_samples = std::move(samples);
    m_ordered = true;
    for (std::size_t i = 0; i < m_samples.size() && m_ordered; ++i)
        if (std::isnan(m_samples[i].t) || (i > 0 && m_samples[i].t < m_samples[i - 1].t))
            m_ordered = false;
    // Rounds up so that a partly filled last block counts too: 130 samples give (130 + 63) / 64 =
    // 3 blocks.
    m_blocks.assign((m_samples.size() + kBlock - 1) / kBlock, {kInf, -kInf});
    for (std::size_t b = 0; b < m_blocks.size(); ++b)
        summarise(b);
}

void TChannel::Clear()
{
    m_samples.clear();
    m_blocks.clear();
    m_ordered = true;
}

void TChannel::Swap(TChannel& other) noexcept
{
    m_samples.swap(other.m_samples);
    m_blocks.swap(other.m_blocks);
    std::swap(m_ordered, other.m_ordered);
}

void TChannel::summarise(std::size_t block)
{
    Extremes e{kInf, -kInf};
    const std::size_t end = std::min(m_samples.size(), (block + 1) * kBlock);
    for (std::size_t i = block * kBlock; i < end; ++i)
        take(m_samples[i].y, e.lo, e.hi);
    m_blocks[block] = e;
}

bool TChannel::RangeMinMax(std::size_t begin, std::size_t end, double& lo, double& hi) const
{
    lo = kInf;
    hi = -kInf;
    end = std::min(end, m_samples.size());
    std::size_t i = begin;
    while (i < end && i % kBlock != 0)
        take(m_samples[i++].y, lo, hi);
    // Only blocks lying wholly inside use their summary: [10, 200) reads 10 to 63 singly, takes
    // blocks 1 and 2, then reads 192 to 199.
    while (i + kBlock <= end) {
        const Extremes& e = m_blocks[i / kBlock];
        lo = std::min(lo, e.lo);
        hi = std::max(hi, e.hi);
        i += kBlock;
    }
    while (i < end)
        take(m_samples[i++].y, lo, hi);
    return lo <= hi;
}

void DecimateColumns(const TChannel& channel, std::size_t begin, std::size_t end, const ColumnOf& column,
                     std::vector<TColumnSpan>& out)
{
    out.clear();
    end = std::min(end, channel.Count());
    if (begin >= end)
        return;
    const auto& s = channel.Samples();
    if (!channel.TimeOrdered()) {
        // Any order: one pass, a new span whenever the column changes.
        TColumnSpan span;
        double lo = kInf, hi = -kInf;
        for (std::size_t i = begin; i < end; ++i) {
            const int c = column(s[i].t);
            // The first sample needs its own test, because a default span already holds column 0.
            if (i == begin || c != span.Column) {
                if (i != begin) {
                    span.HasRange = lo <= hi;
                    span.Lo = span.HasRange ? lo : 0;
                    span.Hi = span.HasRange ? hi : 0;
                    out.push_back(span);
                }
                span = TColumnSpan{c, s[i].y, s[i].y, 0, 0, false};
                lo = kInf;
                hi = -kInf;
            }
            span.Last = s[i].y;
            take(s[i].y, lo, hi);
        }
        span.HasRange = lo <= hi;
        span.Lo = span.HasRange ? lo : 0;
        span.Hi = span.HasRange ? hi : 0;
        out.push_back(span);
        return;
    }
    std::size_t i = begin;
    while (i < end) {
        const int c = column(s[i].t);
        // Gallop to the first sample of a later column, then bisect.
        std::size_t good = i; // column(s[good].t) == c
        std::size_t stride = 1;
        std::size_t bad = end; // first index known to lie beyond the column (or end)
        // With samples 0 to 9 of 100 in the column, good goes 0, 1, 3, 7 and sample 15 becomes
        // bad; bisecting tries 11, 9 and 10 and ends with bad = 10. If the gallop runs off the
        // range, bad stays at end and the bisection still finds the border.
        while (good + stride < end) {
            if (column(s[good + stride].t) > c) {
                bad = good + stride;
                break;
            }
            good += stride;
            stride *= 2;
        }
        while (bad - good > 1) {
            const std::size_t mid = good + (bad - good) / 2;
            if (column(s[mid].t) > c)
                bad = mid;
            else
                good = mid;
        }
        TColumnSpan span{c, s[i].y, s[bad - 1].y, 0, 0, false};
        double lo = 0, hi = 0;
        span.HasRange = channel.RangeMinMax(i, bad, lo, hi);
        if (span.HasRange) {
            span.Lo = lo;
            span.Hi = hi;
        }
        out.push_back(span);
        i = bad;
    }
}

void VisibleRange(const TChannel& channel, double xMin, double xMax, std::size_t& begin, std::size_t& end)
{
    const auto& s = channel.Samples();
    begin = 0;
    end = s.size();
    if (!channel.TimeOrdered() || s.empty())
        return;
    auto lower =
        std::lower_bound(s.begin(), s.end(), xMin, [](const TSample& a, double t) { return a.t < t; });
    auto upper =
        std::upper_bound(s.begin(), s.end(), xMax, [](double t, const TSample& a) { return t < a.t; });
    begin = static_cast<std::size_t>(lower - s.begin());
    end = static_cast<std::size_t>(upper - s.begin());
    // For times 0, 4, 6, 9 and a view of 5 to 8 the searches give [2, 3), widened here to [1, 4).
    if (begin > 0)
        --begin;
    if (end < s.size())
        ++end;
}

} // namespace mx
