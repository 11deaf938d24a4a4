#pragma once
// An in-process OPC server with Boolean, float, string, bad-quality and failing items, installed with a fake
// clock, and a device configured on it as the dialog's OK would.

#include <memory>

#include <QBuffer>

#include <gtest/gtest.h>

#include "core/stream.h"
#include "core/translation.h"
#include "net/opc/opc_client_device.h"
#include "net/opc/opc_client_model.h"
#include "net/opc/register_opc.h"
#include "platform/clock.h"
#include "platform/opc_backend.h"
#include "support/message_capture.h"

namespace mx::test {

// A device's own record, and a new device read from one.
inline QByteArray deviceBytes(TIOInterface& dev)
{
    QBuffer buf;
    buf.open(QIODevice::WriteOnly);
    {
        TWriter w(buf, kFileBufferSize);
        dev.writeToStream(w);
    }
    return buf.data();
}

template <class D> std::unique_ptr<D> readDevice(const QByteArray& bytes)
{
    QBuffer buf;
    buf.setData(bytes);
    buf.open(QIODevice::ReadOnly);
    auto dev = NewObject<D>();
    TReader r(buf, kFileBufferSize);
    dev->readFromStream(r);
    return dev;
}

class OpcFixture : public ::testing::Test {
protected:
    OpcFixture()
    {
        BuildTranslationTable();
        RegisterOpcDevices();
        fake.items = {
            {QStringLiteral("Plant.Running"), 11, QStringLiteral("True")},
            {QStringLiteral("Plant.Level"), 5, QStringLiteral("12.5")},
            {QStringLiteral("Plant.Label"), kOpcTypeString, QStringLiteral("tank A")},
            {QStringLiteral("Plant.Sensor"), 5, QStringLiteral("3"), 24},
            {QStringLiteral("Plant.Broken"), 5, QStringLiteral("7")},
        };
        fake.items[4].failRead = true;
        fake.items[4].failWrite = true;
    }

    // Host, server, update rate and items as the dialog hands them over on OK.
    template <class D>
    std::unique_ptr<D> configured(const QStringList& ids, int rate = 500,
                                  const QString& server = QStringLiteral("Fake.OPC.1"))
    {
        auto dev = NewObject<D>();
        dev->CreateConfigDialog();
        dev->getKonfigData();
        TOPCclientModel& dlg = *dev->ConfigDialog();
        dlg.ServerText = server;
        dlg.Selected = ids;
        dlg.UpdateRate = rate;
        dev->ApplyConfig();
        return dev;
    }

    FakeOpcBackend fake;
    ScopedOpcBackend backend{&fake};
    FakeClock clock;
    ScopedClock clockGuard{&clock};
    MessageCapture messages;
};

} // namespace mx::test
