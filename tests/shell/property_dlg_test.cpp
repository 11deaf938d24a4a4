/*
 * Fills a TPropPage with rows bound to plain variables, shows it modally and works on the row
 * widgets with simulated mouse and keyboard input, then checks what reached the variables. Rows
 * are added before each ShowModal, because closing the dialog frees them. The actions are handed
 * over as a callback that runs inside the modal loop and has to end it. In the fixture the
 * sub-dialogs are replaced by services that answer at once. Separate tests cover the zooming
 * scroll box, the colour conversion and the stored custom colours.
 */
#include "shell/property_dlg.h"

#include <QApplication>
#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include "core/hotkey.h"
#include "core/numtext.h"
#include "core/translation.h"
#include "platform/paths.h"
#include "platform/text.h"
#include "support/text_fit.h"

namespace mx {
namespace {

// Installs a set of property-page services for its own lifetime. SetPropPageServices hands back
// the set it replaces, and the destructor puts that one back, so lambdas that capture a fixture do
// not stay installed after it is gone.
class ScopedServices {
public:
    explicit ScopedServices(PropPageServices s) : m_previous(SetPropPageServices(std::move(s))) {}
    ~ScopedServices() { SetPropPageServices(std::move(m_previous)); }

private:
    PropPageServices m_previous;
};

// Runs the dialog's page and lets `act` work on the shown widgets; `act` ends the dialog itself.
int ShowAndAct(TDefault_Dlg& dlg, const std::function<void()>& act)
{
    // The zero timer waits for an event loop, so act runs inside ShowModal, when the row widgets
    // exist. With dlg as context object the call is dropped if the dialog is destroyed first.
    QTimer::singleShot(0, &dlg, act);
    return dlg.ShowModal();
}

// Finds a value control by the row's position on the page and the control's position inside the
// row, then casts it to the widget class the caller expects. It works only while the dialog is
// shown, since the editors go when it closes. A wrong class shows up as a failed expectation that
// names row and control.
template <class W> W* Control(TDefault_Dlg& dlg, int row, int index = 0)
{
    auto* ed = dlg.PropScrollbox->Editors().at(static_cast<std::size_t>(row));
    auto* w = qobject_cast<W*>(ed->Controls().at(static_cast<std::size_t>(index)));
    EXPECT_NE(w, nullptr) << "row " << row << " control " << index;
    return w;
}

// The variables behind the rows of FillPage. The rows write to them when OK is clicked, so a Vars
// object has to outlive the dialog's run. A second, untouched object serves as the record of the
// start values.
struct Vars {
    // TColor keeps red in its low byte, so 0x0000FF is red and the 0x00FF00 picked in SetUp is
    // green.
    TColor color = 0x0000FF;
    QFont font{QStringLiteral("Sans"), 10};
    THotkey hotkey;
    int combo = 0;
    AnsiString editCombo = "alpha";
    AnsiString edit = "Text";
    std::vector<AnsiString> memo{"a"};
    bool check = false;
    AnsiString file = "in.txt";
    int spin = 5;
    AnsiString range1 = "1", range2 = "9";
    double dayTime = 0;
    TFormat format;
    AnsiString sync = "$0D";
    AnsiString prefix = "<", suffix = ">";
    int dialog = 0;
};

// Row indices of FillPage.
enum Row {
    // The order has to match the calls in FillPage, because editors are looked up by position: the
    // colour row is added second and so has index 1. A row inserted there needs its name at the
    // same place here, or every later name points at the wrong editor.
    rHeading,
    rColor,
    rFontName,
    rFontStyle,
    rHotkey,
    rCombo,
    rEditCombo,
    rEdit,
    rMemo,
    rCheck,
    rFile,
    rSpin,
    rRange,
    rDayTime,
    rHeading2,
    rFormat,
    rSync,
    rFrame,
    rDialog,
    rCount
};

// Adds rows of many kinds, each bound to a member of v. The two caption rows split the page into
// sections, rColor to rDayTime under the first and rFormat to rDialog under the second, and the
// collapse test relies on this split.
void FillPage(TPropPage& page, Vars& v)
{
    // The carriage return in the caption becomes a space in the window title, "Test Seite".
    page.Caption = "Test\rSeite";
    page.AddCaptionRow("Allgemein");
    page.AddColorRow("Farbe", v.color);
    page.AddFontNameRow("Schriftart", v.font);
    page.AddFontStyleRow("Stil", v.font);
    page.AddHotkeyRow("Hotkey", v.hotkey, {"Ein", "Aus"});
    page.AddComboRow("Modus", v.combo, {"A", "B", "C"}, 100);
    page.AddEditComboRow("Server", v.editCombo, {"alpha", "beta"}, 120);
    // The 10 is the greatest number of characters the field takes, the 150 its least width.
    page.AddEditRow("Text", v.edit, 10, 150);
    page.AddMemoRow("Zeilen", v.memo, 200, 60);
    page.AddCheckRow("Aktivieren", v.check);
    page.AddFileRow("Datei", v.file, 0, 250, "Datei (*.*)|*.*", "");
    page.AddSpinRow("Anzahl", v.spin, 1, 10, 60);
    page.AddRangeRow("Bereich", v.range1, v.range2);
    page.AddDayTimeRow("Zeit", v.dayTime);
    page.AddCaptionRow("Ausgabe");
    page.AddFormatRow("Format", v.format);
    page.AddSyncRow("Sync", v.sync);
    page.AddFrameRow("Rahmen", v.prefix, v.suffix);
    // The row stores the lambda's answer in v.dialog at the click and not at OK, so the answer
    // stays even when the page is cancelled.
    page.AddDialogRow("Abfolgen", v.dialog, [](const AnsiString&) { return kPropOk; });
}

// Gives each test a fresh dialog and services that open no window, so no nested modal loop waits
// for input. The four editing services change their arguments and return true, as a confirmed
// sub-dialog would.
class PropertyDialogTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The table stays built for the rest of the process, so only the first test that finds it
        // missing builds it.
        if (!TranslationTableBuilt())
            BuildTranslationTable();
        PropPageServices s;
        s.pickColor = [](TColor& c) {
            c = 0x00FF00;
            return true;
        };
        s.editFormat = [](const AnsiString&, TFormat& f, bool, bool&) {
            f.KindBits = fkHexadecimal;
            return true;
        };
        s.editSync = [](const AnsiString&, AnsiString& t) {
            t = "$0A";
            return true;
        };
        s.editFrame = [](const AnsiString&, AnsiString& p, AnsiString& q) {
            p = "STX";
            q = "ETX";
            return true;
        };
        // Addresses are collected in opened instead of being opened on the desktop. The lambda
        // keeps the fixture's this pointer, so the services must be taken out before the fixture
        // goes, which TearDown does.
        s.openLink = [this](const QUrl& u) { opened.push_back(u); };
        m_services = std::make_unique<ScopedServices>(std::move(s));
    }
    void TearDown() override { m_services.reset(); }

    // Types into and clicks every row of FillPage.
    void EditEveryRow()
    {
        auto& d = dlg;
        QTest::mouseClick(Control<QPushButton>(d, rColor), Qt::LeftButton);
        // Control 1 of this row is the font size. It is set as text, so 14 need not be an entry of
        // the list.
        Control<QComboBox>(d, rFontName, 1)->setEditText(QStringLiteral("14"));
        QTest::mouseClick(Control<QToolButton>(d, rFontStyle, 0), Qt::LeftButton); // BOLD
        QTest::mouseClick(Control<QToolButton>(d, rFontStyle, 2), Qt::LeftButton); // STRIKE
        // The key list is set by position, so KeyIndexOfCode turns the key code into an index.
        // Buttons 1 and 3 then add Ctrl and Shift while button 2 stays up, and list 4 takes its
        // second entry, "Aus".
        Control<QComboBox>(d, rHotkey, 0)->setCurrentIndex(KeyIndexOfCode('Q'));
        QTest::mouseClick(Control<QToolButton>(d, rHotkey, 1), Qt::LeftButton); // Ctrl
        QTest::mouseClick(Control<QToolButton>(d, rHotkey, 3), Qt::LeftButton); // Shift
        Control<QComboBox>(d, rHotkey, 4)->setCurrentIndex(1);
        Control<QComboBox>(d, rCombo)->setCurrentIndex(2);
        auto* ec = Control<QComboBox>(d, rEditCombo);
        // Selecting everything first makes the typed text replace "alpha" instead of joining it.
        // "gamma" is not among the row's items, so this also shows that free text is accepted.
        ec->lineEdit()->selectAll();
        QTest::keyClicks(ec->lineEdit(), "gamma");
        auto* e = Control<QLineEdit>(d, rEdit);
        e->selectAll();
        QTest::keyClicks(e, "Gr");
        // The limit of ten is used up by "Gr" (2), these two letters (2) and "er als" (6), so "
        // zehn" no longer fits.
        e->insert(QString::fromUtf8("öß"));
        QTest::keyClicks(e, "er als zehn"); // cut at 10 characters
        auto* m = Control<QPlainTextEdit>(d, rMemo);
        m->selectAll();
        QTest::keyClicks(m, "x");
        // The memo takes the Return as a line break, which gives the two entries "x" and "y". The
        // dialog has to stay open, since more rows are edited after this one.
        QTest::keyClick(m, Qt::Key_Return);
        QTest::keyClicks(m, "y");
        // The click goes to the left edge, where the box is. A check box reacts only on its box
        // and text, and the centre of a wide one can lie beside both.
        QTest::mouseClick(Control<QCheckBox>(d, rCheck), Qt::LeftButton, {}, QPoint(5, 5));
        auto* f = Control<QLineEdit>(d, rFile);
        f->selectAll();
        QTest::keyClicks(f, "out.csv");
        auto* s = Control<QSpinBox>(d, rSpin);
        // Without the selection the 7 would join the 5 as 57 or 75, outside the row's range of 1
        // to 10.
        s->selectAll();
        QTest::keyClicks(s, "7");
        Control<QLineEdit>(d, rRange, 0)->setText(QStringLiteral("2"));
        Control<QLineEdit>(d, rRange, 1)->setText(QStringLiteral("8"));
        // Controls 0 and 2 are hours and seconds. The minutes in control 1 stay at 0, so the time
        // is 13:00:30.
        Control<QSpinBox>(d, rDayTime, 0)->setValue(13);
        Control<QSpinBox>(d, rDayTime, 2)->setValue(30);
        // The rows with a sub-dialog: click on the value label (format), the change button (sync), the value
        // panel (frame) and the link label (dialog).
        QTest::mouseClick(Control<QLabel>(d, rFormat), Qt::LeftButton);
        dlg.PropScrollbox->Editors()[rSync]->ChangeBtn->click();
        QTest::mouseClick(dlg.PropScrollbox->Editors()[rFrame]->PropPanel, Qt::LeftButton, {},
                          QPoint(150, 10));
        QTest::mouseClick(Control<QLabel>(d, rDialog), Qt::LeftButton);
    }

    TDefault_Dlg dlg;
    std::vector<QUrl> opened;
    std::unique_ptr<ScopedServices> m_services;
};

// Follows the input the whole way from the widgets to the variables. Labels and title are read
// inside the callback, while the editors still exist, and the variables after ShowModal has
// returned, because OK is what writes most of them.
TEST_F(PropertyDialogTest, OkWritesTheWidgetsInput)
{
    Vars v;
    FillPage(dlg.Page, v);
    QString title;
    QString formatLabel;
    const int result = ShowAndAct(dlg, [&] {
        title = dlg.windowTitle();
        EditEveryRow();
        formatLabel = Control<QLabel>(dlg, rFormat)->text();
        EXPECT_EQ(Control<QLabel>(dlg, rSync)->text(), QStringLiteral("$0A"));
        EXPECT_EQ(Control<QLabel>(dlg, rFrame)->text(), QStringLiteral("STX // ETX"));
        dlg.OKBtn->click();
    });
    EXPECT_EQ(result, kPropOk);
    EXPECT_EQ(title, QStringLiteral("Test Seite"));
    EXPECT_EQ(formatLabel, AnsiToQ(FormatKindText(fkHexadecimal)));
    EXPECT_EQ(v.color, 0x00FF00);
    EXPECT_EQ(v.font.pointSize(), 14);
    EXPECT_TRUE(v.font.bold());
    EXPECT_TRUE(v.font.strikeOut());
    EXPECT_FALSE(v.font.italic());
    EXPECT_EQ(v.hotkey.Key(), 'Q');
    // Equality with the two bits also shows that the modifier button left alone added nothing.
    EXPECT_EQ(v.hotkey.ShiftState(), kCtrlBit | kShiftBit);
    EXPECT_EQ(v.hotkey.ListIndex(), 1);
    EXPECT_EQ(v.combo, 2);
    EXPECT_EQ(v.editCombo, "gamma");
    // The letters are stored as the single bytes F6 and DF. The literal is split because the hex
    // escape would otherwise take the following "e" as another digit.
    EXPECT_EQ(v.edit, "Gr\xF6\xDF"
                      "er als"); // Windows-1252, 10 characters
    EXPECT_EQ(v.memo, (std::vector<AnsiString>{"x", "y"}));
    EXPECT_TRUE(v.check);
    EXPECT_EQ(v.file, "out.csv");
    EXPECT_EQ(v.spin, 7);
    EXPECT_EQ(v.range1, "2");
    EXPECT_EQ(v.range2, "8");
    // A time is stored as a fraction of a day: 13 hours and 30 seconds are 46830 of 86400 seconds,
    // about 0.542.
    EXPECT_DOUBLE_EQ(v.dayTime, (13 * 3600 + 30) / 86400.0);
    EXPECT_EQ(v.format.KindBits, fkHexadecimal);
    EXPECT_EQ(v.sync, "$0A");
    EXPECT_EQ(v.prefix, "STX");
    EXPECT_EQ(v.dialog, kPropOk);
    // The rows are freed with the dialog's close.
    EXPECT_TRUE(dlg.Page.RowList.empty());
    EXPECT_TRUE(dlg.PropScrollbox->Editors().empty());
}

// The sub-dialogs' OK changed the rows only: Cancel and Escape leave every variable (the dialog row's takes
// its form's answer, the form keeps its own edits).
TEST_F(PropertyDialogTest, CancelAndEscapeLeaveEveryRowAlsoAfterSubDialogs)
{
    // Both ways of leaving run on the same dialog, so the second pass also needs the first one to
    // have removed its rows. With old rows left over, the Row indices would point at editors bound
    // to the earlier Vars object, which no longer exists.
    for (const bool escape : {false, true}) {
        Vars v;
        const Vars before;
        FillPage(dlg.Page, v);
        const int result = ShowAndAct(dlg, [&] {
            EditEveryRow();
            if (escape)
                QTest::keyClick(&dlg, Qt::Key_Escape);
            else
                dlg.CancelBtn->click();
        });
        EXPECT_EQ(result, kPropCancel);
        EXPECT_EQ(v.color, before.color);
        EXPECT_EQ(v.font, before.font);
        // A default-built hotkey has key code 0, so the Q chosen in the list was dropped.
        EXPECT_EQ(v.hotkey.Key(), 0);
        EXPECT_EQ(v.combo, before.combo);
        EXPECT_EQ(v.editCombo, before.editCombo);
        EXPECT_EQ(v.edit, before.edit);
        EXPECT_EQ(v.memo, before.memo);
        EXPECT_EQ(v.check, before.check);
        EXPECT_EQ(v.file, before.file);
        EXPECT_EQ(v.spin, before.spin);
        EXPECT_EQ(v.range1, before.range1);
        EXPECT_DOUBLE_EQ(v.dayTime, before.dayTime);
        EXPECT_TRUE(v.format == before.format);
        EXPECT_EQ(v.sync, before.sync);
        EXPECT_EQ(v.prefix, before.prefix);
        EXPECT_EQ(v.suffix, before.suffix);
        EXPECT_EQ(v.dialog, kPropOk);
    }
}

// A click on a heading hides the rows down to the next heading and adds three dots to the caption,
// and a second click undoes both. The clicks go to the heading's panel as well as to its label,
// since either has to work.
TEST_F(PropertyDialogTest, HeadingClickCollapsesAndExpandsItsSection)
{
    Vars v;
    FillPage(dlg.Page, v);
    ShowAndAct(dlg, [&] {
        auto& eds = dlg.PropScrollbox->Editors();
        const int fullHeight = dlg.height();
        QTest::mouseClick(eds[rHeading]->PropPanel, Qt::LeftButton, {}, QPoint(5, 5));
        // isHidden() tells whether the row itself was hidden, whatever the state of its parents.
        // rColor and rDayTime are the first and last row of the section, and rFormat belongs to
        // the next one.
        EXPECT_TRUE(eds[rColor]->isHidden());
        EXPECT_TRUE(eds[rDayTime]->isHidden());
        EXPECT_FALSE(eds[rFormat]->isHidden());
        EXPECT_EQ(eds[rHeading]->HeadingLabel->text(), QStringLiteral("Allgemein..."));
        // With its rows gone the first section is just its heading, so the second heading moves up
        // directly below it.
        EXPECT_EQ(eds[rHeading2]->y(), 0 + eds[rHeading]->height());
        EXPECT_LT(dlg.height(), fullHeight);

        QTest::mouseClick(eds[rHeading2]->HeadingLabel, Qt::LeftButton);
        EXPECT_EQ(eds[rHeading2]->HeadingLabel->text(), QStringLiteral("Ausgabe..."));
        EXPECT_TRUE(eds[rDialog]->isHidden());

        QTest::mouseClick(eds[rHeading]->PropPanel, Qt::LeftButton, {}, QPoint(5, 5));
        EXPECT_FALSE(eds[rColor]->isHidden());
        EXPECT_EQ(eds[rHeading]->HeadingLabel->text(), QStringLiteral("Allgemein"));
        dlg.CancelBtn->click();
    });
}

// Checks the geometry row by row. Rows follow each other without gaps and share one width, and all
// rows except headings share one caption width, so that their value controls start in one column.
TEST_F(PropertyDialogTest, LayoutAlignsCaptionsAndFitsTheRows)
{
    Vars v;
    FillPage(dlg.Page, v);
    ShowAndAct(dlg, [&] {
        const auto& eds = dlg.PropScrollbox->Editors();
        const int nameWidth = eds[rColor]->NameWidth();
        // Running sum of the row heights, which is the expected y of the next row and, after the
        // loop, the expected total height.
        int top = 0;
        for (TPropEditor* ed : eds) {
            if (ed->Prop().Kind() != TPropKind::Caption) {
                EXPECT_EQ(ed->NameWidth(), nameWidth);
            }
            EXPECT_EQ(ed->width(), eds.front()->width());
            EXPECT_EQ(ed->y(), top);
            top += ed->height();
        }
        EXPECT_GE(nameWidth, 100);
        EXPECT_GE(eds.front()->width(), TPropEditor::kMinWidth);
        // Every value control lies inside its row.
        for (TPropEditor* ed : eds) {
            for (QWidget* c : ed->Controls()) {
                if (!c->isHidden()) {
                    EXPECT_LE(c->geometry().right(), ed->PropPanel->width()) << ed->Prop().RowCaption;
                }
            }
        }
        EXPECT_EQ(dlg.PropScrollbox->TotalHeight(), top);
        // The first value control has the focus.
        EXPECT_EQ(dlg.focusWidget(), Control<QPushButton>(dlg, rColor));
        dlg.CancelBtn->click();
    });
}

// With no rows there is no row width to follow, so the dialog keeps the width it had and its
// height shrinks to that of Panel1.
TEST_F(PropertyDialogTest, EmptyPageKeepsTheWidth)
{
    dlg.resize(260, 100);
    // Read back instead of taken as 260, since the dialog's own minimum may not allow that width.
    const int width = dlg.width();
    int shownWidth = 0, shownHeight = 0;
    ShowAndAct(dlg, [&] {
        shownWidth = dlg.width();
        shownHeight = dlg.height();
        dlg.OKBtn->click();
    });
    EXPECT_EQ(shownWidth, width);
    EXPECT_EQ(shownHeight, dlg.Panel1->height());
}

TEST_F(PropertyDialogTest, TallPageIsCutAndWidenedForTheScrollBar)
{
    // The vector gets its full size before its elements are bound to rows. Growing it afterwards
    // could move the elements and leave the rows with references to freed memory.
    std::vector<int> values(80, 0);
    for (int& v : values)
        dlg.Page.AddSpinRow("Wert", v, 0, 100, 60);
    ShowAndAct(dlg, [&] {
        EXPECT_LE(dlg.height(), dlg.maximumHeight());
        // The 18 pixels on top of the row width make room for the vertical scroll bar, so that it
        // does not cover the controls.
        EXPECT_EQ(dlg.width(), dlg.PropScrollbox->RowWidth() + 18);
        dlg.OKBtn->click();
    });
}

// The dialog's size follows the rows of the page shown, not the previous opening: a page cut by the height
// limit opened and closed again and again (OK clicked, Escape pressed) keeps its width, and a narrow page
// after it gets the width it has on a fresh dialog.
TEST_F(PropertyDialogTest, EachOpeningTakesTheWidthOfItsRows)
{
    std::vector<int> values(80, 0);
    bool check = false;
    AnsiString text = "x";
    // Opens the tall page once and returns its width. The rows are added on every call because the
    // previous close has freed them, while the variables behind them stay the same.
    auto showTall = [&](bool escape) {
        for (int& v : values)
            dlg.Page.AddSpinRow("Wert", v, 0, 100, 60);
        int width = 0;
        ShowAndAct(dlg, [&] {
            width = dlg.width();
            EXPECT_EQ(width, dlg.PropScrollbox->RowWidth() + 18);
            if (escape)
                QTest::keyClick(&dlg, Qt::Key_Escape);
            else
                QTest::mouseClick(dlg.OKBtn, Qt::LeftButton);
        });
        return width;
    };
    auto showNarrow = [&] {
        dlg.Page.AddCheckRow("An", check);
        dlg.Page.AddEditRow("Name", text, 10, 40);
        int width = 0;
        ShowAndAct(dlg, [&] {
            width = dlg.width();
            QTest::mouseClick(dlg.CancelBtn, Qt::LeftButton);
        });
        return width;
    };
    // The first opening on the unused dialog gives the reference width for the last check, so it
    // has to come before any tall page.
    const int narrow = showNarrow();
    const int tall = showTall(false);
    EXPECT_GT(tall, narrow);
    // Escape closes the openings with i = 0, 2 and 4, OK those with 1 and 3. If the 18 pixels for
    // the bar were added to the previous width, each opening would come out wider than the one
    // before.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(showTall(i % 2 == 0), tall) << "opening " << i + 2;
    EXPECT_EQ(showNarrow(), narrow);
}

// An edit row decides by its current text whether it offers a link. A plain word gives none, a
// mail address shows the button, and the same address without a name before the @ hides it again.
TEST_F(PropertyDialogTest, LinkButtonFollowsTheText)
{
    AnsiString text = "nichts";
    dlg.Page.AddEditRow("Adresse", text, 0, 200);
    ShowAndAct(dlg, [&] {
        TPropEditor* ed = dlg.PropScrollbox->Editors().front();
        auto* e = Control<QLineEdit>(dlg, 0);
        EXPECT_TRUE(ed->ChangeBtn->isHidden());
        EXPECT_EQ(ed->ChangeBtn->parentWidget(), ed->NamePanel);
        e->setText(QStringLiteral("info@example.org"));
        EXPECT_FALSE(ed->ChangeBtn->isHidden());
        // The link is built from the text in the field, not from the variable, which still holds
        // "nichts". The "mailto:" in front is added on the way to openLink.
        ed->ChangeBtn->click();
        e->setText(QStringLiteral("@example.org"));
        EXPECT_TRUE(ed->ChangeBtn->isHidden());
        dlg.CancelBtn->click();
    });
    // Stops the test unless exactly one link was opened, since the next line reads the first
    // element.
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].toString(), QStringLiteral("mailto:info@example.org"));
    EXPECT_EQ(text, "nichts");
}

// The row starts with an address that would show the link button on a normal edit row, so the
// hidden button is due to Masked alone. The flag is set on the row before the dialog opens. OK
// still writes the plain text to the variable.
TEST_F(PropertyDialogTest, MaskedRowHidesItsTextAndOffersNoLink)
{
    AnsiString secret = "info@example.org";
    dlg.Page.CreateEditRow("Password", secret, 0, 220)->Masked = true;
    ShowAndAct(dlg, [&] {
        TPropEditor* ed = dlg.PropScrollbox->Editors().front();
        auto* e = Control<QLineEdit>(dlg, 0);
        EXPECT_EQ(e->echoMode(), QLineEdit::Password);
        EXPECT_TRUE(ed->ChangeBtn->isHidden());
        e->setText(QStringLiteral("n3w"));
        dlg.OKBtn->click();
    });
    EXPECT_EQ(secret, "n3w");
}

TEST_F(PropertyDialogTest, PinButtonHelpAndCancelCaption)
{
    // The fixture's dlg was built before the language changed, so this test makes its own dialog
    // afterwards and finds the English texts in it.
    ScopedLanguage english(kEnglish);
    TDefault_Dlg d;
    EXPECT_EQ(d.CancelBtn->text(), QStringLiteral("&Cancel"));
    EXPECT_EQ(d.PinBtn->toolTip(), QStringLiteral("Pins connections..."));
    bool runtime = false;
    std::vector<int> help;
    QString pinCaption;
    // The mode is asked for through a callback, so changing runtime between the passes is enough
    // to switch the same dialog.
    d.RuntimeMode = [&] { return runtime; };
    d.OnHelp = [&](int ctx) { help.push_back(ctx); };
    d.OnPinClick = [&](const QString& c) { pinCaption = c; };
    bool b = false;
    for (const bool rt : {false, true}) {
        runtime = rt;
        d.Page.Caption = "Karte";
        d.Page.HelpContext = 18100;
        d.Page.ShowPinBtn = true;
        d.Page.AddCheckRow("x", b);
        ShowAndAct(d, [&] {
            EXPECT_FALSE(d.PinBtn->isHidden());
            d.PinBtn->click();
            QTest::keyClick(&d, Qt::Key_F1);
            d.OKBtn->click();
        });
        // The pin button belongs to the page shown: closing hides it, and the next page has to ask
        // for it again with ShowPinBtn.
        EXPECT_TRUE(d.PinBtn->isHidden());
        EXPECT_EQ(pinCaption, QStringLiteral("Karte"));
    }
    EXPECT_EQ(help, std::vector<int>{18100}); // none in runtime mode
}

// Shows a page that is not the dialog's own Page. Its ShowModal goes through the installed
// services, which display the rows in the dlg they were given, so the callback can work on dlg as
// usual.
TEST_F(PropertyDialogTest, ShowModalThroughTheInstalledServices)
{
    // A copy of the fixture's services, taken before the next line replaces them and put back as
    // the last step.
    PropPageServices keep = GetPropPageServices();
    InstallPropPageServices(&dlg);
    bool b = false;
    TPropPage page;
    page.AddCheckRow("x", b);
    QTimer::singleShot(0, &dlg, [&] {
        QTest::mouseClick(Control<QCheckBox>(dlg, 0), Qt::LeftButton, {}, QPoint(5, 5));
        dlg.OKBtn->click();
    });
    EXPECT_EQ(page.ShowModal(), kPropOk);
    EXPECT_TRUE(b);
    SetPropPageServices(std::move(keep));
}

// A change handler alters only row objects, and the open widgets have to follow at once, in their
// enabled state as well as in the list's selected entry.
TEST_F(PropertyDialogTest, RowsGreyWhileAnotherRowSaysTheyDoNotApply)
{
    int role = 0, range = 2;
    AnsiString host = "127.0.0.1";
    TComboProp* type = dlg.Page.AddComboRow("Typ", role, {"Client", "Server"}, 120);
    TEditProp* hostRow = dlg.Page.CreateEditRow("Host", host, 0, 120);
    TComboProp* rangeRow = dlg.Page.AddComboRow("Bereich", range, {"a", "b", "c"}, 120);
    // The handler greys two rows and puts the list back to its first entry.
    type->OnChange = [hostRow, rangeRow](TProp& row) {
        // When the handler runs, the row's ItemIndex already holds the new choice, 1 for "Server",
        // so client is false and both other rows are switched off.
        const bool client = static_cast<TComboProp&>(row).ItemIndex == 0;
        hostRow->Enabled = rangeRow->Enabled = client;
        if (!client)
            rangeRow->ItemIndex = 0;
    };
    // The start values are the opposite of what is expected, so the checks fail if the callback
    // never ran.
    bool before = false, after = true, rangeEnabled = true;
    int shownRange = -1;
    QColor captionAfter;
    ShowAndAct(dlg, [&] {
        TPropEditor* hostEditor = dlg.PropScrollbox->Editors()[1];
        before = hostEditor->PropPanel->isEnabled();
        Control<QComboBox>(dlg, 0)->setCurrentIndex(1);
        after = hostEditor->PropPanel->isEnabled();
        captionAfter = hostEditor->NameLabel->palette().color(QPalette::WindowText);
        shownRange = Control<QComboBox>(dlg, 2)->currentIndex();
        rangeEnabled = Control<QComboBox>(dlg, 2)->isEnabled();
        dlg.OKBtn->click();
    });
    EXPECT_TRUE(before);
    EXPECT_FALSE(after);
    EXPECT_EQ(captionAfter, QColor(128, 128, 128));
    EXPECT_EQ(shownRange, 0);
    EXPECT_FALSE(rangeEnabled);
    EXPECT_EQ(role, 1);
    // The list started at 2. The handler's 0 reached the variable at OK although the row was
    // disabled by then.
    EXPECT_EQ(range, 0);
}

// In zoom mode a step on a scroll bar sends a zoom signal and leaves the bar where it was;
// otherwise it scrolls.
TEST(PropertyScrollBox, ZoomModeTurnsBarStepsIntoZoom)
{
    TScrollBoxEx box;
    auto* inner = new QWidget;
    // The content is far larger than the box, so both bars have room to move. Without a range a
    // triggered step would change nothing.
    inner->resize(2000, 2000);
    box.setWidget(inner);
    box.resize(200, 200);
    box.show();
    int up = 0, down = 0, scrolls = 0;
    QObject::connect(&box, &TScrollBoxEx::OnZoomUp, [&] { ++up; });
    QObject::connect(&box, &TScrollBoxEx::OnZoomDown, [&] { ++down; });
    QObject::connect(&box, &TScrollBoxEx::OnScroll, [&](int, bool) { ++scrolls; });

    box.verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(box.verticalScrollBar()->value(), box.verticalScrollBar()->singleStep());
    EXPECT_EQ(scrolls, 1);

    box.WillsteZoom = true;
    const int v = box.verticalScrollBar()->value();
    // A step back zooms up and a step forward zooms down, and a page step counts as one zoom just
    // like a single step.
    box.verticalScrollBar()->triggerAction(QAbstractSlider::SliderPageStepSub);
    box.verticalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(up, 1);
    EXPECT_EQ(down, 1);
    EXPECT_EQ(box.verticalScrollBar()->value(), v);

    // The horizontal bar zooms once the mouse lets go.
    box.horizontalScrollBar()->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(down, 1);
    QTest::mouseRelease(box.horizontalScrollBar(), Qt::LeftButton);
    EXPECT_EQ(down, 2);
    EXPECT_EQ(box.horizontalScrollBar()->value(), 0);
    // Still the one scroll from before WillsteZoom was set, so zooming sends no scroll signal.
    EXPECT_EQ(scrolls, 1);
}

TEST(PropertyColors, WindowsColourConversion)
{
    // The bytes of a TColor run blue, green, red from high to low: 0x00336699 is blue 0x33, green
    // 0x66 and red 0x99.
    EXPECT_EQ(ColorToQColor(0x00336699), QColor(0x99, 0x66, 0x33));
    EXPECT_EQ(QColorToColor(QColor(0x99, 0x66, 0x33)), 0x00336699);
    // With the high bit set the value names a system colour by index and holds no colour bytes,
    // yet it must still give a usable colour.
    EXPECT_TRUE(ColorToQColor(static_cast<TColor>(0x8000000F)).isValid()); // clBtnFace
}

TEST(PropertyColors, PickColorKeepsCustomColoursInColorsDat)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The colour file is looked up below the program folder, so pointing that folder to the
    // temporary directory keeps the test away from real settings.
    SetProgramFolder(dir.path());
    QDir(dir.path()).mkpath(QStringLiteral("Settings"));
    const QString file = dir.filePath(QStringLiteral("Settings/Colors.dat"));
    {
        // The block closes the file, so its text is written out before PickColor reads it.
        QFile f(file);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("ColorA=0000FF\nColorB=00FF00\n");
    }
    ASSERT_EQ(CustomColorsFile(), file);

    QColor seenCustomA;
    auto answer = [&](bool accept) {
        // PickColor blocks in its own modal dialog, so the answer is scheduled beforehand and runs
        // in that dialog's event loop. accept is captured by value because answer() has returned
        // by then.
        QTimer::singleShot(0, [&seenCustomA, accept] {
            auto* cd = qobject_cast<QColorDialog*>(QApplication::activeModalWidget());
            ASSERT_NE(cd, nullptr);
            seenCustomA = QColorDialog::customColor(0);
            QColorDialog::setCustomColor(2, QColor(1, 2, 3));
            cd->setCurrentColor(QColor(0x10, 0x20, 0x30));
            accept ? cd->accept() : cd->reject();
        });
    };
    answer(false);
    // A rejected dialog gives back the colour passed in, although another one had been selected.
    // The custom colour seen meanwhile is red, as ColorA=0000FF in the file says.
    EXPECT_EQ(PickColor(0x00ABCDEF), 0x00ABCDEF);
    EXPECT_EQ(seenCustomA, QColor(0xFF, 0, 0));

    answer(true);
    EXPECT_EQ(PickColor(0x00ABCDEF), 0x00302010);
    CustomColors back;
    // Starts from zeros, so the values checked below can only come from the file. The third one,
    // set in the dialog as (1, 2, 3), is stored as 0x030201.
    back.fill(0);
    ASSERT_TRUE(LoadCustomColors(file, back));
    EXPECT_EQ(back[0], 0x0000FF);
    EXPECT_EQ(back[1], 0x00FF00);
    EXPECT_EQ(back[2], 0x030201);
    SetProgramFolder(QString());
}

// One choice reworks the open page: it fills a list, shows and renames a row, and changes the
// title and the pin button. The handler writes only to rows and page, and the widgets have to
// follow while the dialog stays open.
TEST_F(PropertyDialogTest, HandlersHideRowsRefillListsAndRenameWhileOpen)
{
    int device = 0, sub = 0, mode = 0;
    dlg.Page.Caption = "Device";
    dlg.Page.ShowPinBtn = true;
    TComboProp* deviceRow = dlg.Page.AddComboRow("Device", device, {"NONE", "A"}, 120);
    TComboProp* subRow = dlg.Page.AddComboRow("Subdevice", sub, {}, 120);
    TComboProp* modeRow = dlg.Page.AddComboRow("Mode", mode, {"x"}, 120);
    modeRow->Shown = false;
    dlg.Page.PinBtnEnabled = false;
    deviceRow->OnChange = [&](TProp&) {
        // The items come first, because index 1 has no entry to point at while the list is empty.
        subRow->Items = {"SUB 0", "SUB 1"};
        subRow->ItemIndex = 1;
        modeRow->Shown = true;
        modeRow->RowCaption = "DIR 0..7";
        dlg.Page.Caption = "IDS A";
        dlg.Page.PinBtnEnabled = true;
        // Comes after the row is shown, so that the new height counts it.
        dlg.Page.FitToRows();
    };
    bool hiddenBefore = false, shownAfter = false, pinBefore = true, pinAfter = false;
    int heightBefore = 0, heightAfter = 0, items = 0;
    QString caption, title;
    ShowAndAct(dlg, [&] {
        // A row with Shown = false still has an editor, so position 2 is valid before the row
        // appears.
        TPropEditor* modeEditor = dlg.PropScrollbox->Editors()[2];
        hiddenBefore = modeEditor->isHidden();
        heightBefore = dlg.height();
        pinBefore = dlg.PinBtn->isEnabled();
        Control<QComboBox>(dlg, 0)->setCurrentIndex(1);
        shownAfter = !modeEditor->isHidden();
        heightAfter = dlg.height();
        items = Control<QComboBox>(dlg, 1)->count();
        caption = modeEditor->NameLabel->text();
        title = dlg.windowTitle();
        pinAfter = dlg.PinBtn->isEnabled();
        dlg.OKBtn->click();
    });
    EXPECT_TRUE(hiddenBefore);
    EXPECT_TRUE(shownAfter);
    EXPECT_GT(heightAfter, heightBefore);
    EXPECT_EQ(items, 2);
    EXPECT_EQ(caption, QStringLiteral("DIR 0..7"));
    EXPECT_EQ(title, QStringLiteral("IDS A"));
    EXPECT_FALSE(pinBefore);
    EXPECT_TRUE(pinAfter);
    // The index set by the handler is written at OK like a choice made by hand.
    EXPECT_EQ(sub, 1);
}

// The width a caller gives a list, spin box or text field is its least: it grows to its widest item, its
// widest value or its stored text, also when a choice refills a list, and a row caption renamed by a choice
// shows whole.
TEST_F(PropertyDialogTest, ControlsTakeTheirRowsWidthAndGrowToTheirTexts)
{
    int shortChoice = 0, longChoice = 0, spin = 0, refilled = 0;
    AnsiString editCombo = "x", shortText = "ab",
               longText = "http://www.example.com/a/rather/long/address/index.html";
    AnsiString low = "-1E+0012", high = "1E+0012";
    bool filter = false;
    TPropPage& page = dlg.Page;
    TComboProp* chooser = page.AddComboRow("Kurz", shortChoice, {"A", "B"}, 200);
    page.AddComboRow("Lang", longChoice, {"Aus", "Wippschalter mit Beleuchtung II"}, 60);
    page.AddEditComboRow("Liste", editCombo, {"x", "Digitalausgang 3.3 V/5 V"}, 50);
    page.AddEditRow("Kurzer Text", shortText, 0, 120);
    page.AddEditRow("Langer Text", longText, 0, 120);
    page.AddSpinRow("Zahl", spin, -1000000000, 1000000000, 40);
    TComboProp* list = page.AddComboRow("Nachgefüllt", refilled, {"1"}, 60);
    page.AddRangeRow("Grenze [min/max]", low, high);
    TCheckProp* named = page.AddCheckRow("Note", filter);
    chooser->OnChange = [&](TProp&) {
        // Neither handler lays the page out again.
        list->Items = {"1", "Logarithmisch Rechts"};
        named->RowCaption = "Control Change";
    };
    // One expectation: the given control of the given row is wider than least when grows is set,
    // and otherwise exactly least.
    struct Width {
        int row, control, least;
        bool grows;
    };
    // Rows 1, 2, 4 and 5 grow for a long item, a stored text or the ten-digit limits of the spin
    // box, while rows 0 and 3 keep the width they were given. In row 7 "-1E+0012" outgrows the 64
    // pixels and "1E+0012" does not. Row 6 is measured separately because it changes during the
    // test.
    const Width widths[] = {{0, 0, 200, false}, {1, 0, 60, true}, {2, 0, 50, true}, {3, 0, 120, false},
                            {4, 0, 120, true},  {5, 0, 40, true}, {7, 0, 64, true}, {7, 1, 64, false}};
    std::vector<std::string> before, after;
    int listBefore = 0, listAfter = 0;
    ShowAndAct(dlg, [&] {
        before = test::UnreadableTexts(dlg);
        for (const Width& w : widths) {
            const QWidget* c =
                dlg.PropScrollbox->Editors()[std::size_t(w.row)]->Controls()[std::size_t(w.control)];
            if (w.grows)
                EXPECT_GT(c->width(), w.least) << "row " << w.row << " control " << w.control;
            else
                EXPECT_EQ(c->width(), w.least) << "row " << w.row << " control " << w.control;
        }
        listBefore = Control<QComboBox>(dlg, 6)->width();
        // The Down key moves the first list from "A" to "B", which runs the handler that refills
        // row 6 and renames row 8.
        QTest::keyClick(Control<QComboBox>(dlg, 0), Qt::Key_Down);
        // Lets pending layout and resize events run, so that the second measurement sees the final
        // widths.
        QApplication::processEvents();
        after = test::UnreadableTexts(dlg);
        listAfter = Control<QComboBox>(dlg, 6)->width();
        dlg.CancelBtn->click();
    });
    EXPECT_EQ(before, std::vector<std::string>());
    EXPECT_EQ(after, std::vector<std::string>());
    // The single item "1" fits into 60 pixels. Only the refill with "Logarithmisch Rechts" makes
    // the list wider.
    EXPECT_EQ(listBefore, 60);
    EXPECT_GT(listAfter, 60);
}

} // namespace
} // namespace mx
