#pragma once
// An in-process OPC server with Boolean, float, string, bad-quality and failing items, installed with a fake
// clock, and a device configured on it as the dialog's OK would.

#include <memory>

#include <gtest/gtest.h>

#include "core/translation.h"
#include "net/opc/opc_client_device.h"
#include "net/opc/opc_client_model.h"
#include "net/opc/register_opc.h"
#include "platform/clock.h"
#include "platform/opc_backend.h"
#include "support/message_capture.h"

namespace mx::test {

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
