#pragma once
// Processor usage between two collections, from the kernel's per-processor time counters (/proc/stat).

#include <cstdint>
#include <functional>
#include <vector>

#include <QByteArray>

namespace mx {

class CpuUsage {
public:
    // The counters' text; the default reads /proc/stat. An empty result means "cannot be read".
    using Source = std::function<QByteArray()>;
    explicit CpuUsage(Source source = {});

    // Number of processors the program may run on (at least 1).
    static int ProcessorCount();
    // Takes a new collection; false when the counters cannot be read (the previous collection stays).
    bool Collect();
    // Busy fraction 0..1 of processor i between the last two collections; 0 when no time passed or the
    // processor has no counters.
    double Usage(int i) const;

private:
    struct Times {
        std::uint64_t busy = 0;
        std::uint64_t total = 0;
    };
    Source m_source;
    std::vector<Times> m_previous;
    std::vector<Times> m_current;
};

} // namespace mx
