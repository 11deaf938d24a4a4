// The serial instruments and meter models as the program has them after its start-up: older component
// names become the devices, the meter models come from their own classes, and a saved weather-sensor project
// opens again and reads its telegrams from a pty standing in for the receiver's COM port.

#include <gtest/gtest.h>

#include <QTemporaryDir>

#include "app/sheet_builder.h"
#include "core/folders.h"
#include "core/library_categories.h"
#include "core/registry.h"
#include "core/run_state.h"
#include "core/sheet.h"
#include "drivers/instruments/meters/dmm_interface.h"
#include "drivers/instruments/meters/serial_meter_classes.h"
#include "drivers/instruments/serial_devices/weather_sensor.h"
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

TEST(SerialInstrumentsAtStartUp, WeatherSensorProjectRunsAgainstAPty)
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
             {std::pair{"TBTWetter", "TWettersensor"}, {"TBTP500", "TP500"}, {"TBTHT_Feuchte", "THT_Feuchte"},
              {"TBTHT_Temp16", "THT_Temp16"}, {"TBTVoltcraft_MXG9810A", "TVoltcraft_MXG9810A"}}) {
            auto component = TBTHardware::CreateForClass(legacy);
            ASSERT_NE(component->Device, nullptr) << legacy;
            EXPECT_EQ(component->Device->ClassName(), device);
        }
        const auto& seeds = DefaultLibraryClasses(24);
        for (const char* name : {"TLCR4080", "TAN80", "TIR365RF", "THT_Wetter"})
            EXPECT_NE(std::find_if(seeds.begin(), seeds.end(), [&](const char* s) { return std::string(s) == name; }),
                      seeds.end())
                << name;
        // The meter models of their own classes are what the multimeter device makes.
        auto dmm = NewObject<TDMMInterface>();
        dmm->SelectModel("VA18B");
        EXPECT_NE(dynamic_cast<TVA18B*>(&dmm->Meter()), nullptr);
        dmm->SelectModel("PeakTech 3430");
        EXPECT_NE(dynamic_cast<TPeakTech3430*>(&dmm->Meter()), nullptr);

        {
            std::unique_ptr<TBauteil> stored = CreateStoredObject("TWettersensor");
            auto* hw = dynamic_cast<TBTHardware*>(stored.get());
            ASSERT_NE(hw, nullptr);
            auto& sensor = dynamic_cast<TWettersensor&>(*hw->Device);
            sensor.SelectComPort(5);
            sensor.SensorPort().BuildPins(3);
            sensor.BuildFlatPinList();
            form.MainSheet()->Add(std::move(stored));
        }
        const QString project = dir.filePath("Weather.prj");
        ASSERT_TRUE(form.SaveProject(project));
        messages.answer(IDNO);
        ASSERT_TRUE(form.OpenProject(project));
        auto* opened = FindFirst<TBTHardware>(*form.MainSheet());
        ASSERT_NE(opened, nullptr);
        auto& sensor = dynamic_cast<TWettersensor&>(*opened->Device);
        EXPECT_EQ(sensor.ComNumber(), 5);
        EXPECT_EQ(sensor.SensorPort().Address(), 3);

        form.StartRunFromKey();
        ASSERT_TRUE(RunActive());
        pty.send(std::string{'\x02', '\x03', '\x82', '\x2C', '\x00', '\x00', '\x00', '\x03'});
        for (int i = 0; i < 200 && sensor.SensorPort().Pin(0).Value != 30.0L; ++i) {
            PumpFor(std::chrono::milliseconds(2));
            sim.Fire(); // one byte per step
        }
        EXPECT_EQ(sensor.SensorPort().Pin(0).Value, 30.0L);
        form.StopRunFromKey();
        EXPECT_FALSE(RunActive());
    }
    SetRuntimeMode(false);
    SetRunActive(false);
    SetProgramFolder(QString());
    SetUserDataFolder(QString());
}

// A multimeter that read in one run shows none of it in the next run's first step when it stays silent:
// "Error" is up and the channel is 0 until the run's own first reading.
TEST(SerialInstrumentsAtStartUp, AMetersReadingStaysWithItsRun)
{
    ManualProgram program;
    ASSERT_TRUE(program.dir.isValid());
    InstrumentSim meter("D");
    ASSERT_TRUE(WriteComPortPath(6, meter.pty.path()));
    // Function, value in columns 3-9, unit in 10-13, CR.
    meter.setReply("DC -1.234V   \r");
    MessageCapture messages;
    auto& sim = program.sim;
    {
        TForm1 form(program.options);
        {
            std::unique_ptr<TBauteil> stored = CreateStoredObject("TDMMInterface");
            auto* hw = dynamic_cast<TBTHardware*>(stored.get());
            ASSERT_NE(hw, nullptr);
            dynamic_cast<TDMMInterface&>(*hw->Device).SelectComPort(6);
            form.MainSheet()->Add(std::move(stored));
        }
        const QString project = program.dir.filePath("Meter.prj");
        ASSERT_TRUE(form.SaveProject(project));
        ASSERT_TRUE(form.OpenProject(project));
        auto* opened = FindFirst<TBTHardware>(*form.MainSheet());
        ASSERT_NE(opened, nullptr);
        auto& dmm = dynamic_cast<TDMMInterface&>(*opened->Device);
        // What the hardware component reads from the device's pins in a step.
        const TDMMInPort& port = dmm.MeterPort();
        const int errorPin = int(port.Pins.size()) - 1;
        ASSERT_EQ(port.Pin(0).Label, "K1");
        ASSERT_EQ(port.Pin(errorPin).Label, "ERR");

        form.StartRunFromKey();
        ASSERT_TRUE(RunActive());
        EXPECT_TRUE(PumpUntil([&] {
            sim.Fire();
            return double(port.GetInputValue(0)) == -1.234 && port.GetInputValue(errorPin) == 0.0L;
        })) << "no reading in the first run";
        ASSERT_TRUE(PumpUntil([&] { return meter.idle(); }));
        form.StopRunFromKey();
        ASSERT_FALSE(RunActive());

        meter.setSilent(true);
        form.StartRunFromKey();
        ASSERT_TRUE(RunActive());
        sim.Fire();
        EXPECT_EQ(port.GetInputValue(errorPin), 5.0L);
        EXPECT_EQ(port.GetInputValue(0), 0.0L);
        form.StopRunFromKey();
        EXPECT_TRUE(messages.empty()) << messages.lastText().toStdString();
    }
    SetRuntimeMode(false);
    SetRunActive(false);
    SetProgramFolder(QString());
    SetUserDataFolder(QString());
}
