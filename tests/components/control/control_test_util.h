#pragma once
// Helpers of the control component tests: a fake performance counter at 10^7 counts per second stepped in
// milliseconds, and record bytes after the base part.

#include <QByteArray>

#include "components/sequential/sequential_test_util.h"
#include "platform/clock.h"

namespace mx::test {

// A fake clock installed for the fixture's lifetime.
class ControlClock {
public:
    ControlClock() { clock.frequency = 10000000; }
    std::int64_t Ms(std::int64_t ms) const { return ms * clock.frequency / 1000; }
    FakeClock clock;
    ScopedClock scoped{&clock};
};

// The record bytes that follow the base record of a fresh component of the same class.
template <class T> QByteArray OwnRecord(T& c)
{
    const QByteArray all = RecordOf(c);
    TIOBauteil& base = c;
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    {
        TWriter w(buf, kFileBufferSize);
        base.TIOBauteil::SaveToStream(w);
    }
    return all.mid(buf.data().size());
}

inline QByteArray Bytes(std::initializer_list<int> b)
{
    QByteArray out;
    for (int v : b)
        out.append(char(v));
    return out;
}

} // namespace mx::test
