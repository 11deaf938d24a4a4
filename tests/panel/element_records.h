#pragma once
// An element's record as bytes, read back into an element, and the base part of an older (version 39) record.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>

#include "core/stream.h"
#include "panel/fp_element.h"

namespace mx::test {

inline QByteArray SaveElementBytes(TFP_Element& e)
{
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    TWriter w(b, 4096);
    e.SaveElementData(w);
    w.FlushBuffer();
    return bytes;
}

// Reads the record and expects it to be used up.
inline void LoadElementBytes(TFP_Element& e, const QByteArray& bytes, int version = 46)
{
    QBuffer b;
    b.setData(bytes);
    b.open(QIODevice::ReadOnly);
    TReader r(b, 4096);
    e.LoadElementData(r, version);
    EXPECT_EQ(r.GetPosition(), bytes.size()) << e.ClassName();
}

// The element's own part of its record: everything after the base's part.
template <class E> QByteArray OwnRecordPart(E& e)
{
    QByteArray base;
    {
        QBuffer b(&base);
        b.open(QIODevice::WriteOnly);
        TWriter w(b, 4096);
        e.TFP_Element::SaveElementData(w);
        w.FlushBuffer();
    }
    return SaveElementBytes(e).mid(base.size());
}

// The base part of a version-39 record: id 1, not transparent, panel 0 (no sizes), the hint, no run-time flag.
inline QByteArray OldBaseRecord(const AnsiString& hint)
{
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    TWriter w(b, 4096);
    w.WriteInteger(std::int32_t(1));
    w.WriteBoolean(false);
    w.WriteInteger(std::int32_t(0));
    w.WriteString(hint);
    w.WriteBoolean(false);
    w.FlushBuffer();
    return bytes;
}

} // namespace mx::test
