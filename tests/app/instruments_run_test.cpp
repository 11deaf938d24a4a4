// The program's own start-up on a project with an oscilloscope, a logic analyser and an X/Y recorder: their
// windows come docked into the elements, the project comes back byte-identical, and a run feeds them.

#include <gtest/gtest.h>

#include <algorithm>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include "app/sheet_builder.h"
#include "core/folders.h"
#include "core/library_categories.h"
#include "core/run_state.h"
#include "core/sheet.h"
#include "instruments/bt_analyser.h"
#include "instruments/bt_scope.h"
#include "instruments/bt_xy.h"
#include "panel/design.h"
#include "panel/frontplatte.h"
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

// The test builds the circuit, saves it, opens it again, saves a second copy and only then starts
// the run, so the instruments that are fed are the reloaded ones.
TEST(InstrumentsProject, WindowsDockRecordsComeBackAndARunFeedsThem)
{
    ManualProgram program;
    ASSERT_TRUE(program.dir.isValid());
    QTemporaryDir& dir = program.dir;
    ManualRunTimer& display = program.display;
    ManualRunTimer& sim = program.sim;
    const MainWindowOptions& options = program.options;
    // The working directory belongs to the whole process, so it is noted here and put back once
    // the form is gone.
    const QString previous = QDir::currentPath();
    MessageCapture messages;
    {
        TForm1 form(options);
        TDesign* root = form.Frontplatte()->RootDesign();
        form.Frontplatte()->SetBounds(QRect(40, 40, 500, 420));
        {
            SheetBuilder b(*form.MainSheet());
            TIOBauteil* clock = b.Place("TBTTaktgeber", 0, 0);
            TIOBauteil* analyser = b.Place("TBT_Analyser", 600, 0);
            TIOBauteil* scope = b.Place("TBT_Scope", 600, 900);
            TIOBauteil* xy = b.Place("TBTXY", 600, 1500);
            // One clock output drives input 0 of the analyser and of the scope and input 2 of the
            // recorder, whose inputs 0 and 1 stay unconnected.
            b.Net(clock, 0, {{analyser, 0}, {scope, 0}, {xy, 2}}, 300);
            for (TIOBauteil* c : {analyser, scope, xy})
                ASSERT_NE(BindFrontElement(*root, *c), nullptr);
            auto* an = dynamic_cast<TBT_Analyser*>(analyser);
            ASSERT_NE(an->Window(), nullptr);
            // Trigger index 1 and the label "Takt" are set before saving, so finding both after
            // the reopening shows that they came from the project file.
            an->Window()->SetTriggerIndex(1); // loop
            an->Window()->Labels[0]->setText(QStringLiteral("Takt"));
        }
        const QString project = dir.filePath("Instruments.prj");
        ASSERT_TRUE(form.SaveProject(project));
        // The answer is set before the call, so that a question asked during opening gets No.
        messages.answer(IDNO);
        ASSERT_TRUE(form.OpenProject(project));
        ASSERT_TRUE(form.SaveProject(dir.filePath("Again.prj")));
        // The second file is written from the loaded objects, so a setting lost or changed in
        // loading would show as a difference in the bytes.
        EXPECT_EQ(FileBytes(dir.filePath("Again.prj")), FileBytes(project));

        // The pointers of the building block belong to the sheet before the reopening, so each
        // instrument is looked up anew by its type.
        auto* analyser = FindFirst<TBT_Analyser>(*form.MainSheet());
        auto* scope = FindFirst<TBT_Scope>(*form.MainSheet());
        auto* xy = FindFirst<TBTXY>(*form.MainSheet());
        ASSERT_NE(analyser, nullptr);
        ASSERT_NE(scope, nullptr);
        ASSERT_NE(xy, nullptr);
        TMyAnalyser* an = analyser->Window();
        TOscillograph* osc = scope->Window();
        ASSERT_NE(an, nullptr);
        ASSERT_NE(osc, nullptr);
        EXPECT_EQ(an->parentWidget(), dynamic_cast<QWidget*>(analyser->FrontElement));
        EXPECT_EQ(osc->parentWidget(), dynamic_cast<QWidget*>(scope->FrontElement));
        EXPECT_TRUE(an->windowTitle().endsWith(QStringLiteral("[1]")));
        EXPECT_EQ(an->Labels[0]->text(), QStringLiteral("Takt"));
        EXPECT_EQ(an->TriggerIndex(), 1);
        EXPECT_NE(xy->Element(), nullptr);

        form.StartRunFromKey();
        ASSERT_TRUE(RunActive());
        // The test fires the timers itself, so the run advances by twelve rounds whatever the
        // machine's speed.
        for (int i = 0; i < 12; ++i) {
            display.Fire();
            sim.Fire();
        }
        EXPECT_TRUE(an->Aufnahme());
        EXPECT_GT(analyser->SampleIndex, 0);
        EXPECT_TRUE(osc->Aufnahme()) << "the default record's scope runs free";
        // 0x1B is the Escape key's code, given straight to the panel's key handler.
        form.Frontplatte()->FormKeyDown(0x1B, 0);
        EXPECT_FALSE(RunActive());
    }
    SetRuntimeMode(false);
    SetRunActive(false);
    QDir::setCurrent(previous);
    SetProgramFolder(QString());
    SetUserDataFolder(QString());
}

TEST(InstrumentsProject, PlotsLibrarySeedsTheInstruments)
{
    int n = 0;
    // The bound is tested before the name, so a missing category ends the search at n equal to the
    // count, which the assertion below catches before n is used.
    while (n < kLibraryCategoryCount && std::string(LibraryCategory(n).FileName) != "Schreiber.bib")
        ++n;
    ASSERT_LT(n, kLibraryCategoryCount);
    const auto& plots = DefaultLibraryClasses(n);
    // The names are compared as std::string, since comparing the char pointers would compare
    // addresses and not text.
    for (const char* name : {"TBTGraf", "TBTXY", "TBT_Scope", "TBT_Analyser"})
        EXPECT_NE(std::find_if(plots.begin(), plots.end(), [name](const char* n) { return std::string(n) == name; }),
                  plots.end())
            << name;
}
