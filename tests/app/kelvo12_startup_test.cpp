// The Kelvo12 module as the program has it after its start-up: the drivers are registered and listed, the
// network driver's page opens the program's configuration dialog, whose OK hands configuration, host and port
// to the device (a port text that is no number keeps the device's port and says so), a saved project keeps
// them and its run uploads and polls a module on loopback; and the program started under the maker's tool
// names is that tool.

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include "app/page_rows.h"
#include "app/program_runner.h"
#include "app/sheet_builder.h"
#include "core/library_categories.h"
#include "core/property_page.h"
#include "core/registry.h"
#include "core/run_state.h"
#include "core/translation.h"
#include "io/hardware_component.h"
#include "net/corvel/corvel_sim.h"
#include "net/corvel/kelvo12.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "shell/kelvo12_dlg.h"
#include "shell/main_window.h"
#include "shell/property_dlg.h"
#include "support/device_harness.h"
#include "support/manual_run_timer.h"
#include "support/message_capture.h"
#include "support/modal_dialog.h"

using namespace mx;
using namespace mx::test;

namespace {

constexpr const char* kModule = "127.0.44.12"; // apart from the other start-up tests' modules

std::string statusReply(const std::string& first)
{
    std::string r;
    for (int k = 0; k < 16; ++k) {
        std::string value = k == 0 ? first : "0";
        value.resize(6, ' ');
        r += "CH    ;" + value + ";";
    }
    return r + "\r\n";
}

// The program's folders and a home of its own for one test, and a main window's options with manual timers.
class Kelvo12Program {
public:
    Kelvo12Program() : m_oldData(qgetenv("XDG_DATA_HOME")), m_oldHome(qgetenv("HOME"))
    {
        SetProgramFolder(dir.path() + "/");
        SetUserDataFolder(dir.path() + "/user/");
        qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
        qputenv("HOME", data.path().toLocal8Bit());
        options.displayTimer = &display;
        options.simTimer = &sim;
        options.fileDialog = [](const FileDialogRequest&) { return QString(); };
        InstallKelvo12Dialogs();
    }
    ~Kelvo12Program()
    {
        SetKelvo12FormRunner(nullptr);
        qputenv("XDG_DATA_HOME", m_oldData);
        qputenv("HOME", m_oldHome);
        SetRunActive(false);
        SetProgramFolder(QString());
        SetUserDataFolder(QString());
    }
    Kelvo12Program(const Kelvo12Program&) = delete;
    Kelvo12Program& operator=(const Kelvo12Program&) = delete;

    bool ok() const { return dir.isValid() && data.isValid(); }

    QTemporaryDir dir, data;
    ManualRunTimer display, sim;
    MainWindowOptions options;

private:
    QByteArray m_oldData, m_oldHome;
};

} // namespace

TEST(Kelvo12AtStartUp, PageDialogHandsOverAndTheProjectRunsAgainstTheModule)
{
    Kelvo12Program program;
    ASSERT_TRUE(program.ok());
    QTemporaryDir& dir = program.dir;
    ManualRunTimer& sim = program.sim;
    {
        IniFile speed(dir.path() + "/Settings/SPEED.INI");
        speed.WriteBool("Speed", "Fast", false);
        speed.UpdateFile();
    }
    CorvelSim module(kModule, kCorvelPort, 1, "Kelvo");
    ASSERT_TRUE(module.ok());
    module.setReply(statusReply("ON"));

    MessageCapture messages;
    {
        TForm1 form(program.options);
        for (const char* cls : {"TZetrix_Kelvo12", "TZetrix_Kelvo12NET"}) {
            std::unique_ptr<TBauteil> stored = CreateStoredObject(cls);
            auto* hw = dynamic_cast<TBTHardware*>(stored.get());
            ASSERT_TRUE(hw && hw->Device) << cls;
            const auto& seeds = DefaultLibraryClasses(53);
            EXPECT_NE(std::find_if(seeds.begin(), seeds.end(), [&](const char* s) { return std::string(s) == cls; }),
                      seeds.end())
                << cls;
        }

        std::unique_ptr<TBauteil> stored = CreateStoredObject("TZetrix_Kelvo12NET");
        auto* hw = dynamic_cast<TBTHardware*>(stored.get());
        ASSERT_NE(hw, nullptr);
        form.MainSheet()->Add(std::move(stored));
        auto& dev = dynamic_cast<TZetrix_Kelvo12NET&>(*hw->Device);
        EXPECT_TRUE(dev.ProhibitWrite);
        EXPECT_EQ(dev.Host, "192.168.2.221");
        // The dialog's live view asks the device's module at once: only ever one on loopback.
        dev.Host = kModule;

        // The page's configuration row runs the program's dialog; the test edits it and says OK, twice.
        const auto editInDialog = [&](const QString& port) {
            PageRecorder pages;
            pages.fill = [&](TPropPage& page) {
                TDialogProp* row = PageRecorder::Find<TDialogProp>(page, Translate("Konfiguration"));
                ASSERT_NE(row, nullptr);
                ASSERT_NE(PageRecorder::Find<TCheckProp>(page, "Auto-Upload"), nullptr);
                QTimer::singleShot(100, [&] {
                    auto* dlg = qobject_cast<TKelvo12ConfigDlg*>(QApplication::activeModalWidget());
                    ASSERT_NE(dlg, nullptr);
                    EXPECT_TRUE(dlg->Timer1->isActive());
                    EXPECT_EQ(dlg->IP_Edit->text(), QString::fromLatin1(kModule));
                    EXPECT_FALSE(dlg->ConnectLabel->isVisible()); // the module answered
                    dlg->Port_Edit->setText(port);
                    emit dlg->Port_Edit->textEdited(port);
                    dlg->channel_combo->setCurrentIndex(6);
                    emit dlg->channel_combo->activated(6);
                    dlg->Mode_Combo->setCurrentIndex(kModeAdc);
                    emit dlg->Mode_Combo->activated(kModeAdc);
                    dlg->OKBtn->click();
                });
                row->ChangeClick();
                // OK took the form's configuration back.
                EXPECT_EQ(dev.Config.Channels[6].Mode, kModeAdc);
                EXPECT_EQ(dev.Host, kModule);
            };
            ASSERT_EQ(hw->EditProperties(), kPropOk);
        };
        editInDialog(QStringLiteral("37155"));
        EXPECT_EQ(dev.UdpPort, kCorvelPort);
        dev.UdpPort = 4711;
        messages.clear();
        editInDialog(QStringLiteral("37x"));
        EXPECT_EQ(dev.UdpPort, 4711); // kept, and said so
        EXPECT_EQ(messages.messages().size(), 1u);
        dev.UdpPort = kCorvelPort;
        dev.RequestDelay = 0;

        const QString project = dir.filePath("Kelvo.prj");
        ASSERT_TRUE(form.SaveProject(project));
        messages.answer(IDNO);
        ASSERT_TRUE(form.OpenProject(project));
        auto* again = FindFirst<TBTHardware>(*form.MainSheet());
        ASSERT_NE(again, nullptr);
        auto& loaded = dynamic_cast<TZetrix_Kelvo12NET&>(*again->Device);
        EXPECT_EQ(loaded.Host, kModule);
        EXPECT_EQ(loaded.Config.Channels[6].Mode, kModeAdc);
        loaded.Client.ReceiveTimeout = 500;

        module.clear();
        form.StartRunFromKey();
        ASSERT_TRUE(RunActive());
        // The run start uploaded the configuration; then requests leave every output unchanged.
        ASSERT_GE(module.requests().size(), 25u);
        EXPECT_EQ(module.requests()[1].first[7], char(kModeAdc)); // frame "A", channel C0
        for (int i = 0; i < 6 && module.requests().size() < 27; ++i) {
            sim.Fire();
            module.waitRequests(26, 200);
        }
        ASSERT_GE(module.requests().size(), 26u);
        EXPECT_EQ(module.requests()[25].first, "Bxxxxxxxxxxxx--------");
        EXPECT_EQ(loaded.Ports[kKelvoReadB]->Pin(0).Value, kHigh);
        form.StopRunFromKey();
    }
}

// The USB module's configuration dialog, opened twice from one page: what the first opening changed and
// left with Abbrechen is not shown the second time, and OK there does not hand it to the device.
TEST(Kelvo12AtStartUp, ACancelledUsbConfigurationIsGoneWhenTheDialogOpensAgain)
{
    Kelvo12Program program;
    ASSERT_TRUE(program.ok());
    MessageCapture messages;
    {
        TForm1 form(program.options);
        std::unique_ptr<TBauteil> stored = CreateStoredObject("TZetrix_Kelvo12");
        auto* hw = dynamic_cast<TBTHardware*>(stored.get());
        ASSERT_NE(hw, nullptr);
        form.MainSheet()->Add(std::move(stored));
        auto& dev = dynamic_cast<TZetrix_Kelvo12&>(*hw->Device);
        const int mode = dev.Config.Channels[6].Mode;
        ASSERT_NE(mode, kModeAdc);

        int openings = 0;
        PageRecorder pages;
        pages.fill = [&](TPropPage& page) {
            TDialogProp* row = PageRecorder::Find<TDialogProp>(page, Translate("Konfiguration"));
            ASSERT_NE(row, nullptr);
            for (const bool ok : {false, true}) {
                QTimer::singleShot(100, [&, ok] {
                    auto* dlg = qobject_cast<TKelvo12ConfigDlg*>(QApplication::activeModalWidget());
                    ASSERT_NE(dlg, nullptr);
                    ++openings;
                    dlg->channel_combo->setCurrentIndex(6);
                    emit dlg->channel_combo->activated(6);
                    if (ok) {
                        EXPECT_EQ(dlg->Mode_Combo->currentIndex(), mode) << "the cancelled mode is shown";
                        dlg->OKBtn->click();
                    } else {
                        dlg->Mode_Combo->setCurrentIndex(kModeAdc);
                        emit dlg->Mode_Combo->activated(kModeAdc);
                        dlg->CancelBtn->click();
                    }
                });
                row->ChangeClick();
            }
        };
        ASSERT_EQ(hw->EditProperties(), kPropOk);
        EXPECT_EQ(openings, 2);
        EXPECT_EQ(dev.Config.Channels[6].Mode, mode);
    }
}

TEST(Kelvo12AtStartUp, ToolNamesStartTheConfigurationDialogs)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The network tool's last configuration names a module on loopback: showing the dialog asks it for
    // its identity and its values.
    const QString configFolder = dir.path() + "/home/Documents/KELVO12_CONFIG/";
    ASSERT_TRUE(QDir().mkpath(configFolder));
    {
        TKelvo12Config config;
        Kelvo12FileExtras extras;
        extras.Network = true;
        extras.Language = 1;
        extras.Host = "127.0.44.13";
        extras.Port = "37155";
        ASSERT_TRUE(SaveKelvo12File(configFolder + "Recent_Config.Kelvo12", config, extras));
    }
    CorvelSim module("127.0.44.13", kCorvelPort, 1, "Kelvo");
    ASSERT_TRUE(module.ok());
    module.setReply(statusReply("1.5"));
    {
        ProgramRun tool(dir.path(), QStringLiteral("Corvel_Kelvo12_Config"));
        ASSERT_TRUE(tool.Copied());
        // Time enough for a loaded machine to start the program and ask the module.
        ASSERT_TRUE(tool.Run({}, 60000, 6000)) << tool.Output().toStdString();
        EXPECT_EQ(tool.Process().exitCode(), 0);
        const auto received = module.received();
        EXPECT_NE(std::find(received.begin(), received.end(), "Corvel?"), received.end());
        ASSERT_FALSE(module.requests().empty());
        EXPECT_EQ(module.requests().front().first, "Bxxxxxxxxxxxx--------");
    }
    // The USB tool (with ".exe") stays until it is closed; a name in another case is a compiled program,
    // which ends at once without its circuit.
    for (const auto& [name, isTool] : {std::pair{QStringLiteral("Kelvo12_Config.exe"), true},
                                       std::pair{QStringLiteral("kelvo12_config"), false}}) {
        QTemporaryDir own;
        ProgramRun run(own.path(), name);
        ASSERT_TRUE(run.Copied());
        QElapsedTimer elapsed;
        elapsed.start();
        ASSERT_TRUE(run.Run({}, 60000, 6000)) << name.toStdString();
        EXPECT_EQ(run.Process().exitCode(), 0) << name.toStdString();
        EXPECT_EQ(elapsed.elapsed() >= 6000, isTool) << name.toStdString();
    }
}

// The channel list of both configuration dialogs, opened from the device's page: a channel chosen there with
// the keys is chosen as a click chooses it. "Auswahl" shows it (the list's line i is channel 11 - i) and the
// mode chosen then ("Digitalausgang", 3) is that channel's, the channel clicked before (C0) keeping its own;
// the page's OK hands it to the device and the saved project keeps it.
TEST(Kelvo12AtStartUp, ChannelChosenInTheListWithTheKeysTakesTheMode)
{
    Kelvo12Program program;
    ASSERT_TRUE(program.ok());
    CorvelSim module("127.0.44.14", kCorvelPort, 1, "Kelvo");
    ASSERT_TRUE(module.ok());
    module.setReply(statusReply("0"));
    MessageCapture messages;
    ScopedLanguage german{kGerman};
    TDefault_Dlg propertyDialog;
    const PropPageServices previousServices = GetPropPageServices();
    InstallPropPageServices(&propertyDialog);
    {
        struct Case {
            const char* what;
            Qt::Key key; // Qt::Key_unknown: the click chose
            int clicked;
            int channel; // -1: a page further down, as many lines as the list shows
        };
        const Case cases[] = {
            {"Down", Qt::Key_Down, 5, 5},       {"Up", Qt::Key_Up, 5, 7},
            {"Home", Qt::Key_Home, 5, 11},      {"End", Qt::Key_End, 5, 0},
            {"PgDn", Qt::Key_PageDown, 5, -1},  {"a letter", Qt::Key_B, 5, 5},
            {"a click", Qt::Key_unknown, 6, 5},
        };
        for (const char* cls : {"TZetrix_Kelvo12", "TZetrix_Kelvo12NET"}) {
            SCOPED_TRACE(cls);
            const bool net = std::string(cls) == "TZetrix_Kelvo12NET";
            TForm1 form(program.options);
            std::unique_ptr<TBauteil> stored = CreateStoredObject(cls);
            auto* hw = dynamic_cast<TBTHardware*>(stored.get());
            ASSERT_TRUE(hw && hw->Device);
            form.MainSheet()->Add(std::move(stored));
            TKelvo12Config* config = nullptr;
            if (auto* usb = dynamic_cast<TZetrix_Kelvo12*>(hw->Device.get()))
                config = &usb->Config;
            if (auto* network = dynamic_cast<TZetrix_Kelvo12NET*>(hw->Device.get())) {
                network->Host = "127.0.44.14"; // its live view asks only the module on loopback
                config = &network->Config;
            }
            ASSERT_NE(config, nullptr);
            const int c0 = config->Channels[6].Mode;
            ASSERT_NE(c0, 3);
            for (const Case& c : cases) {
                SCOPED_TRACE(c.what);
                int channel = c.channel;
                for (auto& ch : config->Channels)
                    if (&ch != &config->Channels[6])
                        ch.Mode = 0;
                bool closed = false;
                AtNextModalDialog([&](QWidget& dialog) {
                    auto* page = dynamic_cast<TDefault_Dlg*>(&dialog);
                    ASSERT_NE(page, nullptr);
                    WhenShown<TKelvo12ConfigDlg>([&](TKelvo12ConfigDlg& dlg) {
                        [&] {
                            ASSERT_TRUE(QTest::qWaitForWindowActive(&dlg));
                            QListWidget* list = dlg.lbChannelSelect;
                            ASSERT_EQ(list->count(), 12);
                            QTest::mouseClick(list->viewport(), Qt::LeftButton, {},
                                              list->visualItemRect(list->item(c.clicked)).center());
                            if (c.key == Qt::Key_B)
                                // The USB lines begin "Kanal", the network lines with the channel.
                                QTest::keyClicks(list, net ? QStringLiteral("b") : QStringLiteral("k"));
                            else if (c.key != Qt::Key_unknown)
                                QTest::keyClick(list, c.key);
                            ASSERT_NE(list->currentItem(), nullptr);
                            EXPECT_TRUE(list->currentItem()->isSelected());
                            if (channel < 0) {
                                EXPECT_GT(list->currentRow(), c.clicked + 1);
                                channel = 11 - list->currentRow();
                            }
                            EXPECT_EQ(list->currentRow(), 11 - channel);
                            EXPECT_EQ(dlg.channel_combo->currentIndex(), channel);
                            QTest::mouseClick(dlg.Mode_Combo, Qt::LeftButton);
                            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home);
                            for (int i = 0; i < 3; ++i)
                                QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
                            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
                            EXPECT_EQ(dlg.Mode_Combo->currentIndex(), 3);
                            EXPECT_EQ(dlg.channel_combo->currentIndex(), channel);
                            QTest::mouseClick(dlg.OKBtn, Qt::LeftButton);
                            closed = QTest::qWaitFor([&dlg] { return !dlg.isVisible(); }, 30000);
                        }();
                        if (dlg.isVisible())
                            dlg.reject(); // a failed step leaves it open; the test goes on
                    });
                    TPropEditor* row = PageRow(*page, Translate("Konfiguration"));
                    if (row) {
                        page->PropScrollbox->ensureWidgetVisible(row);
                        QTest::mouseClick(row->ChangeBtn, Qt::LeftButton);
                    }
                    QTest::mouseClick(page->OKBtn, Qt::LeftButton);
                });
                form.MainSheet()->SelectAllObjects(false);
                form.MainSheet()->SelectObject(hw, true);
                form.Action(QStringLiteral("Eigenschaften"))->trigger();
                EXPECT_TRUE(closed);
                ASSERT_GE(channel, 0);
                for (int k = 0; k < 12; ++k)
                    EXPECT_EQ(int(config->Channels[std::size_t(k)].Mode), k == channel ? 3
                                                                          : k == 6     ? c0
                                                                                       : 0)
                        << "channel " << k;
            }
            const QString project = program.dir.filePath("Keys.prj");
            ASSERT_TRUE(form.SaveProject(project));
            messages.answer(IDNO);
            ASSERT_TRUE(form.OpenProject(project));
            auto* again = FindFirst<TBTHardware>(*form.MainSheet());
            ASSERT_NE(again, nullptr);
            const TKelvo12Config* loaded = nullptr;
            if (auto* usb = dynamic_cast<TZetrix_Kelvo12*>(again->Device.get()))
                loaded = &usb->Config;
            if (auto* network = dynamic_cast<TZetrix_Kelvo12NET*>(again->Device.get()))
                loaded = &network->Config;
            ASSERT_NE(loaded, nullptr);
            EXPECT_EQ(loaded->Channels[5].Mode, 3);
            EXPECT_EQ(loaded->Channels[6].Mode, c0);
        }
    }
    SetPropPageServices(previousServices);
}
