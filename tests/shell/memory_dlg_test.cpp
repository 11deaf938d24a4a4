#include "shell/memory_dlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "components/memory/memory.h"
#include "core/persistent.h"
#include "core/translation.h"
#include "support/message_capture.h"

namespace mx {
namespace {

using test::MessageCapture;

bool Edit(THexEditor& dlg, int row, int column, const QString& text)
{
    QAbstractItemModel* model = dlg.HexGrid->model();
    return model->setData(model->index(row, column), text, Qt::EditRole);
}

QString Shown(THexEditor& dlg, int row, int column)
{
    QAbstractItemModel* model = dlg.HexGrid->model();
    return model->data(model->index(row, column), Qt::DisplayRole).toString();
}

// Selects the cell, which opens its editor, and types the text over the cell's text.
void TypeInto(THexEditor& dlg, const QModelIndex& index, const char* text)
{
    dlg.HexGrid->setCurrentIndex(index);
    QWidget* editor = QApplication::focusWidget();
    if (editor == dlg.HexGrid) {
        dlg.HexGrid->edit(index);
        editor = QApplication::focusWidget();
    }
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(editor, dlg.HexGrid);
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, text);
}

TEST(MemoryEditor, CellsAreCheckedInEachView)
{
    ScopedLanguage lang(kGerman);
    MessageCapture messages;
    THexEditor dlg;
    EXPECT_EQ(dlg.MemorySize, 1024);
    EXPECT_EQ(dlg.HexGrid->model()->rowCount(), 128);
    EXPECT_EQ(dlg.HexGrid->model()->headerData(1, Qt::Vertical, Qt::DisplayRole).toString(), "$0008");
    EXPECT_EQ(dlg.HexGrid->model()->headerData(7, Qt::Horizontal, Qt::DisplayRole).toString(), "+7");

    struct Case {
        int mode;
        int row, column;
        const char* typed;
        bool accepted;
        int address, byte;
        const char* shown;
        const char* message;
    };
    const Case cases[] = {
        {THexEditor::kHex, 0, 2, "a", true, 2, 10, "0A", nullptr},
        {THexEditor::kHex, 0, 3, "", true, 3, 0, "00", nullptr},
        {THexEditor::kHex, 0, 2, "1FF", false, 2, 10, "0A", "Kein gültiger HEX-Wert"},
        {THexEditor::kHex, 0, 2, "G1", false, 2, 10, "0A", "Kein gültiger HEX-Wert"},
        {THexEditor::kDecimal, 1, 1, "007", true, 9, 7, "7", nullptr},
        {THexEditor::kDecimal, 1, 1, "256", false, 9, 7, "7", "Kein gültiger Dezimalwert"},
        {THexEditor::kDecimal, 1, 1, "-1", false, 9, 7, "7", "Kein gültiger Dezimalwert"},
        {THexEditor::kBits, 9, 7, "1", true, 9, 0x87, "1", nullptr},
        {THexEditor::kBits, 9, 0, "", true, 9, 0x86, "0", nullptr},
        {THexEditor::kBits, 9, 0, "2", false, 9, 0x86, "0", "Kein gültiger Binärwert"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.typed);
        if (dlg.DisplayMode != k.mode) {
            dlg.DisplayMode = k.mode;
            dlg.FillGrid();
        }
        messages.clear();
        EXPECT_EQ(Edit(dlg, k.row, k.column, QString::fromUtf8(k.typed)), k.accepted);
        EXPECT_EQ(dlg.Image[std::size_t(k.address)], k.byte);
        EXPECT_EQ(Shown(dlg, k.row, k.column), k.shown);
        if (k.message) {
            ASSERT_EQ(messages.messages().size(), 1u);
            EXPECT_EQ(messages.lastText(), QString::fromUtf8(k.message));
            EXPECT_EQ(messages.messages()[0].caption, "Fehleingabe");
            EXPECT_EQ(messages.messages()[0].flags & MB_ICONWARNING, unsigned(MB_ICONWARNING));
        } else {
            EXPECT_TRUE(messages.empty());
        }
    }
    EXPECT_TRUE(dlg.L_Bin->isVisibleTo(&dlg));

    ScopedLanguage en(kEnglish);
    dlg.DisplayMode = THexEditor::kHex;
    dlg.FillGrid();
    EXPECT_FALSE(Edit(dlg, 0, 0, "XYZ"));
    EXPECT_EQ(messages.lastText(), "Invalid HEX value");
}

TEST(MemoryEditor, SwitchingViewsKeepsTheFirstShownAddress)
{
    MessageCapture messages;
    THexEditor dlg;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    dlg.ScrollToRow(32); // address 256 in the hexadecimal view
    ASSERT_EQ(dlg.FirstVisibleRow(), 32);
    dlg.RB_Bin->click();
    EXPECT_EQ(dlg.DisplayMode, THexEditor::kBits);
    EXPECT_EQ(dlg.TopAddress, 256);
    EXPECT_EQ(dlg.FirstVisibleRow(), 256);
    EXPECT_EQ(dlg.HexGrid->model()->headerData(3, Qt::Horizontal, Qt::DisplayRole).toString(), "bit 3");
    dlg.RB_Hex->click();
    EXPECT_EQ(dlg.FirstVisibleRow(), 32);
    dlg.RB_Dez->click();
    EXPECT_EQ(dlg.FirstVisibleRow(), 32);
    EXPECT_EQ(dlg.HexGrid->model()->headerData(32, Qt::Vertical, Qt::DisplayRole).toString(), "256");
}

TEST(MemoryEditor, TypedCellsAreCheckedWhenLeftAndWhenTheDialogCloses)
{
    ScopedLanguage lang(kGerman);
    MessageCapture messages;
    THexEditor dlg;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    QAbstractItemModel* model = dlg.HexGrid->model();
    dlg.HexGrid->setFocus();
    TypeInto(dlg, model->index(0, 0), "1FF");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    QTest::qWait(20);
    ASSERT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(messages.lastText(), "Kein gültiger HEX-Wert");
    EXPECT_EQ(dlg.HexGrid->currentIndex(), model->index(0, 0)); // the move was refused
    EXPECT_EQ(dlg.Image[0], 0);

    // A valid text is stored when the dialog closes; an invalid one shows the message and keeps the byte.
    TypeInto(dlg, model->index(0, 1), "b");
    QTest::mouseClick(dlg.Button1, Qt::LeftButton);
    EXPECT_EQ(dlg.result(), THexEditor::kResultOk);
    EXPECT_EQ(dlg.Image[1], 0x0B);

    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    messages.clear();
    dlg.HexGrid->setFocus();
    TypeInto(dlg, model->index(0, 2), "XY");
    QTest::mouseClick(dlg.Button1, Qt::LeftButton);
    EXPECT_FALSE(dlg.isVisible());
    EXPECT_EQ(messages.messages().size(), 1u);
    EXPECT_EQ(dlg.Image[2], 0);
}

// A user's double click on a cell: press, release, press, double click, release through the window system, each
// to the widget under the mouse (the cell's editor, once the first click has opened it).
void DoubleClickCell(THexEditor& dlg, int row, int column)
{
    const QModelIndex index = dlg.HexGrid->model()->index(row, column);
    dlg.HexGrid->scrollTo(index);
    const QPoint inDialog = dlg.HexGrid->viewport()->mapTo(&dlg, dlg.HexGrid->visualRect(index).center());
    QTest::mouseDClick(dlg.windowHandle(), Qt::LeftButton, {}, inDialog);
}

// A click on a radio button's indicator (a wide button takes clicks on its indicator and text only).
void ClickRadio(QRadioButton* button)
{
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
}

QString EditorText(THexEditor& dlg, int row, int column)
{
    const auto* editor = qobject_cast<QLineEdit*>(dlg.HexGrid->indexWidget(dlg.HexGrid->model()->index(row, column)));
    return editor ? editor->text() : QStringLiteral("no editor");
}

TEST(MemoryEditor, DoubleClickInvertsABitInTheBitsView)
{
    MessageCapture messages;
    THexEditor dlg;
    dlg.Image[5] = 0x81;
    dlg.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
    ClickRadio(dlg.RB_Bin);
    ASSERT_EQ(dlg.DisplayMode, THexEditor::kBits);

    // On a cell without an editor, on the same cell with its editor open, and on a set bit.
    DoubleClickCell(dlg, 4, 3);
    EXPECT_EQ(dlg.Image[4], 0x08);
    EXPECT_EQ(EditorText(dlg, 4, 3), "1");
    DoubleClickCell(dlg, 4, 3);
    EXPECT_EQ(dlg.Image[4], 0x00);
    EXPECT_EQ(EditorText(dlg, 4, 3), "0");
    DoubleClickCell(dlg, 5, 7);
    EXPECT_EQ(dlg.Image[5], 0x01);

    // After Esc has closed the editor the double click lands in the grid itself.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    ASSERT_EQ(EditorText(dlg, 5, 7), "no editor");
    DoubleClickCell(dlg, 5, 7);
    EXPECT_EQ(dlg.Image[5], 0x81);

    // Typing still sets a bit.
    const QModelIndex typed = dlg.HexGrid->model()->index(6, 2);
    TypeInto(dlg, typed, "1");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    EXPECT_EQ(dlg.Image[6], 0x04);

    // In the hexadecimal view a double click edits the cell's text and inverts nothing.
    ClickRadio(dlg.RB_Hex);
    ASSERT_EQ(dlg.DisplayMode, THexEditor::kHex);
    DoubleClickCell(dlg, 0, 4);
    EXPECT_EQ(dlg.Image[4], 0x00);
    QTest::mouseClick(dlg.Button1, Qt::LeftButton);
    EXPECT_EQ(dlg.result(), THexEditor::kResultOk);
    EXPECT_EQ(dlg.Image[4], 0x00);
    EXPECT_EQ(dlg.Image[5], 0x81);
    EXPECT_TRUE(messages.empty());
}

TEST(MemoryEditor, LoadReportsTheBytesReadAndFillAndSaveWriteTheWholeSize)
{
    ScopedLanguage lang(kGerman);
    QTemporaryDir dir;
    MessageCapture messages;
    THexEditor dlg;
    dlg.cb_Groesse->setCurrentIndex(0);
    EXPECT_EQ(dlg.MemorySize, 256);

    const QString ten = dir.filePath("ten.hex");
    {
        QFile f(ten);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        for (int i = 0; i < 10; ++i)
            f.write("3C\r\n");
    }
    EXPECT_EQ(dlg.LoadFile(ten), 10);
    EXPECT_EQ(messages.lastText(), "Es wurden 10 Bytes eingelesen.");
    EXPECT_EQ(messages.messages().back().caption, "Marlivox");
    EXPECT_EQ(Shown(dlg, 1, 1), "3C");
    {
        ScopedLanguage fr(kFrench);
        dlg.LoadFile(dir.filePath("missing.hex"));
        EXPECT_EQ(messages.lastText(), "0 octets importés.");
    }

    dlg.SE_Fill->setValue(255);
    messages.answer(IDCANCEL);
    dlg.Button5Click();
    EXPECT_EQ(dlg.Image[0], 0);
    messages.answer(IDOK);
    dlg.Button5Click();
    EXPECT_EQ(messages.messages().back().caption, "Füllen");
    EXPECT_EQ(dlg.Image[255], 255);
    EXPECT_EQ(dlg.Image[256], 0);

    const QString out = dir.filePath("out.hex");
    ASSERT_TRUE(dlg.SaveFile(out));
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray want;
    for (int i = 0; i < 256; ++i)
        want += "FF\r\n";
    EXPECT_EQ(f.readAll(), want);

    messages.clear();
    EXPECT_FALSE(dlg.SaveFile(dir.filePath("no/folder/out.hex")));
    EXPECT_EQ(messages.messages().size(), 1u);
}

TEST(MemoryEditor, IsTheRamPageThroughTheInstalledHook)
{
    MessageCapture messages;
    InstallMemoryEditor();
    auto ram = NewObject<TBTRAM>();
    ram->Image[3] = 0x33;
    ram->SetLabel("Speicher");
    QTimer::singleShot(0, [] {
        auto* dlg = qobject_cast<THexEditor*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(dlg->windowTitle(), "Speicher");
        EXPECT_EQ(dlg->MemorySize, 256);
        EXPECT_EQ(dlg->Image[3], 0x33);
        EXPECT_EQ(dlg->HelpContext, TBTRAM::kHelpContext);
        dlg->cb_Groesse->setCurrentIndex(8);
        EXPECT_EQ(dlg->MemorySize, 65536);
        EXPECT_TRUE(Edit(*dlg, 8191, 7, "5A"));
        dlg->CB_AutoLoad->setChecked(true);
        dlg->E_Datei->setText("mem.hex");
        dlg->RB_Dez->click();
        dlg->cb_RuntimeEdit->setChecked(true);
        QTest::mouseClick(dlg->Button1, Qt::LeftButton);
    });
    EXPECT_EQ(ram->EditProperties(), THexEditor::kResultOk);
    EXPECT_EQ(ram->InputCount, 25);
    EXPECT_EQ(ram->MemorySize(), 65536);
    EXPECT_EQ(ram->Image[65535], 0x5A);
    EXPECT_EQ(ram->Image[3], 0x33);
    EXPECT_TRUE(ram->LoadAtStart);
    EXPECT_EQ(ram->FileName, "mem.hex");
    EXPECT_EQ(ram->DisplayMode, THexEditor::kDecimal);
    EXPECT_TRUE(ram->AdjustableAtRunTime);

    QTimer::singleShot(0, [] {
        auto* dlg = qobject_cast<THexEditor*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        EXPECT_TRUE(dlg->RB_Dez->isChecked());
        dlg->cb_Groesse->setCurrentIndex(0);
        QTest::mouseClick(dlg->Button2, Qt::LeftButton);
    });
    EXPECT_EQ(ram->EditProperties(), THexEditor::kResultCancel);
    EXPECT_EQ(ram->InputCount, 25);
}

} // namespace
} // namespace mx

namespace mx {
namespace {

TEST(MemoryEditor, DestroyingTheDialogWithAnOpenEditorCommitsWhileTheImageExists)
{
    MessageCapture messages;
    auto dlg = std::make_unique<THexEditor>();
    dlg->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
    QAbstractItemModel* model = dlg->HexGrid->model();
    dlg->HexGrid->setFocus();
    dlg->HexGrid->setCurrentIndex(model->index(0, 0));
    // The first key opens the editor; the view keeps the focus for the others.
    QTest::keyClicks(dlg->HexGrid, "1FF");
    QTest::keyClick(dlg->HexGrid, Qt::Key_Tab);
    EXPECT_EQ(dlg->Image[0], 1);
    // An editor is open on the next cell while the dialog goes; its commit must find the image alive.
    dlg.reset();
    SUCCEED();
}

} // namespace
} // namespace mx
