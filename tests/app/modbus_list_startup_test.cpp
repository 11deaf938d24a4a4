// The "Modbus Client" device as the program has it after its start-up: registered under its stored name,
// listed in the Modbus/TCP category, edited in the request-list editor the program installs, and run against
// a Modbus slave.

#include <gtest/gtest.h>

#include <QApplication>
#include <QTimer>

#include "../net/modbus/modbus_peer.h"
#include "core/library_categories.h"
#include "core/registry.h"
#include "core/run_state.h"
#include "core/translation.h"
#include "net/modbus/modbus_list_device.h"
#include "shell/main_window.h"
#include "shell/modbus_list_dlg.h"
#include "support/device_harness.h"

using namespace mx;
using namespace mx::test;

TEST(ModbusListAtStartUp, EditedInTheEditorAndRunAgainstASlave)
{
    BuildTranslationTable();
    RegisterComponentClasses();
    InstallModbusListEditor();
    const auto& seeds = DefaultLibraryClasses(51);
    EXPECT_NE(std::find_if(seeds.begin(), seeds.end(), [](const char* s) { return std::string(s) == "TModbusList"; }),
              seeds.end());
    std::unique_ptr<TPersistent> object = CreateObjectByName("TModbusList");
    auto* device = dynamic_cast<TModbusList*>(object.get());
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->Name, "Modbus Client");

    ModbusSlave slave;
    ASSERT_TRUE(slave.StartTcp());
    // The user adds a write and a read of holding register 31 and presses OK.
    bool edited = false;
    QTimer::singleShot(0, [&] {
        auto* dlg = qobject_cast<TModbusRequestListDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        dlg->SelectNodes({{MbNodeKind::SequenceRoot, nullptr}});
        dlg->Command(MbCommand::New);
        dlg->Editor().ApplyEdit(MbField::Function, 5); // WRITE SINGLE REGISTER (06)
        dlg->Editor().ApplyEdit(MbField::Address, 31);
        dlg->Editor().ApplyEdit(MbField::TcpPort, slave.port);
        dlg->Command(MbCommand::Copy);
        dlg->Editor().ApplyEdit(MbField::Function, 2); // READ HOLDING REGISTERS (03)
        edited = true;
        dlg->done(TModbusRequestListDlg::kResultOk);
    });
    EXPECT_EQ(device->EditList("Modbus Client"), 1);
    ASSERT_TRUE(edited);
    ASSERT_EQ(device->Lists.Sequence.size(), 2u);
    EXPECT_EQ(device->ReadPort().Pin(0).Label, "$R1");
    EXPECT_EQ(device->WritePort().Pin(0).Label, "$W1");

    object.release();
    DeviceHarness h{std::unique_ptr<TIOInterface>(device)};

    for (int o = 0; o < h.Component().OutputCount; ++o)
        h.WireOutput(o);
    h.SetText(h.InputIndex("$W1"), "321");
    h.SetLogic(h.InputIndex("|CLK"), true);
    h.Start();
    h.Step();
    h.SetLogic(h.InputIndex("|CLK"), false);
    h.Step();
    ASSERT_TRUE(WaitUntil(
        [&] {
            h.Step();
            return h.Out("BSY") == kLow;
        },
        15000));
    EXPECT_EQ(h.OutText(h.OutputIndex("$R1")), "321");
    EXPECT_EQ(h.OutText(h.OutputIndex("$ERR")), "OK");
    h.Stop();
    SetRunActive(false);
}
