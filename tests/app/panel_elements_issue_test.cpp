// Panel elements in the front-panel window of the real program: the frame-and-background dialog reached from
// the design's context menu carries its caption in the program's language, and a knob shows no tool tip
// while it is dragged.

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QHelpEvent>
#include <QMouseEvent>
#include <QTest>
#include <QTimer>
#include <QToolTip>

#include "app/manual_program.h"
#include "core/folders.h"
#include "core/library_file.h"
#include "core/registry.h"
#include "core/run_state.h"
#include "core/sheet.h"
#include "core/translation.h"
#include "panel/design.h"
#include "panel/design_commands.h"
#include "panel/frontplatte.h"
#include "panel/panel_binding.h"
#include "panel/poti.h"
#include "platform/paths.h"
#include "shell/frame_dlg.h"
#include "shell/main_window.h"
#include "support/message_capture.h"

using namespace mx;
using namespace mx::test;

namespace {

// Each test builds the main window and the frame dialog itself through start(), puts elements on
// the sheet with place(), and drives them with synthetic mouse and help events. Language, folders
// and run state are process-wide, so TearDown sets them back after destroying the windows. start()
// must come before place() and mouse(), which use the form and panel it creates.
class PanelElementsIssue : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(program.dir.isValid());
        SetRuntimeMode(false);
        SetRunActive(false);
    }
    void TearDown() override
    {
        QToolTip::hideText();
        frameDialog.reset();
        form.reset();
        SetRunActive(false);
        SetLanguageIndex(kGerman);
        SetProgramFolder(QString());
        SetUserDataFolder(QString());
    }

    // The program's windows and dialogs as the start-up makes them, in a language.
    void start(int language)
    {
        // Both old objects go before the language changes. Assigning over them instead would build
        // the new form while the previous one still existed, and one test calls start() three
        // times.
        frameDialog.reset();
        form.reset();
        SetLanguageIndex(language);
        frameDialog = InstallFrameDialog();
        form = std::make_unique<TForm1>();
        panel = form->Frontplatte();
        ASSERT_NE(panel, nullptr);
        panel->SetBounds(QRect(40, 40, 415, 309));
        panel->show();
    }

    // The element a component placed on the sheet gets on the panel.
    TFP_Element* place(const char* className)
    {
        TPlatine* sheet = form->MainSheet();
        // The cast is unchecked, so className must name a TIOBauteil class. OnObjectLoaded then
        // treats the component as one read from a file of the current version, and ElementOf looks
        // up its panel element.
        auto* c = static_cast<TIOBauteil*>(sheet->Add(CreateStoredObject(className)));
        sheet->OnObjectLoaded(c, kCurrentFileVersion);
        return ElementOf(*c);
    }

    void mouse(QEvent::Type type, QWidget* w, QPoint p, Qt::MouseButton button)
    {
        // The point is given in w's coordinates, but the event goes to whichever child of the
        // panel lies there, as with a real click. An element covering the design therefore
        // receives it.
        QWidget* target = panel->childAt(w->mapTo(panel, p));
        ASSERT_NE(target, nullptr);
        const QPoint local = target->mapFrom(panel, w->mapTo(panel, p));
        // Qt reports the buttons still held after the event, so a release carries none.
        QMouseEvent e(type, local, target->mapToGlobal(local), button,
                      type == QEvent::MouseButtonRelease ? Qt::MouseButtons() : Qt::MouseButtons(button),
                      Qt::NoModifier);
        QCoreApplication::sendEvent(target, &e);
    }

    // The tool tip a hover over this point of `w` brings up; empty when none shows.
    QString toolTipAt(QWidget* w, QPoint p)
    {
        QToolTip::hideText();
        QElapsedTimer t;
        t.start();
        // hideText() only starts a short timer. Without this wait, capped at 5 seconds, the
        // previous tip could be taken for the new one.
        while (QToolTip::isVisible() && t.elapsed() < 5000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QHelpEvent e(QEvent::ToolTip, p, w->mapToGlobal(p));
        QCoreApplication::sendEvent(w, &e);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    }

    ManualProgram program;
    MessageCapture messages;
    std::unique_ptr<TPanelDlg> frameDialog;
    std::unique_ptr<TForm1> form;
    // Owned by the form, so it dangles once the form is reset, until start() fetches it again.
    TFrontplatte* panel = nullptr;
};

} // namespace

TEST_F(PanelElementsIssue, FrameDialogCaptionIsInTheProgramsLanguage)
{
    // shown is the title while the dialog is open for the selected LED, dialog the title after it
    // closes, without the element's suffix.
    const struct {
        int language;
        const char* dialog;
        const char* shown;
    } cases[] = {{kGerman, "Rahmen & Hintergrund", "Rahmen & Hintergrund - LED LED1"},
                 {kEnglish, "Frame & Background", "Frame & Background - LED LED1"},
                 {kFrench, "Cadre & Fond", "Cadre & Fond - LED LED1"}};
    for (const auto& c : cases) {
        start(c.language);
        TFP_Element* led = place("TBTLed");
        ASSERT_NE(led, nullptr);
        TDesign* root = panel->RootDesign();
        // With the LED at 40, 40, the click at 43, 43 lands three pixels inside it.
        led->move(40, 40);
        // Selected with a click, then "Rahmen & Hintergrund..." from the design's menu; Cancel.
        mouse(QEvent::MouseButtonPress, root, QPoint(43, 43), Qt::LeftButton);
        mouse(QEvent::MouseButtonRelease, root, QPoint(43, 43), Qt::LeftButton);
        ASSERT_TRUE(root->IsSelected(led)) << c.language;
        TDesignMenu* menu = DesignContextMenu(*root);
        ASSERT_NE(menu, nullptr);
        menu->Prepare();
        ASSERT_TRUE(menu->Item(1)->isEnabled());
        QString shown;
        // Queued before the trigger because the dialog blocks there in its own event loop, which
        // runs this lambda to read the title and cancel.
        QTimer::singleShot(0, frameDialog.get(), [&] {
            shown = frameDialog->windowTitle();
            frameDialog->reject();
        });
        menu->Item(1)->trigger();
        EXPECT_EQ(shown.toStdString(), c.shown) << c.language;
        EXPECT_EQ(frameDialog->windowTitle().toStdString(), c.dialog) << c.language;
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(PanelElementsIssue, KnobShowsNoToolTipWhileDragged)
{
    start(kGerman);
    auto* knob = dynamic_cast<TPoti*>(place("TBTPoti"));
    ASSERT_NE(knob, nullptr);
    knob->move(60, 60);
    panel->Options.ShowHint = true;
    panel->SetRunMode(true);
    const QPoint centre(24, 24);
    // This tip proves hints work in this run, so the empty result during the drag means something.
    EXPECT_EQ(toolTipAt(knob, centre).toStdString(), "Potentiometer");

    QTest::mousePress(knob, Qt::LeftButton, Qt::NoModifier, centre);
    QTest::mouseMove(knob, centre + QPoint(10, 0));
    EXPECT_EQ(knob->Position, 10);
    EXPECT_EQ(toolTipAt(knob, centre + QPoint(10, 0)).toStdString(), "") << "tool tip during the drag";
    // The position follows the distance from the press point: 10 pixels right gave 10, 20 give 20.
    // It also shows that the hover in between did not end the drag.
    QTest::mouseMove(knob, centre + QPoint(20, 0));
    EXPECT_EQ(knob->Position, 20);
    QTest::mouseRelease(knob, Qt::LeftButton, Qt::NoModifier, centre + QPoint(20, 0));
    EXPECT_FALSE(knob->Dragging);
    // The tip returns after the release, so only the drag held it back.
    EXPECT_EQ(toolTipAt(knob, centre).toStdString(), "Potentiometer");
    panel->SetRunMode(false);
    EXPECT_TRUE(messages.empty());
}
