#include <gtest/gtest.h>

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QtTest/QTest>

#include "core/translation.h"
#include "platform/paths.h"
#include "platform/serial_port.h"
#include "shell/com_ports_dlg.h"
#include "support/message_capture.h"

namespace mx {
namespace {

class ComPortsDialog : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetProgramFolder(m_program.path());
        SetUserDataFolder(m_user.path());
        ASSERT_TRUE(WriteComPortPath(3, QStringLiteral("/dev/pts/77")));
    }
    void TearDown() override
    {
        SetProgramFolder(QString());
        SetUserDataFolder(QString());
    }
    QTemporaryDir m_program;
    QTemporaryDir m_user;
};

TEST_F(ComPortsDialog, ShowsTheMapAndThePortsPresent)
{
    ScopedLanguage english(kEnglish);
    TComPorts_Dlg dlg(nullptr, {QStringLiteral("/dev/ttyUSB0"), QStringLiteral("/dev/ttyACM0")});
    ASSERT_EQ(dlg.Grid->topLevelItemCount(), 100);
    EXPECT_EQ(dlg.Grid->topLevelItem(2)->text(0), "COM3");
    EXPECT_EQ(dlg.Grid->topLevelItem(2)->text(1), "/dev/pts/77");
    EXPECT_EQ(dlg.Grid->topLevelItem(0)->text(1), "/dev/ttyS0"); // the default, shown in italics
    EXPECT_TRUE(dlg.Grid->topLevelItem(0)->font(1).italic());
    EXPECT_EQ(dlg.Mapping(3), "/dev/pts/77");
    EXPECT_EQ(dlg.Mapping(1), "");
    EXPECT_EQ(dlg.DeviceList->count(), 2);
    EXPECT_EQ(dlg.windowTitle(), "Serial ports");
}

TEST_F(ComPortsDialog, EditsAreSavedOnOkOnly)
{
    test::MessageCapture messages;
    {
        TComPorts_Dlg dlg(nullptr, {QStringLiteral("/dev/ttyUSB0")});
        dlg.SelectCom(5);
        dlg.DeviceList->setCurrentRow(0); // puts the file into the edit
        EXPECT_EQ(dlg.PathEdit->text(), "/dev/ttyUSB0");
        QTest::mouseClick(dlg.AssignBtn, Qt::LeftButton);
        EXPECT_EQ(dlg.Mapping(5), "/dev/ttyUSB0");
        dlg.SelectCom(3);
        QTest::mouseClick(dlg.DefaultBtn, Qt::LeftButton);
        EXPECT_EQ(dlg.Mapping(3), "");
        // Relative paths are refused with a message.
        dlg.SelectCom(6);
        dlg.PathEdit->setText(QStringLiteral("ttyUSB1"));
        QTest::mouseClick(dlg.AssignBtn, Qt::LeftButton);
        EXPECT_EQ(dlg.Mapping(6), "");
        EXPECT_EQ(messages.messages().size(), 1u);
        // Nothing is written before OK.
        EXPECT_EQ(ComPortPath(5), "/dev/ttyS4");
        dlg.show();
        QTest::mouseClick(dlg.OKBtn, Qt::LeftButton);
        EXPECT_EQ(dlg.result(), 1);
    }
    EXPECT_EQ(ComPortPath(5), "/dev/ttyUSB0");
    EXPECT_EQ(ComPortPath(3), "/dev/ttyS2");

    TComPorts_Dlg dlg(nullptr, {}, false);
    dlg.SetMapping(7, QStringLiteral("/dev/ttyUSB7"));
    dlg.show();
    QTest::mouseClick(dlg.CancelBtn, Qt::LeftButton);
    EXPECT_EQ(ComPortPath(7), "/dev/ttyS6");
}

} // namespace
} // namespace mx
