// The serial bus modules and the EasyBus block as the program has them after its start-up: every class makes
// a hardware component, and a saved project with a DLP-IOR4 opens again and its run switches the relays on
// a pty standing in for the COM port.

#include <gtest/gtest.h>

#include "core/folders.h"
#include "core/registry.h"
#include "core/run_state.h"
#include "core/sheet.h"
#include "drivers/makers/dlp/dlp.h"
#include "manual_program.h"

using namespace mx;
using namespace mx::test;

TEST(BusModulesAtStartUp, ClassesAndADlpRelayRun)
{
    ManualProgram program;
    ASSERT_TRUE(program.dir.isValid());
    Pty pty;
    ASSERT_TRUE(pty.ok());
    ASSERT_TRUE(WriteComPortPath(5, pty.path()));
    MessageCapture messages;
    {
        TForm1 form(program.options);
        for (const char* name : {"TAD210", "TWR64", "TRD30", "TRelInt", "THTronic_BT_Modul", "THTronic_HB627",
                                 "THTronic_HB628", "TELV_SLA1", "TDLP_IO8", "TDLP_IOR4", "TChromoFlex", "TEasyBus"}) {
            auto stored = CreateStoredObject(name);
            auto* hw = dynamic_cast<TBTHardware*>(stored.get());
            ASSERT_NE(hw, nullptr) << name;
            EXPECT_EQ(hw->Device->ClassName(), name);
        }
        for (const char* name : {"TAD210", "TWR64", "TRD30", "TRelInt"})
            EXPECT_TRUE(SeededIn(20, name)) << name;
        for (const char* name : {"THTronic_BT_Modul", "THTronic_HB627", "THTronic_HB628"})
            EXPECT_TRUE(SeededIn(56, name)) << name;
        ASSERT_TRUE(AddSerialDevice(form, "TDLP_IOR4", 5));
        TBTHardware* hw = SaveAndReopen(form, program, messages, "Relays.prj");
        ASSERT_NE(hw, nullptr);
        auto& dev = dynamic_cast<TDLP_IOR4&>(*hw->Device);
        EXPECT_EQ(dev.ComNumber(), 5);
        form.StartRunFromKey();
        ASSERT_TRUE(RunActive());
        // Open inputs are HIGH: each relay is switched on once, one per step.
        EXPECT_EQ(FireUntilReceived(program.sim, pty, 4, 20, std::chrono::milliseconds(50)), "1234");
        for (int i = 0; i < 8; ++i)
            program.sim.Fire();
        EXPECT_EQ(pty.receiveWithin(), "");
        form.StopRunFromKey();
        EXPECT_FALSE(RunActive());
    }
    SetRuntimeMode(false);
    SetRunActive(false);
    SetProgramFolder(QString());
    SetUserDataFolder(QString());
}
