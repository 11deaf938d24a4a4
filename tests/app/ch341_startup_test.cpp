// The CH341 devices and the maker's modules as the program has them after its start-up: registered under their
// stored names, listed in their library categories, the generic component run against the bridge library from
// the drivers folder, and the USB relay card run from a saved project.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "app/sheet_builder.h"
#include "core/library_categories.h"
#include "core/folders.h"
#include "core/run_state.h"
#include "core/sheet.h"
#include "drivers/makers/ch341/zetrix_relay.h"
#include "io/hardware_component.h"
#include "io/serial/serial_test_support.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "support/manual_run_timer.h"
#include "core/registry.h"
#include "drivers/makers/ch341/ch341_fixture.h"
#include "drivers/makers/ch341/ch341a.h"
#include "shell/main_window.h"
#include "manual_program.h"

using namespace mx;
using namespace mx::test;

namespace {

class CH341AtStartUp : public CH341Run<TIOInterface> {};

bool seeded(int category, const char* name)
{
    for (const char* s : DefaultLibraryClasses(category))
        if (std::string(s) == name)
            return true;
    return false;
}

} // namespace

TEST_F(CH341AtStartUp, RegisteredListedAndRunAgainstTheLibrary)
{
    RegisterComponentClasses();
    install();
    EXPECT_EQ(LibraryCategory(53).FileName, std::string("Zetrix.bib"));
    EXPECT_TRUE(seeded(49, "TCH341A"));
    for (const char* name :
         {"TUSBVanta9", "TZetrix_DAC", "TZetrix_ADC", "TZetrix_ADC_PT100", "TZetrix_Tresk", "TZetrixRelais"}) {
        EXPECT_TRUE(seeded(53, name)) << name;
        std::unique_ptr<TPersistent> object = CreateObjectByName(name);
        EXPECT_NE(dynamic_cast<TIOInterface*>(object.get()), nullptr) << name;
    }

    std::unique_ptr<TPersistent> object = CreateObjectByName("TCH341A");
    auto* device = dynamic_cast<TCH341A*>(object.get());
    ASSERT_NE(device, nullptr);
    object.release();
    device->Function = 9;
    DeviceHarness run{std::unique_ptr<TIOInterface>(device)};
    fake.setStatus(0x12345678);
    run.Start();
    run.Set(run.InputIndex("|CLK"), kHigh);
    run.Step();
    run.Set(run.InputIndex("|CLK"), kLow);
    run.Step();
    run.Stop();
    EXPECT_EQ(fake.Take(), (Calls{"OpenDevice(0)", "GetStatus(0)", "CloseDevice(0)"}));
    EXPECT_EQ(run.Out("ra"), 120);
    EXPECT_EQ(run.Out("rd"), 18);
    EXPECT_EQ(run.OutText(run.OutputIndex("$r")), "12345678");
    EXPECT_EQ(run.Out("ERR"), kLow);
}

// The USB relay card saved in a project, opened again and run by the program against a pty standing in for
// its virtual COM port: its unwired inputs read HIGH, so the relays are switched on one per step, in turn.
TEST(RelayCardAtStartUp, SavedProjectSwitchesTheRelaysOverThePty)
{
    ManualProgram program; // slow mode: the test drives the steps
    ASSERT_TRUE(program.dir.isValid());
    Pty pty;
    ASSERT_TRUE(pty.ok());
    ASSERT_TRUE(WriteComPortPath(4, pty.path()));
    MessageCapture messages;
    auto& dir = program.dir;
    auto& sim = program.sim;
    auto& options = program.options;
    {
        TForm1 form(options);
        std::unique_ptr<TBauteil> stored = CreateStoredObject("TZetrixRelais");
        auto* hw = dynamic_cast<TBTHardware*>(stored.get());
        ASSERT_NE(hw, nullptr);
        dynamic_cast<TZetrixRelais&>(*hw->Device).SelectComPort(4);
        form.MainSheet()->Add(std::move(stored));
        const QString project = dir.filePath("Relays.prj");
        ASSERT_TRUE(form.SaveProject(project));
        messages.answer(IDNO);
        ASSERT_TRUE(form.OpenProject(project));
        auto* opened = FindFirst<TBTHardware>(*form.MainSheet());
        ASSERT_NE(opened, nullptr);
        auto& card = dynamic_cast<TZetrixRelais&>(*opened->Device);
        EXPECT_EQ(card.ComNumber(), 4);
        EXPECT_EQ(opened->InputCount, 8);

        form.StartRunFromKey();
        ASSERT_TRUE(RunActive());
        std::string received;
        for (int i = 0; i < 8; ++i) {
            sim.Fire();
            received += pty.receive(1);
        }
        EXPECT_EQ(received, "\x81\x82\x83\x84\x85\x86\x87\x88");
        form.StopRunFromKey();
        EXPECT_FALSE(RunActive());
    }
    SetRuntimeMode(false);
    SetRunActive(false);
    SetProgramFolder(QString());
    SetUserDataFolder(QString());
}
