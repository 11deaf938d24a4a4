// The serial I/O boxes and the converters on a COM port's lines as the program has them after its start-up: older component names become the
// devices, the classes sit in their library categories, and a saved project with a CompuLAB opens again and
// its run talks to a pty standing in for the COM port.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "app/sheet_builder.h"
#include "core/folders.h"
#include "core/library_categories.h"
#include "core/registry.h"
#include "core/run_state.h"
#include "core/sheet.h"
#include "drivers/makers/compulab/compulab.h"
#include "io/hardware_component.h"
#include "io/serial/serial_test_support.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "shell/main_window.h"
#include "manual_program.h"
#include "support/manual_run_timer.h"
#include "support/message_capture.h"

using namespace mx;
using namespace mx::test;

TEST(SerialBoxesAtStartUp, LegacyNamesCategoriesAndACompuLabRun)
{
    ManualProgram program; // slow mode: the test drives the steps
    ASSERT_TRUE(program.dir.isValid());
    Pty pty;
    ASSERT_TRUE(pty.ok());
    ASSERT_TRUE(WriteComPortPath(5, pty.path()));
    MessageCapture messages;
    auto& dir = program.dir;
    auto& sim = program.sim;
    auto& options = program.options;
    {
        TForm1 form(options);
        for (const auto& [legacy, device] :
             {std::pair{"TBTCompuLab", "TCompuLab"}, {"TBTSIOS", "TSios"}, {"TBTELVInterface", "TELVInterface"},
              {"TBTCSI7002", "TCSI7002"}, {"TBTM232", "TM232"}, {"TBTSERAI18", "TSerai18"},
              {"TBTSERAI610API", "TSerai610_API"}, {"TBTSERAI812API", "TSerai812_API"},
              {"TBTConrad8", "T8KanalInterface"}, {"TBTConrad8_API", "T8KanalInterface_API"},
              {"TBTADS12", "TADS12"}, {"TBTADS12_API", "TADS12_API"}}) {
            auto component = TBTHardware::CreateForClass(legacy);
            ASSERT_NE(component->Device, nullptr) << legacy;
            EXPECT_EQ(component->Device->ClassName(), device);
        }
        for (const char* name : {"THTronic_USB_Modul", "TLTC2400"}) {
            auto stored = CreateStoredObject(name);
            EXPECT_NE(dynamic_cast<TBTHardware*>(stored.get()), nullptr) << name;
        }
        for (const char* name : {"TELVInterface", "TCSI7002", "TM232", "TADS12", "TADS12_API", "TLTC2400"})
            EXPECT_TRUE(SeededIn(19, name)) << name;
        for (const char* name : {"TCompuLab", "TSios", "THTronic_USB_Modul", "TSerai18", "TSerai812_API",
                                 "T8KanalInterface", "T8KanalInterface_API"})
            EXPECT_TRUE(SeededIn(49, name)) << name;

        ASSERT_TRUE(AddSerialDevice(form, "TCompuLab", 5));
        const QString project = dir.filePath("CompuLab.prj");
        ASSERT_TRUE(form.SaveProject(project));
        messages.answer(IDNO);
        ASSERT_TRUE(form.OpenProject(project));
        auto* hw = FindFirst<TBTHardware>(*form.MainSheet());
        ASSERT_NE(hw, nullptr);
        auto& dev = dynamic_cast<TCompuLab&>(*hw->Device);
        EXPECT_EQ(dev.ComNumber(), 5);

        form.StartRunFromKey();
        ASSERT_TRUE(RunActive());
        // Open inputs are high; then the digital-input request.
        EXPECT_EQ(FireUntilReceived(sim, pty, 3, 10, std::chrono::milliseconds(50)), std::string("\x48\xFF\x40", 3));
        pty.send("\x81");
        for (int i = 0; i < 50 && dev.Phase == 1; ++i) {
            PumpFor(std::chrono::milliseconds(5));
            sim.Fire();
        }
        EXPECT_EQ(dev.Phase, 2);
        EXPECT_EQ(dev.Ports[1]->Pin(7).Value, kHigh);
        form.StopRunFromKey();
        EXPECT_FALSE(RunActive());
    }
    SetRuntimeMode(false);
    SetRunActive(false);
    SetProgramFolder(QString());
    SetUserDataFolder(QString());
}
