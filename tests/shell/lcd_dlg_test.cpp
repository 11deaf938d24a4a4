/*
 * Drives the LCD editor, its preview, its format dialog and the way from the device's property
 * page into the editor and back. The editor gets an LcdEditorData that points to the screens and
 * holds the type, the current screen and the clear-on-stop flag, and it writes changes straight
 * into them. Data and screens must therefore outlive the dialog, and SetData comes before the
 * dialog is used. The preview is painted into images and compared by pixel with cells drawn by the
 * test. The last test adds the layer above: device, page and modal editor, with a draft between
 * them.
 */
#include "shell/lcd_dlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QImage>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include <gtest/gtest.h>

#include "drivers/cards/lcd/register_lcd.h"
#include "support/device_harness.h"

namespace mx {
namespace {

// Returns the list's texts in row order, so one comparison covers content, order and count.
QStringList Lines(const TLCDDlg& dlg)
{
    QStringList out;
    for (int i = 0; i < dlg.lbProgramm->count(); ++i)
        out << dlg.lbProgramm->item(i)->text();
    return out;
}

TEST(LcdDialog, AddsEditsAndDeletesInserts)
{
    // The data holds a bare pointer while the unique_ptr owns the screens. Declared before the
    // dialog, they are destroyed after it.
    auto screens = std::make_unique<LcdScreens>();
    LcdEditorData data{screens.get(), 12, 3, false};
    TLCDDlg dlg;
    dlg.SetData(data);
    dlg.show();
    // The combo row is the screen number, shown once in decimal without padding and once as two
    // hexadecimal digits. Row 255 must therefore exist as the last value that fits them.
    EXPECT_EQ(dlg.cbScreen->currentText(), "Schirm 3 ($03)");
    EXPECT_EQ(dlg.cbScreen->itemText(255), "Schirm 255 ($FF)");
    EXPECT_EQ(Lines(dlg), QStringList{"TEXT(\"ABC\")"});
    EXPECT_TRUE(dlg.TextEdit->isVisibleTo(&dlg));
    // A text insert has no number format, so the button is off until an insert of a kind with a
    // format is selected.
    EXPECT_FALSE(dlg.FormatBtn->isEnabled());

    // The rows of the type list follow the kind constants, so a constant can serve as a row.
    // Reordering one without the other would add inserts of the wrong kind.
    dlg.lbInsertType->setCurrentRow(ikInt);
    dlg.AddBtnClick();
    EXPECT_EQ(Lines(dlg), (QStringList{"TEXT(\"ABC\")", "INT(IN0)"}));
    EXPECT_EQ(dlg.lbProgramm->currentRow(), 1);
    EXPECT_TRUE(dlg.cbKanal->isVisibleTo(&dlg));
    EXPECT_FALSE(dlg.TextEdit->isVisibleTo(&dlg));
    EXPECT_TRUE(dlg.FormatBtn->isEnabled());
    // Changes in the fields go at once into the selected insert, without an apply step, and the
    // list text follows: IN0 becomes IN3.
    dlg.cbKanal->setCurrentIndex(3);
    dlg.seZeile->setValue(2);
    dlg.seSpalte->setValue(9);
    const TInsert& added = *(*screens)[3].Inserts[1];
    EXPECT_EQ(added.Channel, 3);
    EXPECT_EQ(added.Row, 2);
    EXPECT_EQ(added.Column, 9);
    EXPECT_EQ(Lines(dlg)[1], "INT(IN3)");

    // Deleting the first of several selects the new first; deleting the only one leaves nothing.
    dlg.lbProgramm->setCurrentRow(0);
    dlg.DelBtnClick();
    EXPECT_EQ(Lines(dlg), QStringList{"INT(IN3)"});
    EXPECT_EQ(dlg.lbProgramm->currentRow(), 0);
    dlg.DelBtnClick();
    EXPECT_TRUE(Lines(dlg).isEmpty());
    EXPECT_TRUE((*screens)[3].Inserts.empty());
    EXPECT_FALSE(dlg.DelBtn->isEnabled());

    // The flag and the screen number land in the caller's struct immediately, since the dialog
    // works on the struct passed to SetData.
    dlg.cb_clearOnStop->setChecked(true);
    EXPECT_TRUE(data.clearOnStop);
    dlg.cbScreen->setCurrentIndex(7);
    EXPECT_EQ(data.screen, 7);
}

TEST(LcdDialog, PreviewFollowsTheTypeAndHidesColumnsBeyondIt)
{
    auto screens = std::make_unique<LcdScreens>();
    (*screens)[0].Inserts[0]->FixedText = "ABCDEFGHIJKL";
    (*screens)[0].Inserts[0]->Column = 3;
    LcdEditorData data{screens.get(), 12, 0, false};
    TLCDDlg dlg;
    dlg.SetData(data);
    dlg.show();
    // A cell is 8 by 16 pixels, with 8 more in width and 4 more in height for the whole display.
    // Type 12 has 20 columns and 4 rows, which gives 168 by 68. One row of 8 columns gives 72 by
    // 20.
    EXPECT_EQ(dlg.Display->size(), QSize(20 * 8 + 8, 4 * 16 + 4));
    dlg.TypeCombo->setCurrentIndex(0); // 1x8
    EXPECT_EQ(data.type, 0);
    EXPECT_EQ(dlg.Display->size(), QSize(72, 20));
    // A smaller display must not change the stored column. Characters that do not fit are just not
    // shown.
    EXPECT_EQ((*screens)[0].Inserts[0]->Column, 3);

    QImage image(dlg.PaintBox1->size(), QImage::Format_RGB32);
    // Black differs from the background, so a pixel the preview leaves unpainted counts as ink and
    // fails the checks for empty columns.
    image.fill(Qt::black);
    {
        // The painter's scope ends before the pixels are read, so that painting on the image is
        // finished.
        QPainter painter(&image);
        dlg.PaintPreview(painter);
    }
    const QRgb background = qRgb(194, 253, 130);
    // The range is half open: x0 is included and x1 is not. Column n therefore covers (n - 1) * 8
    // to n * 8.
    auto inkBetween = [&](int x0, int x1) {
        for (int y = 0; y < image.height(); ++y)
            for (int x = x0; x < x1; ++x)
                if (image.pixel(x, y) != background)
                    return true;
        return false;
    };
    EXPECT_FALSE(inkBetween(0, 16)); // columns 1 and 2 are empty
    // The text starts in column 3, which is pixel 16, and the display ends after column 8 at pixel
    // 64. Of the twelve letters, A to F fit.
    EXPECT_TRUE(inkBetween(16, 64));
    EXPECT_FALSE(inkBetween(64, 72)); // beyond column 8
}

// Inserts that overlap show in the preview as the device gets the line: a new insert "ABC" at row 1, column 1
// over the screen's "[#0]" reads "ABC]", each character alone in its cell, the selected insert's bold.
TEST(LcdDialog, PreviewShowsTheLineTheDeviceGets)
{
    auto screens = std::make_unique<LcdScreens>();
    (*screens)[0].Inserts[0]->FixedText = "[#0]";
    LcdEditorData data{screens.get(), 12, 0, false};
    TLCDDlg dlg;
    dlg.SetData(data);
    dlg.show();
    dlg.lbInsertType->setCurrentRow(ikText);
    dlg.AddBtnClick(); // "ABC" at row 1, column 1, selected
    ASSERT_EQ(dlg.lbProgramm->currentRow(), 1);

    // The image is not filled beforehand, so its content is undefined and the preview has to paint
    // the compared cells completely, background included.
    QImage image(dlg.PaintBox1->size(), QImage::Format_RGB32);
    {
        QPainter painter(&image);
        dlg.PaintPreview(painter);
    }
    const QRgb background = qRgb(194, 253, 130);
    // Draws the expected content of a single cell with the preview's font. The cell is compared
    // pixel by pixel, so a part of a covered character showing through, or a neighbour reaching
    // into the cell, makes it fail.
    const auto cellImage = [&](char c, bool bold) {
        QImage cell(8, 16, QImage::Format_RGB32);
        cell.fill(background);
        QPainter painter(&cell);
        QFont font(QStringLiteral("Courier New"));
        font.setPixelSize(13);
        font.setBold(bold);
        painter.setFont(font);
        if (c != ' ')
            painter.drawText(QRect(0, 0, 8, 16), Qt::AlignLeft | Qt::AlignTop, QString(QChar::fromLatin1(c)));
        return cell;
    };
    // "ABC" covers the first three of the four characters in "[#0]", so the bracket remains in
    // column 4 and column 5 is blank. Bold marks the characters of the selected insert.
    const struct {
        char c;
        bool bold;
    } line[] = {{'A', true}, {'B', true}, {'C', true}, {']', false}, {' ', false}};
    for (int k = 0; k < int(std::size(line)); ++k)
        EXPECT_TRUE(image.copy(k * 8, 0, 8, 16) == cellImage(line[k].c, line[k].bold))
            << "column " << k + 1 << " shows more or other than '" << line[k].c << "'";

    // Moving the new insert to column 3 uncovers "[#", and its "ABC" covers the rest.
    dlg.seSpalte->setValue(3);
    {
        // The same image is painted again without clearing, so the second pass must also remove
        // what the first one drew.
        QPainter painter(&image);
        dlg.PaintPreview(painter);
    }
    const struct {
        char c;
        bool bold;
    } moved[] = {{'[', false}, {'#', false}, {'A', true}, {'B', true}, {'C', true}, {' ', false}};
    for (int k = 0; k < int(std::size(moved)); ++k)
        EXPECT_TRUE(image.copy(k * 8, 0, 8, 16) == cellImage(moved[k].c, moved[k].bold))
            << "column " << k + 1 << " shows more or other than '" << moved[k].c << "'";
}

// A fixed text with characters of the code page beyond Latin-1 (the euro sign, "œ", the typographic quote)
// shows each in its cell, as the user typed it.
TEST(LcdDialog, PreviewShowsTheCodePagesCharacters)
{
    auto screens = std::make_unique<LcdScreens>();
    (*screens)[0].Inserts[0]->FixedText = "5\x80 \x9C\x92\xE9";
    LcdEditorData data{screens.get(), 12, 0, false};
    TLCDDlg dlg;
    dlg.SetData(data);
    dlg.show();
    ASSERT_EQ(dlg.lbProgramm->currentRow(), 0); // the insert is selected: its characters are bold
    QImage image(dlg.PaintBox1->size(), QImage::Format_RGB32);
    {
        QPainter painter(&image);
        dlg.PaintPreview(painter);
    }
    // The same characters drawn into their cells the way the preview draws a selected insert's character.
    QImage expected(image.size(), QImage::Format_RGB32);
    expected.fill(qRgb(194, 253, 130));
    // The six characters are UTF-8 here but six single bytes in FixedText. Each byte has to fill
    // one cell, so the positions agree as well as the shapes.
    const char* const shown[] = {"5", "€", " ", "œ", "’", "é"};
    {
        QPainter painter(&expected);
        QFont font(QStringLiteral("Courier New"));
        font.setPixelSize(13);
        font.setBold(true);
        painter.setFont(font);
        for (int k = 0; k < int(std::size(shown)); ++k)
            painter.drawText(QRect(k * 8, 0, 8, 16), Qt::AlignLeft | Qt::AlignTop, QString::fromUtf8(shown[k]));
    }
    const QRect row(0, 0, 8 * int(std::size(shown)), 16);
    EXPECT_TRUE(image.copy(row) == expected.copy(row));
}

TEST(LcdDialog, FormatDialogLimitsAndStoresTheFormat)
{
    TInsert bar;
    bar.Kind = ikBar;
    {
        TLCDFormatDLG dlg(bar, 10, nullptr); // 2x40
        // The limit depends on the kind: a bar may span the 40 columns of this display, whereas an
        // integer stops at 8 digits on the same type.
        EXPECT_EQ(dlg.StellenEdit->maximum(), 40);
        EXPECT_FALSE(dlg.NachkommaEdit->isEnabled());
        EXPECT_TRUE(dlg.cbRechtsbuendig->isEnabled());
        EXPECT_FALSE(dlg.cbVorzeichen->isEnabled());
    }
    TInsert number;
    number.Kind = ikInt;
    TLCDFormatDLG dlg(number, 10, nullptr);
    EXPECT_EQ(dlg.StellenEdit->maximum(), 8);
    EXPECT_TRUE(dlg.cbNullen->isChecked());
    EXPECT_FALSE(dlg.HTextEdit->isEnabled());
    // The box and the field have opposite senses: clearing cbNullen gives ZeroFill true after
    // Store.
    dlg.cbNullen->setChecked(false);
    dlg.StellenEdit->setValue(4);
    dlg.Store();
    EXPECT_TRUE(number.ZeroFill);
    EXPECT_EQ(number.Digits, 4);
}

// The editor works on a draft: its Cancel drops what was done in it, its OK hands it to the page, and only the
// page's OK gives it to the device.
TEST(LcdDialog, DevicePageOpensTheEditorThroughItsHook)
{
    InstallLcdEditor();
    RegisterLcdDevices();
    auto h = test::DeviceHarness::Make<TLCD>();
    auto& lcd = h->DeviceAs<TLCD>();
    const int type = lcd.Control().LcdType;
    // The target type always differs from the device's own, whichever that is. Otherwise a dropped
    // change and a kept one would look the same.
    const int otherType = type == 7 ? 3 : 7;
    struct Round {
        const char* what;
        bool editorOk;
        int page;
        bool kept;
    };
    // The round that keeps its changes must be last. The ones before it expect the original type
    // and a single insert, which no longer hold once the device has taken the draft.
    const Round rounds[] = {
        {"editor Abbrechen, page OK", false, kPropOk, false},
        {"editor OK, page Abbrechen", true, kPropCancel, false},
        {"editor OK, page OK", true, kPropOk, true},
    };
    for (const Round& round : rounds) {
        SCOPED_TRACE(round.what);
        test::PageRecorder pages;
        pages.answer = round.page;
        pages.fill = [&round, otherType](TPropPage& page) {
            for (auto& row : page.RowList)
                if (row->Kind() == TPropKind::Dialog) {
                    // ChangeClick blocks while the editor is open, so the callback is queued first
                    // and runs in the editor's event loop. It makes three kinds of change, to the
                    // type, the inserts and the flag, so that each path back to the device is
                    // covered.
                    QTimer::singleShot(0, [&round, otherType] {
                        auto* dlg = qobject_cast<TLCDDlg*>(QApplication::activeModalWidget());
                        ASSERT_NE(dlg, nullptr);
                        dlg->TypeCombo->setCurrentIndex(otherType);
                        dlg->lbInsertType->setCurrentRow(ikHex);
                        dlg->AddBtnClick();
                        dlg->cb_clearOnStop->setChecked(!dlg->cb_clearOnStop->isChecked());
                        (round.editorOk ? dlg->OkBtn : dlg->CancelBtn)->click();
                    });
                    row->ChangeClick();
                }
        };
        // Read anew in each round, because the editor toggles the flag and the check compares it
        // with its value before that round.
        const bool clearOnStop = lcd.ClearOnStop;
        h->Component().EditProperties();
        if (round.kept) {
            EXPECT_EQ(lcd.Control().LcdType, otherType);
            // The size is asserted first, as the next line would otherwise index past the end.
            ASSERT_EQ((*lcd.Screens)[0].Inserts.size(), 2u);
            EXPECT_EQ((*lcd.Screens)[0].Inserts[1]->Kind, ikHex);
            EXPECT_EQ((*lcd.Screens)[0].Inserts[0]->FixedText, "[#0]");
            EXPECT_NE(lcd.ClearOnStop, clearOnStop);
        } else {
            EXPECT_EQ(lcd.Control().LcdType, type);
            EXPECT_EQ((*lcd.Screens)[0].Inserts.size(), 1u);
            EXPECT_EQ(lcd.ClearOnStop, clearOnStop);
        }
    }
    // An empty hook removes the editor from the process, so later tests do not open it.
    SetLcdEditorHook({});
}

} // namespace
} // namespace mx
