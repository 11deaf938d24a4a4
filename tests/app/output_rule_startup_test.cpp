// The output rule through the program's own start-up: a DEDITEC Write DA block from the library (DASetVolt,
// module type 14, device number 0) on the fake DELIB from the program's drivers folder, fed by a numeric input
// field of the front panel, saved and opened again, run with F9 and stopped with Esc. The first step of every
// run writes the held value, also when it is one more than the value the last run ended with; a run in which
// the module did not open is followed by one that writes the held value; a write the library refused is
// written again at the next step.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QTest>

#include "app/sheet_builder.h"
#include "core/folders.h"
#include "core/run_state.h"
#include "core/sheet.h"
#include "drivers/makers/deditec/deditec.h"
#include "drivers/makers/deditec/delib_binding.h"
#include "drivers/makers/meilhaus/me_fixture.h"
#include "io/hardware_component.h"
#include "manual_program.h"
#include "panel/bt_inputs.h"
#include "panel/design.h"
#include "panel/frontplatte.h"
#include "panel/input_fields.h"
#include "panel/panel_binding.h"
#include "platform/paths.h"
#include "shell/main_window.h"
#include "support/message_capture.h"
#include "support/test_paths.h"

using namespace mx;
using namespace mx::test;

namespace {

void press(TForm1& form, Qt::Key key)
{
    QApplication::setActiveWindow(&form);
    QTest::keyClick(&form, key);
    QApplication::processEvents();
}

// Forgets the DELIB binding and the module handles shared by the blocks.
void forgetDelib()
{
    ResetDelibBindingForTest();
    DelibHandles().fill(0);
    DelibRunList().clear();
}

} // namespace

TEST(OutputRuleAtStartUp, DeditecWriteDaSendsTheHeldValueAtTheFirstStepOfEveryRun)
{
    ManualProgram program;
    ASSERT_TRUE(program.dir.isValid());
    SetDriversFolder(QString()); // the program's own: program folder + "drivers/"
    ASSERT_TRUE(QDir(program.dir.path()).mkpath(QStringLiteral("drivers")));
    ASSERT_TRUE(QFile::link(QString::fromUtf8(mx::test::FakeLibPath("mx_fake_delib")),
                            program.dir.filePath(QStringLiteral("drivers/libdelib.so"))));
    forgetDelib();
    MessageCapture messages;
    FakeMe delib(mx::test::FakeLibPath("mx_fake_delib"));
    {
        TForm1 form(program.options);
        form.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&form));
        {
            SheetBuilder b(*form.MainSheet());
            TIOBauteil* ne = b.Place("TBTNumEingabe", 0, 0);
            ASSERT_NE(BindFrontElement(*form.Frontplatte()->RootDesign(), *ne), nullptr);
            dynamic_cast<TBTNumEingabe*>(ne)->Field()->PresetValue = 3;
            // The block as the library makes it, set up as its dialog would.
            std::unique_ptr<TBauteil> stored = CreateStoredObject("TDEDITEC_WriteDA");
            auto* hw = dynamic_cast<TBTHardware*>(stored.get());
            ASSERT_NE(hw, nullptr);
            auto* da = dynamic_cast<TDEDITEC_WriteDA*>(hw->Device.get());
            ASSERT_NE(da, nullptr);
            da->ModuleType = 14;
            da->DevNo = 0;
            da->SetFunction(1); // DASetVolt
            hw->SetDevice(std::move(hw->Device));
            hw->X = 600;
            hw->Y = 0;
            form.MainSheet()->Add(std::move(stored));
            b.Relayout(hw);
            ASSERT_GE(hw->InputCount, 1);
            b.Net(ne, 0, {{hw, 0}}, 300);
        }
        TBTHardware* hw = SaveAndReopen(form, program, messages, "Output.prj");
        ASSERT_NE(hw, nullptr);
        auto* ne = FindFirst<TBTNumEingabe>(*form.MainSheet());
        ASSERT_TRUE(ne && ne->Field());
        delib.Take();
        auto volts = [&] { return delib.Take({"DASetVolt"}); };
        // F9 and the run's first step: what it wrote.
        auto start = [&] {
            press(form, Qt::Key_F9);
            EXPECT_TRUE(RunActive());
            program.sim.Fire();
            return volts();
        };
        auto stop = [&] {
            press(form, Qt::Key_Escape);
            EXPECT_FALSE(RunActive());
        };

        // Run 1: the preset goes out at the first step, the typed 2 at the next; nothing unchanged is written.
        EXPECT_EQ(start(), (Calls{"DASetVolt(1014,0,3)"}));
        TypeKeys(ne->Field()->Edit, QStringLiteral("2"));
        program.sim.Fire();
        program.sim.Fire();
        EXPECT_EQ(volts(), (Calls{"DASetVolt(1014,0,2)"}));
        stop();

        // Run 2: the run's reset brings the preset 3 back, one more than run 1 ended with; it is written at
        // the first step (a start that takes value - 1 or value + 1 as sent would keep it).
        EXPECT_EQ(start(), (Calls{"DASetVolt(1014,0,3)"}));
        TypeKeys(ne->Field()->Edit, QStringLiteral("4"));
        program.sim.Fire();
        EXPECT_EQ(volts(), (Calls{"DASetVolt(1014,0,4)"}));
        stop();

        // Run 3: the module does not open; the preset 3 is held and nothing is written.
        delib.Set("refuse_open", 1);
        EXPECT_TRUE(start().empty());
        program.sim.Fire();
        EXPECT_TRUE(volts().empty());
        stop();

        // Run 4: the module is there again; the held 3 arrives at the first step (the absent module's run
        // recorded nothing as sent).
        delib.Set("refuse_open", 0);
        EXPECT_EQ(start(), (Calls{"DASetVolt(1014,0,3)"}));

        // A write the library refuses is written again at the next step, until it is taken.
        delib.Set("error", 1);
        TypeKeys(ne->Field()->Edit, QStringLiteral("1"));
        program.sim.Fire();
        EXPECT_EQ(volts(), (Calls{"DASetVolt(1014,0,1)"}));
        program.sim.Fire();
        EXPECT_EQ(volts(), (Calls{"DASetVolt(1014,0,1)"}));
        delib.Set("error", 0);
        program.sim.Fire();
        EXPECT_EQ(volts(), (Calls{"DASetVolt(1014,0,1)"}));
        program.sim.Fire();
        EXPECT_TRUE(volts().empty());
        stop();
    }
    EXPECT_TRUE(messages.empty()) << messages.lastText().toStdString();
    forgetDelib();
    SetRuntimeMode(false);
    SetRunActive(false);
    SetDriversFolder(QString());
    SetProgramFolder(QString());
    SetUserDataFolder(QString());
}
