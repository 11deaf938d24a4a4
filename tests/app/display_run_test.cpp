// The program's own start-up (the main window with its registrations and panel hooks) on a project with panel
// displays: saved, opened again and run, the displays follow the circuit.

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app/sheet_builder.h"
#include "core/folders.h"
#include "core/run_requests.h"
#include "core/run_state.h"
#include "core/sheet.h"
#include "panel/bt_displays.h"
#include "panel/design.h"
#include "panel/digit_displays.h"
#include "panel/frontplatte.h"
#include "panel/num_display.h"
#include "panel/panel_binding.h"
#include "platform/ini_file.h"
#include "platform/message.h"
#include "platform/paths.h"
#include "shell/main_window.h"
#include "manual_program.h"
#include "support/manual_run_timer.h"
#include "support/message_capture.h"

using namespace mx;
using namespace mx::test;

TEST(DisplayProject, SavedProjectOpensAndItsDisplaysFollowTheRun)
{
    ManualProgram program;
    ASSERT_TRUE(program.dir.isValid());
    QTemporaryDir& dir = program.dir;
    ManualRunTimer& display = program.display;
    ManualRunTimer& sim = program.sim;
    const MainWindowOptions& options = program.options;
    const QString previous = QDir::currentPath();
    MessageCapture messages;
    {
        TForm1 form(options);
        TDesign* root = form.Frontplatte()->RootDesign();
        // On the test screen, so that opening the project does not move the window back onto it.
        form.Frontplatte()->SetBounds(QRect(40, 40, 415, 309));
        {
            SheetBuilder b(*form.MainSheet());
            TIOBauteil* clock = b.Place("TBTTaktgeber", 0, 0);
            TIOBauteil* counter = b.Place("TBTCounter", 300, 0);
            TIOBauteil* number = b.Place("TBTNumDisplay", 700, 0);
            TIOBauteil* hex = b.Place("TBTHexDisplay", 300, 300);
            b.Net(clock, 0, {{counter, 0}, {hex, 0}}, 200);
            b.Net(counter, 0, {{number, 0}}, 600);
            for (TIOBauteil* c : {counter, number, hex})
                ASSERT_NE(BindFrontElement(*root, *c), nullptr);
            dynamic_cast<TBTCounter*>(counter)->Counter()->Preset = 40;
        }
        const QString project = dir.filePath("Displays.prj");
        ASSERT_TRUE(form.SaveProject(project));
        messages.answer(IDNO);
        ASSERT_TRUE(form.OpenProject(project));
        ASSERT_TRUE(form.SaveProject(dir.filePath("Again.prj")));
        EXPECT_EQ(FileBytes(dir.filePath("Again.prj")), FileBytes(project)); // every record came back as saved

        auto* counter = FindFirst<TBTCounter>(*form.MainSheet());
        auto* number = FindFirst<TBTNumDisplay>(*form.MainSheet());
        auto* hex = FindFirst<TBTHexDisplay>(*form.MainSheet());
        ASSERT_NE(counter, nullptr);
        ASSERT_NE(counter->Counter(), nullptr);
        ASSERT_NE(number->Display(), nullptr);
        EXPECT_EQ(counter->Counter()->Preset, 40);

        form.StartRunFromKey();
        ASSERT_TRUE(RunActive());
        int falls = 0;
        bool level = false;
        for (int i = 0; i < 8; ++i) {
            display.Fire(); // the clock's level changes
            sim.Fire();     // one step
            level = !level;
            falls += level ? 0 : 1;
        }
        // The run started from the preset; every falling clock edge counted one.
        EXPECT_EQ(counter->Counter()->CZaehlerstand(), 40 + falls);
        EXPECT_EQ(number->Display()->NDValue(), 40 + falls);
        EXPECT_EQ(hex->Hex()->Stand(), 14 + (level ? 1 : 0)); // open inputs E1..E3 read high
        form.Frontplatte()->FormKeyDown(0x1B, 0); // Esc stops
        EXPECT_FALSE(RunActive());
    }
    SetRuntimeMode(false);
    SetRunActive(false);
    QDir::setCurrent(previous);
    SetProgramFolder(QString());
    SetUserDataFolder(QString());
}
