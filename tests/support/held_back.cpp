/*
 * Measures how long threads stood ready without a processor, from the counters the kernel keeps
 * under /proc. Each watched thread has a first and a last reading, and the result is the sum of
 * their differences. Sample must be called while the threads live, because a thread that has ended
 * can no longer be read.
 */
#include "support/held_back.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>

namespace mx::test {

std::optional<qint64> WaitedForProcessorMs(qint64 pid, qint64 tid)
{
    // Time on a processor, time waiting for one, time slices; in ns.
    QFile stat(tid > 0 ? QStringLiteral("/proc/%1/task/%2/schedstat").arg(pid).arg(tid)
                       : QStringLiteral("/proc/%1/schedstat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QList<QByteArray> fields = stat.readAll().simplified().split(' ');
    bool ok = false;
    // With "5000000 12000000 40" the second field gives 12 ms. With fewer than two fields ok stays
    // false and the answer is nothing.
    const qint64 waitedNs = fields.size() >= 2 ? fields[1].toLongLong(&ok) : 0;
    return ok ? std::optional<qint64>(waitedNs / 1000000) : std::nullopt;
}

std::optional<qint64> ThisThreadWaitedForProcessorMs()
{
    return WaitedForProcessorMs(::getpid(), ::syscall(SYS_gettid));
}

HeldBack::HeldBack(const std::vector<Thread>& threads)
{
    // Threads without a valid pid or a readable counter are left out and add nothing to the sum.
    for (const Thread& t : threads)
        if (const std::optional<qint64> waited = t.pid > 0 ? WaitedForProcessorMs(t.pid, t.tid) : std::nullopt)
            m_watched.push_back({t, *waited, *waited});
}

HeldBack HeldBack::Processes(const std::vector<qint64>& pids)
{
    HeldBack held({});
    for (const qint64 pid : pids)
        if (pid > 0)
            held.m_processes.push_back(pid);
    // Takes the first readings now, so that waits before this call do not count.
    held.watchNewThreads();
    return held;
}

void HeldBack::watchNewThreads()
{
    for (const qint64 pid : m_processes)
        for (const QString& task :
             QDir(QStringLiteral("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            const qint64 tid = task.toLongLong();
            const bool known = std::any_of(m_watched.begin(), m_watched.end(), [&](const Watched& w) {
                return w.thread.pid == pid && w.thread.tid == tid;
            });
            if (!known)
                if (const std::optional<qint64> waited = WaitedForProcessorMs(pid, tid))
                    m_watched.push_back({{pid, tid}, *waited, *waited});
        }
}

void HeldBack::Sample()
{
    watchNewThreads();
    for (Watched& w : m_watched)
        if (const std::optional<qint64> waited = WaitedForProcessorMs(w.thread.pid, w.thread.tid);
            waited && *waited >= w.last)
            w.last = *waited;
}

qint64 HeldBack::Ms() const
{
    qint64 sum = 0;
    for (const Watched& w : m_watched)
        sum += w.last - w.first;
    return sum;
}

} // namespace mx::test
