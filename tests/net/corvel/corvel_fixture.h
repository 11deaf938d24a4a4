#pragma once
// The settings every Corvel test runs under: program and user folders in temporary directories (the COM map
// and "Settings/Corvel.ini" with the loopback broadcast address), and the shared data folder, which holds
// "CORVEL_CONFIG/ExternalDeviceList.csv", in another.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "io/serial/serial_test_support.h"
#include "net/corvel/corvel.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "support/device_harness.h"

namespace mx::test {

// Open inputs of a component read HIGH: the tests start from every input LOW.
inline void AllInputsLow(DeviceHarness& h)
{
    for (int i = 0; i < h.Component().InputCount; ++i)
        h.Set(i, 0);
}

class CorvelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_oldData = qgetenv("XDG_DATA_HOME");
        qputenv("XDG_DATA_HOME", m_data.path().toLocal8Bit());
        IniFile ini(ProgramFolder() + "Settings/Corvel.ini");
        ini.WriteString("Discovery", "Broadcast", kLoopbackBroadcastText);
        ini.UpdateFile();
    }
    void TearDown() override { qputenv("XDG_DATA_HOME", m_oldData); }

    void writeExternalList(const QByteArray& text)
    {
        QFile f(CorvelExternalListPath());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

    static constexpr const char* kLoopbackBroadcastText = "127.255.255.255";
    ScopedComMap com;
    QTemporaryDir m_data;
    QByteArray m_oldData;
};

} // namespace mx::test
