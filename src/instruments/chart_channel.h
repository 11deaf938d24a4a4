#pragma once
// The samples of one recorder channel and their reduction to pixel columns.
//
// A recording may hold far more samples than the chart has pixels, so painting never walks the whole list:
// the samples that fall on one pixel column are drawn as one vertical stroke from their minimum to their
// maximum, joined to the neighbouring columns by their first and last values. For samples in time order each
// column is found by a search and its extremes come from per-block summaries, so a repaint costs about
// columns x (log n + block size), whatever the recording's length.

#include <cstddef>
#include <functional>
#include <vector>

namespace mx {

// One sample: seconds since the start of the recording, then the value.
struct TSample {
    double t = 0;
    double y = 0;
    bool operator==(const TSample&) const = default;
};

class TChannel {
public:
    static constexpr std::size_t kBlock = 64;

    void Append(double t, double y);
    void Assign(std::vector<TSample> samples);
    void Clear();
    void Swap(TChannel& other) noexcept;

    std::size_t Count() const { return m_samples.size(); }
    bool Empty() const { return m_samples.empty(); }
    const TSample& operator[](std::size_t i) const { return m_samples[i]; }
    const std::vector<TSample>& Samples() const { return m_samples; }
    // True while every sample's time is at or after the one before.
    bool TimeOrdered() const { return m_ordered; }

    // Smallest and largest finite value of [begin, end); false when there is none.
    bool RangeMinMax(std::size_t begin, std::size_t end, double& lo, double& hi) const;

private:
    struct Extremes {
        double lo, hi;
    };
    void summarise(std::size_t block);

    std::vector<TSample> m_samples;
    std::vector<Extremes> m_blocks; // one per started block of kBlock samples
    bool m_ordered = true;
};

// The samples of one pixel column: first and last value in order, and the extremes.
struct TColumnSpan {
    int Column = 0;
    double First = 0;
    double Last = 0;
    double Lo = 0;
    double Hi = 0;
    bool HasRange = false; // Lo/Hi hold at least one finite value
    bool operator==(const TColumnSpan&) const = default;
};

// Column of a time; must not decrease as the time grows.
using ColumnOf = std::function<int(double t)>;

// Groups the consecutive samples of [begin, end) that fall on the same column. Works for any sample order;
// for a time-ordered channel it searches the column borders instead of visiting every sample.
void DecimateColumns(const TChannel& channel, std::size_t begin, std::size_t end, const ColumnOf& column,
                     std::vector<TColumnSpan>& out);

// The index range worth drawing for the view xMin..xMax of a time-ordered channel: the samples inside plus
// one on each side, so the lines to the neighbours outside the view are drawn too. [0, count) otherwise.
void VisibleRange(const TChannel& channel, double xMin, double xMax, std::size_t& begin, std::size_t& end);

} // namespace mx
