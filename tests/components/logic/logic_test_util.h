#pragma once
// Shared helpers of the logic component tests: records, property-page fakes and sheet building.

#include <functional>
#include <memory>
#include <string>

#include <QBuffer>
#include <QByteArray>

#include "core/component.h"
#include "core/property_page.h"
#include "core/segment.h"
#include "core/sheet.h"
#include "core/stream.h"

namespace mx::test {

inline QByteArray Record(TBauteil& c)
{
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    {
        TWriter w(buf, kFileBufferSize);
        c.SaveToStream(w);
    }
    return buf.data();
}

// Reads the record into a new object of class T; `consumed` gets the bytes read.
template <class T>
std::unique_ptr<T> Load(const QByteArray& bytes, int version = 46, qint64* consumed = nullptr)
{
    QBuffer buf;
    buf.setData(bytes);
    buf.open(QIODevice::ReadOnly);
    auto c = NewObject<T>();
    {
        TReader r(buf, kFileBufferSize);
        c->LoadFromStream(r, version);
    }
    if (consumed)
        *consumed = buf.pos();
    return c;
}

// What reading the record into a new object of class T tells: the refusal's message, or "read".
template <class T> std::string LoadRefusal(const QByteArray& bytes)
{
    try {
        Load<T>(bytes);
    } catch (const EStreamError& e) {
        return e.what();
    }
    return "read";
}

// Installs a fake dialog that edits the page through `interact` and answers its result.
class FakePage {
public:
    explicit FakePage(std::function<int(TPropPage&)> interact)
    {
        PropPageServices s = GetPropPageServices();
        s.showPage = [this, interact = std::move(interact)](TPropPage& page) {
            ++shown;
            caption = page.Caption;
            helpContext = page.HelpContext;
            rows = int(page.RowList.size());
            return interact(page);
        };
        m_previous = SetPropPageServices(std::move(s));
    }
    ~FakePage() { SetPropPageServices(std::move(m_previous)); }
    FakePage(const FakePage&) = delete;
    FakePage& operator=(const FakePage&) = delete;

    int shown = 0;
    AnsiString caption;
    int helpContext = 0;
    int rows = 0;

private:
    PropPageServices m_previous;
};

template <class T> T* Place(TPlatine& sheet, int x, int y)
{
    T* c = sheet.AddNew<T>();
    c->X = x;
    c->Y = y;
    c->DoLayout();
    sheet.RecreatePinStubs(c);
    return c;
}

inline void Wire(TPlatine& sheet, QPoint a, QPoint b)
{
    TSegment* s = sheet.AddSegment(a, b);
    sheet.NormalizeWires(s);
}

} // namespace mx::test
