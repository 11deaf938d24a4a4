// A new user's first steps in the real program: wires drawn to where a pin is drawn connect, the front panel
// stays in sight and new elements land in view, a failed open leaves nothing on screen, and a compiled program
// shows only its front panel.

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QProgressDialog>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QWindow>

#include "app/analog_project.h"
#include "app/demo_project.h"
#include "app/editor_session.h"
#include "app/manual_program.h"
#include "components/counters/counters.h"
#include "core/folders.h"
#include "core/library_file.h"
#include "core/project_file.h"
#include "core/run_control.h"
#include "core/run_state.h"
#include "core/segment.h"
#include "core/translation.h"
#include "panel/design.h"
#include "panel/fp_element.h"
#include "panel/frontplatte.h"
#include "platform/text.h"
#include "shell/sheet_view.h"

using namespace mx;
using namespace mx::test;

namespace {

using FirstHour = EditorSession;

bool SegmentEndsAt(const TPlatine& sheet, QPoint p)
{
    for (const auto& obj : sheet.Objects())
        if (auto* s = dynamic_cast<TSegment*>(obj.get()); s && !s->IsStub() && (s->P1 == p || s->P2 == p))
            return true;
    return false;
}

bool ProgressBoxShown()
{
    for (QWidget* w : QApplication::allWidgets())
        if (qobject_cast<QProgressDialog*>(w) && w->isVisible())
            return true;
    return false;
}

} // namespace

// The counter's input names stick out beyond the pins' ends: a wire drawn to where a pin is drawn (one grid
// step short of its end, on its name) goes on to the pin and connects it.
TEST_F(FirstHour, WiresDrawnToTheCountersInputsWhereTheyAreDrawnConnect)
{
    startEditor();
    auto* counter = placeFromLibrary<TBTCNT4>("TBTCNT4", QPoint(1000, 1000));
    ASSERT_NE(counter, nullptr);
    ASSERT_EQ(counter->InputCount, 5);
    const char* names[] = {"|CK", "/RST", "U/D", "/ENT", "/ENP"};
    form->SpeedBtnClick(3); // the wire tool
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(names[i]);
        const TBauteilPin& pin = *counter->Inputs[std::size_t(i)];
        ASSERT_EQ(pin.Name, names[i]);
        EXPECT_FALSE(pin.Connected);
        const QPoint end = pin.Position;
        click(end - QPoint(300, 0));
        click(end - QPoint(20, 0));
        click(end - QPoint(20, 0), Qt::RightButton);
        EXPECT_TRUE(pin.Connected);
        EXPECT_TRUE(SegmentEndsAt(*form->MainSheet(), end));
        EXPECT_FALSE(SegmentEndsAt(*form->MainSheet(), end - QPoint(20, 0)));
    }
    // Stored geometry is the pins' own: the wires end at the pins' ends.
    EXPECT_EQ(counter->Inputs[0]->Position, QPoint(counter->Body.Left - 40, counter->Inputs[0]->Position.y()));
}

// Coming down onto the name of the top input, the wire bends to the pin; in the standard tool a click on the
// name starts a wire at the pin instead of selecting the counter.
TEST_F(FirstHour, AWireArrivingOnAPinNameBendsToThePinAndAClickThereStartsOne)
{
    startEditor();
    auto* counter = placeFromLibrary<TBTCNT4>("TBTCNT4", QPoint(1000, 1000));
    ASSERT_NE(counter, nullptr);
    const QPoint ck = counter->Inputs[0]->Position;
    form->SpeedBtnClick(3);
    click(ck + QPoint(-20, -200));
    click(ck + QPoint(-20, 0));
    click(ck + QPoint(-20, 0), Qt::RightButton);
    EXPECT_TRUE(counter->Inputs[0]->Connected);
    EXPECT_TRUE(SegmentEndsAt(*form->MainSheet(), ck));

    form->SpeedBtnClick(1);
    form->MainSheet()->SelectAll(false);
    const QPoint rst = counter->Inputs[1]->Position;
    click(rst + QPoint(-20, 0));
    EXPECT_EQ(form->MainSheet()->Mode, TPlatine::kModeWire);
    EXPECT_TRUE(form->MainSheet()->WireActive());
    EXPECT_EQ(form->MainSheet()->WireAnchor(), rst);
    EXPECT_FALSE(counter->Selected);
}

// The panel is a tool window of the main window: after Open it is shown above it, a click into the circuit
// leaves it so, and the Window menu and F12 bring it back once closed.
TEST_F(FirstHour, ThePanelWindowStaysAboveTheMainWindowAfterOpen)
{
    const QString file = program.dir.filePath("Demo.prj");
    WriteDemoProject(file);
    startEditor();
    TFrontplatte* panel = form->Frontplatte();
    panel->hide();
    ASSERT_TRUE(form->OpenProject(file));
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->windowType(), Qt::Tool);
    ASSERT_NE(panel->windowHandle(), nullptr);
    EXPECT_EQ(panel->windowHandle()->transientParent(), form->windowHandle());

    click(QPoint(100, 100));
    EXPECT_TRUE(panel->isVisible());

    panel->close();
    ASSERT_FALSE(panel->isVisible());
    QAction* item = form->Action(QStringLiteral("FensterFrontplatte1"));
    ASSERT_NE(item, nullptr);
    item->trigger();
    EXPECT_TRUE(panel->isVisible());

    panel->close();
    form->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(form.get()));
    QTest::keyClick(view().viewport(), Qt::Key_F12);
    EXPECT_TRUE(panel->isVisible());
}

// A damaged file ends its open with the error; the "Öffnen..." progress box goes with it, and a New after it
// shows none either.
TEST_F(FirstHour, AFailedOpenLeavesNoProgressBox)
{
    const QString good = program.dir.filePath("Demo.prj");
    WriteDemoProject(good);
    QByteArray bytes = FileBytes(good);
    bytes.truncate(bytes.size() * 3 / 4);
    const QString damaged = program.dir.filePath("Damaged.prj");
    {
        QFile f(damaged);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    startEditor();
    messages.clear();
    EXPECT_FALSE(form->OpenProject(damaged));
    EXPECT_FALSE(messages.empty());
    EXPECT_FALSE(ProgressBoxShown());
    form->DateiNeuBtnClick();
    EXPECT_FALSE(ProgressBoxShown());
}

// A compiled program starts into the run of its "comp.mod" with the front panel as its only window.
TEST_F(FirstHour, RuntimeModeShowsOnlyTheFrontPanel)
{
    {
        ScopedCompModMode compMod;
        WriteAnalogProject(program.dir.filePath("comp.mod"));
    }
    SetRuntimeMode(true);
    form = std::make_unique<TForm1>(program.options);
    form->show(); // even once shown, the compiled program's start takes the main window away
    form->FormShow({});
    TFrontplatte* panel = form->Frontplatte();
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->windowType(), Qt::Window);
    EXPECT_FALSE(form->isVisible());
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (w->isVisible() && w->windowType() != Qt::ToolTip) {
            EXPECT_EQ(w, panel) << w->metaObject()->className() << " " << w->objectName().toStdString();
        }
    }
    if (RunActive())
        form->RunControl().RequestStop();
}

// Elements placed from the library land inside the part of the panel the window shows, none on another.
TEST_F(FirstHour, PanelElementsPlacedFromTheLibraryLandInViewAndApart)
{
    startEditor();
    TFrontplatte* panel = form->Frontplatte();
    panel->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(panel));
    std::vector<TFP_Element*> placed;
    const char* classes[] = {"TBTLed", "TBTTabelle", "TBTNumDisplay", "TBTLed"};
    int x = 600;
    for (const char* className : classes) {
        auto* c = placeFromLibrary<TIOBauteil>(className, QPoint(x, 600));
        x += 500;
        ASSERT_NE(c, nullptr) << className;
        ASSERT_NE(c->FrontElement, nullptr) << className;
        placed.push_back(dynamic_cast<TFP_Element*>(c->FrontElement));
    }
    const QRect view = panel->VisibleDesignArea();
    for (std::size_t i = 0; i < placed.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_TRUE(view.contains(placed[i]->geometry())) << view.x() << "," << view.y() << " "
                                                          << view.width() << "x" << view.height();
        for (std::size_t j = 0; j < i; ++j)
            EXPECT_FALSE(placed[i]->geometry().intersects(placed[j]->geometry())) << j;
    }
}

// The size the user gives the panel survives a run start that reads an older size from the run-state file;
// elements beyond the window are reached by scroll bars.
TEST_F(FirstHour, ThePanelKeepsTheUsersSizeThroughRunsAndScrollsToFarElements)
{
    const QString file = program.dir.filePath("Demo.prj");
    WriteDemoProject(file);
    startEditor();
    ASSERT_TRUE(form->OpenProject(file));
    TFrontplatte* panel = form->Frontplatte();
    ASSERT_TRUE(panel->RememberLastSetting());
    form->StartRunFromKey(); // the first run writes the window's size into the run-state file
    program.sim.Fire();
    form->RunControl().RequestStop();
    ASSERT_FALSE(RunActive());

    const QSize enlarged = panel->Bounds().size() + QSize(120, 80);
    panel->SetBounds(QRect(panel->Bounds().topLeft(), enlarged));
    form->StartRunFromKey();
    program.sim.Fire();
    EXPECT_EQ(panel->Bounds().size(), enlarged);
    form->RunControl().RequestStop();
    EXPECT_EQ(panel->Bounds().size(), enlarged);

    // Smaller than its recorder: the scroll bars reach it.
    panel->SetBounds(QRect(panel->Bounds().topLeft(), QSize(200, 150)));
    form->StartRunFromKey();
    program.sim.Fire();
    auto* area = panel->findChild<QScrollArea*>(QStringLiteral("ScrollArea"));
    ASSERT_NE(area, nullptr);
    QApplication::processEvents();
    EXPECT_GT(area->verticalScrollBar()->maximum(), 0);
    EXPECT_GT(area->horizontalScrollBar()->maximum(), 0);
    form->RunControl().RequestStop();
}

// The hint over a clock names its type once (its label came from the two-line type name), and New takes the
// hint of a component that is gone off the empty sheet.
TEST_F(FirstHour, HintsNameTheTypeOnceAndGoWithNew)
{
    ScopedLanguage german(0);
    startEditor();
    auto* clock = placeFromLibrary<TIOBauteil>("TBTTaktgeber", QPoint(1000, 1000));
    ASSERT_NE(clock, nullptr);
    form->MainSheet()->SelectAll(false);
    const QPoint over = dev(QPoint((clock->Body.Left + clock->Body.Right) / 2, clock->Body.Top + 10));
    const QString hint = AnsiToQ(form->MainSheet()->HintAt(over));
    EXPECT_TRUE(hint.startsWith(QStringLiteral("G 1\rTaktgenerator\r0,1s...1000s"))) << hint.toStdString();
    EXPECT_EQ(hint.count(QStringLiteral("Taktgenerator")), 1) << hint.toStdString();
    auto* box = form->findChild<QWidget*>(QStringLiteral("HintBox"));
    ASSERT_NE(box, nullptr);
    QTest::mouseMove(view().viewport(), over);
    ASSERT_TRUE(box->isVisible());
    messages.answer(IDNO);
    form->DateiNeuBtnClick();
    EXPECT_FALSE(box->isVisible());
}
