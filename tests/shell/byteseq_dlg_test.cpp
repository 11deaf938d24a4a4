/*
 * Drives three dialogs for byte sequences through their own widgets and checks the hex preview,
 * the cut of overlong texts, the translated captions and the texts read back. Texts enter through
 * a setter, typed keys or a table cell, and the preview must follow at once, without OK. Each
 * ScopedLanguage stands before the dialog it serves, as the expected captions depend on the
 * language. A dialog run modally is queried afterwards on the same object, so it must outlive
 * exec().
 */
#include "shell/byteseq_dlg.h"

#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "core/translation.h"

namespace mx {
namespace {

// Runs exec() and presses `button` once the dialog is up.
int ExecAndPress(QDialog& dlg, QPushButton* button)
{
    // Queued before exec(), which blocks until the dialog closes; the zero timer fires only once
    // an event loop runs, here the one inside exec().
    QTimer::singleShot(0, button, [button] { button->click(); });
    return dlg.exec();
}

TEST(SyncDialog, PreviewFollowsTheEdit)
{
    ScopedLanguage lang(kGerman);
    TSync_Dlg dlg;
    EXPECT_EQ(dlg.windowTitle(), QString::fromUtf8("Synchronzeichen definieren"));
    EXPECT_EQ(dlg.SynchronEdit->maxLength(), 200);
    dlg.SetText("13");
    EXPECT_EQ(dlg.PreviewText(), " 0D");
    // The leading space keeps the number apart from the quoted text: 13 gives 0D, then O and K
    // give 4F and 4B.
    QTest::keyClicks(dlg.SynchronEdit, " \"OK\"");
    EXPECT_EQ(dlg.Text(), "13 \"OK\"");
    EXPECT_EQ(dlg.PreviewText(), " 0D 4F 4B");
    EXPECT_FALSE(dlg.TextWasCut());
    EXPECT_TRUE(dlg.HelpMemo->toPlainText().startsWith(
        QString::fromUtf8("Sobald die Synchronzeichenkette empfangen wird,\n")));
    EXPECT_TRUE(dlg.HelpMemo->toPlainText().contains(
        QString::fromUtf8("  - Textkonstanten in Anführungszeichen z.B. \"HALLO\"")));

    EXPECT_EQ(ExecAndPress(dlg, dlg.OkButton), QDialog::Accepted);
    EXPECT_EQ(dlg.Text(), "13 \"OK\"");
    // Second run of a dialog already accepted: Cancel must still return Rejected.
    EXPECT_EQ(ExecAndPress(dlg, dlg.CancelButton), QDialog::Rejected);
}

TEST(SyncDialog, OverlongTextIsCutWithANote)
{
    ScopedLanguage lang(kEnglish);
    TSync_Dlg dlg;
    EXPECT_EQ(dlg.windowTitle(), "Define sync. bytes");
    EXPECT_EQ(dlg.CancelButton->text(), "&Cancel");
    // 150 + 1 + 150 = 301 characters against the limit of 200.
    dlg.SetText(AnsiString(150, '1') + AnsiString(" ") + AnsiString(150, '2'));
    EXPECT_TRUE(dlg.TextWasCut());
    EXPECT_EQ(dlg.Text().size(), 200u);
    // isHidden() and not isVisible(), which is false for any child of a dialog that was never
    // shown.
    EXPECT_FALSE(dlg.CutLabel->isHidden());
    EXPECT_TRUE(dlg.HelpMemo->toPlainText().contains("- Text constants in quotation marks: \"Hello\""));
}

TEST(FrameDialog, PreviewPutsTheValueBetweenPrefixAndSuffix)
{
    const struct {
        int lang;
        const char* preview;
        const char* title;
    } cases[] = {
        {kGerman, " 02 <Wert> 03", "Übertragung einrahmen"},
        {kEnglish, " 02 <Data> 03", "Frame parameters"},
        {kFrench, " 02 <Donnée> 03", "Paramètres trame"},
    };
    for (const auto& c : cases) {
        ScopedLanguage lang(c.lang);
        TFrame_Dlg dlg;
        dlg.SetPrefix("$02");
        dlg.SetSuffix("$03");
        EXPECT_EQ(dlg.PreviewText(), QString::fromUtf8(c.preview));
        EXPECT_EQ(dlg.windowTitle(), QString::fromUtf8(c.title));
    }
    ScopedLanguage lang(kGerman);
    TFrame_Dlg dlg;
    EXPECT_EQ(dlg.PreviewText(), QString::fromUtf8(" <Wert>"));
    dlg.PrefixEdit->setText("\"AB\"");
    dlg.SuffixEdit->setText("13 10");
    // Without the $ a number is decimal: 13 10 gives 0D 0A.
    EXPECT_EQ(dlg.PreviewText(), QString::fromUtf8(" 41 42 <Wert> 0D 0A"));
    EXPECT_EQ(ExecAndPress(dlg, dlg.OkButton), QDialog::Accepted);
    EXPECT_EQ(dlg.Prefix(), "\"AB\"");
    EXPECT_EQ(dlg.Suffix(), "13 10");
}

TEST(ByteDialog, GridAndPreview)
{
    ScopedLanguage lang(kFrench);
    TByte_Dlg dlg;
    EXPECT_EQ(dlg.windowTitle(), QString::fromUtf8("Séquence d´octets"));
    EXPECT_EQ(dlg.CancelButton->text(), "&Annuler");
    // Row 0 holds the headings and sequence n sits in row n + 1, so 256 byte values need 257 rows
    // and row 11 is $0A. ASSERT, because item() returns null outside the table.
    ASSERT_EQ(dlg.Grid->rowCount(), 257);
    ASSERT_EQ(dlg.Grid->columnCount(), 2);
    EXPECT_EQ(dlg.Grid->item(0, 0)->text(), " Nr.");
    EXPECT_EQ(dlg.Grid->item(1, 0)->text(), " $00");
    EXPECT_EQ(dlg.Grid->item(11, 0)->text(), " $0A");
    EXPECT_EQ(dlg.Grid->item(256, 0)->text(), " $FF");
    EXPECT_FALSE(dlg.Grid->item(5, 0)->flags() & Qt::ItemIsEditable);
    EXPECT_TRUE(dlg.Grid->item(5, 1)->flags() & Qt::ItemIsEditable);

    // More texts than there are sequences; the surplus 44 must not come back from Sequences().
    std::vector<AnsiString> texts(300);
    texts[0] = "$0D $0A";
    texts[255] = "\"Hi\"";
    dlg.SetSequences(texts);
    EXPECT_EQ(dlg.PreviewText(), " 0D 0A"); // row of sequence 0 is current
    dlg.SetCurrentSequence(255);
    EXPECT_EQ(dlg.PreviewText(), " 48 69");
    dlg.Grid->item(256, 1)->setText("1 2");
    EXPECT_EQ(dlg.PreviewText(), " 01 02");

    // A sequence from a file longer than the buffer: preview of what is kept, and a note.
    AnsiString longText;
    for (int i = 0; i < 300; ++i)
        longText += "7 ";
    dlg.Grid->item(256, 1)->setText(QString::fromLatin1(longText.c_str()));
    EXPECT_FALSE(dlg.CutLabel->isHidden());
    dlg.SetCurrentSequence(0);
    EXPECT_TRUE(dlg.CutLabel->isHidden());

    EXPECT_EQ(ExecAndPress(dlg, dlg.OkButton), QDialog::Accepted);
    const std::vector<AnsiString> back = dlg.Sequences();
    ASSERT_EQ(back.size(), 256u);
    EXPECT_EQ(back[0], "$0D $0A");
    EXPECT_EQ(back[1], "");
    // All 600 characters return: the cut concerns the preview alone, unlike in the sync dialog.
    EXPECT_EQ(back[255], longText);
}

} // namespace
} // namespace mx
