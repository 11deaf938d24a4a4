#pragma once
// An element's record as bytes, read back into an element, the base part of an older record, and the
// fixture of the display tests.

#include <gtest/gtest.h>

#include <QBuffer>
#include <QByteArray>

#include "core/stream.h"
#include "panel/bt_displays.h"
#include "panel/design.h"
#include "panel/fp_element.h"
#include "panel/panel_globals.h"
#include "panel/test_elements.h"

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

// The base part of an older record: id 1, not transparent; from version 3 on also panel 0 (no sizes), the hint
// and no run-time flag.
inline QByteArray OldBaseRecord(const AnsiString& hint, int version = 39)
{
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    TWriter w(b, 4096);
    w.WriteInteger(std::int32_t(1));
    w.WriteBoolean(false);
    if (version >= 3) {
        w.WriteInteger(std::int32_t(0));
        w.WriteString(hint);
        w.WriteBoolean(false);
    }
    w.FlushBuffer();
    return bytes;
}

// A design with the display classes registered.
class DisplayElementTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        RegisterPanelTestClasses();
        RegisterDisplayClasses();
        Panel() = PanelSettings{};
        d.resize(400, 300);
    }
    TDesign d;
};

} // namespace mx::test
