/*
 * Checks how correction values are written as text, how the table dialog edits, clears and imports
 * its points, and how a component opens the dialog and takes over its result. The dialog tests
 * work on the dialog's own point list through its edits and buttons. The last test goes through
 * EditProperties, where a timer operates the modal dialog from inside its event loop. Language and
 * number format are set in scopes wherever a text depends on them.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include "components/analog/correction.h"
#include "core/numtext.h"
#include "core/translation.h"
#include "platform/message.h"
#include "shell/correction_dlg.h"
#include "support/message_capture.h"

namespace mx {
namespace {

using Points = std::vector<TKorrekturwert>;

// A cell without an item gives a null pointer; returning an empty text lets the comparison fail
// instead of crashing the test.
QString Cell(const TKorrekturtabelleDlg& dlg, int row, int column)
{
    const QTableWidgetItem* item = dlg.Grid->item(row, column);
    return item ? item->text() : QString();
}

TEST(CorrectionValueText, ShortestGeneralForm)
{
    const ScopedNumberLocale c(QLocale::c());
    EXPECT_EQ(CorrectionValueText(0.5L), "0.5");
    EXPECT_EQ(CorrectionValueText(100), "100");
    EXPECT_EQ(CorrectionValueText(1e20L), "1E20");
    EXPECT_EQ(CorrectionValueText(1.5e-7L), "1.5E-7");
    // Small values stay in plain notation down to at least 0.00001, while 1.5e-7 already gets an
    // exponent.
    EXPECT_EQ(CorrectionValueText(0.00001L), "0.00001");
    // The text is cut to 15 significant digits, although a long double may hold more.
    EXPECT_EQ(CorrectionValueText(1.0L / 3), "0.333333333333333");
    const ScopedNumberLocale german{QLocale(QLocale::German)};
    EXPECT_EQ(CorrectionValueText(-2.5L), "-2,5");
}

TEST(CorrectionDialog, ButtonRulesAndEditing)
{
    ScopedLanguage lang(kEnglish);
    // The edits are typed with a decimal point below, so the number format must not depend on the
    // machine's locale.
    const ScopedNumberLocale c(QLocale::c());
    TKorrekturtabelleDlg dlg;
    EXPECT_EQ(dlg.CancelBtn->text(), "&Cancel");
    EXPECT_EQ(dlg.Grid->horizontalHeaderItem(0)->text(), "Input");
    dlg.RefreshGrid();
    // Two points: nothing to delete; the input edit shows the selected row's input, so Add is off.
    ASSERT_EQ(dlg.Grid->rowCount(), 2);
    EXPECT_FALSE(dlg.DeleteBtn->isEnabled());
    EXPECT_FALSE(dlg.DeleteAllBtn->isEnabled());
    EXPECT_EQ(dlg.E_Edit->text(), "0");
    EXPECT_FALSE(dlg.AddBtn->isEnabled());
    EXPECT_FALSE(dlg.ChangeBtn->isEnabled());

    // A new input selects the row it falls before and keeps the typed texts.
    dlg.E_Edit->setText("0.5");
    dlg.A_Edit->setText("7");
    EXPECT_EQ(dlg.Grid->currentRow(), 1);
    // Selecting a row otherwise loads its pair, which would put row 1's output 1 over the typed 7.
    EXPECT_EQ(dlg.A_Edit->text(), "7");
    EXPECT_TRUE(dlg.AddBtn->isEnabled());
    QTest::mouseClick(dlg.AddBtn, Qt::LeftButton);
    EXPECT_EQ(dlg.Points.Points(), (Points{{0, 0}, {0.5L, 7}, {1, 1}}));
    EXPECT_EQ(Cell(dlg, 1, 1), "7");
    EXPECT_EQ(dlg.Grid->currentRow(), 1);
    EXPECT_TRUE(dlg.DeleteBtn->isEnabled());
    // The input 0.5 is now in the table, and an input that is already there cannot be added again.
    EXPECT_FALSE(dlg.AddBtn->isEnabled());

    // Change replaces the selected pair; only the output differs, so Add stays off.
    dlg.A_Edit->setText("8");
    EXPECT_FALSE(dlg.AddBtn->isEnabled());
    EXPECT_TRUE(dlg.ChangeBtn->isEnabled());
    dlg.ChangeBtn->click();
    EXPECT_EQ(dlg.Points[1].Output, 8);

    // Clicking a row puts its pair into the edits.
    dlg.Grid->setCurrentCell(2, 0);
    EXPECT_EQ(dlg.E_Edit->text(), "1");
    EXPECT_EQ(dlg.A_Edit->text(), "1");
    dlg.DeleteBtn->click();
    EXPECT_EQ(dlg.Points.Points(), (Points{{0, 0}, {0.5L, 8}}));
    EXPECT_FALSE(dlg.DeleteBtn->isEnabled());
    // Delete never goes below two points.
    dlg.DeleteBtn->click();
    // click() does nothing on a disabled button, so here the limit holds through the button's
    // state.
    EXPECT_EQ(dlg.Points.Count(), 2);

    // Clear asks first.
    dlg.Points.AddPoint(3, 3);
    // AddPoint changes the list without the dialog's buttons, so grid and buttons must be brought
    // up to date before Clear can be used.
    dlg.RefreshGrid();
    test::MessageCapture capture;
    capture.answer(IDNO);
    dlg.DeleteAllBtn->click();
    EXPECT_EQ(dlg.Points.Count(), 3);
    EXPECT_EQ(capture.lastText(), "Clear list of correction values?");
    capture.answer(IDYES);
    dlg.DeleteAllBtn->click();
    // Clearing does not leave an empty list: (0, 0), (0.5, 8), (3, 3) go back to the two starting
    // points.
    EXPECT_EQ(dlg.Points.Points(), (Points{{0, 0}, {1, 1}}));
}

TEST(CorrectionDialog, ImportReplacesThePoints)
{
    QTemporaryDir dir;
    const QString path = dir.filePath("sensor.csv");
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    // The rows are out of order and the input 5 occurs twice. The import sorts them and keeps the
    // first pair of an input, so 5 gives 50 and the 55 is dropped.
    file.write("5;50\n0;0\n5;55\n");
    file.close();
    TKorrekturtabelleDlg dlg;
    dlg.RefreshGrid();
    dlg.ChooseImportFile = [] { return QString(); };
    dlg.ImportBtn->click();
    // An empty file name means the choice was cancelled, and the points stay as they were.
    EXPECT_EQ(dlg.Points.Points(), (Points{{0, 0}, {1, 1}}));
    dlg.ChooseImportFile = [&] { return path; };
    dlg.ImportBtn->click();
    EXPECT_EQ(dlg.Points.Points(), (Points{{0, 0}, {5, 50}}));
    EXPECT_EQ(dlg.Grid->rowCount(), 2);
    EXPECT_EQ(Cell(dlg, 1, 1), "50");
}

TEST(CorrectionDialog, ThroughTheComponentOkAppliesCancelKeeps)
{
    ScopedLanguage lang(kEnglish);
    InstallCorrectionEditor();
    auto c = NewObject<TBTKorrekturtabelle>();
    c->SetLabel("Sensor");

    // The timer must be started before EditProperties, which blocks until the dialog closes; the
    // lambda then runs in the dialog's event loop and finds it as the active modal widget.
    QTimer::singleShot(0, [] {
        auto* dlg = qobject_cast<TKorrekturtabelleDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(dlg->windowTitle(), "Sensor");
        EXPECT_TRUE(dlg->cb_RuntimeEdit->isVisible());
        dlg->E_Edit->setText("10");
        dlg->A_Edit->setText("100");
        dlg->AddBtn->click();
        dlg->cb_RuntimeEdit->setChecked(true);
        dlg->CancelBtn->click();
    });
    EXPECT_EQ(c->EditProperties(), 2);
    // The point was added in the dialog before Cancel, so the dialog edits a copy and the
    // component changes only on OK.
    EXPECT_EQ(c->Points.Points(), (Points{{0, 0}, {1, 1}}));
    EXPECT_FALSE(c->AdjustableAtRunTime);

    QTimer::singleShot(0, [] {
        auto* dlg = qobject_cast<TKorrekturtabelleDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        dlg->E_Edit->setText("10");
        dlg->A_Edit->setText("100");
        dlg->AddBtn->click();
        dlg->cb_RuntimeEdit->setChecked(true);
        dlg->OKBtn->click();
    });
    EXPECT_EQ(c->EditProperties(), 1);
    // 10 lies beyond the last input 1, so the new pair goes to the end.
    EXPECT_EQ(c->Points.Points(), (Points{{0, 0}, {1, 1}, {10, 100}}));
    EXPECT_TRUE(c->AdjustableAtRunTime);

    QTimer::singleShot(0, [] {
        auto* dlg = qobject_cast<TKorrekturtabelleDlg*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        // Escape has to give the same answer as the Cancel button, 2.
        QTest::keyClick(dlg, Qt::Key_Escape);
    });
    EXPECT_EQ(c->EditProperties(), 2);
    // The installed hook outlives this test, so it is removed for the tests that follow.
    SetCorrectionEditorHook({});
}

} // namespace
} // namespace mx
