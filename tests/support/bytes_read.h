#pragma once
// What this process has read so far through read calls (the kernel's count in /proc/self/io): a test shows
// with it that a huge file was not read whole.

#include <QByteArray>
#include <QFile>

namespace mx::test {

inline qint64 BytesReadByProcess()
{
    QFile io(QStringLiteral("/proc/self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : io.readAll().split('\n'))
        if (line.startsWith("rchar:"))
            return line.mid(6).trimmed().toLongLong();
    return -1;
}

// A file of `size` bytes that begins with `head` and holds zeros after it (sparse: it costs no disk); empty
// when it could not be made.
inline QString SparseFile(const QString& path, const QByteArray& head, qint64 size)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(head) != head.size() || !f.resize(size))
        return QString();
    return path;
}

} // namespace mx::test
