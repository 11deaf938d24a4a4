// The frame and background dialog as elements reach it through the service the program installs.

#include "shell/frame_dlg.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>

#include <gtest/gtest.h>

#include "core/translation.h"
#include "panel/fp_element.h"
#include "panel/panel_globals.h"

namespace mx {
namespace {

// Acts on the dialog once it shows, then ends it with the answered result.
void interact(TPanelDlg& dlg, std::function<int(TPanelDlg&)> act)
{
    // The timer must be queued before the element opens the dialog, as that call returns only
    // after the dialog has ended. act is copied into the lambda because the parameter is gone by
    // the time it runs; the dialog is held by reference, and as the timer's context it cancels the
    // call if it is destroyed first.
    QTimer::singleShot(0, &dlg, [&dlg, act] { dlg.done(act(dlg)); });
}

TEST(FrameDialog, TransparentHidesThePreviewAndDisablesTheFrameControls)
{
    ScopedLanguage german(kGerman);
    // The returned pointer owns the dialog, so it has to live as long as elements are to reach it.
    const std::unique_ptr<TPanelDlg> dlg = InstallFrameDialog();
    TFP_Element element;
    element.Hint = "LED";
    element.ElementName = "LED1";
    element.BorderWidth = 2;
    std::vector<QWidget*> frameControls;
    interact(*dlg, [&](TPanelDlg& d) {
        // The title gains the element's hint and name while the dialog is open.
        EXPECT_EQ(d.windowTitle(), "Rahmen & Hintergrund - LED LED1");
        EXPECT_EQ(d.se_Border->value(), 2);
        frameControls = {d.GB_Rand,        d.GB_Randfarbe,   d.GB_Hintergrund, d.se_Border,  d.se_Bevel,
                         d.cb_Outer,       d.cb_Inner,       d.rb_Individuell, d.rb_Anpassen, d.rb_BK_Individuell,
                         d.rb_BK_Anpassen, d.ColorShape,     d.BK_Shape};
        d.cb_Transparent->click();
        EXPECT_TRUE(d.VorschauPanel->isHidden());
        for (QWidget* w : frameControls)
            EXPECT_FALSE(w->isEnabled()) << w->objectName().toStdString();
        d.cb_Transparent->click();
        EXPECT_FALSE(d.VorschauPanel->isHidden());
        for (QWidget* w : frameControls)
            EXPECT_TRUE(w->isEnabled()) << w->objectName().toStdString();
        d.cb_Outer->setCurrentIndex(bvRaised);
        d.se_Border->setValue(5);
        // This third click leaves transparency on, so OK has to store the bevel and the width of 5
        // although their controls are disabled again.
        d.cb_Transparent->click();
        return 1;
    });
    element.EditFrameAndBackground();
    EXPECT_EQ(dlg->windowTitle(), "Rahmen & Hintergrund"); // restored afterwards
    EXPECT_TRUE(element.GetBisteTransparent());
    EXPECT_EQ(element.BevelOuter, bvRaised);
    EXPECT_EQ(element.BorderWidth, 5);

    // Cancel takes nothing back.
    interact(*dlg, [](TPanelDlg& d) {
        d.se_Border->setValue(9);
        return 2;
    });
    // The result 2 means cancelled: the 9 typed into the dialog is dropped and the element keeps
    // 5.
    element.EditFrameAndBackground();
    EXPECT_EQ(element.BorderWidth, 5);
}

TEST(FrameDialog, PanelColourButtonsTakeThePanelColourAtOnce)
{
    const std::unique_ptr<TPanelDlg> dlg = InstallFrameDialog();
    // The panel settings are shared by the whole program, so the old colour is put back at the
    // end.
    const TColor saved = Panel().PanelColour;
    Panel().PanelColour = 0x123456;
    TFP_Element element;
    // Replaces the colour choice so that no second window opens. Red sits in the low byte of a
    // TColor.
    dlg->PickColour = [](TColor) { return TColor(0x0000FF); };
    interact(*dlg, [&](TPanelDlg& d) {
        d.rb_Individuell->click();
        d.ColorShape->click(); // picks red, stays individual
        EXPECT_EQ(d.FrameColour(), 0x0000FFu);
        d.rb_Anpassen->click();
        EXPECT_EQ(d.FrameColour(), 0x123456u);
        d.rb_BK_Anpassen->click();
        EXPECT_EQ(d.BackgroundColour(), 0x123456u);
        // Picking a colour also moves the choice from the panel's colour to the individual one, so
        // after OK the frame follows the panel and the background does not.
        d.BK_Shape->click(); // back to an individual colour
        EXPECT_TRUE(d.rb_BK_Individuell->isChecked());
        return 1;
    });
    element.EditFrameAndBackground();
    EXPECT_TRUE(element.FrameColourFromPanel);
    EXPECT_FALSE(element.BackgroundFromPanel);
    Panel().PanelColour = saved;
}

TEST(FrameDialog, FreedDialogLeavesNoService)
{
    TFP_Element element;
    element.BorderWidth = 3;
    {
        const std::unique_ptr<TPanelDlg> dlg = InstallFrameDialog();
        interact(*dlg, [](TPanelDlg& d) {
            d.se_Border->setValue(4);
            return 1;
        });
        element.EditFrameAndBackground();
        EXPECT_EQ(element.BorderWidth, 4);
    }
    // The dialog was freed at the end of the block, so nothing is queued here: the call has to
    // return by itself and leave the width at 4.
    element.EditFrameAndBackground(); // counts as cancelled
    EXPECT_EQ(element.BorderWidth, 4);
}

} // namespace
} // namespace mx
