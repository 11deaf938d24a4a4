// The front-panel window of the real program with a macro's design shown: the design takes the mouse, has its
// context menu and shows element hints like the root design; during a run the elements show their hints as
// tool tips, which F8 and "ShowHint" switch.

#include <gtest/gtest.h>

#include <QApplication>
#include <QContextMenuEvent>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QTemporaryDir>
#include <QToolButton>
#include <QToolTip>

#include "core/folders.h"
#include "core/library_file.h"
#include "core/macro.h"
#include "core/registry.h"
#include "core/run_state.h"
#include "core/sheet.h"
#include "core/translation.h"
#include "panel/design.h"
#include "panel/design_commands.h"
#include "panel/frontplatte.h"
#include "panel/macro_design.h"
#include "panel/panel_binding.h"
#include "panel/sizer.h"
#include "platform/ini_file.h"
#include "platform/paths.h"
#include "shell/main_window.h"
#include "support/message_capture.h"

using namespace mx;
using namespace mx::test;

namespace {

class PanelHintsMenu : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        SetProgramFolder(dir.path() + "/");
        SetUserDataFolder(dir.path() + "/user/");
        SetRuntimeMode(false);
        SetRunActive(false);
        SetLanguageIndex(0);
        IniFile speed(dir.path() + "/Settings/SPEED.INI");
        speed.WriteBool("Speed", "Fast", false);
        speed.UpdateFile();
        form = std::make_unique<TForm1>();
        panel = form->Frontplatte();
        ASSERT_NE(panel, nullptr);
        panel->SetBounds(QRect(40, 40, 415, 309));
    }
    void TearDown() override
    {
        form.reset();
        SetRunActive(false);
        SetProgramFolder(QString());
        SetUserDataFolder(QString());
    }

    // A macro holding an LED, imported from a macro file and opened: the window shows its design.
    TDesign* openMacroWithLed()
    {
        TPlatine* sheet = form->MainSheet();
        sheet->AddNew<TBTPin>();
        auto* led = static_cast<TIOBauteil*>(sheet->Add(CreateStoredObject("TBTLed")));
        sheet->OnObjectLoaded(led, kCurrentFileVersion);
        EXPECT_TRUE(form->SaveMacro(dir.filePath("Lampe.mak")));
        form->NewProject();
        sheet = form->MainSheet();
        EXPECT_TRUE(form->ImportMacroFile(dir.filePath("Lampe.mak"), sheet));
        sheet->EndDrag(true);
        TMakro* macro = nullptr;
        for (const auto& obj : sheet->Objects())
            if (auto* m = dynamic_cast<TMakro*>(obj.get()))
                macro = m;
        if (!macro)
            return nullptr;
        for (const auto& obj : macro->InnerSheet()->Objects())
            if (auto* c = dynamic_cast<TIOBauteil*>(obj.get()); c && ElementOf(*c))
                ledElement = ElementOf(*c);
        panel->show();
        macro->OnOpen(macro);
        return DesignOf(*macro);
    }

    // The widget a real mouse event at this point of `w` reaches in the window.
    QWidget* receiverAt(QWidget* w, QPoint p) const { return panel->childAt(w->mapTo(panel, p)); }

    void mouse(QEvent::Type type, QWidget* w, QPoint p, Qt::MouseButton button = Qt::NoButton)
    {
        QWidget* target = receiverAt(w, p);
        ASSERT_NE(target, nullptr);
        const QPoint local = target->mapFrom(panel, w->mapTo(panel, p));
        QMouseEvent e(type, local, target->mapToGlobal(local), button,
                      type == QEvent::MouseMove ? Qt::MouseButtons() : Qt::MouseButtons(button), Qt::NoModifier);
        QCoreApplication::sendEvent(target, &e);
    }

    QString toolTipAt(QWidget* w, QPoint p)
    {
        // The previous tip goes first (it hides on a short timer).
        QToolTip::hideText();
        QElapsedTimer t;
        t.start();
        while (QToolTip::isVisible() && t.elapsed() < 2000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QWidget* target = receiverAt(w, p);
        if (!target)
            return "no receiver";
        const QPoint local = target->mapFrom(panel, w->mapTo(panel, p));
        QHelpEvent e(QEvent::ToolTip, local, target->mapToGlobal(local));
        QCoreApplication::sendEvent(target, &e);
        return QToolTip::isVisible() ? QToolTip::text() : QString();
    }

    // F8 as the keyboard delivers it: to the focus widget of the panel window, or the window.
    void pressF8()
    {
        QWidget* focus = QApplication::focusWidget();
        QWidget* target = focus && focus->window() == panel ? focus : panel;
        QKeyEvent press(QEvent::KeyPress, Qt::Key_F8, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &press);
        QKeyEvent release(QEvent::KeyRelease, Qt::Key_F8, Qt::NoModifier);
        QCoreApplication::sendEvent(target, &release);
    }

    QTemporaryDir dir;
    MessageCapture messages;
    std::unique_ptr<TForm1> form;
    TFrontplatte* panel = nullptr;
    TFP_Element* ledElement = nullptr;
};

} // namespace

TEST_F(PanelHintsMenu, MacroDesignHasTheContextMenuAndTheHintBox)
{
    TDesign* design = openMacroWithLed();
    ASSERT_NE(design, nullptr);
    ASSERT_NE(ledElement, nullptr);
    ASSERT_EQ(panel->CurrentDesign(), design);
    ASSERT_EQ(ledElement->OwnerDesign, design);
    ledElement->move(40, 40);

    // Right click on free space of the macro's panel: its own menu opens, with the panel items of the root
    // design left out.
    const QPoint free(10, 150);
    EXPECT_TRUE(receiverAt(design, free) == design) << "the mouse does not reach the macro's design";
    TDesignMenu* menu = DesignContextMenu(*design);
    ASSERT_NE(menu, nullptr);
    QWidget* target = receiverAt(design, free);
    ASSERT_NE(target, nullptr);
    QContextMenuEvent context(QContextMenuEvent::Mouse, free, design->mapToGlobal(free));
    QCoreApplication::sendEvent(target, &context);
    EXPECT_TRUE(menu->isVisible());
    menu->hide();

    // "Neuer Text" adds a label to the macro's design; pressed and sent to the back, it is first in the list.
    EXPECT_EQ(menu->Item(7)->text(), QString::fromUtf8("Neuer Text"));
    const int before = design->ElementCount();
    menu->Item(7)->trigger();
    ASSERT_EQ(design->ElementCount(), before + 1);
    TFP_Element* label = design->Element(design->ElementCount() - 1);
    EXPECT_EQ(label->ClassName(), "TBeschriftung");
    label->move(120, 40);
    mouse(QEvent::MouseButtonPress, design, QPoint(122, 42), Qt::LeftButton);
    mouse(QEvent::MouseButtonRelease, design, QPoint(122, 42), Qt::LeftButton);
    ASSERT_TRUE(design->IsSelected(label));
    menu->Prepare();
    EXPECT_TRUE(menu->Item(5)->isEnabled());
    menu->Item(5)->trigger();
    EXPECT_EQ(design->Element(0), label);
    design->DeselectElement(-1);

    // Hovering the LED shows its caption and name in the hint box, whether "ShowHint" is on or off.
    for (bool showHint : {true, false}) {
        panel->Options.ShowHint = showHint;
        panel->HintBox()->hide();
        mouse(QEvent::MouseMove, design, ledElement->geometry().center());
        EXPECT_TRUE(panel->HintBox()->isVisible()) << showHint;
        EXPECT_EQ(panel->HintBox()->HintText(), QStringLiteral("LED ") + QString::fromStdString(ledElement->ElementName));
        mouse(QEvent::MouseMove, design, free);
        EXPECT_FALSE(panel->HintBox()->isVisible()) << showHint;
    }
    EXPECT_TRUE(messages.empty());
}

TEST_F(PanelHintsMenu, ElementHintsDuringARunFollowShowHintAndTheRunsF8)
{
    TDesign* design = openMacroWithLed();
    ASSERT_NE(design, nullptr);
    ASSERT_NE(ledElement, nullptr);
    ledElement->move(40, 40);
    TDesign* root = panel->RootDesign();
    TFP_Element* lamp = root->AddElement("TPLED");
    lamp->ElementName = "LED9";
    lamp->Hint = "Alarm";
    auto* label = root->AddElement("TBeschriftung");
    label->Hint = "Beschriftung";
    panel->ShowDesign(root);
    lamp->move(200, 40);
    label->move(200, 150);

    // Designing: no tool tips (the hint box serves).
    EXPECT_EQ(toolTipAt(root, lamp->geometry().center()), QString());

    panel->Options.HintBtn = true;
    panel->Options.ShowHint = true;
    panel->SetRunMode(true);
    ASSERT_TRUE(panel->Button("HintBtn")->isVisible());
    EXPECT_TRUE(panel->Button("HintBtn")->isChecked());
    EXPECT_EQ(toolTipAt(lamp, QPoint(5, 5)), QStringLiteral("Alarm"));
    // F8 switches the hints of this run; the project keeps its choice.
    pressF8();
    EXPECT_TRUE(panel->Options.ShowHint);
    EXPECT_FALSE(panel->Button("HintBtn")->isChecked());
    EXPECT_EQ(toolTipAt(lamp, QPoint(5, 5)), QString());
    pressF8();
    EXPECT_TRUE(panel->Options.ShowHint);
    EXPECT_EQ(toolTipAt(lamp, QPoint(5, 5)), QStringLiteral("Alarm"));
    // Switched off, then stopped: the next run shows the hints as the project has them.
    pressF8();
    EXPECT_EQ(toolTipAt(lamp, QPoint(5, 5)), QString());
    panel->SetRunMode(false);
    EXPECT_TRUE(panel->Options.ShowHint);
    panel->SetRunMode(true);
    EXPECT_TRUE(panel->Button("HintBtn")->isChecked());
    EXPECT_EQ(toolTipAt(lamp, QPoint(5, 5)), QStringLiteral("Alarm"));
    // Decorations show no hint.
    EXPECT_EQ(toolTipAt(label, QPoint(3, 3)), QString());

    // A macro's design shown during a run: its elements show theirs too.
    panel->ShowDesign(design);
    EXPECT_EQ(toolTipAt(ledElement, QPoint(5, 5)), QStringLiteral("LED"));
    panel->SetRunMode(false);
    QToolTip::hideText();
}
