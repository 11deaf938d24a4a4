/*
 * Exercises THexEditor, a dialog that edits a memory image as hexadecimal bytes, decimal bytes or
 * single bits. In the first two views a row holds eight bytes, so address 9 is row 1, column 1; in
 * the bits view a row is one byte and the column is the bit number. Some tests write through the
 * grid's model, others click and type in a shown window, where focus, open cell editors and
 * message boxes take part. Another runs the dialog modally from a TBTRAM, which takes the dialog's
 * values over on OK and keeps its own on Cancel.
 */
#include "shell/memory_dlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFile>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOption>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "components/memory/memory.h"
#include "core/persistent.h"
#include "core/translation.h"
#include "shell/startup.h"
#include "support/message_box_user.h"
#include "support/message_capture.h"

namespace mx {
namespace {

using test::MessageBoxUser;
using test::MessageCapture;

// Writes through the model with the edit role and without opening an editor. The result is the
// model's verdict: false means the text was refused.
bool Edit(THexEditor& dlg, int row, int column, const QString& text)
{
    QAbstractItemModel* model = dlg.HexGrid->model();
    return model->setData(model->index(row, column), text, Qt::EditRole);
}

// Gives the text the grid displays, so a test can tell a wrong display from a wrong byte in Image.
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
    // If the focus is still on the grid, selecting did not open an editor, for instance because
    // the cell was already current, so it is opened here.
    if (editor == dlg.HexGrid) {
        dlg.HexGrid->edit(index);
        editor = QApplication::focusWidget();
    }
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(editor, dlg.HexGrid);
    // Ctrl+A selects the old text, so the typed characters replace it and are not added to it.
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(editor, text);
}

// A refused text must leave the byte and the displayed text alone and raise one warning in the
// current language. 1024 bytes make 128 rows of eight, so row 1 starts at address 8 and is headed
// "$0008".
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
    // The cases share one dialog and build on each other, so their order matters. Address 2 gets
    // 10 in the first case and must still hold it after "1FF" and "G1". Address 9 gets 7, bit 7
    // makes it 0x87, and clearing bit 0 leaves 0x86.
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
        // DisplayMode is set as a plain field here, so FillGrid has to follow to lay the grid out
        // for the new view.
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
            // Compares with the whole mask, since the icon codes of the Windows message box share
            // bits and a nonzero result could belong to another icon.
            EXPECT_EQ(messages.messages()[0].flags & MB_ICONWARNING, unsigned(MB_ICONWARNING));
        } else {
            EXPECT_TRUE(messages.empty());
        }
    }
    // The dialog is not shown in this test, so isVisible would be false; isVisibleTo asks whether
    // the label would show together with the dialog. The last case left the bits view on.
    EXPECT_TRUE(dlg.L_Bin->isVisibleTo(&dlg));

    // The text is chosen when the error occurs, so an open dialog follows a change of language.
    ScopedLanguage en(kEnglish);
    dlg.DisplayMode = THexEditor::kHex;
    dlg.FillGrid();
    EXPECT_FALSE(Edit(dlg, 0, 0, "XYZ"));
    EXPECT_EQ(messages.lastText(), "Invalid HEX value");
}

// The view changes the number of bytes in a row, so the top row has to be recalculated: address
// 256 is row 32 at eight bytes a row and row 256 in the bits view.
TEST(MemoryEditor, SwitchingViewsKeepsTheFirstShownAddress)
{
    MessageCapture messages;
    THexEditor dlg;
    dlg.show();
    // Rows can be scrolled and counted reliably once the window is laid out, so the test waits for
    // it to appear.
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

// The dialog as a user meets it: the program's own message boxes, read and answered by the user, and clicks
// and keys through the window.
class MemoryEditorUser : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Takes out the current handler and keeps it for TearDown, so that the program's own
        // message boxes open in these tests.
        previous = SetMessageHandler({});
        InstallMessageBoxes();
    }
    void TearDown() override { SetMessageHandler(previous); }

    // A dialog showing `byte` at every address in the view.
    std::unique_ptr<THexEditor> open(int mode, std::uint8_t byte)
    {
        auto dlg = std::make_unique<THexEditor>();
        std::fill(dlg->Image.begin(), dlg->Image.end(), byte);
        (mode == THexEditor::kBits ? dlg->RB_Bin : mode == THexEditor::kDecimal ? dlg->RB_Dez : dlg->RB_Hex)
            ->setChecked(true);
        // setChecked emits no clicked signal, so the mode is set by hand. FillGrid then brings the
        // grid in line with the mode and the filled image.
        dlg->DisplayMode = mode;
        dlg->FillGrid();
        dlg->show();
        // An EXPECT, because GoogleTest's fatal checks cannot be used in a function that returns a
        // value.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
        return dlg;
    }
    void clickCell(THexEditor& dlg, int row, int column)
    {
        const QModelIndex index = dlg.HexGrid->model()->index(row, column);
        // The cell has to be scrolled into view first: its rectangle is empty or out of reach
        // otherwise. The rectangle is in viewport coordinates, so the click goes to the viewport
        // and not to the grid.
        dlg.HexGrid->scrollTo(index);
        user.click(dlg.HexGrid->viewport(), dlg.HexGrid->visualRect(index).center());
    }
    // Types over the text of the cell's editor, which has the keys.
    static void type(const char* text)
    {
        // The cast tells a cell's line editor from the grid itself; keys sent to the grid would
        // move or search instead of typing over the text.
        QWidget* editor = QApplication::focusWidget();
        ASSERT_NE(qobject_cast<QLineEdit*>(editor), nullptr) << "no cell editor has the keys";
        QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
        QTest::keyClicks(editor, text);
    }

    ScopedLanguage german{kGerman};
    MessageHandler previous;
    MessageBoxUser user;
};

// Tab, a click on another cell, an arrow key or Enter with an invalid text: the message, and the cell stays
// selected with what was typed, its byte unchanged. A valid text typed over it goes in with Tab, which leaves
// the grid for the control after it.
TEST_F(MemoryEditorUser, AnInvalidCellCannotBeLeftAndKeepsWhatWasTyped)
{
    enum Leave { kTab, kClick, kDown, kEnter };
    struct Case {
        int mode;
        int row, column;
        const char* typed;
        Leave leave;
        const char* message;
        const char* shown; // the cell's text for the byte 0x81
        const char* valid;
        int stored;        // the byte after the valid text
    };
    // 0x81 is 129 in decimal, and its bit 1 is clear, so row 9, column 1 of the bits view shows
    // "0". Setting that bit gives 0x83.
    const Case cases[] = {
        {THexEditor::kDecimal, 1, 1, "300", kTab, "Kein gültiger Dezimalwert", "129", "45", 45},
        {THexEditor::kHex, 0, 2, "ZZ", kClick, "Kein gültiger HEX-Wert", "81", "c", 0x0C},
        {THexEditor::kBits, 9, 1, "2", kDown, "Kein gültiger Binärwert", "0", "1", 0x83},
        {THexEditor::kHex, 2, 7, "1FF", kEnter, "Kein gültiger HEX-Wert", "81", "7f", 0x7F},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.typed);
        auto dlg = open(c.mode, 0x81);
        QAbstractItemModel* model = dlg->HexGrid->model();
        const QModelIndex cell = model->index(c.row, c.column);
        // Row 2, column 7 of the hexadecimal view is address 8 * 2 + 7 = 23; in the bits view the
        // row alone is the address.
        const int address = c.mode == THexEditor::kBits ? c.row : 8 * c.row + c.column;
        clickCell(*dlg, c.row, c.column);
        type(c.typed);
        // Forgets earlier boxes, so the count below is that of the attempt to leave the cell.
        user.clear();
        switch (c.leave) {
        case kTab: QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab); break;
        // Clicks a cell three rows down; the remainder keeps the column within the eight, so
        // column 2 leads to column 5.
        case kClick: clickCell(*dlg, c.row + 3, (c.column + 3) % 8); break;
        case kDown: QTest::keyClick(QApplication::focusWidget(), Qt::Key_Down); break;
        case kEnter: QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return); break;
        }
        // The message box took the activation away. The focus checks below hold once the dialog is
        // active again.
        ASSERT_TRUE(QTest::qWaitForWindowActive(dlg.get()));
        ASSERT_EQ(user.boxes().size(), 1u);
        EXPECT_EQ(user.boxes()[0].title, "Fehleingabe");
        EXPECT_EQ(user.boxes()[0].text, QString::fromUtf8(c.message));
        EXPECT_EQ(dlg->HexGrid->currentIndex(), cell);
        // indexWidget gives the open editor of a cell or null, so it shows whether the refused
        // text closed the editor.
        auto* editor = qobject_cast<QLineEdit*>(dlg->HexGrid->indexWidget(cell));
        ASSERT_NE(editor, nullptr) << "the cell's editor closed";
        EXPECT_EQ(editor->text(), c.typed);
        EXPECT_EQ(QApplication::focusWidget(), editor);
        EXPECT_EQ(dlg->Image[std::size_t(address)], 0x81);

        EXPECT_EQ(model->data(cell, Qt::DisplayRole).toString(), c.shown);

        // Types into the editor that stayed open, without clicking again, as a user correcting the
        // value would.
        type(c.valid);
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        EXPECT_EQ(dlg->Image[std::size_t(address)], c.stored);
        EXPECT_EQ(dlg->HexGrid->indexWidget(cell), nullptr);
        EXPECT_NE(QApplication::focusWidget(), dlg->HexGrid);
        // Focus must have left the grid altogether: it may be neither on the grid nor on a widget
        // inside it, such as another cell's editor.
        EXPECT_FALSE(dlg->HexGrid->isAncestorOf(QApplication::focusWidget()));
        EXPECT_TRUE(dlg->isVisible());
        // Still the one box from the first attempt: the valid text raised no second message.
        EXPECT_EQ(user.boxes().size(), 1u);
    }
}

// Closing with an invalid cell, by OK, Abbrechen, Escape or the window's close box: the message, then the
// dialog closes and the byte keeps its value. A valid cell is stored on OK. The cell's editor, always open,
// leaves Escape to the dialog: the first press closes it.
TEST_F(MemoryEditorUser, ClosingWithAnInvalidCellTellsClosesAndKeepsTheByte)
{
    enum Close { kOk, kCancel, kCloseBox, kEscape };
    struct Case {
        int mode;
        const char* typed;
        Close close;
        const char* message; // none for a valid text
        int result;
        int byte;
    };
    // An invalid text does not change how the dialog ends: OK still gives the OK result, while
    // Cancel, the close box and Escape give the cancel result. The valid "b" is stored as 0x0B.
    const Case cases[] = {
        {THexEditor::kDecimal, "300", kOk, "Kein gültiger Dezimalwert", THexEditor::kResultOk, 7},
        {THexEditor::kHex, "ZZ", kOk, "Kein gültiger HEX-Wert", THexEditor::kResultOk, 7},
        {THexEditor::kHex, "ZZ", kCancel, "Kein gültiger HEX-Wert", THexEditor::kResultCancel, 7},
        {THexEditor::kBits, "2", kCloseBox, "Kein gültiger Binärwert", THexEditor::kResultCancel, 7},
        {THexEditor::kHex, "b", kOk, nullptr, THexEditor::kResultOk, 0x0B},
        {THexEditor::kDecimal, "300", kEscape, "Kein gültiger Dezimalwert", THexEditor::kResultCancel, 7},
    };
    for (const Case& c : cases) {
        // The way of closing is part of the trace, because "300" and "ZZ" each occur in two cases.
        SCOPED_TRACE(std::string(c.typed) + " " + std::to_string(c.close));
        auto dlg = open(c.mode, 7);
        clickCell(*dlg, 0, 0);
        type(c.typed);
        user.clear();
        switch (c.close) {
        case kOk: user.click(dlg->Button1); break;
        case kCancel: user.click(dlg->Button2); break;
        case kCloseBox: dlg->close(); break;
        case kEscape: QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape); break;
        }
        // Polls for up to five seconds while handling events, so a close that follows the message
        // box a little later is still seen.
        EXPECT_TRUE(QTest::qWaitFor([&] { return !dlg->isVisible(); }, 5000)) << "the dialog stayed open";
        EXPECT_EQ(dlg->result(), c.result);
        if (c.message) {
            ASSERT_EQ(user.boxes().size(), 1u);
            EXPECT_EQ(user.boxes()[0].text, QString::fromUtf8(c.message));
        } else {
            EXPECT_TRUE(user.boxes().empty());
        }
        EXPECT_EQ(dlg->Image[0], c.byte);
        // The neighbouring byte shows that neither the refused nor the accepted text reached
        // beyond its cell.
        EXPECT_EQ(dlg->Image[1], 7);
    }
}

// Every byte value and every row and column header is shown whole, in each view and language, at the
// desktop's font; the form's widths (row headers 43, byte columns 26) are the least. The room is what the
// style leaves for a cell's or a section's text; headers are measured bold, as the current cell's row and
// column show them.
TEST(MemoryEditor, EveryValueAndHeaderIsShownWhole)
{
    for (const int language : {kGerman, kEnglish, kFrench}) {
        ScopedLanguage lang(language);
        THexEditor dlg;
        dlg.cb_Groesse->setCurrentIndex(8); // 64k: the longest row headers
        // The cast keeps the low eight bits, so the values run from 0 to 255 and start again at
        // address 256.
        for (int address = 0; address < 65536; ++address)
            dlg.Image[std::size_t(address)] = std::uint8_t(address);
        dlg.FillGrid(); // the first 256 bytes hold every value
        dlg.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dlg));
        QTableView& grid = *dlg.HexGrid;
        // The widths depend on the font, so the test stops here when the desktop falls back to
        // another one and the measurements would mean something else.
        ASSERT_EQ(QFontInfo(grid.font()).family(), "DejaVu Sans");
        QStyle& style = *grid.style();
        // Qt's item views keep this margin plus one pixel free on each side of a text, which is
        // why it is taken off twice below.
        const int textMargin = style.pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, &grid) + 1;
        // Asks the style for the label's rectangle in a section of the given size. Just the width
        // is used, so the fixed height of 16 for row headers has no influence.
        const auto headerRoom = [&style](const QHeaderView& header, int width) {
            QStyleOptionHeader opt;
            opt.initFrom(&header);
            opt.rect = QRect(0, 0, width, header.orientation() == Qt::Horizontal ? header.height() : 16);
            return style.subElementRect(QStyle::SE_HeaderLabel, &opt, &header).width();
        };
        // The bold face is generally the wider one, so a header that fits in bold also fits when
        // its row or column is not current.
        QFont bold = grid.horizontalHeader()->font();
        bold.setBold(true);
        const QFontMetrics boldMetrics(bold);
        // The order has to match the clicks at the end of the loop, which go from hexadecimal to
        // bits and from bits to decimal; the ASSERT below catches a mismatch.
        for (const int mode : {THexEditor::kHex, THexEditor::kBits, THexEditor::kDecimal}) {
            SCOPED_TRACE(std::to_string(language) + " view " + std::to_string(mode));
            ASSERT_EQ(dlg.DisplayMode, mode);
            QAbstractItemModel& model = *grid.model();
            for (int column = 0; column < 8; ++column) {
                const QRect cell = grid.visualRect(model.index(0, column));
                EXPECT_GE(grid.columnWidth(column), 26);
                if (mode == THexEditor::kHex)
                    EXPECT_EQ(grid.columnWidth(column), 26) << "a column wider than its texts";
                EXPECT_GE(cell.height(), grid.fontMetrics().height());
                const int room = cell.width() - 2 * textMargin;
                // Covers the first 256 bytes: 32 rows of eight, or 256 rows of one byte in the
                // bits view.
                for (int row = 0; row < (mode == THexEditor::kBits ? 256 : 32); ++row) {
                    const QString text = model.data(model.index(row, column), Qt::DisplayRole).toString();
                    EXPECT_LE(grid.fontMetrics().horizontalAdvance(text), room) << text.toStdString();
                }
                const QString header = model.headerData(column, Qt::Horizontal, Qt::DisplayRole).toString();
                EXPECT_LE(boldMetrics.horizontalAdvance(header),
                          headerRoom(*grid.horizontalHeader(), grid.columnWidth(column)))
                    << header.toStdString();
            }
            const int rowHeaders = grid.verticalHeader()->width();
            EXPECT_GE(rowHeaders, 43);
            const int room = headerRoom(*grid.verticalHeader(), rowHeaders);
            // Goes through the whole 64k, not just the visible rows: 65536 headers in the bits
            // view and 8192 in the other two.
            for (int row = 0; row < model.rowCount(); ++row) {
                const QString header = model.headerData(row, Qt::Vertical, Qt::DisplayRole).toString();
                if (boldMetrics.horizontalAdvance(header) > room)
                    ADD_FAILURE() << header.toStdString() << " is cut";
            }
            (mode == THexEditor::kHex ? dlg.RB_Bin : dlg.RB_Dez)->click();
        }
    }
}

// A user's double click on a cell: press, release, press, double click, release through the window system, each
// to the widget under the mouse (the cell's editor, once the first click has opened it).
void DoubleClickCell(THexEditor& dlg, int row, int column)
{
    const QModelIndex index = dlg.HexGrid->model()->index(row, column);
    dlg.HexGrid->scrollTo(index);
    // The event goes to the native window, so the cell's centre is converted from viewport to
    // dialog coordinates. The dialog must have been shown, since windowHandle is null before its
    // window exists.
    const QPoint inDialog = dlg.HexGrid->viewport()->mapTo(&dlg, dlg.HexGrid->visualRect(index).center());
    QTest::mouseDClick(dlg.windowHandle(), Qt::LeftButton, {}, inDialog);
}

// A click on a radio button's indicator (a wide button takes clicks on its indicator and text only).
void ClickRadio(QRadioButton* button)
{
    QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
}

// The fixed text tells a cell without an editor from an open editor that is empty.
QString EditorText(THexEditor& dlg, int row, int column)
{
    const auto* editor = qobject_cast<QLineEdit*>(dlg.HexGrid->indexWidget(dlg.HexGrid->model()->index(row, column)));
    return editor ? editor->text() : QStringLiteral("no editor");
}

// A double click flips one bit whether or not an editor is already open on the cell, and the open
// editor must show the new value; otherwise its old text would be written back on leaving.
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
    // Column 3 is bit 3, so a zero byte becomes 0x08; the next double click on the same cell takes
    // it back to 0.
    EXPECT_EQ(dlg.Image[4], 0x08);
    EXPECT_EQ(EditorText(dlg, 4, 3), "1");
    DoubleClickCell(dlg, 4, 3);
    EXPECT_EQ(dlg.Image[4], 0x00);
    EXPECT_EQ(EditorText(dlg, 4, 3), "0");
    DoubleClickCell(dlg, 5, 7);
    // Bit 7 was set in 0x81, so inverting it leaves 0x01.
    EXPECT_EQ(dlg.Image[5], 0x01);

    // After Tab has closed the editor (and left the grid) the double click lands in the grid itself.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // Makes sure that the editor is really closed, so that the next double click takes the path
    // through the grid.
    ASSERT_EQ(EditorText(dlg, 5, 7), "no editor");
    DoubleClickCell(dlg, 5, 7);
    EXPECT_EQ(dlg.Image[5], 0x81);

    // Typing still sets a bit.
    const QModelIndex typed = dlg.HexGrid->model()->index(6, 2);
    TypeInto(dlg, typed, "1");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // Column 2 is bit 2, worth 0x04; Tab is what stores the typed text.
    EXPECT_EQ(dlg.Image[6], 0x04);

    // In the hexadecimal view a double click edits the cell's text and inverts nothing.
    ClickRadio(dlg.RB_Hex);
    ASSERT_EQ(dlg.DisplayMode, THexEditor::kHex);
    DoubleClickCell(dlg, 0, 4);
    EXPECT_EQ(dlg.Image[4], 0x00);
    // OK stores the text of the editor still open on address 4. The byte stays 0, because the
    // double click opened the text without changing it.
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
    // The return value and the message both give the number of bytes read, one for each line of
    // the file.
    EXPECT_EQ(dlg.LoadFile(ten), 10);
    EXPECT_EQ(messages.lastText(), "Es wurden 10 Bytes eingelesen.");
    EXPECT_EQ(messages.messages().back().caption, "Marlivox");
    // Row 1, column 1 is address 9, the last of the ten bytes.
    EXPECT_EQ(Shown(dlg, 1, 1), "3C");
    {
        ScopedLanguage fr(kFrench);
        // A missing file still gives the message, with a count of 0 and in the language set at
        // that moment.
        dlg.LoadFile(dir.filePath("missing.hex"));
        EXPECT_EQ(messages.lastText(), "0 octets importés.");
    }

    dlg.SE_Fill->setValue(255);
    messages.answer(IDCANCEL);
    dlg.Button5Click();
    // Address 0 held 3C after the first load. The zero shows two things: loading the missing file
    // cleared the image, and the cancelled fill wrote nothing.
    EXPECT_EQ(dlg.Image[0], 0);
    messages.answer(IDOK);
    dlg.Button5Click();
    EXPECT_EQ(messages.messages().back().caption, "Füllen");
    EXPECT_EQ(dlg.Image[255], 255);
    // Image reaches beyond the chosen size of 256, so this byte exists and shows that filling
    // stops at the size.
    EXPECT_EQ(dlg.Image[256], 0);

    const QString out = dir.filePath("out.hex");
    ASSERT_TRUE(dlg.SaveFile(out));
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    QByteArray want;
    // One line for each of the 256 bytes of the chosen size, not just for the ten that were
    // loaded.
    for (int i = 0; i < 256; ++i)
        want += "FF\r\n";
    EXPECT_EQ(f.readAll(), want);

    messages.clear();
    // The folders do not exist, so the file cannot be created; the caller gets false and the user
    // one message.
    EXPECT_FALSE(dlg.SaveFile(dir.filePath("no/folder/out.hex")));
    EXPECT_EQ(messages.messages().size(), 1u);
}

TEST(MemoryEditor, IsTheRamPageThroughTheInstalledHook)
{
    MessageCapture messages;
    // EditProperties reaches the dialog through this hook, so it has to be installed before the
    // call.
    InstallMemoryEditor();
    auto ram = NewObject<TBTRAM>();
    ram->Image[3] = 0x33;
    ram->SetLabel("Speicher");
    // EditProperties does not return until the dialog closes. The timer is therefore queued first
    // and its function runs inside the dialog's own event loop, where it edits and presses OK.
    QTimer::singleShot(0, [] {
        auto* dlg = qobject_cast<THexEditor*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        EXPECT_EQ(dlg->windowTitle(), "Speicher");
        EXPECT_EQ(dlg->MemorySize, 256);
        EXPECT_EQ(dlg->Image[3], 0x33);
        EXPECT_EQ(dlg->HelpContext, TBTRAM::kHelpContext);
        dlg->cb_Groesse->setCurrentIndex(8);
        EXPECT_EQ(dlg->MemorySize, 65536);
        // Row 8191, column 7 is 8 * 8191 + 7 = 65535, the last address. It exists once the size
        // has been raised to 64k above.
        EXPECT_TRUE(Edit(*dlg, 8191, 7, "5A"));
        dlg->CB_AutoLoad->setChecked(true);
        dlg->E_Datei->setText("mem.hex");
        dlg->RB_Dez->click();
        dlg->cb_RuntimeEdit->setChecked(true);
        QTest::mouseClick(dlg->Button1, Qt::LeftButton);
    });
    EXPECT_EQ(ram->EditProperties(), THexEditor::kResultOk);
    // OK hands the size back to the component as well, and the input count changes with it.
    EXPECT_EQ(ram->InputCount, 25);
    EXPECT_EQ(ram->MemorySize(), 65536);
    EXPECT_EQ(ram->Image[65535], 0x5A);
    // The byte set before the dialog opened survives the growth from 256 to 65536.
    EXPECT_EQ(ram->Image[3], 0x33);
    EXPECT_TRUE(ram->LoadAtStart);
    EXPECT_EQ(ram->FileName, "mem.hex");
    EXPECT_EQ(ram->DisplayMode, THexEditor::kDecimal);
    EXPECT_TRUE(ram->AdjustableAtRunTime);

    QTimer::singleShot(0, [] {
        auto* dlg = qobject_cast<THexEditor*>(QApplication::activeModalWidget());
        ASSERT_NE(dlg, nullptr);
        // The second dialog starts in the view that the first one stored in the component.
        EXPECT_TRUE(dlg->RB_Dez->isChecked());
        dlg->cb_Groesse->setCurrentIndex(0);
        QTest::mouseClick(dlg->Button2, Qt::LeftButton);
    });
    EXPECT_EQ(ram->EditProperties(), THexEditor::kResultCancel);
    // The size was changed in the dialog before Cancel, so the unchanged input count shows that
    // nothing was taken over.
    EXPECT_EQ(ram->InputCount, 25);
}

} // namespace
} // namespace mx

namespace mx {
namespace {

// Closing an editor normally stores its text. When the dialog is destroyed with one open, that
// must not reach an image that is already gone.
TEST(MemoryEditor, DestroyingTheDialogWithAnOpenEditorLeavesTheImageAlone)
{
    MessageCapture messages;
    auto dlg = std::make_unique<THexEditor>();
    dlg->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.get()));
    QAbstractItemModel* model = dlg->HexGrid->model();
    dlg->HexGrid->setFocus();
    dlg->HexGrid->setCurrentIndex(model->index(0, 0));
    // The cell's editor has the keys.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(QApplication::focusWidget(), "1");
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    // Shows that typing and Tab do store a byte here, so the editors in this test are connected to
    // the image.
    EXPECT_EQ(dlg->Image[0], 1);
    // An editor is open on another cell while the dialog goes, before the image it shows.
    dlg->HexGrid->setCurrentIndex(model->index(0, 1));
    // Without an open editor the destruction below would pass without testing anything.
    ASSERT_NE(dlg->HexGrid->indexWidget(model->index(0, 1)), nullptr);
    // Afterwards there is nothing left to inspect; the test passes if the destruction itself goes
    // through.
    dlg.reset();
    SUCCEED();
}

} // namespace
} // namespace mx
