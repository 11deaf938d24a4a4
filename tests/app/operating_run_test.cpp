// The program's own start-up on a project with operating components and a hot-key receiver: saved, opened
// again and run; the knob's value reaches its pin, the thumbwheel pulses, and keys pressed in the panel window
// during the run reach the receiver.

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QKeyEvent>
#include <QFile>
#include <QTemporaryDir>

#include "app/sheet_builder.h"
#include "core/folders.h"
#include "core/hotkey.h"
#include "core/run_state.h"
#include "core/sheet.h"
#include "panel/bt_hotkey_receiver.h"
#include "panel/bt_operating.h"
#include "panel/design.h"
#include "panel/frontplatte.h"
#include "panel/joystick.h"
#include "panel/panel_binding.h"
#include "panel/poti.h"
#include "platform/ini_file.h"
#include "platform/message.h"
#include "platform/paths.h"
#include "shell/main_window.h"
#include "manual_program.h"
#include "support/manual_run_timer.h"
#include "support/message_capture.h"

using namespace mx;
using namespace mx::test;

// Builds a small sheet, sends it through save, open and save, then drives the reopened copy by
// hand. Input comes in through the panel elements and key handlers, and the effect is read from
// the components' output pins. The run moves on by sim.Fire(), so a check that depends on a step
// stands after one. The mode, run and folder settings outlive the form and are put back at the
// end.
TEST(OperatingProject, KnobThumbwheelAndHotkeyReceiverWorkInARun)
{
    ManualProgram program;
    ASSERT_TRUE(program.dir.isValid());
    QTemporaryDir& dir = program.dir;
    ManualRunTimer& sim = program.sim;
    const MainWindowOptions& options = program.options;
    const QString previous = QDir::currentPath();
    MessageCapture messages;
    {
        // The form lives in this inner block, so it is destroyed before the shared settings are
        // reset below.
        TForm1 form(options);
        TDesign* root = form.Frontplatte()->RootDesign();
        form.Frontplatte()->SetBounds(QRect(40, 40, 415, 309));
        {
            SheetBuilder b(*form.MainSheet());
            TIOBauteil* knob = b.Place("TBTPoti", 0, 0);
            TIOBauteil* wheel = b.Place("TBTRaendel", 300, 0);
            auto* receiver = dynamic_cast<TBTHotkey_Empfangen*>(b.Place("TBTHotkey_Empfangen", 0, 300));
            ASSERT_NE(receiver, nullptr);
            // Knob and wheel need an element on the panel before Poti() is used below; the
            // receiver is left out of the binding.
            for (TIOBauteil* c : {knob, wheel})
                ASSERT_NE(BindFrontElement(*root, *c), nullptr);
            dynamic_cast<TBTPoti*>(knob)->Poti()->PresetValue = 30;
            receiver->Hotkey.SetKey('A');
            receiver->Hotkey.SetShiftState(kCtrlBit);
        }
        const QString project = dir.filePath("Operating.prj");
        ASSERT_TRUE(form.SaveProject(project));
        // Set before OpenProject, so that a question asked while opening is answered with No.
        messages.answer(IDNO);
        ASSERT_TRUE(form.OpenProject(project));
        ASSERT_TRUE(form.SaveProject(dir.filePath("Again.prj")));
        // A property lost or altered on loading would make the second file differ from the first.
        EXPECT_EQ(FileBytes(dir.filePath("Again.prj")), FileBytes(project));

        // Opening the project replaces the sheet's contents, so the components are looked up again
        // rather than kept from the building block.
        auto* knob = FindFirst<TBTPoti>(*form.MainSheet());
        auto* wheel = FindFirst<TBTRaendel>(*form.MainSheet());
        auto* receiver = FindFirst<TBTHotkey_Empfangen>(*form.MainSheet());
        ASSERT_NE(knob, nullptr);
        ASSERT_NE(knob->Poti(), nullptr);
        ASSERT_NE(wheel->Wheel(), nullptr);
        ASSERT_NE(receiver, nullptr);
        EXPECT_EQ(receiver->Hotkey.Key(), 'A');
        auto high = [](TIOBauteil* c, int i) { return c->Outputs[i]->Value >= kThreshold; };

        form.StartRunFromKey();
        ASSERT_TRUE(RunActive());
        sim.Fire();
        EXPECT_EQ(knob->Outputs[0]->Value, 30); // the knob stands at its preset
        knob->Poti()->SetValue(75);
        sim.Fire();
        EXPECT_EQ(knob->Outputs[0]->Value, 75);

        wheel->Wheel()->RollDown();
        // Counts changes from low to high, not high samples: low, high, high, low gives one rise.
        // Since last starts false, a pulse already high at the first step counts too.
        int rises = 0;
        bool last = false;
        for (int i = 0; i < 24; ++i) {
            sim.Fire();
            const bool clk = high(wheel, 0);
            rises += clk && !last ? 1 : 0;
            last = clk;
        }
        EXPECT_EQ(rises, 1);
        EXPECT_FALSE(high(wheel, 1)); // down

        TFrontplatte* panel = form.Frontplatte();
        // The hot key was stored as Ctrl+A, so A alone must leave the output low.
        panel->FormKeyDown('A', 0);
        EXPECT_FALSE(high(receiver, 0));
        panel->FormKeyDown('A', kCtrlBit);
        sim.Fire();
        EXPECT_TRUE(high(receiver, 0));
        // The release comes without Ctrl, as when Ctrl is let go first; it must still end the hot
        // key.
        panel->FormKeyUp('A', 0);
        sim.Fire();
        EXPECT_FALSE(high(receiver, 0));
        // The same through the window's own key handling, as typed.
        QApplication::setActiveWindow(panel);
        // A typed key goes to the focus widget, but that may be missing or belong to another
        // window; then the panel itself takes the event.
        QWidget* target = QApplication::focusWidget() && QApplication::focusWidget()->window() == panel
                              ? QApplication::focusWidget()
                              : panel;
        QKeyEvent down(QEvent::KeyPress, Qt::Key_A, Qt::ControlModifier, QStringLiteral("\x01"));
        QCoreApplication::sendEvent(target, &down);
        // No step is fired between the event and this check, so the key handling itself must set
        // the pin.
        EXPECT_TRUE(high(receiver, 0));
        QKeyEvent up(QEvent::KeyRelease, Qt::Key_A, Qt::NoModifier, QStringLiteral("a"));
        QCoreApplication::sendEvent(target, &up);
        EXPECT_FALSE(high(receiver, 0));

        panel->FormKeyDown(0x1B, 0); // Esc stops
        EXPECT_FALSE(RunActive());
        panel->FormKeyDown('A', kCtrlBit); // no run: the key does not reach the receiver
        EXPECT_FALSE(high(receiver, 0));
        panel->FormKeyUp('A', 0);
    }
    SetRuntimeMode(false);
    SetRunActive(false);
    QDir::setCurrent(previous);
    SetProgramFolder(QString());
    SetUserDataFolder(QString());
}
