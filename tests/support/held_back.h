#pragma once
// What a machine busy with other work takes from a promised time: how long the kernel kept the threads on the
// way ready to run without a processor (their run-queue wait). A test holding the program to a promise takes
// it off the time it measured; on a quiet machine it is next to nothing.

#include <optional>
#include <vector>

#include <QtGlobal>

namespace mx::test {

// The run-queue wait of a thread since it started, in ms: the main thread of process `pid`, or its thread
// `tid`; nothing when it is gone or the kernel keeps no such count.
std::optional<qint64> WaitedForProcessorMs(qint64 pid, qint64 tid = 0);
// The calling thread's.
std::optional<qint64> ThisThreadWaitedForProcessorMs();

// The sum of what the watched threads waited for a processor since the guard was made, sampled while they run
// (one that ended keeps its last sample).
class HeldBack {
public:
    struct Thread {
        qint64 pid;
        qint64 tid = 0; // 0: the process's main thread
    };
    explicit HeldBack(const std::vector<Thread>& threads);
    // Processes with all their threads, those they start meanwhile too: the work on the way may be any
    // thread's (a worker the main thread waits for).
    static HeldBack Processes(const std::vector<qint64>& pids);
    // Reads the waits of the threads still there; Ms() counts up to the last reading of each.
    void Sample();
    qint64 Ms() const;

private:
    struct Watched {
        Thread thread;
        qint64 first, last;
    };
    void watchNewThreads();
    std::vector<Watched> m_watched;
    std::vector<qint64> m_processes;
};

} // namespace mx::test
