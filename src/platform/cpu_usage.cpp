/*
 * Computes how busy each processor was from two snapshots of cumulative time counters. Collect
 * parses the source's text into one entry per processor and moves the former snapshot back; Usage
 * then divides the growth in busy time by the growth in total time. Two successful collections are
 * needed for a nonzero result.
 */
#include "platform/cpu_usage.h"

#include <QFile>
#include <QList>
#include <QThread>

namespace mx {

namespace {

QByteArray ReadProcStat()
{
    QFile f(QStringLiteral("/proc/stat"));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.readAll();
}

} // namespace

CpuUsage::CpuUsage(Source source) : m_source(source ? std::move(source) : Source(ReadProcStat)) {}

int CpuUsage::ProcessorCount()
{
    const int n = QThread::idealThreadCount();
    return n > 0 ? n : 1;
}

bool CpuUsage::Collect()
{
    const QByteArray text = m_source();
    std::vector<Times> now;
    for (const QByteArray& line : text.split('\n')) {
        // "cpuN user nice system idle iowait irq softirq steal ..."; the summary line "cpu " is skipped.
        if (line.size() < 4 || !line.startsWith("cpu") || line[3] < '0' || line[3] > '9')
            continue;
        const QList<QByteArray> f = line.simplified().split(' ');
        bool ok = true;
        const int index = f[0].mid(3).toInt(&ok);
        if (!ok || index < 0 || index > 4095 || f.size() < 5)
            continue;
        Times t;
        // Stops after steal because the guest times behind it are already contained in user and
        // nice. "cpu0 100 0 50 800 50 0 0 0" gives total 1000 and busy 150.
        for (qsizetype k = 1; k < f.size() && k <= 8; ++k) {
            const std::uint64_t v = f[k].toULongLong();
            t.total += v;
            if (k != 4 && k != 5) // idle and I/O wait are not busy
                t.busy += v;
        }
        // Numbers missing from the text keep zero entries, for which Usage gives 0.
        if (std::size_t(index) >= now.size())
            now.resize(std::size_t(index) + 1);
        now[std::size_t(index)] = t;
    }
    if (now.empty())
        return false;
    // The first collection fills both snapshots, so no time appears to have passed.
    m_previous = m_current.empty() ? now : std::move(m_current);
    m_current = std::move(now);
    return true;
}

double CpuUsage::Usage(int i) const
{
    if (i < 0 || std::size_t(i) >= m_current.size() || std::size_t(i) >= m_previous.size())
        return 0;
    const Times& a = m_previous[std::size_t(i)];
    const Times& b = m_current[std::size_t(i)];
    // The counters are unsigned: without this test one that went backwards would wrap to a huge
    // difference.
    if (b.total <= a.total || b.busy < a.busy)
        return 0;
    const double u = double(b.busy - a.busy) / double(b.total - a.total);
    return u > 1 ? 1 : u;
}

} // namespace mx
