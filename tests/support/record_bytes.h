#pragma once
// A component's record as bytes, and a new object read back from such bytes.

#include <memory>

#include <QBuffer>
#include <QByteArray>

#include "core/component.h"
#include "core/stream.h"

namespace mx::test {

inline QByteArray RecordBytes(TBauteil& c)
{
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    {
        TWriter w(buf, kFileBufferSize);
        c.SaveToStream(w);
    }
    return buf.data();
}

// Reads the record into a new object of class T (throws EStreamError like the sheet reader).
template <class T> std::unique_ptr<T> LoadRecordBytes(const QByteArray& bytes, int version = 46)
{
    QBuffer buf;
    buf.setData(bytes);
    buf.open(QIODevice::ReadOnly);
    auto c = NewObject<T>();
    TReader r(buf, kFileBufferSize);
    c->LoadFromStream(r, version);
    return c;
}

} // namespace mx::test
