// The program's own start-up on a project with a pen plotter, a slide projector and a media player: the
// project comes back (slide names found again in the data folder), a run moves the pen and shows the picture
// the circuit selects, and a compiled program would take the slides along.

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>

#include "app/sheet_builder.h"
#include "components/analog/analog_arith.h"
#include "core/compiler.h"
#include "core/folders.h"
#include "core/run_state.h"
#include "core/sheet.h"
#include "instruments/bt_plotter.h"
#include "instruments/bt_projector.h"
#include "instruments/media/media_player.h"
#include "panel/design.h"
#include "panel/frontplatte.h"
#include "panel/panel_binding.h"
#include "platform/message.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "manual_program.h"
#include "support/message_capture.h"

using namespace mx;
using namespace mx::test;

TEST(PlotterProjectorProgram, RecordsComeBackAndARunDrawsAndShows)
{
    ManualProgram program;
    ASSERT_TRUE(program.dir.isValid());
    QTemporaryDir& dir = program.dir;
    const QString previous = QDir::currentPath();
    MessageCapture messages;
    // Slides lie in the program's data folder and are named without a folder.
    ASSERT_TRUE(QDir().mkpath(dir.filePath("Data")));
    const QSize sizes[] = {{60, 30}, {40, 40}, {20, 40}};
    for (int i = 0; i < 3; ++i) {
        QImage img(sizes[i], QImage::Format_RGB32);
        img.fill(Qt::blue);
        ASSERT_TRUE(img.save(dir.filePath(QStringLiteral("Data/slide%1.png").arg(i + 1))));
    }
    {
        TForm1 form(program.options);
        TDesign* root = form.Frontplatte()->RootDesign();
        form.Frontplatte()->SetBounds(QRect(40, 40, 700, 500));
        {
            SheetBuilder b(*form.MainSheet());
            auto* value = dynamic_cast<TBTFest*>(b.Place("TBTFest", 0, 0));
            ASSERT_NE(value, nullptr);
            value->Value = 2.9L;
            TIOBauteil* plotter = b.Place("TBTStiftplotter", 600, 0);
            TIOBauteil* projector = b.Place("TBTProjektor", 600, 900);
            TIOBauteil* media = b.Place("TBTMediaPlayer", 600, 1400);
            b.Net(value, 0, {{plotter, 0}, {projector, 0}}, 300);
            for (TIOBauteil* c : {plotter, projector, media})
                ASSERT_NE(BindFrontElement(*root, *c), nullptr) << c->ClassInfo().name;
            auto* pj = dynamic_cast<TBTProjektor*>(projector)->Element();
            pj->Pictures = {"slide1.png", "slide2.png", "slide3.png"};
            dynamic_cast<TBTStiftplotter*>(plotter)->Element()->Hint = "Sheet";
        }
        const QString project = dir.filePath("Plotter.prj");
        ASSERT_TRUE(form.SaveProject(project));
        messages.answer(IDNO);
        ASSERT_TRUE(form.OpenProject(project));
        ASSERT_TRUE(form.SaveProject(dir.filePath("Again.prj")));

        auto* plotter = FindFirst<TBTStiftplotter>(*form.MainSheet());
        auto* projector = FindFirst<TBTProjektor>(*form.MainSheet());
        auto* media = FindFirst<TBTMediaPlayer>(*form.MainSheet());
        ASSERT_NE(plotter, nullptr);
        ASSERT_NE(projector, nullptr);
        ASSERT_NE(media, nullptr);
        ASSERT_NE(plotter->Element(), nullptr);
        ASSERT_NE(projector->Element(), nullptr);
        ASSERT_NE(media->Element(), nullptr);
        EXPECT_EQ(plotter->Element()->Hint, "Sheet");
        // The names read back are the names stored; the files shown are the ones found in the data folder.
        ASSERT_EQ(projector->Element()->Pictures.size(), 3u);
        EXPECT_EQ(projector->Element()->Pictures[1], "slide2.png");
        EXPECT_EQ(QFileInfo(projector->Element()->PictureFile(1)).canonicalFilePath(),
                  QFileInfo(dir.filePath("Data/slide2.png")).canonicalFilePath());
        EXPECT_EQ(CompileFilesOf(*projector).size(), 3);

        form.StartRunFromKey();
        ASSERT_TRUE(RunActive());
        for (int i = 0; i < 4; ++i) {
            program.display.Fire();
            program.sim.Fire();
        }
        EXPECT_EQ(projector->Element()->PictureIndex(), 2);
        EXPECT_TRUE(projector->Element()->Slide->isVisibleTo(projector->Element()));
        EXPECT_EQ(projector->Element()->width(), projector->Element()->height()); // the square slide
        EXPECT_EQ(plotter->Element()->PenX, 2.9L);
        EXPECT_TRUE(plotter->Element()->LastValid);
        EXPECT_EQ(media->Outputs[0]->Value, 0) << "no medium: position 0";
        form.Frontplatte()->FormKeyDown(0x1B, 0);
        EXPECT_FALSE(RunActive());
    }
    SetRuntimeMode(false);
    SetRunActive(false);
    QDir::setCurrent(previous);
    SetProgramFolder(QString());
    SetUserDataFolder(QString());
}
