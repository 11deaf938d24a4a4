// The Dravo18 configuration window offscreen against a module on loopback: the grid after the connection
// check, the impossible servo choice on B0, the parameter list of a PWM line by its trigger source, the
// name cut to 17 characters, the ADC reference, save and exit, and a module of another type.

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QFile>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include "core/stream.h"
#include "core/translation.h"
#include "io/io_services.h"
#include "net/corvel/dravo18_sim.h"
#include "shell/dravo18_config_dlg.h"

using namespace mx;
using namespace mx::test;

namespace {

class Dravo18DialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_sleep = SetSleepHook([](int) {});
        m_pump = SetMessagePump([] {});
        ASSERT_TRUE(module->sim.ok());
        module->module.modes = {4, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
        module->module.params = {1};
        module->module.SetName(1, "Lamp");
    }
    void TearDown() override
    {
        SetSleepHook(m_sleep);
        SetMessagePump(m_pump);
    }
    static QString cell(TDravo18ConfigForm& form, int row, int column)
    {
        return form.sGrid->item(row, column)->text();
    }
    static void connect(TDravo18ConfigForm& form, const char* host)
    {
        form.IP_Edit->setText(QString::fromLatin1(host));
        form.Model().Udp.ReceiveTimeout = 1500;
        form.Timer1Timer();
    }

    ScopedLanguage english{kEnglish};
    // Each test its own address: the tests of this binary may run at the same time.
    const std::string host =
        "127.0.50." + std::to_string(20 + ::testing::UnitTest::GetInstance()->current_test_info()->line() % 200);
    std::unique_ptr<Dravo18UdpSim> module = std::make_unique<Dravo18UdpSim>(host);

private:
    std::function<void(int)> m_sleep;
    std::function<void()> m_pump;
};

} // namespace

TEST_F(Dravo18DialogTest, ConnectsShowsTheGridAndWritesChanges)
{
    TDravo18ConfigForm form(false);
    EXPECT_EQ(form.ComCombo->count(), 100);
    EXPECT_EQ(form.ComCombo->itemText(99), QStringLiteral("COM99"));
    EXPECT_FALSE(form.ChannelCombo->isEnabled());
    connect(form, host.c_str());
    EXPECT_EQ(module->module.Requests().front(), std::string("O\x01") + std::string(18, '\0'));
    EXPECT_TRUE(form.NoResponseLabel->isHidden());
    EXPECT_TRUE(form.ChannelCombo->isEnabled());
    EXPECT_TRUE(form.SaveExitBtn->isEnabled());
    EXPECT_EQ(cell(form, 0, 2), QStringLiteral("MODE"));
    EXPECT_EQ(cell(form, 1, 0), QStringLiteral("B0"));
    EXPECT_EQ(cell(form, 1, 5), QStringLiteral("Lamp"));
    EXPECT_EQ(cell(form, 18, 0), QStringLiteral("D7"));

    // Choosing a channel reads the modes, parameters and sources.
    emit form.ChannelCombo->activated(0);
    EXPECT_EQ(cell(form, 1, 1), QStringLiteral("OUT"));
    EXPECT_EQ(cell(form, 1, 2), QStringLiteral("DIGITAL OUTPUT"));
    EXPECT_EQ(cell(form, 1, 3), QStringLiteral("HIGH"));
    EXPECT_EQ(cell(form, 7, 2), QStringLiteral("ADC INPUT"));
    EXPECT_EQ(cell(form, 7, 1), QStringLiteral("OUT"));
    EXPECT_EQ(form.NameCombo->currentText(), QStringLiteral("Lamp"));

    // B0: servo output is not offered, and choosing its line stores "disabled".
    ASSERT_EQ(form.ModeCombo->count(), 23);
    EXPECT_EQ(form.ModeCombo->itemText(6), QStringLiteral("-"));
    EXPECT_EQ(form.ModeCombo->currentIndex(), 4);
    emit form.ModeCombo->activated(6);
    EXPECT_EQ(module->module.LastRequest('D')[1], 1);
    EXPECT_EQ(module->module.modes[0], 0);
    EXPECT_EQ(form.ModeCombo->currentIndex(), 0);
    EXPECT_EQ(cell(form, 1, 2), QStringLiteral("DISABLED"));

    // D2 as a PWM output: the value list hides while an ADC channel drives it.
    emit form.ChannelCombo->activated(12);
    EXPECT_EQ(form.ModeCombo->itemText(6), QStringLiteral("SERVO OUTPUT (PWM 50Hz; 1...2ms)"));
    emit form.ModeCombo->activated(5);
    EXPECT_EQ(module->module.modes[12], 5);
    EXPECT_EQ(form.ParamCombo->count(), 256);
    EXPECT_FALSE(form.ParamCombo->isHidden());
    ASSERT_EQ(form.SourceCombo->count(), 7);
    EXPECT_EQ(form.SourceCombo->itemText(3), QStringLiteral("ADC2 (C2)"));
    emit form.ParamCombo->activated(77);
    EXPECT_EQ(module->module.params[12], 77);
    EXPECT_EQ(cell(form, 13, 3), QStringLiteral("VAL=77"));
    emit form.SourceCombo->activated(3);
    EXPECT_EQ(module->module.sources[12], 3);
    form.Timer1Timer();
    EXPECT_TRUE(form.ParamCombo->isHidden());
    EXPECT_EQ(cell(form, 13, 4), QStringLiteral("ADC2 (C2)"));
    emit form.SourceCombo->activated(0);
    form.Timer1Timer();
    EXPECT_FALSE(form.ParamCombo->isHidden());

    // A name typed with 18 characters is cut to 17 and written with Enter. The keys go to the list box, which
    // has the focus while its edit is typed in.
    QTest::keyClick(form.NameCombo, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(form.NameCombo, QStringLiteral("ABCDEFGHIJKLMNOPQ8"));
    QTest::keyClick(form.NameCombo, Qt::Key_Return);
    EXPECT_EQ(module->module.LastRequest('N').substr(0, 2), std::string("N\x0D"));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(module->module.names[12].data())),
              std::string("ABCDEFGHIJKLMNOPQ"));
    EXPECT_EQ(cell(form, 13, 5), QStringLiteral("ABCDEFGHIJKLMNOPQ"));

    // C0 is an ADC input: the reference list shows and can be used, and 1.1 V goes out as 3.
    emit form.ChannelCombo->activated(6);
    EXPECT_FALSE(form.VrefCombo->isHidden());
    EXPECT_TRUE(form.VrefCombo->isEnabled());
    QTest::keyClick(form.VrefCombo, Qt::Key_End);
    EXPECT_EQ(form.VrefCombo->currentText(), QStringLiteral("Vref 1.1V"));
    EXPECT_EQ(module->module.vref, 3);

    form.SaveExitBtn->click();
    EXPECT_EQ(module->module.saves, 1);
    EXPECT_EQ(form.result(), QDialog::Accepted);
}

TEST_F(Dravo18DialogTest, ModuleOfAnotherTypeShowsNoResponse)
{
    Dravo18UdpSim other("127.0.50.3", 2);
    ASSERT_TRUE(other.sim.ok());
    TDravo18ConfigForm form(false);
    for (int tick = 0; tick < 2; ++tick) {
        connect(form, "127.0.50.3");
        EXPECT_FALSE(form.NoResponseLabel->isHidden());
        EXPECT_FALSE(form.SaveExitBtn->isEnabled());
        EXPECT_FALSE(form.sGrid->isEnabled());
        EXPECT_EQ(cell(form, 1, 0), QStringLiteral("B0"));
        EXPECT_TRUE(cell(form, 1, 1).isEmpty());
    }
    // It answered the query, but no frame went to it.
    EXPECT_TRUE(other.module.Requests().empty());
    EXPECT_FALSE(other.sim.received().empty());

    // The right module at the address: the next tick queries again and connects.
    form.IP_Edit->setText(QString::fromStdString(host));
    form.Timer1Timer();
    EXPECT_TRUE(form.NoResponseLabel->isHidden());
    EXPECT_EQ(cell(form, 1, 5), QStringLiteral("Lamp"));
}

TEST_F(Dravo18DialogTest, ToolKeepsItsLastConnection)
{
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QByteArray oldHome = qgetenv("HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", home.path().toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (home.path() + "/.config").toLocal8Bit());
    const QString file = home.path() + "/Documents/DRAVO18_CONFIG/Recent_Config.Dravo18";
    {
        TDravo18ConfigForm tool(true);
        EXPECT_EQ(LanguageIndex(), kEnglish);
        EXPECT_EQ(tool.IP_Edit->text(), QStringLiteral("192.168.2.221"));
        EXPECT_EQ(tool.SpracheBtn->text(), QStringLiteral("DE"));
        tool.SpracheBtn->click();
        EXPECT_EQ(LanguageIndex(), kGerman);
        EXPECT_EQ(tool.Label1->text(), QStringLiteral("KANAL-KONFIGURATION"));
        tool.IP_Edit->setText(QString::fromStdString(host));
        tool.Port_Edit->setText(QStringLiteral("37155"));
        connect(tool, host.c_str());
        tool.SaveExitBtn->click();
        EXPECT_EQ(module->module.saves, 1);
    }
    // Integer 0, language, COM number, host, port text, USB chosen.
    QByteArray expected;
    {
        QBuffer buffer(&expected);
        buffer.open(QIODevice::WriteOnly);
        TWriter w(buffer, 4096);
        w.WriteInteger(std::int32_t(0));
        w.WriteInteger(std::int32_t(kGerman));
        w.WriteInteger(std::int32_t(0));
        w.WriteString(host);
        w.WriteString("37155");
        w.WriteBoolean(false);
    }
    QFile saved(file);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), expected);
    saved.close();
    {
        // The next start takes it back, language included; a damaged file is ignored.
        SetLanguageIndex(kEnglish);
        TDravo18ConfigForm tool(true);
        EXPECT_EQ(LanguageIndex(), kGerman);
        EXPECT_EQ(tool.SpracheBtn->text(), QStringLiteral("UK"));
        EXPECT_EQ(tool.IP_Edit->text(), QString::fromStdString(host));
        EXPECT_TRUE(tool.rbNET->isChecked());
    }
    {
        QFile damaged(file);
        ASSERT_TRUE(damaged.open(QIODevice::WriteOnly));
        damaged.write(expected.left(expected.size() - 4));
    }
    {
        TDravo18ConfigForm tool(true);
        EXPECT_EQ(LanguageIndex(), kEnglish);
        EXPECT_EQ(tool.IP_Edit->text(), QStringLiteral("192.168.2.221"));
    }
    qputenv("HOME", oldHome);
    qputenv("XDG_CONFIG_HOME", oldConfig);
    if (oldConfig.isEmpty())
        qunsetenv("XDG_CONFIG_HOME");
}

TEST_F(Dravo18DialogTest, SwitchingTransportDropsAndQueriesTheModule)
{
    TDravo18ConfigForm form(false);
    connect(form, host.c_str());
    ASSERT_NE(form.Model().Module, nullptr);
    EXPECT_FALSE(form.ComCombo->isEnabled());
    form.rbUSB->click();
    EXPECT_EQ(form.Model().Module, nullptr);
    EXPECT_EQ(form.Model().Table.Client, nullptr);
    EXPECT_TRUE(form.ComCombo->isEnabled());
    EXPECT_FALSE(form.IP_Edit->isEnabled());
    form.rbNET->click();
    EXPECT_EQ(form.Model().ComPort, nullptr);
    module->module.Clear();
    form.Timer1Timer();
    ASSERT_NE(form.Model().Module, nullptr);
    ASSERT_FALSE(module->module.Requests().empty());
    EXPECT_EQ(module->module.Requests().front()[0], 'O');
    EXPECT_TRUE(form.NoResponseLabel->isHidden());
}
