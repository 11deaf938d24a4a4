// The Dravo18 module as the program has it after its start-up: the driver's page opens the configuration
// window the start-up installed and takes the connection from it, a saved project runs against a module on
// loopback, and the program started under the tool's name is the configuration window itself.

#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QTest>
#include <QToolButton>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>

#include "app/editor_session.h"
#include "app/page_rows.h"
#include "app/program_runner.h"
#include "app/sheet_builder.h"
#include "core/property_page.h"
#include "core/registry.h"
#include "core/run_state.h"
#include "core/sheet.h"
#include "core/stream.h"
#include "core/translation.h"
#include "io/hardware_component.h"
#include "io/io_services.h"
#include "net/corvel/dravo18_driver.h"
#include "net/corvel/dravo18_sim.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "shell/dravo18_config_dlg.h"
#include "shell/main_window.h"
#include "support/device_harness.h"
#include "support/manual_run_timer.h"
#include "support/message_capture.h"
#include "support/modal_dialog.h"
#include "support/tab_walk.h"

using namespace mx;
using namespace mx::test;

namespace {
constexpr int kLimitMs = 10000;
}

TEST(Dravo18AtStartUp, PageTakesTheConnectionFromTheWindowAndTheProjectRuns)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    SetProgramFolder(dir.path() + "/");
    SetUserDataFolder(dir.path() + "/user/");
    {
        IniFile speed(dir.path() + "/Settings/SPEED.INI");
        speed.WriteBool("Speed", "Fast", false);
        speed.UpdateFile();
    }
    const auto previousSleep = SetSleepHook([](int) {});
    // Reading the module's names lets window events through; the run's timers are held meanwhile.
    int pumps = 0, heldPumps = 0;
    const auto previousPump = SetMessagePump([&] {
        ++pumps;
        heldPumps += RunTimersHeld() ? 1 : 0;
    });
    Dravo18UdpSim module("127.0.50.7");
    ASSERT_TRUE(module.sim.ok());
    module.module.modes[0] = 4;
    module.module.params[6] = 42; // C0
    module.module.SetName(1, "Valve");

    MessageCapture messages;
    ManualRunTimer display, sim;
    MainWindowOptions options;
    options.displayTimer = &display;
    options.simTimer = &sim;
    options.fileDialog = [](const FileDialogRequest&) { return QString(); };
    const std::unique_ptr<Dravo18ConfigFormSlot> slot = InstallDravo18ConfigForm();
    {
        TForm1 form(options);
        std::unique_ptr<TBauteil> stored = CreateStoredObject("TZetrix_Dravo18");
        auto* hw = dynamic_cast<TBTHardware*>(stored.get());
        ASSERT_TRUE(hw && hw->Device);
        form.MainSheet()->Add(std::move(stored));
        {
            PageRecorder pages;
            pages.fill = [&](TPropPage& page) {
                auto* row = PageRecorder::Find<TDialogProp>(page, Translate("Konfiguration"));
                ASSERT_NE(row, nullptr);
                QTimer::singleShot(50, [&] {
                    TDravo18ConfigForm* window = slot->Form();
                    ASSERT_NE(window, nullptr);
                    EXPECT_EQ(window->IP_Edit->text(), QStringLiteral("192.168.2.221"));
                    window->IP_Edit->setText(QStringLiteral("127.0.50.7"));
                    window->Model().Udp.ReceiveTimeout = 1500;
                    window->Timer1Timer();
                    EXPECT_EQ(window->sGrid->item(1, 5)->text(), QStringLiteral("Valve"));
                    window->SaveExitBtn->click();
                });
                row->ChangeClick();
            };
            ASSERT_EQ(hw->EditProperties(), kPropOk);
        }
        EXPECT_EQ(module.module.saves, 1);
        EXPECT_GT(pumps, 0);
        EXPECT_EQ(heldPumps, pumps);
        EXPECT_FALSE(RunTimersHeld());
        auto& dev = dynamic_cast<TZetrix_Dravo18&>(*hw->Device);
        EXPECT_EQ(dev.Host, "127.0.50.7");
        EXPECT_FALSE(dev.UseUsb);
        dev.RequestDelay = 0;
        dev.Client.ReceiveTimeout = 1500;

        const QString project = dir.filePath("Dravo18.prj");
        ASSERT_TRUE(form.SaveProject(project));
        messages.answer(IDNO);
        ASSERT_TRUE(form.OpenProject(project));
        auto* loaded = FindFirst<TBTHardware>(*form.MainSheet());
        ASSERT_NE(loaded, nullptr);
        auto& run = dynamic_cast<TZetrix_Dravo18&>(*loaded->Device);
        EXPECT_EQ(run.Host, "127.0.50.7");
        EXPECT_TRUE(run.ProhibitWrite);
        module.module.Clear();
        // B2 pulses: the run's first request names it, with the value its pin holds from the start.
        module.module.modes[2] = 9;
        form.StartRunFromKey();
        ASSERT_TRUE(RunActive());
        {
            const ScopedRunTimerHold hold;
            sim.Fire();
            display.Fire();
            EXPECT_EQ(module.module.Requests().size(), 1u); // the modes of the run start only
        }
        for (int i = 0; i < 6 && run.Ports[kDravo18ReadB + 1]->Pin(0).Value != 42; ++i) {
            sim.Fire();
            module.sim.waitRequests(1, 200);
        }
        EXPECT_EQ(double(run.Ports[kDravo18ReadB + 1]->Pin(0).Value), 42.0);
        const auto requests = module.module.Requests();
        ASSERT_GE(requests.size(), 2u);
        EXPECT_EQ(requests[0][0], 'E');
        EXPECT_EQ(requests[1][0], 'T');
        EXPECT_EQ(int(requests[1][1]), 3);
        for (std::size_t i = 2; i < requests.size(); ++i)
            EXPECT_EQ(int(requests[i][1]), 0) << "request " << i;
        form.StopRunFromKey();
    }
    SetSleepHook(previousSleep);
    SetMessagePump(previousPump);
    SetRunActive(false);
    SetProgramFolder(QString());
    SetUserDataFolder(QString());
}

TEST(Dravo18AtStartUp, ToolNameMakesTheConfigurationWindowTheProgram)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Dravo18UdpSim module("127.0.50.8");
    ASSERT_TRUE(module.sim.ok());
    module.module.SetName(3, "Fan");
    // The tool's last connection, in its documents folder.
    const QString folder = dir.filePath("home/Documents/DRAVO18_CONFIG");
    ASSERT_TRUE(QDir().mkpath(folder));
    {
        QFile f(folder + "/Recent_Config.Dravo18");
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        TWriter w(f, 4096);
        w.WriteInteger(std::int32_t(0));
        w.WriteInteger(std::int32_t(1));
        w.WriteInteger(std::int32_t(0));
        w.WriteString("127.0.50.8");
        w.WriteString("37155");
        w.WriteBoolean(false);
    }
    ProgramRun run(dir.path(), QStringLiteral("DRAVO18_CONFIG_TOOL"));
    ASSERT_TRUE(run.Copied());
    QProcessEnvironment env = run.Process().processEnvironment();
    env.insert("XDG_CONFIG_HOME", dir.filePath("home/.config"));
    run.Process().setProcessEnvironment(env);
    // The first tick (2 s after showing) finds the module and reads its 18 names.
    ASSERT_TRUE(run.Run({}, 60000, 6000)) << run.Output().toStdString();
    EXPECT_EQ(run.Process().exitCode(), 0) << run.Output().toStdString();
    const auto requests = module.module.Requests();
    ASSERT_FALSE(requests.empty()) << run.Output().toStdString();
    EXPECT_EQ(requests.front(), std::string("O\x01") + std::string(18, '\0'));
    // All 18 names, then the ADC reference.
    ASSERT_GE(requests.size(), 19u);
    EXPECT_EQ(requests[17][1], 18);
    EXPECT_EQ(requests[18][0], 'W');
}

namespace {

// The editor in German with the configuration window the start-up installs; a module on loopback at
// 127.0.50.<host> (each test a host of its own, as tests run side by side), and waits that only skip the
// pauses of the exchanges.
template <int host> class Dravo18Window : public GermanEditorSession {
protected:
    static QString address() { return QStringLiteral("127.0.50.%1").arg(host); }

    void beforeStart() override
    {
        ASSERT_TRUE(module.sim.ok());
        module.module.modes[6] = 1; // C0: ADC input
        module.module.SetName(7, "Sensor");
        previousSleep = SetSleepHook([](int) {});
        previousPump = SetMessagePump([] {});
        slot = InstallDravo18ConfigForm();
    }
    void TearDown() override
    {
        GermanEditorSession::TearDown();
        slot.reset();
        SetSleepHook(previousSleep);
        SetMessagePump(previousPump);
    }

    // The driver's page of `hw` opened with "Eigenschaften": its row "Konfiguration" opens the window, `act`
    // works in it, and the page closes with OK.
    void inWindow(TBTHardware& hw, const std::function<void(TDravo18ConfigForm&)>& act)
    {
        AtNextModalDialog([&](QWidget& dialog) {
            auto* page = dynamic_cast<TDefault_Dlg*>(&dialog);
            ASSERT_NE(page, nullptr);
            WhenShown<TDravo18ConfigForm>([&](TDravo18ConfigForm& w) {
                if (QTest::qWaitForWindowActive(&w))
                    act(w);
                else
                    ADD_FAILURE() << "the window never became active";
                if (w.isVisible())
                    w.reject(); // a failed step leaves it open; the test goes on
            });
            TPropEditor* row = PageRow(*page, Translate("Konfiguration"));
            if (row) {
                page->PropScrollbox->ensureWidgetVisible(row);
                QTest::mouseClick(row->ChangeBtn, Qt::LeftButton);
            }
            QTest::mouseClick(page->OKBtn, Qt::LeftButton);
        });
        TPlatine* sheet = form->MainSheet();
        sheet->SelectAllObjects(false);
        sheet->SelectObject(&hw, true);
        form->Action(QStringLiteral("Eigenschaften"))->trigger();
    }
    // The module's address typed in; the window's 2 s tick finds it and reads the table.
    static void connectModule(TDravo18ConfigForm& w)
    {
        w.Model().Udp.ReceiveTimeout = 1500;
        QTest::mouseClick(w.IP_Edit, Qt::LeftButton);
        QTest::keyClick(w.IP_Edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(w.IP_Edit, address());
        ASSERT_TRUE(QTest::qWaitFor([&w] { return w.sGrid->isEnabled(); }, 20000)) << "no connection";
    }

    Dravo18UdpSim module{address().toStdString()};
    std::unique_ptr<Dravo18ConfigFormSlot> slot;
    std::function<void(int)> previousSleep;
    std::function<void()> previousPump;
};
using Dravo18WindowInTheEditor = Dravo18Window<10>;
using Dravo18GridInTheEditor = Dravo18Window<11>;

std::string NameFrame(int wire, const std::string& name)
{
    std::string frame = "N" + std::string(1, char(wire)) + name;
    frame.resize(20, '\0');
    return frame;
}

} // namespace

// The driver's page opens the window with a click on its row "Konfiguration": a name typed into the name box
// and confirmed with Return is written to the module at once ("N") and shown in the grid, and the window stays
// open; the ADC input C0 chosen in the grid gets its reference from the list; a name typed without Return and
// the window closed with Alt+O ("&OK") is written before the module keeps its configuration.
TEST_F(Dravo18WindowInTheEditor, NameBoxAndAdcReferenceReachTheModule)
{
    std::unique_ptr<TBauteil> stored = CreateStoredObject("TZetrix_Dravo18");
    auto* hw = dynamic_cast<TBTHardware*>(stored.get());
    ASSERT_TRUE(hw && hw->Device);
    form->MainSheet()->Add(std::move(stored));
    TDravo18ConfigForm* window = nullptr;
    bool closed = false;
    inWindow(*hw, [&](TDravo18ConfigForm& w) {
        window = &w;
        connectModule(w);
        if (HasFatalFailure())
            return;
        EXPECT_EQ(w.sGrid->item(7, 5)->text(), QStringLiteral("Sensor"));

        // C0 chosen with a click in the grid: an ADC input, whose reference list shows and takes a choice.
        QTest::mouseClick(w.sGrid->viewport(), Qt::LeftButton, {},
                          w.sGrid->visualItemRect(w.sGrid->item(7, 2)).center());
        EXPECT_EQ(w.ChannelCombo->currentText(), QStringLiteral("C0"));
        EXPECT_EQ(w.sGrid->item(7, 2)->text(), QStringLiteral("ADC-EINGANG"));
        ASSERT_FALSE(w.VrefCombo->isHidden());
        EXPECT_TRUE(w.VrefCombo->isEnabled());
        QTest::mouseClick(w.VrefCombo, Qt::LeftButton);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_End);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
        EXPECT_TRUE(QTest::qWaitFor([this] { return module.module.vref == 3; }, kLimitMs))
            << "1.1 V goes out as 3; the module holds " << int(module.module.vref);

        // A name typed into the name box and confirmed with Return.
        QTest::mouseClick(w.NameCombo, Qt::LeftButton);
        ASSERT_TRUE(QTest::qWaitFor([&w] { return QApplication::focusWidget() == w.NameCombo; }, kLimitMs));
        QTest::keyClick(w.NameCombo, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(w.NameCombo, QStringLiteral("Pumpe"));
        QTest::keyClick(w.NameCombo, Qt::Key_Return);
        EXPECT_EQ(module.module.LastRequest('N'), NameFrame(7, "Pumpe"));
        EXPECT_EQ(w.sGrid->item(7, 5)->text(), QStringLiteral("Pumpe"));
        EXPECT_TRUE(w.isVisible()) << "Return closed the window";

        // Another name, typed without Return, and Alt+O.
        QTest::keyClick(w.NameCombo, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(w.NameCombo, QStringLiteral("Ventil"));
        QTest::keyClick(w.NameCombo, Qt::Key_O, Qt::AltModifier);
        closed = QTest::qWaitFor([&w] { return !w.isVisible(); }, kLimitMs);
    });
    ASSERT_NE(window, nullptr) << "the window did not open";
    EXPECT_TRUE(closed) << "Alt+O did not close the window";
    EXPECT_EQ(module.module.LastRequest('N'), NameFrame(7, "Ventil"));
    EXPECT_EQ(module.module.saves, 1);
    const auto requests = module.module.Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back()[0], 'Y') << "the name goes out before the module keeps its configuration";
    auto& dev = dynamic_cast<TZetrix_Dravo18&>(*hw->Device);
    EXPECT_EQ(dev.Host, "127.0.50.10");
    EXPECT_TRUE(messages.empty()) << messages.lastText().toStdString();
}

// A channel's row chosen in the grid with the keys is chosen as a click chooses it: KANAL-KONFIGURATION shows
// that channel and the mode chosen then ("DIGITAL-EINGANG (5V-LOGIK)", 2) goes to the module for it, the
// channel clicked before keeping its own. The header row is never chosen. Tab and Shift+Tab leave the grid.
TEST_F(Dravo18GridInTheEditor, ChannelChosenInTheGridWithTheKeysTakesTheMode)
{
    std::unique_ptr<TBauteil> stored = CreateStoredObject("TZetrix_Dravo18");
    auto* hw = dynamic_cast<TBTHardware*>(stored.get());
    ASSERT_TRUE(hw && hw->Device);
    form->MainSheet()->Add(std::move(stored));
    const auto modeOf = [this](int wire) {
        std::lock_guard lock(module.module.m);
        return int(module.module.modes[std::size_t(wire - 1)]);
    };
    bool closed = false;
    inWindow(*hw, [&](TDravo18ConfigForm& w) {
        connectModule(w);
        if (HasFatalFailure())
            return;
        const auto clickRow = [&w](int row) {
            QTest::mouseClick(w.sGrid->viewport(), Qt::LeftButton, {},
                              w.sGrid->visualItemRect(w.sGrid->item(row, 2)).center());
        };
        struct Case {
            const char* what;
            int clicked;
            Qt::Key key; // Qt::Key_unknown: the click chose
            Qt::KeyboardModifiers mods;
            int row;
            const char* channel;
        };
        const Case cases[] = {
            {"Down", 7, Qt::Key_Down, {}, 8, "C1"},
            {"Up", 7, Qt::Key_Up, {}, 6, "B5"},
            {"Ctrl+End", 7, Qt::Key_End, Qt::ControlModifier, 18, "D7"},
            {"Ctrl+Home", 7, Qt::Key_Home, Qt::ControlModifier, 1, "B0"},
            {"Up on the first channel", 1, Qt::Key_Up, {}, 1, "B0"},
            {"a click", 9, Qt::Key_unknown, {}, 9, "C2"},
        };
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            clickRow(7); // C0, an ADC input
            clickRow(c.clicked);
            if (c.key != Qt::Key_unknown)
                QTest::keyClick(w.sGrid, c.key, c.mods);
            EXPECT_EQ(w.sGrid->currentRow(), c.row);
            EXPECT_TRUE(w.sGrid->item(c.row, 2)->isSelected());
            EXPECT_EQ(w.ChannelCombo->currentText(), QString::fromLatin1(c.channel));
            QTest::mouseClick(w.ModeCombo, Qt::LeftButton);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Home);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down);
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
            EXPECT_TRUE(QTest::qWaitFor([&] { return modeOf(c.row) == 2; }, kLimitMs))
                << "the module holds mode " << modeOf(c.row) << " for wire " << c.row;
            EXPECT_EQ(modeOf(7), 1) << "C0 changed";
            EXPECT_EQ(w.sGrid->item(c.row, 2)->text(), QStringLiteral("DIGITAL-EINGANG"));
        }
        // Tab leaves the grid for the controls after it, Shift+Tab for those before it.
        LeftBothWays(*w.sGrid);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_O, Qt::AltModifier);
        closed = QTest::qWaitFor([&w] { return !w.isVisible(); }, kLimitMs);
    });
    EXPECT_TRUE(closed) << "Alt+O did not close the window";
    EXPECT_EQ(module.module.saves, 1);
    EXPECT_TRUE(messages.empty()) << messages.lastText().toStdString();
}
