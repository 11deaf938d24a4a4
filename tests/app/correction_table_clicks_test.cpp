// The correction table's editor as the program opens it: every click on a row of its grid, the row already
// selected included, loads that row's pair into the input and output edits, also after the edits chose the
// row or were changed; a pair loaded so, changed and stored with "Ändern", is in the project after OK, save
// and reopen.

#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>

#include "app/editor_session.h"
#include "components/analog/correction.h"
#include "core/numtext.h"
#include "shell/correction_dlg.h"
#include "support/modal_dialog.h"

using namespace mx;
using namespace mx::test;

namespace {

constexpr int kLimitMs = 10000;

class CorrectionTableClicks : public GermanEditorSession {
protected:
    void beforeStart() override
    {
        previousEditor = SetCorrectionEditorHook(nullptr);
        InstallCorrectionEditor();
    }
    void TearDown() override
    {
        GermanEditorSession::TearDown();
        SetCorrectionEditorHook(previousEditor);
    }

    // Text typed into the edit as the user does: a click into it, everything chosen, the keys.
    static void type(QLineEdit* edit, const QString& text)
    {
        QTest::mouseClick(edit, Qt::LeftButton);
        QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(edit, text);
        ASSERT_EQ(edit->text(), text);
    }
    static void clickRow(TKorrekturtabelleDlg& dlg, int row)
    {
        QTest::mouseClick(dlg.Grid->viewport(), Qt::LeftButton, {},
                          dlg.Grid->visualItemRect(dlg.Grid->item(row, 0)).center());
    }

    CorrectionEditorHook previousEditor;
    const ScopedNumberLocale german{QLocale(QLocale::German)};
};

} // namespace

TEST_F(CorrectionTableClicks, EveryClickOnARowLoadsItsPair)
{
    std::unique_ptr<TBauteil> stored = CreateStoredObject("TBTKorrekturtabelle");
    auto* table = dynamic_cast<TBTKorrekturtabelle*>(stored.get());
    ASSERT_NE(table, nullptr);
    table->Points.ResetPoints();
    table->Points.AddPoint(2, 4);
    table->Points.AddPoint(3, 9); // (0, 0), (1, 1), (2, 4), (3, 9)
    form->MainSheet()->Add(std::move(stored));

    struct Case {
        const char* what;
        int before;          // the row clicked first, or -1
        const char* input;   // typed into the input edit afterwards, or nullptr
        const char* output;  // typed into the output edit afterwards, or nullptr
        int selected;        // the row selected then
        int clicked;         // the row clicked
        const char *shownInput, *shownOutput;
    };
    const Case cases[] = {
        {"the row the typed input chose", -1, "2,5", "7", 3, 3, "3", "9"},
        {"the row loaded before, its output typed over", 1, nullptr, "7", 1, 1, "1", "1"},
        {"the row loaded before, its input typed over", 2, "2,0", nullptr, 2, 2, "2", "4"},
        {"another row", 2, nullptr, "7", 2, 0, "0", "0"},
    };
    bool closed = false;
    AtNextModalDialog([&](QWidget& dialog) {
        auto* dlg = dynamic_cast<TKorrekturtabelleDlg*>(&dialog);
        ASSERT_NE(dlg, nullptr);
        ASSERT_TRUE(QTest::qWaitForWindowActive(dlg));
        ASSERT_EQ(dlg->Grid->rowCount(), 4);
        for (const Case& c : cases) {
            SCOPED_TRACE(c.what);
            if (c.before >= 0) {
                clickRow(*dlg, c.before);
                ASSERT_EQ(dlg->E_Edit->text(), dlg->Grid->item(c.before, 0)->text());
            }
            if (c.input)
                type(dlg->E_Edit, QString::fromUtf8(c.input));
            if (c.output)
                type(dlg->A_Edit, QString::fromUtf8(c.output));
            EXPECT_EQ(dlg->Grid->currentRow(), c.selected);
            clickRow(*dlg, c.clicked);
            EXPECT_EQ(dlg->Grid->currentRow(), c.clicked);
            EXPECT_EQ(dlg->E_Edit->text(), QString::fromUtf8(c.shownInput));
            EXPECT_EQ(dlg->A_Edit->text(), QString::fromUtf8(c.shownOutput));
        }
        // The pair of the row clicked, changed with "Ändern" (Alt+N) and kept with OK.
        clickRow(*dlg, 2);
        type(dlg->A_Edit, QStringLiteral("5,5"));
        clickRow(*dlg, 2);
        EXPECT_EQ(dlg->A_Edit->text(), QStringLiteral("4"));
        type(dlg->A_Edit, QStringLiteral("5,5"));
        QTest::keyClick(dlg->A_Edit, Qt::Key_N, Qt::AltModifier);
        ASSERT_TRUE(QTest::qWaitFor([dlg] { return dlg->Grid->item(2, 1)->text() == QStringLiteral("5,5"); },
                                    kLimitMs));
        QTest::mouseClick(dlg->OKBtn, Qt::LeftButton);
        closed = QTest::qWaitFor([dlg] { return !dlg->isVisible(); }, kLimitMs);
    });
    form->MainSheet()->SelectAllObjects(false);
    form->MainSheet()->SelectObject(table, true);
    form->Action(QStringLiteral("Eigenschaften"))->trigger();
    ASSERT_TRUE(closed);

    const QString file = program.dir.filePath(QStringLiteral("Correction.prj"));
    ASSERT_TRUE(form->SaveProject(file));
    ASSERT_TRUE(form->OpenProject(file));
    table = FindFirst<TBTKorrekturtabelle>(*form->MainSheet());
    ASSERT_NE(table, nullptr);
    EXPECT_EQ(table->Points.Points(),
              (std::vector<TKorrekturwert>{{0, 0}, {1, 1}, {2, 5.5L}, {3, 9}}));
    EXPECT_TRUE(messages.empty()) << messages.lastText().toStdString();
}
