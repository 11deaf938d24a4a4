#pragma once
// A device's record written and read into a fresh device of the same class.

#include <memory>

#include <QBuffer>

#include "core/persistent.h"
#include "core/stream.h"

namespace mx::test {

template <class D> QByteArray DeviceRecord(D& device)
{
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    {
        TWriter w(buf, kFileBufferSize);
        device.writeToStream(w);
    }
    return buf.data();
}

template <class D> std::unique_ptr<D> ReadDeviceRecord(const QByteArray& bytes)
{
    QBuffer buf;
    buf.setData(bytes);
    buf.open(QIODevice::ReadOnly);
    auto device = NewObject<D>();
    TReader r(buf, kFileBufferSize);
    device->readFromStream(r);
    return device;
}

} // namespace mx::test
