/*
 * Clicks through the I2C program editor, first on its own and then as the component opens it. A
 * program is a list of command codes that the dialog shows as lines of text; its buttons insert,
 * move or delete at the selected row. EditProperties opens the dialog through an installed hook
 * and blocks, so a timer queued beforehand finds the modal window and acts on it. Only OK,
 * answered with 1, changes the component.
 */
#include "shell/i2c_editor_dlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "components/system/bt_i2c_master.h"
#include "core/translation.h"

namespace mx {
namespace {

// Reads the lines as displayed, with their indentation; Program gives the bare codes instead.
QStringList Lines(const TI2C_Dlg& dlg)
{
    QStringList out;
    for (int i = 0; i < dlg.lbProgramm->count(); ++i)
        out << dlg.lbProgramm->item(i)->text();
    return out;
}

// The tag is either a command code or one of the editing actions such as kUp.
void Click(TI2C_Dlg& dlg, int tag)
{
    QTest::mouseClick(dlg.CommandButton(tag), Qt::LeftButton);
}

// An item view takes its mouse events on the viewport, and visualItemRect is in the viewport's
// coordinates.
void SelectRow(TI2C_Dlg& dlg, int row)
{
    QListWidgetItem* item = dlg.lbProgramm->item(row);
    QTest::mouseClick(dlg.lbProgramm->viewport(), Qt::LeftButton, {},
                      dlg.lbProgramm->visualItemRect(item).center());
}

TEST(I2CEditorDialog, ShowsTheProgramAndEditsItWithTheButtons)
{
    ScopedLanguage lang(kGerman);
    TI2C_Dlg dlg;
    EXPECT_EQ(dlg.windowTitle(), "I2C MASTER");
    EXPECT_EQ(dlg.CancelButton->text(), "&Abbrechen");
    EXPECT_EQ(dlg.LoopSpin->minimum(), 1);
    EXPECT_EQ(dlg.LoopSpin->maximum(), 100000);
    EXPECT_EQ(dlg.CommandButton(kI2CSendWriteAddress)->text(), "SEND WRITE ADRESS");
    EXPECT_EQ(dlg.CommandButton(I2CProgramEdit::kDown)->text(), "DOWN");
    EXPECT_EQ(dlg.lbProgramm->font().family(), "Courier New");

    dlg.SetProgram({kI2CStart, kI2CStop});
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    EXPECT_EQ(Lines(dlg), (QStringList{"START", "STOP"}));
    EXPECT_EQ(dlg.lbProgramm->currentRow(), 0); // the first line is selected on show

    // Row 1 is STOP. Commands go in before the selected line and the selection stays on STOP,
    // which moves from row 1 to 3, so successive clicks keep their order.
    SelectRow(dlg, 1);
    Click(dlg, kI2CSendWriteAddress);
    Click(dlg, kI2CWaitAcknowledge);
    EXPECT_EQ(Lines(dlg), (QStringList{"START", "  SEND WRITE ADDRESS", "  WAIT ACKNOWLEDGE", "STOP"}));
    EXPECT_EQ(dlg.lbProgramm->currentRow(), 3);

    // The first click puts the loop start at row 3, before STOP. The second, with row 1 selected,
    // moves that line there and adds no other.
    Click(dlg, kI2CLoopStart);
    SelectRow(dlg, 1);
    Click(dlg, kI2CLoopStart); // moves the existing line
    EXPECT_EQ(dlg.Program(), (std::vector<int>{kI2CStart, kI2CLoopStart, kI2CSendWriteAddress,
                                               kI2CWaitAcknowledge, kI2CStop}));
    EXPECT_EQ(dlg.lbProgramm->currentRow(), 1);
    EXPECT_EQ(dlg.lbProgramm->currentItem()->text(), "----- LOOP START -----");

    Click(dlg, I2CProgramEdit::kDown);
    EXPECT_EQ(dlg.lbProgramm->currentRow(), 2);
    EXPECT_EQ(Lines(dlg)[2], "----- LOOP START -----");
    // The selection travels with the line, so two clicks take it from row 2 to row 0.
    Click(dlg, I2CProgramEdit::kUp);
    Click(dlg, I2CProgramEdit::kUp);
    EXPECT_EQ(dlg.lbProgramm->currentRow(), 0);
    EXPECT_EQ(Lines(dlg)[0], "----- LOOP START -----");
    Click(dlg, I2CProgramEdit::kDelete);
    EXPECT_EQ(Lines(dlg)[0], "START");
    EXPECT_EQ(dlg.lbProgramm->currentRow(), 0);
    dlg.hide();
}

TEST(I2CEditorDialog, ThroughTheComponentOkAppliesCancelKeeps)
{
    ScopedLanguage lang(kEnglish);
    InstallI2CEditor();
    auto m = NewObject<TBT_I2C_Master>();
    m->Program = {kI2CStart};
    m->LoopCount = 5;

    // Cancel: nothing changes.
    QTimer::singleShot(0, [] {
        auto* dlg = qobject_cast<TI2C_Dlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(dlg->CancelButton->text(), "&Cancel");
        EXPECT_TRUE(dlg->cb_CLK->isChecked());
        EXPECT_EQ(dlg->LoopSpin->value(), 5);
        // Adds a line in the dialog only; the component's own list must not see it after cancel.
        QTest::mouseClick(dlg->CommandButton(kI2CStop), Qt::LeftButton);
        dlg->CancelButton->click();
    });
    EXPECT_EQ(m->EditProperties(), 2);
    EXPECT_EQ(m->Program, std::vector<int>{kI2CStart});

    // OK: list, check box and loop count go back into the component.
    QTimer::singleShot(0, [] {
        auto* dlg = qobject_cast<TI2C_Dlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        // With no line selected the command is appended at the end, after START.
        dlg->lbProgramm->setCurrentRow(-1);
        QTest::mouseClick(dlg->CommandButton(kI2CStop), Qt::LeftButton);
        dlg->cb_CLK->setChecked(false);
        dlg->LoopSpin->setValue(12);
        dlg->OkButton->click();
    });
    EXPECT_EQ(m->EditProperties(), 1);
    EXPECT_EQ(m->Program, (std::vector<int>{kI2CStart, kI2CStop}));
    EXPECT_FALSE(m->InternalClock);
    EXPECT_EQ(m->LoopCount, 12);

    // Escape answers cancel too.
    QTimer::singleShot(0, [] {
        auto* dlg = qobject_cast<TI2C_Dlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        QTest::keyClick(dlg, Qt::Key_Escape);
    });
    EXPECT_EQ(m->EditProperties(), 2);
    // The hook is program-wide, so it is emptied for later tests.
    SetI2CEditorHook({});
}

} // namespace
} // namespace mx
