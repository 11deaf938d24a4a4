// The generic COM components as the program has them after its start-up: an older file's component name
// becomes the device, a saved project opens again and its run talks to a pty standing in for the COM port.

#include <gtest/gtest.h>

#include <QDir>
#include <QTemporaryDir>

#include "app/sheet_builder.h"
#include "core/library_categories.h"
#include "core/registry.h"
#include "core/folders.h"
#include "core/run_state.h"
#include "core/sheet.h"
#include "drivers/serial/com_interface.h"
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

TEST(SerialDevicesAtStartUp, SavedRequestResponseProjectRunsAgainstAPty)
{
    ManualProgram program; // slow mode: the test drives the steps
    ASSERT_TRUE(program.dir.isValid());
    Pty pty;
    ASSERT_TRUE(pty.ok());
    ASSERT_TRUE(WriteComPortPath(5, pty.path()));
    MessageCapture messages;
    auto& dir = program.dir;
    auto& display = program.display;
    auto& sim = program.sim;
    auto& options = program.options;
    {
        TForm1 form(options);
        // The older component names are the generic COM devices, seeded into the RS-232 library.
        for (const auto& [legacy, device] :
             {std::pair{"TBTCOM_SendByte", "TComByteSenden"}, {"TBTCOM_SendText", "TComBytefolgeSenden"},
              {"TBTCOM_SendValue", "TComZahlSenden"}, {"TBTCOM_ReceiveByte", "TComByteEmpfangen"},
              {"TBTCOM_ReceiveValue", "TComZahlEmpfangen"}, {"TBTRelaisSeriell", "TSerRelais"},
              {"TBTCOMD", "TCOM_D"}}) {
            auto component = TBTHardware::CreateForClass(legacy);
            ASSERT_NE(component->Device, nullptr) << legacy;
            EXPECT_EQ(component->Device->ClassName(), device);
        }
        const auto& seeds = DefaultLibraryClasses(21);
        EXPECT_NE(std::find_if(seeds.begin(), seeds.end(),
                               [](const char* s) { return std::string(s) == "TComRequestResponse"; }),
                  seeds.end());

        // A request/response component whose clock is a clock generator on the sheet.
        {
            SheetBuilder b(*form.MainSheet());
            TIOBauteil* clock = b.Place("TBTTaktgeber", 0, 0);
            // A device class name is wrapped into a hardware component, as the sheet reader does.
            std::unique_ptr<TBauteil> stored = CreateStoredObject("TComRequestResponse");
            auto* rr = dynamic_cast<TIOBauteil*>(stored.get());
            ASSERT_NE(rr, nullptr);
            rr->X = 300;
            rr->Y = 0;
            form.MainSheet()->Add(std::move(stored));
            b.Relayout(rr);
            auto& hw = dynamic_cast<TBTHardware&>(*rr);
            auto& dev = dynamic_cast<TComInterface&>(*hw.Device);
            dev.SelectComPort(5);
            dev.HeaderText = "\"?\"";
            dev.ParseFrame();
            dev.UpdatePorts();
            b.Straight(clock, 0, rr, 0);
        }
        const QString project = dir.filePath("Serial.prj");
        ASSERT_TRUE(form.SaveProject(project));
        messages.answer(IDNO);
        ASSERT_TRUE(form.OpenProject(project));
        auto* hw = FindFirst<TBTHardware>(*form.MainSheet());
        ASSERT_NE(hw, nullptr);
        auto& dev = dynamic_cast<TComInterface&>(*hw->Device);
        EXPECT_EQ(dev.ComNumber(), 5);
        EXPECT_EQ(dev.Header.count, 1);

        form.StartRunFromKey();
        ASSERT_TRUE(RunActive());
        std::string received;
        for (int i = 0; i < 6 && received.empty(); ++i) {
            display.Fire(); // the clock's level changes
            sim.Fire();     // one step
            received = pty.receive(1, std::chrono::milliseconds(50));
        }
        if (received.empty())
            received = pty.receive(1); // the request of a step that ran, however late it comes
        EXPECT_EQ(received, "?");
        pty.send("pong\r");
        std::string response;
        for (int i = 0; i < 50 && response.empty(); ++i) {
            PumpFor(std::chrono::milliseconds(5));
            sim.Fire();
            response = dev.Ports[0]->Pin(TComRequestResponsePort::Response).Text;
        }
        EXPECT_EQ(response, "pong");
        form.StopRunFromKey();
        EXPECT_FALSE(RunActive());
    }
    SetRuntimeMode(false);
    SetRunActive(false);
    SetProgramFolder(QString());
    SetUserDataFolder(QString());
}
