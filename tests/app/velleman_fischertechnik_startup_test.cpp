// The Velleman, fischertechnik and USB I/O 24 devices as the program has them after its start-up: the classes
// are registered, the older component names become the fischertechnik devices, the classes sit in their
// library categories, and a saved project with the serial fischertechnik interface opens again and its run
// talks to a pty standing in for the COM port.

#include <gtest/gtest.h>

#include "core/folders.h"
#include "core/library_categories.h"
#include "core/registry.h"
#include "core/run_state.h"
#include "core/sheet.h"
#include "drivers/makers/fischertechnik/ft_intelligent.h"
#include "io/hardware_component.h"
#include "io/serial/serial_test_support.h"
#include "manual_program.h"
#include "platform/paths.h"
#include "shell/main_window.h"
#include "support/message_capture.h"

using namespace mx;
using namespace mx::test;

TEST(VellemanFischertechnikAtStartUp, ClassesCategoriesAndAnInterfaceRun)
{
    ManualProgram program;
    ASSERT_TRUE(program.dir.isValid());
    Pty pty;
    ASSERT_TRUE(pty.ok());
    ASSERT_TRUE(WriteComPortPath(5, pty.path()));
    MessageCapture messages;
    {
        TForm1 form(program.options);
        for (const auto& [legacy, device] : {std::pair{"TBTIntelligent", "TFT_Intelligent"},
                                             {"TBTIntelligentExtension", "TFT_IntelligentExtension"}}) {
            auto component = TBTHardware::CreateForClass(legacy);
            ASSERT_NE(component->Device, nullptr) << legacy;
            EXPECT_EQ(component->Device->ClassName(), device);
        }
        for (const char* name :
             {"TK8056", "TK8000", "TK8000N", "TK8061", "TRoboInterface", "TRavar_USB_IO24"}) {
            auto stored = CreateStoredObject(name);
            EXPECT_NE(dynamic_cast<TBTHardware*>(stored.get()), nullptr) << name;
        }
        ASSERT_EQ(std::string(LibraryCategory(41).FileName), "Velleman.bib");
        ASSERT_EQ(std::string(LibraryCategory(33).FileName), "fischertechnik.bib");
        for (const char* name : {"TK8055", "TK8056", "TK8000", "TK8000N", "TK8061"})
            EXPECT_TRUE(SeededIn(41, name)) << name;
        for (const char* name : {"TFT_Intelligent", "TFT_IntelligentExtension", "TRoboInterface"})
            EXPECT_TRUE(SeededIn(33, name)) << name;
        EXPECT_TRUE(SeededIn(49, "TRavar_USB_IO24"));

        ASSERT_TRUE(AddSerialDevice(form, "TFT_Intelligent", 5));
        TBTHardware* hw = SaveAndReopen(form, program, messages, "Interface.prj");
        ASSERT_NE(hw, nullptr);
        auto& dev = dynamic_cast<TFT_Intelligent&>(*hw->Device);
        EXPECT_EQ(dev.ComNumber(), 5);

        form.StartRunFromKey();
        ASSERT_TRUE(RunActive());
        // Open motor inputs are high.
        EXPECT_EQ(FireUntilReceived(program.sim, pty, 2, 50, std::chrono::milliseconds(25)),
                  std::string("\xC9\xFF", 2));
        pty.send(std::string("\x81\x00\x00", 3));
        for (int i = 0; i < 100 && dev.InputPort().Pin(7).Value != kHigh; ++i) {
            PumpFor(std::chrono::milliseconds(5));
            program.sim.Fire();
        }
        EXPECT_EQ(dev.InputPort().Pin(0).Value, kHigh);
        EXPECT_EQ(dev.InputPort().Pin(7).Value, kHigh);
        EXPECT_EQ(dev.InputPort().Pin(1).Value, kLow);
        form.StopRunFromKey();
        EXPECT_FALSE(RunActive());
    }
    SetRuntimeMode(false);
    SetRunActive(false);
    SetProgramFolder(QString());
    SetUserDataFolder(QString());
}
