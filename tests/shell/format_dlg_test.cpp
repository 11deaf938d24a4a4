/*
 * Drives the number format dialog through its controls and checks the pair of example texts, the
 * stored format and the captions per language. LoadFormat fills the controls, edits or SelectKind
 * change them and the examples follow at once, and StoreFormat writes them back and tells whether
 * anything changed. FormatExamples, which builds such a pair from plain numbers, is also called
 * without a dialog.
 */
#include "shell/format_dlg.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTimer>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "core/translation.h"

namespace mx {
namespace {

TEST(FormatDialog, UserEditsBecomeTheFormat)
{
    ScopedLanguage lang(kGerman);
    TFormat format; // floating, 3 digits
    format.PrefixText = "U=";
    TFormatDlg dlg;
    dlg.LoadFormat(format);
    dlg.show();
    EXPECT_TRUE(dlg.FloatBtn->isChecked());
    EXPECT_FALSE(dlg.VK->isEnabled());
    EXPECT_TRUE(dlg.fStellen->isEnabled());
    EXPECT_EQ(dlg.fStellen->value(), 3);
    // Three digits give 0,01 as the low example and 999 as the high one, both behind the prefix.
    EXPECT_EQ(dlg.von->text(), "U=0,01");
    EXPECT_EQ(dlg.bis->text(), "U=999");

    // The fixed kind counts places before and after the comma, so the total digit count is locked
    // and the other inputs open.
    QTest::mouseClick(dlg.FixedBtn, Qt::LeftButton);
    EXPECT_TRUE(dlg.VK->isEnabled());
    EXPECT_TRUE(dlg.NK->isEnabled());
    EXPECT_TRUE(dlg.Zero->isEnabled());
    EXPECT_FALSE(dlg.fStellen->isEnabled());
    dlg.VK->setValue(4);
    dlg.NK->setValue(1);
    dlg.Zero->setChecked(true);
    dlg.cbPlus->setChecked(true);
    dlg.SuffixEdit->setText(QStringLiteral(" °C"));
    // Four places and one decimal give 9999,9; the low end is 0,1 because the leading zeros of
    // 0000,1 are suppressed. The plus option also puts a minus on the low example.
    EXPECT_EQ(dlg.von->text(), "U=-0,1 °C");
    EXPECT_EQ(dlg.bis->text(), "U=+9999,9 °C");

    // Queued first because exec blocks; the click arrives once the dialog's event loop runs.
    QTimer::singleShot(0, dlg.OKBtn, [&] { dlg.OKBtn->click(); });
    EXPECT_EQ(dlg.exec(), 1);
    EXPECT_TRUE(dlg.StoreFormat(format));
    EXPECT_EQ(format.KindBits, fkFixed | fkSuppressZeros);
    EXPECT_EQ(format.DigitCount, 4);
    EXPECT_EQ(format.DecimalCount, 1);
    EXPECT_TRUE(format.PlusSign);
    EXPECT_EQ(format.PrefixText, "U=");
    // The degree sign is expected as the single byte B0. The literal is split because C is a hex
    // digit and would be read into the escape.
    EXPECT_EQ(format.SuffixText, " \xB0"
                                 "C");
    EXPECT_FALSE(dlg.StoreFormat(format)) << "nothing changed the second time";
}

TEST(FormatDialog, KindChangeKeepsSuppressAndUnusedBits)
{
    TFormat format;
    // Two flags share the byte with the kind and must survive the change of kind below.
    format.KindBits = fkFixed | fkSuppressZeros | fkUnused;
    format.DigitCount = 5;
    format.DecimalCount = 0;
    TFormatDlg dlg;
    dlg.LoadFormat(format);
    EXPECT_TRUE(dlg.FixedBtn->isChecked());
    EXPECT_TRUE(dlg.Zero->isChecked());
    EXPECT_EQ(dlg.VK->value(), 5);
    // Without decimals the low example is zero itself, and suppression leaves one 0 instead of
    // 00000.
    EXPECT_EQ(dlg.von->text(), "0");
    EXPECT_EQ(dlg.bis->text(), "99999");

    dlg.SelectKind(fkHexadecimal);
    EXPECT_EQ(dlg.KindBits(), fkHexadecimal | fkSuppressZeros | fkUnused);
    EXPECT_TRUE(dlg.HexBtn->isChecked());
    EXPECT_FALSE(dlg.cbPlus->isEnabled());
    dlg.fStellen->setValue(4);
    // Hexadecimal examples fill all four digits although the suppress bit is still set.
    EXPECT_EQ(dlg.von->text(), "0000");
    EXPECT_EQ(dlg.bis->text(), "FFFF");
    dlg.StoreFormat(format);
    EXPECT_EQ(format.DigitCount, 4);
    EXPECT_EQ(format.DecimalCount, 0) << "only the fixed kind stores decimals";

    dlg.SelectKind(fkUnformatted);
    EXPECT_FALSE(dlg.fStellen->isEnabled());
    EXPECT_FALSE(dlg.VK->isEnabled());
    EXPECT_EQ(dlg.von->text(), "\"String\"");
}

// The fixed kind reads vk and nk, the other numeric kinds read digits.
struct ExampleCase {
    std::uint8_t kind;
    int vk, nk, digits;
    bool plus;
    const char* lo;
    const char* hi;
};

TEST(FormatDialog, ExamplesPerKind)
{
    // With 4 digits the exponential kind shows one before the comma and three after it. Binary and
    // unformatted ignore the plus option.
    const ExampleCase cases[] = {
        {fkExponential, 3, 2, 4, false, "0,001E-99", "9,999E+99"},
        {fkExponential, 3, 2, 2, true, "-0,1E-99", "+9,9E+99"},
        {fkFloat, 3, 2, 2, false, "0,1", "99"},
        {fkFixed, 3, 2, 0, false, "000,01", "999,99"},
        {fkFixed, 2, 0, 0, false, "00", "99"},
        {fkFixed | fkSuppressZeros, 2, 3, 0, false, "0,001", "99,999"},
        {fkBinary, 0, 0, 3, true, "000", "111"},
        {fkUnformatted, 0, 0, 3, true, "\"String\"", "\"String\""},
    };
    for (const auto& c : cases) {
        auto [lo, hi] = FormatExamples(c.kind, c.vk, c.nk, c.digits, c.plus, QString(), QString());
        // The cast makes a failure print the kind as a number, not as a character.
        EXPECT_EQ(lo, QString::fromUtf8(c.lo)) << int(c.kind);
        EXPECT_EQ(hi, QString::fromUtf8(c.hi)) << int(c.kind);
    }
    auto [lo, hi] = FormatExamples(fkHexadecimal, 0, 0, 2, false, QStringLiteral("0123456789ABC"), "h");
    EXPECT_EQ(lo, "012345678900h") << "the prefix is cut to 10 characters";
    EXPECT_EQ(hi, "0123456789FFh");
}

TEST(FormatDialog, TextsFollowTheLanguageAndCancelAnswersTwo)
{
    {
        ScopedLanguage lang(kEnglish);
        TFormatDlg dlg;
        EXPECT_EQ(dlg.FixedBtn->text(), "&Fixed:");
        EXPECT_EQ(dlg.CancelBtn->text(), "&Cancel");
        EXPECT_EQ(dlg.cb_AllChannels->text(), "Assign format to &all channels");
        EXPECT_FALSE(dlg.ApplyToAll());
        dlg.SetApplyToAllVisible(true);
        dlg.cb_AllChannels->setChecked(true);
        EXPECT_TRUE(dlg.ApplyToAll());
        QTimer::singleShot(0, dlg.CancelBtn, [&] { dlg.CancelBtn->click(); });
        // Cancel ends the dialog with 2, not with Qt's usual 0 for a rejected one.
        EXPECT_EQ(dlg.exec(), 2);
        EXPECT_TRUE(dlg.ApplyToAll()) << "still readable after the dialog closed";
    }
    {
        ScopedLanguage lang(kFrench);
        TFormatDlg dlg;
        EXPECT_EQ(dlg.FloatBtn->text(), "F&lottante:");
        EXPECT_EQ(dlg.Zero->text(), QString::fromUtf8("Suppression zéro d´entête"));
    }
    {
        ScopedLanguage lang(kGerman);
        TFormatDlg dlg;
        EXPECT_EQ(dlg.FixedBtn->text(), "Komma &fest:");
        EXPECT_EQ(dlg.Zero->text(), QString::fromUtf8("führende &Nullen unterdrücken"));
    }
}

} // namespace
} // namespace mx
