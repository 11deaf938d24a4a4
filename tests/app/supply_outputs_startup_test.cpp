// The LPS-300 supply as a user meets it after the program's own start-up: a numeric input (preset 3 V) on V1
// and the output enabled, the supply on a COM port that a pty stands in for, runs started with F9 and stopped
// with Esc. A run without the supply plugged in sends nothing; the first step of every run then sends the
// values the circuit computed in that step, and never switches the output on before V1 has its value.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>

#include "app/editor_session.h"
#include "app/sheet_builder.h"
#include "drivers/instruments/supplies/lab_supplies.h"
#include "io/hardware_component.h"
#include "panel/bt_inputs.h"
#include "panel/frontplatte.h"
#include "panel/input_fields.h"
#include "panel/panel_binding.h"
#include "platform/paths.h"

using namespace mx;
using namespace mx::test;

namespace {

class SupplyRuns : public GermanEditorSession {
protected:
    // Esc, then the steps until the run is over.
    void stop()
    {
        key(Qt::Key_Escape);
        for (int i = 0; i < 1000 && RunActive(); ++i) {
            program.sim.Fire();
            QApplication::processEvents();
        }
        ASSERT_FALSE(RunActive());
    }
    // One step, then what the supply received until a whole line holding `last` came.
    std::string step(const Pty& pty, const std::string& last)
    {
        program.sim.Fire();
        return pty.receiveUntil([&](const std::string& received) {
            const auto at = received.find(last);
            return at != std::string::npos && received.find('\r', at) != std::string::npos;
        });
    }
};

} // namespace

TEST_F(SupplyRuns, EveryRunsFirstStepSendsTheCircuitsValues)
{
    Pty pty;
    ASSERT_TRUE(pty.ok());
    ASSERT_TRUE(WriteComPortPath(7, program.dir.filePath("no-such-tty"))); // not plugged in yet
    {
        SheetBuilder b(*form->MainSheet());
        TIOBauteil* input = b.Place("TBTNumEingabe", 0, 0);
        TIOBauteil* vcc = b.Place("TBTVcc", 0, 300);
        std::unique_ptr<TBauteil> stored = CreateStoredObject("TMotech_LPS305");
        auto* supply = dynamic_cast<TBTHardware*>(stored.get());
        ASSERT_NE(supply, nullptr);
        supply->X = 600;
        supply->Y = 0;
        form->MainSheet()->Add(std::move(stored));
        b.Relayout(supply);
        dynamic_cast<TSerialInterface&>(*supply->Device).SelectComPort(7);
        b.Net(input, 0, {{supply, 0}}, 300); // V1
        b.Net(vcc, 0, {{supply, 2}}, 400);   // output enable
        ASSERT_NE(BindFrontElement(*form->Frontplatte()->RootDesign(), *input), nullptr);
        dynamic_cast<TBTNumEingabe*>(input)->Field()->PresetValue = 3;
    }
    ASSERT_NE(SaveAndReopen(*form, program, messages, "Supply.prj"), nullptr);
    auto* input = FindFirst<TBTNumEingabe>(*form->MainSheet());
    ASSERT_TRUE(input && input->Field() && input->Field()->Edit);
    const auto type = [&](const char* volts) {
        QTest::keyClicks(input->Field()->Edit, QString::fromLatin1(volts));
        QTest::keyClick(input->Field()->Edit, Qt::Key_Return);
    };

    // Run 1 without the supply: the circuit asks for 24 V; nothing reaches the port.
    key(Qt::Key_F9);
    ASSERT_TRUE(RunActive());
    program.sim.Fire();
    type("24");
    program.sim.Fire();
    program.sim.Fire();
    stop();
    EXPECT_EQ(pty.receiveWithin(std::chrono::milliseconds(200)), "");

    // Run 2 with the supply plugged in: its first step sends what the circuit computed in it (the preset
    // again), the output switched on only after V1.
    ASSERT_TRUE(WriteComPortPath(7, pty.path()));
    key(Qt::Key_F9);
    ASSERT_TRUE(RunActive());
    std::string first = step(pty, "LOWA");
    EXPECT_EQ(first.substr(0, 8), "VSET1 3\r");
    EXPECT_NE(first.find("OUT1\r"), std::string::npos) << first;
    EXPECT_EQ(first.find("VSET1 24"), std::string::npos) << first;
    EXPECT_EQ(step(pty, "VOUT1"), "VOUT1\r"); // the status register's turn
    type("24");
    EXPECT_EQ(step(pty, "VSET1"), "VSET1 24\r");
    stop();
    pty.receive(64, std::chrono::milliseconds(100));

    // Run 3 after a run that ended at 24 V: the first VSET1 carries the circuit's 3 V, and no OUT1 comes
    // before it.
    key(Qt::Key_F9);
    ASSERT_TRUE(RunActive());
    first = step(pty, "LOWA");
    EXPECT_EQ(first.substr(0, 8), "VSET1 3\r");
    ASSERT_NE(first.find("OUT1\r"), std::string::npos) << first;
    EXPECT_LT(first.find("VSET1 3\r"), first.find("OUT1\r")) << first;
    stop();
}
