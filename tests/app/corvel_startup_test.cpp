// The Corvel modules as the program has them after its start-up: the drivers are registered and listed in
// the maker's library, a saved project with a network Portix18 opens again and its run talks to a module on
// loopback, and a device page selects a module from the external list through the program's own selection
// dialog.

#include <gtest/gtest.h>

#include <QListWidget>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTimer>

#include "app/sheet_builder.h"
#include "core/library_categories.h"
#include "core/property_page.h"
#include "core/registry.h"
#include "core/run_state.h"
#include "core/sheet.h"
#include "core/translation.h"
#include "io/hardware_component.h"
#include "io/serial/serial_test_support.h"
#include "net/corvel/corvel_sim.h"
#include "net/corvel/portix18.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "shell/main_window.h"
#include "shell/select_corvel_dlg.h"
#include "support/device_harness.h"
#include "support/manual_run_timer.h"
#include "support/message_capture.h"

using namespace mx;
using namespace mx::test;

namespace {

// The simulator, the line in the external list and both checks of Link.Host use this one constant,
// so they cannot drift apart.
constexpr const char* kModule = "127.0.44.2"; // apart from the addresses of the Corvel unit tests

} // namespace

// The order matters: folders, settings, simulated module and list exist before the form is built,
// and the form lives in an inner block so that it is gone before the process-wide settings are put
// back.
TEST(CorvelAtStartUp, PortixProjectRunsAndSelectsItsModule)
{
    QTemporaryDir dir, data;
    ASSERT_TRUE(dir.isValid() && data.isValid());
    SetProgramFolder(dir.path() + "/");
    SetUserDataFolder(dir.path() + "/user/");
    // Kept for the end of the test, because the environment belongs to the whole process and
    // outlives this test.
    const QByteArray oldData = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_HOME", data.path().toLocal8Bit());
    {
        IniFile speed(dir.path() + "/Settings/SPEED.INI");
        speed.WriteBool("Speed", "Fast", false);
        speed.UpdateFile();
        // Nobody listens at this address: the module comes from the external list alone.
        IniFile corvel(dir.path() + "/Settings/Corvel.ini");
        corvel.WriteString("Discovery", "Broadcast", "127.0.44.255");
        corvel.UpdateFile();
    }
    CorvelSim module(kModule, kCorvelPort, 2, "Bench");
    ASSERT_TRUE(module.ok());
    // The first byte alone is non-zero; after the run's first exchange this must show as pin 0 of
    // the kPortixReadB port reading high.
    std::string reply(24, '\0');
    reply[0] = '\x01'; // B0 on
    module.setReply(reply);
    {
        // The block ends the QFile, which flushes and closes it before the dialog needs the list.
        // The port stands here as digits, so the later check of UdpPort holds only while they
        // equal kCorvelPort.
        QFile list(CorvelExternalListPath());
        ASSERT_TRUE(list.open(QIODevice::WriteOnly));
        list.write(QByteArray("Bench,") + kModule + ",37155\r\n");
    }

    MessageCapture messages;
    // Declared before the form, which gets their addresses through the options, and so destroyed
    // after it. The simulation advances when the test calls Fire, not with the clock.
    ManualRunTimer display, sim;
    MainWindowOptions options;
    options.displayTimer = &display;
    options.simTimer = &sim;
    options.fileDialog = [](const FileDialogRequest&) { return QString(); };
    const std::unique_ptr<TSelectCorvelDlg> selectDialog = InstallCorvelSelectDialog();
    {
        TForm1 form(options);
        for (const char* cls : {"TZetrix_Multi", "TZetrix_Portix18_NET", "TZetrix_Rotan", "TZetrix_Rotan3_NET",
                                "TZetrixFreq", "TZetrixFreqNet", "TZetrix_AUX_NET"}) {
            std::unique_ptr<TBauteil> stored = CreateStoredObject(cls);
            auto* hw = dynamic_cast<TBTHardware*>(stored.get());
            ASSERT_TRUE(hw && hw->Device) << cls;
            EXPECT_EQ(hw->Device->ClassName(), cls);
        }
        const auto& seeds = DefaultLibraryClasses(53);
        // The list holds C strings; without the std::string the comparison would be between
        // addresses, not texts.
        EXPECT_NE(std::find_if(seeds.begin(), seeds.end(),
                               [](const char* s) { return std::string(s) == "TZetrix_Portix18_NET"; }),
                  seeds.end());

        {
            std::unique_ptr<TBauteil> stored = CreateStoredObject("TZetrix_Portix18_NET");
            // Taken before the move below: the sheet receives the object itself, so this pointer
            // stays good until the project is loaded again.
            auto* hw = dynamic_cast<TBTHardware*>(stored.get());
            ASSERT_NE(hw, nullptr);
            form.MainSheet()->Add(std::move(stored));
            // The page's selection row runs the program's dialog; the test picks the one line and says OK.
            PageRecorder pages;
            // A failed ASSERT in here leaves just the lambda, so the checks after EditProperties
            // still run.
            pages.fill = [&](TPropPage& page) {
                TDialogProp* select = PageRecorder::Find<TDialogProp>(page, page.Caption);
                ASSERT_NE(select, nullptr);
                EXPECT_EQ(select->Link, LanguageIndex() == kGerman ? "Ausw\xE4hlen" : "Select");
                // Queued before ChangeClick, since the clicks must come from the event loop that
                // runs while the dialog is open. The second timer gives the dialog 50 ms more to
                // appear and fill its list.
                QTimer::singleShot(0, [&] {
                    QTimer::singleShot(50, [&] {
                        EXPECT_EQ(selectDialog->windowTitle(), QStringLiteral("Corvel /Portix18"));
                        EXPECT_FALSE(selectDialog->OKBtn->isEnabled());
                        ASSERT_EQ(selectDialog->SelectList->count(), 1);
                        EXPECT_EQ(selectDialog->SelectList->item(0)->text(),
                                  QStringLiteral("Corvl /Portix18: Bench (127.0.44.2 - 37155)"));
                        selectDialog->SelectList->setCurrentRow(0);
                        EXPECT_TRUE(selectDialog->OKBtn->isEnabled());
                        selectDialog->OKBtn->click();
                    });
                });
                select->ChangeClick();
                auto* check = PageRecorder::Find<TCheckProp>(
                    page, LanguageIndex() == kGerman ? "Schreibzugriff verbieten" : "Prohibit Write Access");
                ASSERT_NE(check, nullptr);
                // The test never ticks this box; the setting must be on by itself and is checked
                // again as ProhibitWrite after reopening.
                EXPECT_TRUE(check->Checked);
            };
            ASSERT_EQ(hw->EditProperties(), kPropOk);
            auto& dev = dynamic_cast<TZetrix_Portix18_NET&>(*hw->Device);
            EXPECT_EQ(dev.Link.Host, kModule);
            EXPECT_EQ(dev.Link.UdpPort, kCorvelPort);
            dev.RequestDelay = 0;
        }
        const QString project = dir.filePath("Corvel.prj");
        ASSERT_TRUE(form.SaveProject(project));
        // Set ahead of the call, so that a question asked during loading finds its answer waiting.
        messages.answer(IDNO);
        ASSERT_TRUE(form.OpenProject(project));
        // Looked up afresh, because loading builds new objects and the earlier pointers belong to
        // the old ones.
        auto* hw = FindFirst<TBTHardware>(*form.MainSheet());
        ASSERT_NE(hw, nullptr);
        auto& dev = dynamic_cast<TZetrix_Portix18_NET&>(*hw->Device);
        EXPECT_EQ(dev.Link.Host, kModule);
        EXPECT_TRUE(dev.ProhibitWrite);

        form.StartRunFromKey();
        ASSERT_TRUE(RunActive());
        // At most six ticks, ending early once two requests are in. The count waited for rises
        // every second tick: 1 for i = 0 and 1, 2 for i = 2 and 3, 3 for i = 4 and 5.
        for (int i = 0; i < 6 && module.requests().size() < 2; ++i) {
            sim.Fire();
            module.waitRequests(std::size_t(i / 2 + 1), 200);
        }
        ASSERT_GE(module.requests().size(), 1u);
        // The explicit length 7 keeps the zero bytes; built from the bare literal, the string
        // would end after its first byte.
        EXPECT_EQ(module.requests().front(), std::make_pair(std::string("\x83\0\0\0\0\0\0", 7), 24));
        EXPECT_EQ(dev.Ports[kPortixReadB]->Pin(0).Value, kHigh);
        form.StopRunFromKey();
        EXPECT_FALSE(RunActive());
    }
    qputenv("XDG_DATA_HOME", oldData);
    // The run flag and both folders are global too; left as they are, a later test in this process
    // would look into temporary directories already deleted.
    SetRunActive(false);
    SetProgramFolder(QString());
    SetUserDataFolder(QString());
}
