/*
 * Runs property pages without a window. Rows added to a TPropPage are bound to variables, a
 * callback given to Run edits the rows' fields, and its result decides whether the edits are
 * written back or dropped. Sub-dialogs, the page dialog and the link opener are services set for
 * the whole process, which ScopedServices replaces for a test and then restores. Further tests
 * cover collapsing sections, the options section, the recognition of links in text rows and the
 * file of custom colours.
 */
#include "core/property_page.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "core/hotkey.h"
#include "core/numtext.h"
#include "core/translation.h"

namespace mx {
namespace {

// Replaces the page services for one test; the sub-dialogs answer from the fixture's fields.
class ScopedServices {
public:
    // SetPropPageServices hands back the set it replaces, which the destructor installs again.
    // Scopes may nest, as in tests that override the fixture's services, but they must end in
    // reverse order.
    explicit ScopedServices(PropPageServices s) : m_previous(SetPropPageServices(std::move(s))) {}
    ~ScopedServices() { SetPropPageServices(std::move(m_previous)); }

private:
    PropPageServices m_previous;
};

// Every variable a page with every row kind binds.
struct Vars {
    // The starting values differ from what EditEveryRow enters, for instance 5 against 7 in the
    // spin row, so a write that is missing or not wanted shows up.
    TColor color = 0x0000FF;
    QFont font{QStringLiteral("Sans"), 10};
    THotkey hotkey;
    int combo = 1;
    int imageCombo = 0;
    AnsiString editCombo = "alpha";
    AnsiString edit = "Text";
    std::vector<AnsiString> memo{"a", "b"};
    bool check = false;
    AnsiString file = "in.txt";
    AnsiString saveFile = "out.txt";
    int spin = 5;
    AnsiString range1 = "1", range2 = "9";
    double dayTime = 45000.5; // a date and 12:00:00
    TFormat format;
    AnsiString sync = "$0D";
    AnsiString prefix = "\"<\"", suffix = "\">\"";
    int dialog = 0;
    int dialogAnswer = kPropOk; // what the dialog row's form answers
};

// Typed pointers to the rows, so that tests can edit them without casts. They are borrowed: the
// rows belong to the page's RowList.
struct AllRows {
    TCaptionProp* caption;
    TColorProp* color;
    TFontNameProp* fontName;
    TFontStyleProp* fontStyle;
    THotkeyProp* hotkey;
    TComboProp* combo;
    TImageComboProp* imageCombo;
    TEditComboProp* editCombo;
    TEditProp* edit;
    TMemoProp* memo;
    TCheckProp* check;
    TFileProp* file;
    TSaveFileProp* saveFile;
    TSpinProp* spin;
    TRangeProp* range;
    TDayTimeProp* dayTime;
    TFormatProp* format;
    TSyncProp* sync;
    TFrameProp* frame;
    TDialogProp* dialog;
};

// The rows refer to the members of v, which must therefore outlive their use. dialogShown may be
// null; otherwise it counts how often the dialog row's form was shown.
AllRows FillPage(TPropPage& page, Vars& v, int* dialogShown = nullptr)
{
    AllRows r{};
    r.caption = page.AddCaptionRow("Allgemein");
    r.color = page.AddColorRow("Farbe", v.color);
    r.fontName = page.AddFontNameRow("Schriftart", v.font);
    // Bound to the same font as the row before. Each of the two may write only its own part,
    // family and size here and style there, or the later one would undo the earlier.
    r.fontStyle = page.AddFontStyleRow("Stil", v.font);
    r.hotkey = page.AddHotkeyRow("Hotkey", v.hotkey, {"Ein", "Aus"});
    r.combo = page.AddComboRow("Modus", v.combo, {"A", "B", "C"}, 100);
    r.imageCombo =
        page.AddImageComboRow("Typ", v.imageCombo, {"x", "y"}, 80,
                              {QImage(16, 12, QImage::Format_RGB32), QImage(16, 30, QImage::Format_RGB32)});
    r.editCombo = page.AddEditComboRow("Server", v.editCombo, {"alpha", "beta"}, 120);
    r.edit = page.CreateEditRow("Text", v.edit, 0, 150);
    r.memo = page.AddMemoRow("Zeilen", v.memo, 200, 60);
    r.check = page.AddCheckRow("Aktivieren", v.check);
    r.file = page.AddFileRow("Datei", v.file, 0, 250, "Datei (*.*)|*.*", "");
    r.saveFile = page.AddSaveFileRow("Datei", v.saveFile, 0, 250, "Text (*.txt)|*.txt", "txt");
    r.spin = page.AddSpinRow("Anzahl", v.spin, 1, 10, 60);
    r.range = page.AddRangeRow("Bereich", v.range1, v.range2);
    r.dayTime = page.AddDayTimeRow("Zeit", v.dayTime);
    r.format = page.AddFormatRow("Format", v.format);
    r.sync = page.AddSyncRow("Sync", v.sync);
    r.frame = page.AddFrameRow("Rahmen", v.prefix, v.suffix);
    // v is captured by reference and the answer read at the click, so a test can still change
    // dialogAnswer after the page has been filled.
    r.dialog = page.AddDialogRow("Abfolgen", v.dialog, [dialogShown, &v](const AnsiString&) {
        if (dialogShown)
            ++*dialogShown;
        return v.dialogAnswer;
    });
    return r;
}

// Edits every row as a user would, including the change buttons of the rows with a sub-dialog.
void EditEveryRow(const AllRows& r)
{
    // Goes through the pickColor service, so the colour that results depends on the services
    // installed at this moment.
    r.color->ChangeClick();
    r.fontName->FontName = QStringLiteral("Serif");
    r.fontName->FontSize = 14;
    r.fontStyle->Bold = true;
    r.fontStyle->Under = true;
    r.hotkey->KeyIndex = KeyIndexOfCode('K');
    r.hotkey->Ctrl = true;
    r.hotkey->ItemIndex = 1;
    r.combo->ItemIndex = 2;
    r.imageCombo->ItemIndex = 1;
    r.editCombo->Text = "gamma";
    r.edit->Text = "Neu";
    r.memo->Lines = {"x", "y", "z"};
    r.check->Checked = true;
    r.file->Text = "other.txt";
    r.saveFile->Text = "result.txt";
    // SetValue keeps the number inside the row's range, 1 to 10 on this page, so 7 goes in
    // unchanged.
    r.spin->SetValue(7);
    r.range->Text1 = "2";
    r.range->Text2 = "8";
    r.dayTime->Hour = 7;
    r.dayTime->Minute = 8;
    r.dayTime->Second = 9;
    r.format->ChangeClick();
    r.sync->ChangeClick();
    r.frame->ChangeClick();
    r.dialog->ChangeClick();
}

class PropertyPageTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The table is shared by the whole process and needs building only once, whichever test
        // comes first.
        if (!TranslationTableBuilt())
            BuildTranslationTable();
        PropPageServices s;
        s.pickColor = [](TColor& c) {
            c = 0x00FF00;
            return true;
        };
        // Changes two fields of the copy it is given and leaves the apply-to-all flag as it came.
        s.editFormat = [](const AnsiString&, TFormat& f, bool, bool&) {
            f.KindBits = fkHexadecimal;
            f.DigitCount = 4;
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
        m_services = std::make_unique<ScopedServices>(std::move(s));
    }
    // Puts the earlier services back after each test, so that no test inherits these answers.
    void TearDown() override { m_services.reset(); }

    std::unique_ptr<ScopedServices> m_services;
};

TEST_F(PropertyPageTest, OkWritesEveryRowBack)
{
    Vars v;
    TPropPage page;
    int shown = 0;
    const AllRows r = FillPage(page, v, &shown);
    // Run passes the page to the callback in place of a dialog. With kPropOk it writes the rows
    // back, and whatever the result it empties the page.
    const int result = page.Run([&](TPropPage& p) {
        EXPECT_EQ(&p, &page);
        EditEveryRow(r);
        return kPropOk;
    });
    EXPECT_EQ(result, kPropOk);
    EXPECT_EQ(v.color, 0x00FF00);
    EXPECT_EQ(v.font.family(), QStringLiteral("Serif"));
    EXPECT_EQ(v.font.pointSize(), 14);
    EXPECT_TRUE(v.font.bold());
    EXPECT_TRUE(v.font.underline());
    // Only bold and underline were set, so a style nobody touched must come through unchanged.
    EXPECT_FALSE(v.font.italic());
    EXPECT_EQ(v.hotkey.Key(), 'K');
    EXPECT_EQ(v.hotkey.ShiftState(), kCtrlBit);
    EXPECT_EQ(v.hotkey.ListIndex(), 1);
    EXPECT_EQ(v.combo, 2);
    EXPECT_EQ(v.imageCombo, 1);
    EXPECT_EQ(v.editCombo, "gamma");
    EXPECT_EQ(v.edit, "Neu");
    EXPECT_EQ(v.memo, (std::vector<AnsiString>{"x", "y", "z"}));
    EXPECT_TRUE(v.check);
    EXPECT_EQ(v.file, "other.txt");
    EXPECT_EQ(v.saveFile, "result.txt");
    EXPECT_EQ(v.spin, 7);
    EXPECT_EQ(v.range1, "2");
    EXPECT_EQ(v.range2, "8");
    // The row knows only a time of day: 7:08:09 is 25689 seconds, divided by 86400 about 0.2973.
    // The 45000 days of the starting value are not kept.
    EXPECT_DOUBLE_EQ(v.dayTime, (7 * 3600 + 8 * 60 + 9) / 86400.0); // the date part is gone
    EXPECT_EQ(v.format.KindBits, fkHexadecimal);
    EXPECT_EQ(v.sync, "$0A");
    EXPECT_EQ(v.prefix, "STX");
    EXPECT_EQ(v.suffix, "ETX");
    EXPECT_EQ(v.dialog, kPropOk);
    EXPECT_EQ(shown, 1);
    // The page is empty again for the next caller.
    EXPECT_TRUE(page.RowList.empty());
    // The height goes back to 0 with the rows, or the next page built on this object would start
    // too far down.
    EXPECT_EQ(page.TotalHeight, 0);
}

// A sub-dialog answered with OK changes the row's copy only: the page's Cancel leaves every variable. The
// dialog row's variable takes its form's answer (the form keeps what it edits until the page's OK).
TEST_F(PropertyPageTest, CancelLeavesEveryVariableAlsoAfterSubDialogs)
{
    Vars v;
    // A second set with the starting values, against which the variables are compared after
    // Cancel.
    const Vars before;
    TPropPage page;
    const AllRows r = FillPage(page, v);
    bool colorChanged = false, formatChanged = false;
    const int result = page.Run([&](TPropPage&) {
        EditEveryRow(r);
        // The flags are copied out inside the callback, while the page still holds its rows.
        colorChanged = r.color->Changed;
        formatChanged = r.format->Changed;
        // The rows show what their sub-dialogs answered.
        EXPECT_EQ(r.format->Format().KindBits, fkHexadecimal);
        EXPECT_EQ(r.format->KindText(), FormatKindText(fkHexadecimal));
        EXPECT_EQ(r.sync->Text, "$0A");
        // The button shows both parts of the framing with " // " between them.
        EXPECT_EQ(r.frame->Text(), "STX // ETX");
        return kPropCancel;
    });
    EXPECT_EQ(result, kPropCancel);
    EXPECT_TRUE(colorChanged);
    EXPECT_TRUE(formatChanged);
    EXPECT_EQ(v.color, before.color);
    EXPECT_EQ(v.font, before.font);
    EXPECT_EQ(v.hotkey.Key(), 0);
    EXPECT_EQ(v.hotkey.ShiftState(), 0);
    EXPECT_EQ(v.combo, before.combo);
    EXPECT_EQ(v.imageCombo, before.imageCombo);
    EXPECT_EQ(v.editCombo, before.editCombo);
    EXPECT_EQ(v.edit, before.edit);
    EXPECT_EQ(v.memo, before.memo);
    EXPECT_EQ(v.check, before.check);
    EXPECT_EQ(v.file, before.file);
    EXPECT_EQ(v.saveFile, before.saveFile);
    EXPECT_EQ(v.spin, before.spin);
    EXPECT_EQ(v.range1, before.range1);
    EXPECT_EQ(v.range2, before.range2);
    EXPECT_DOUBLE_EQ(v.dayTime, before.dayTime);
    EXPECT_TRUE(v.format == before.format);
    EXPECT_EQ(v.sync, before.sync);
    EXPECT_EQ(v.prefix, before.prefix);
    EXPECT_EQ(v.suffix, before.suffix);
    // The exception on this page: the variable gets the form's answer at the click, so Cancel does
    // not take it back.
    EXPECT_EQ(v.dialog, kPropOk);
    EXPECT_TRUE(page.RowList.empty());
}

// OK without an edit writes nothing through the format, synchronisation and framing rows; a sub-dialog left
// with OK but without a change neither.
TEST_F(PropertyPageTest, SubDialogRowsWriteOnlyWhatTheirSubDialogsChanged)
{
    for (const bool openSubDialogs : {false, true}) {
        SCOPED_TRACE(openSubDialogs ? "sub-dialogs left with OK unchanged" : "untouched");
        PropPageServices s;
        // These services answer OK without touching their arguments, which separates "confirmed"
        // from "changed".
        s.editFormat = [](const AnsiString&, TFormat&, bool, bool&) { return true; };
        s.editSync = [](const AnsiString&, AnsiString&) { return true; };
        s.editFrame = [](const AnsiString&, AnsiString&, AnsiString&) { return true; };
        ScopedServices scoped(std::move(s));
        int writes = 0;
        AnsiString sync = "13", prefix = "$02", suffix = "$03";
        // Wraps a text in a getter and a counting setter. Comparing values alone would miss a
        // write that stores the same text again.
        const auto counted = [&writes](AnsiString& var) {
            return VarRef<AnsiString>([&var] { return var; },
                                      [&var, &writes](const AnsiString& t) {
                                          var = t;
                                          ++writes;
                                      });
        };
        TFormat format;
        format.KindBits = fkHexadecimal;
        format.DigitCount = 4;
        // The format has no counting setter, so it is compared with this copy instead.
        const TFormat read = format;
        TPropPage page;
        TFormatProp* f = page.AddFormatRow("Format", format);
        TSyncProp* y = page.AddSyncRow("Trennzeichen", counted(sync));
        TFrameProp* r = page.AddFrameRow("Rahmen", counted(prefix), counted(suffix));
        EXPECT_EQ(page.Run([&](TPropPage&) {
            if (openSubDialogs) {
                f->ChangeClick();
                y->ChangeClick();
                r->ChangeClick();
            }
            return kPropOk;
        }),
                  kPropOk);
        // Neither the untouched rows nor those whose sub-dialog was confirmed unchanged may call a
        // setter.
        EXPECT_EQ(writes, 0);
        EXPECT_TRUE(format == read);
        EXPECT_FALSE(f->Changed);
    }
}

TEST_F(PropertyPageTest, SubDialogCancelKeepsValuesAndFlags)
{
    PropPageServices s;
    s.pickColor = [](TColor& c) {
        // Changes its argument and then refuses. The row must have handed over a copy, or the
        // refused value would remain in it.
        c = 0x123456;
        return false;
    };
    s.editFormat = [](const AnsiString&, TFormat& f, bool, bool&) {
        f.KindBits = fkBinary;
        return false;
    };
    s.editSync = [](const AnsiString&, AnsiString& t) {
        t = "x";
        return false;
    };
    s.editFrame = [](const AnsiString&, AnsiString& p, AnsiString&) {
        p = "x";
        return false;
    };
    // Placed on top of the fixture's services, which come back at the end of the test.
    ScopedServices scoped(std::move(s));
    Vars v;
    TPropPage page;
    AllRows r = FillPage(page, v);
    // Set after the page has been filled; the dialog row asks for the answer only when it is
    // clicked.
    v.dialogAnswer = kPropCancel;
    EditEveryRow(r);
    EXPECT_EQ(r.color->Color, 0x0000FF);
    EXPECT_TRUE(r.color->Changed); // the colour row marks itself whatever the colour dialog answered
    EXPECT_FALSE(r.format->Changed);
    EXPECT_EQ(v.format.KindBits, fkFloat);
    EXPECT_EQ(v.sync, "$0D");
    // Read without Run or Apply, so this also shows that the edits of a row do not reach its
    // variable on their own.
    EXPECT_EQ(v.prefix, "\"<\"");
    EXPECT_EQ(v.dialog, kPropCancel); // the variable always receives the form's result
    EXPECT_FALSE(r.dialog->Changed);
}

TEST_F(PropertyPageTest, FormatRowOffersApplyToAllOnlyWithHandler)
{
    bool offered = true;
    bool all = true;
    PropPageServices s;
    // The third argument tells the dialog whether to offer "apply to all"; through the last one it
    // reports whether the user ticked it.
    s.editFormat = [&](const AnsiString& caption, TFormat& f, bool offer, bool& toAll) {
        EXPECT_EQ(caption, "Kanal 1");
        offered = offer;
        f.SuffixText = " V";
        toAll = all;
        return true;
    };
    ScopedServices scoped(std::move(s));
    TFormat fmt, other;
    TPropPage page;
    TFormatProp* row = page.AddFormatRow("Kanal 1", fmt);
    TFormatProp* second = page.AddFormatRow("Kanal 2", other);
    row->ChangeClick();
    // Without a handler the choice is not offered. The service still sets the flag to true, and
    // the row must cope with that.
    EXPECT_FALSE(offered);
    EXPECT_EQ(row->Format().SuffixText, " V");
    EXPECT_EQ(fmt.SuffixText, "") << "the format changes only with OK of the page";
    EXPECT_TRUE(row->Changed);

    // Ticked: the handler gets the row's copy and shows it on the page's other rows.
    int applied = 0;
    row->OnApplyToAll = [&](const TFormat& f) {
        // The same object and not a copy: the handler sees the format as the row now holds it,
        // already with the dialog's changes.
        EXPECT_EQ(&f, &row->Format());
        // SetFormat marks the second row as changed. Without that mark Apply would skip it, and "
        // V" would not reach its variable.
        second->SetFormat(f);
        ++applied;
    };
    row->ChangeClick();
    EXPECT_TRUE(offered);
    EXPECT_EQ(applied, 1);
    EXPECT_EQ(second->Format().SuffixText, " V");
    EXPECT_TRUE(second->Changed);
    EXPECT_EQ(other.SuffixText, "");
    // Not ticked: the handler is not called.
    all = false;
    // The dialog answers OK again but with the flag off, so the row changes alone and the count
    // stays at 1.
    row->ChangeClick();
    EXPECT_EQ(applied, 1);
    // Apply writes the rows back without going through Run. Up to here both variables still had an
    // empty suffix.
    page.Apply();
    EXPECT_EQ(fmt.SuffixText, " V");
    EXPECT_EQ(other.SuffixText, " V");
}

TEST_F(PropertyPageTest, DialogRowShowsItsFormAndWithoutOneDoesNothing)
{
    int shown = 0;
    int var = -1;
    TPropPage page;
    TDialogProp* row = page.AddDialogRow("Abfolgen", var, [&](const AnsiString& caption) {
        EXPECT_EQ(caption, "Abfolgen");
        ++shown;
        return kPropOk;
    });
    row->ChangeClick();
    EXPECT_EQ(shown, 1);
    // Written at the click, without Run or Apply.
    EXPECT_EQ(var, kPropOk);
    EXPECT_TRUE(row->Changed);

    int untouched = 42;
    TDialogProp* empty = page.AddDialogRow("Leer", untouched, {});
    // An empty function must be caught before the call. The variable keeps its 42 and the row is
    // not marked as changed.
    empty->ChangeClick();
    EXPECT_EQ(untouched, 42);
    EXPECT_FALSE(empty->Changed);
}

TEST_F(PropertyPageTest, GetterSetterBinding)
{
    int stored = 3, sets = 0;
    TPropPage page;
    // The row is bound to two functions instead of a variable: it reads through the first when it
    // is created and writes through the second.
    TComboProp* row = page.AddComboRow("Modus",
                                       VarRef<int>([&] { return stored; },
                                                   [&](const int& v) {
                                                       stored = v;
                                                       ++sets;
                                                   }),
                                       {"a", "b", "c", "d"}, 80);
    EXPECT_EQ(row->ItemIndex, 3);
    row->ItemIndex = 0;
    EXPECT_EQ(page.Run([](TPropPage&) { return kPropOk; }), kPropOk);
    EXPECT_EQ(stored, 0);
    // Exactly one call on OK; setting ItemIndex must not call the setter by itself.
    EXPECT_EQ(sets, 1);
}

// A font held in pixels (a panel element's stored Windows height) shows its size in points at 96 pixels per
// inch; OK keeps the pixel size unless another size was chosen, which stays a pixel size.
TEST_F(PropertyPageTest, PixelFontShowsPointsAndKeepsItsPixels)
{
    // Points are pixels times 72/96: 12 gives 9, 14 gives 10.5 and so 11, 19 gives 14.25 and so
    // 14. A chosen size goes the other way: 14 points are 18.67, so 19 pixels. An unchanged 14
    // must not take that road, since 11 points would come back as 15 pixels.
    const struct {
        int pixels;
        int shown;      // points
        int chosen;     // 0: unchanged
        int afterwards; // pixels
    } cases[] = {{12, 9, 0, 12}, {14, 11, 0, 14}, {19, 14, 0, 19}, {12, 9, 14, 19}, {14, 11, 12, 16}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pixels);
        QFont font(QStringLiteral("Arial"));
        font.setPixelSize(c.pixels);
        TPropPage page;
        TFontNameProp* row = page.AddFontNameRow("Schriftart", font);
        // The size shown is rounded, so it cannot tell by itself what was stored; the row has to
        // notice whether the user changed it.
        EXPECT_EQ(row->FontSize, c.shown);
        if (c.chosen)
            row->FontSize = c.chosen;
        EXPECT_EQ(page.Run([](TPropPage&) { return kPropOk; }), kPropOk);
        EXPECT_EQ(font.pixelSize(), c.afterwards);
    }
}

TEST_F(PropertyPageTest, HotkeyWithoutNamedKeyStoresNoKey)
{
    THotkey hk;
    // A key without an entry in the list of names is shown as index 0, "no key", and OK then
    // stores 0.
    hk.SetKey(0x70); // F1: not a digit, letter or space
    // The bit 0x08 has no button on the row. It must survive the write-back, so the row may change
    // only the bits it shows.
    hk.SetShiftState(kAltBit | 0x08);
    TPropPage page;
    THotkeyProp* row = page.AddHotkeyRow("Hotkey", hk);
    EXPECT_EQ(row->KeyIndex, 0);
    EXPECT_EQ(HotkeyNames()[static_cast<std::size_t>(row->KeyIndex)], Translate("Kein"));
    EXPECT_TRUE(row->Alt);
    EXPECT_FALSE(row->Ctrl);
    page.Run([](TPropPage&) { return kPropOk; });
    EXPECT_EQ(hk.Key(), 0);
    EXPECT_EQ(hk.ShiftState(), kAltBit | 0x08); // bits without a button are kept
}

TEST_F(PropertyPageTest, SpinHoldsOnlyValuesOfItsRange)
{
    int v = 50;
    TPropPage page;
    TSpinProp* row = page.AddSpinRow("Anzahl", v, 0, 10, 50);
    // The stored 50 lies above the range and is shown as 10, its nearest end; the -3 set below
    // becomes 0 in the same way.
    EXPECT_EQ(row->Value, 10);
    row->SetValue(-3);
    EXPECT_EQ(row->Value, 0);
    page.Run([](TPropPage&) { return kPropCancel; });
    EXPECT_EQ(v, 50);
    // OK with the value left as shown keeps the value read, even one the range cannot show; a value chosen is
    // written.
    const struct {
        // A chosen value of -1 means that the row is left alone. With 50 stored, 10 is shown, so
        // choosing 10 counts as no change and 50 stays, while choosing 9 is written.
        int read, chosen, stored;
    } cases[] = {{50, -1, 50}, {50, 10, 50}, {50, 9, 9}, {-4, -1, -4}, {7, -1, 7}, {7, 3, 3}};
    for (const auto& c : cases) {
        v = c.read;
        TPropPage ok;
        TSpinProp* spin = ok.AddSpinRow("Anzahl", v, 0, 10, 50);
        if (c.chosen >= 0)
            spin->SetValue(c.chosen);
        ok.Run([](TPropPage&) { return kPropOk; });
        EXPECT_EQ(v, c.stored) << c.read << " " << c.chosen;
    }
}

TEST_F(PropertyPageTest, EditRowMaxLengthAndDayTimeDecoding)
{
    AnsiString t = "abcdefgh";
    double dt = -1.25; // 1899-12-29 06:00
    TPropPage page;
    // A greatest length of 4 cuts the text to "abcd" when the row is made; the 0 used on other
    // pages sets no limit.
    TEditProp* e = page.CreateEditRow("Text", t, 4, 100);
    TDayTimeProp* d = page.AddDayTimeRow("Zeit", dt);
    EXPECT_EQ(e->Text, "abcd");
    // In a negative date value the fraction still counts forward from midnight: -1.25 has the
    // fraction 0.25, which is 6 hours and not 18.
    EXPECT_EQ(d->Hour, 6);
    EXPECT_EQ(d->Minute, 0);
    // This lies 0.4 ms before noon. Split without rounding first it would show 11:59:59; rounded
    // to milliseconds it is 12:00:00.
    double noon = 0.5 - 0.0004 / 86400.0; // rounds to 12:00:00.000
    TDayTimeProp* d2 = page.AddDayTimeRow("Zeit", noon);
    EXPECT_EQ(d2->Hour, 12);
    EXPECT_EQ(d2->Second, 0);
}

TEST_F(PropertyPageTest, OnChangeFiresOnEditsAndChangeActions)
{
    AnsiString sync = "1";
    TPropPage page;
    TSyncProp* row = page.AddSyncRow("Sync", sync);
    int changes = 0;
    row->OnChange = [&](TProp& p) {
        EXPECT_EQ(&p, row);
        ++changes;
    };
    row->ChangeClick();
    row->Edited();
    // One call comes from the change button and one from Edited(), which reports typing in the
    // row.
    EXPECT_EQ(changes, 2);
}

TEST_F(PropertyPageTest, ShowModalWithoutDialogCancels)
{
    PropPageServices none;
    ScopedServices scoped(std::move(none));
    bool b = false;
    TPropPage page;
    page.AddCheckRow("x", b)->Checked = true;
    // With no dialog installed nobody could confirm the page, so ShowModal answers Cancel, drops
    // the tick set above and still empties the page.
    EXPECT_EQ(page.ShowModal(), kPropCancel);
    EXPECT_FALSE(b);
    EXPECT_TRUE(page.RowList.empty());
}

TEST_F(PropertyPageTest, ShowModalUsesTheInstalledDialog)
{
    PropPageServices s;
    s.showPage = [](TPropPage& p) {
        // The cast relies on the check row being the first and only row of this page.
        static_cast<TCheckProp*>(p.RowList.front().get())->Checked = true;
        return kPropOk;
    };
    ScopedServices scoped(std::move(s));
    bool b = false;
    TPropPage page;
    page.ShowPinBtn = true;
    page.AddCheckRow("x", b);
    EXPECT_EQ(page.ShowModal(), kPropOk);
    EXPECT_TRUE(b);
    // ShowModal switches the option off again, so the next page on this object has to ask for it
    // anew.
    EXPECT_FALSE(page.ShowPinBtn);
}

TEST(PropertyPageCaption, CarriageReturnShownAsBlank)
{
    TPropPage page;
    // The caption is stored as single bytes, where E4 stands for ä. Only the first carriage return
    // becomes a blank; the second one stays in the text.
    page.Caption = "Z\xE4hler\rmit Reset\rx"; // Windows-1252
    EXPECT_EQ(page.DisplayCaption(), QStringLiteral("Zähler mit Reset\rx"));
}

// ---- sections
// -----------------------------------------------------------------------------------------------

class PropertySectionTest : public ::testing::Test {
protected:
    // Builds five rows: heading 0 with rows 1 and 2 below it, and heading 3 with row 4. Tests pass
    // these positions to ToggleSection.
    void SetUp() override
    {
        h0 = page.AddCaptionRow("Allgemein");
        a = page.AddCheckRow("a", b1);
        b = page.AddCheckRow("b", b2);
        h1 = page.AddCaptionRow("Optionen");
        c = page.AddCheckRow("c", b3);
        for (auto& row : page.RowList)
            row->Height = 10;
        page.ArrangeRows();
        // The hooks are set only after the first arrangement, so both counters start at 0 in every
        // test.
        page.OnLayoutChange = [this] { ++layoutChanges; };
        // Also notes how many layout changes there had been at the scroll, from which a test can
        // tell the order of the two.
        page.OnScrollToTop = [this] { scrolledAtLayoutChange = layoutChanges, ++scrolls; };
    }
    bool b1 = false, b2 = false, b3 = false;
    TPropPage page;
    TCaptionProp *h0, *h1;
    TCheckProp *a, *b, *c;
    int layoutChanges = 0, scrolls = 0, scrolledAtLayoutChange = -1;
};

TEST_F(PropertySectionTest, AddStacksRowsAndArrangeUsesFinalHeights)
{
    EXPECT_EQ(page.TotalHeight, 50);
    // Four rows of 10 lie above it, which puts the last row at 40.
    EXPECT_EQ(c->Top, 40);
}

TEST_F(PropertySectionTest, CollapseFirstSection)
{
    // Hides the two rows of the first section: 50 - 20 leaves 30, and the second heading moves
    // from 30 up to 10. The dots on the heading mark it as closed.
    page.ToggleSection(0);
    EXPECT_TRUE(h0->Collapsed);
    EXPECT_EQ(h0->Text, "Allgemein...");
    EXPECT_FALSE(a->Visible);
    EXPECT_FALSE(b->Visible);
    EXPECT_TRUE(c->Visible);
    EXPECT_EQ(page.TotalHeight, 30);
    EXPECT_EQ(h1->Top, 10);
    EXPECT_EQ(layoutChanges, 1);
    // Closing a section that has another below it leaves the scroll position alone.
    EXPECT_EQ(scrolls, 0);

    page.ToggleSection(0);
    EXPECT_EQ(h0->Text, "Allgemein");
    EXPECT_TRUE(a->Visible);
    EXPECT_EQ(page.TotalHeight, 50);
}

TEST_F(PropertySectionTest, CollapseLastSectionScrollsToTopFirst)
{
    page.ToggleSection(3);
    EXPECT_EQ(h1->Text, "Optionen...");
    EXPECT_FALSE(c->Visible);
    EXPECT_EQ(scrolls, 1);
    // A count of 0 at the scroll means that it came before the layout change, while the page still
    // had its full height.
    EXPECT_EQ(scrolledAtLayoutChange, 0); // before the layout change
    EXPECT_EQ(page.TotalHeight, 40);
    page.ToggleSection(3);
    EXPECT_EQ(h1->Text, "Optionen");
    EXPECT_TRUE(c->Visible);
}

TEST_F(PropertySectionTest, ArrangeNormalisesLaterHeadingsOnly)
{
    // Sets the state directly, without ToggleSection, so that heading and text disagree.
    // ArrangeRows has to bring the text into line in both directions.
    h1->Collapsed = true;
    h1->Text = "Optionen";
    h0->Text = "Allgemein..";
    page.ArrangeRows();
    EXPECT_EQ(h1->Text, "Optionen...");
    EXPECT_EQ(h0->Text, "Allgemein.."); // the first heading is left as it is
    h1->Collapsed = false;
    page.ArrangeRows();
    EXPECT_EQ(h1->Text, "Optionen");
}

TEST_F(PropertySectionTest, ToggleOfANonHeadingDoesNothing)
{
    // Row 1 is a check box, and 99 and -1 lie outside the list. None of them may change the layout
    // or call the hook.
    page.ToggleSection(1);
    page.ToggleSection(99);
    page.ToggleSection(-1);
    EXPECT_EQ(layoutChanges, 0);
    EXPECT_TRUE(a->Visible);
}

// ---- options section
// ----------------------------------------------------------------------------------------

TEST(PropertyOptionsSection, ShownOnlyWithoutRunAndOutsideRuntimeMode)
{
    if (!TranslationTableBuilt())
        BuildTranslationTable();
    struct Case {
        bool run, runtime, shown;
    };
    const Case cases[] = {
        {false, false, true}, {true, false, false}, {false, true, false}, {true, true, false}};
    for (const Case& k : cases) {
        AnsiString label = "AND1";
        bool adjustable = false;
        TPropPage page;
        // Both conditions are passed as functions. If either returns true, nothing is added and
        // the result is false, so the page can be shown without the section.
        const bool added = page.AddOptionsSection(
            label, adjustable, [&] { return k.run; }, [&] { return k.runtime; });
        EXPECT_EQ(added, k.shown) << k.run << k.runtime;
        // Three rows make up the section: the heading, the label's text row and the check box.
        EXPECT_EQ(page.RowList.size(), k.shown ? 3u : 0u);
        if (!k.shown)
            continue;
        EXPECT_EQ(page.RowList[0]->Kind(), TPropKind::Caption);
        EXPECT_EQ(page.RowList[1]->Kind(), TPropKind::Edit);
        // Width and greatest length are fixed by AddOptionsSection itself; the 0 lets the label
        // have any length.
        EXPECT_EQ(static_cast<TEditProp*>(page.RowList[1].get())->Width, 120);
        EXPECT_EQ(static_cast<TEditProp*>(page.RowList[1].get())->MaxLength, 0);
        EXPECT_EQ(page.RowList[2]->Kind(), TPropKind::Check);
        static_cast<TEditProp*>(page.RowList[1].get())->Text = "Motor";
        static_cast<TCheckProp*>(page.RowList[2].get())->Checked = true;
        page.Run([](TPropPage&) { return kPropOk; });
        EXPECT_EQ(label, "Motor");
        EXPECT_TRUE(adjustable);
    }
}

TEST(PropertyOptionsSection, CaptionsFollowTheLanguage)
{
    if (!TranslationTableBuilt())
        BuildTranslationTable();
    ScopedLanguage english(kEnglish);
    AnsiString label;
    bool adjustable = false;
    TPropPage page;
    // Null in place of the two functions counts as "not running" and "not in runtime mode", so the
    // section is added.
    page.AddOptionsSection(label, adjustable, nullptr, nullptr);
    ASSERT_EQ(page.RowList.size(), 3u);
    EXPECT_EQ(page.RowList[2]->RowCaption, "Configurable at run-time");
    EXPECT_EQ(static_cast<TCaptionProp*>(page.RowList[0].get())->Text, Translate("Optionen"));
}

// ---- link of text rows
// --------------------------------------------------------------------------------------

TEST(PropertyEditLink, MailAddressHeuristic)
{
    struct Case {
        const char* text;
        bool mail;
    };
    const Case cases[] = {{"a@b.de", true}, {"@b.de", false},       {"ab@.de", false}, {"ab@c", false},
                          {"ab@cd.", true}, {"x.y@host.org", true}, {"", false},       {"a@b@c.d", true}};
    for (const Case& c : cases)
        EXPECT_EQ(LooksLikeMailAddress(c.text), c.mail) << c.text;
}

TEST(PropertyEditLink, OnlyWebMailAndPlainFiles)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString plain = dir.filePath(QStringLiteral("notes.txt"));
    const QString script = dir.filePath(QStringLiteral("run.sh"));
    const QString desktop = dir.filePath(QStringLiteral("x.desktop"));
    // The files must really exist, because a path becomes a link only after a look at the file
    // itself.
    for (const QString& f : {plain, script, desktop}) {
        QFile file(f);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("x");
    }
    // Only the script gets the executable bit. The .desktop file has none and must be refused all
    // the same.
    QFile(script).setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);

    struct Case {
        AnsiString text;
        TEditLink::Kind kind;
        QString url;
    };
    const Case cases[] = {
        {"http://example.com/a", TEditLink::Web, QStringLiteral("http://example.com/a")},
        {"HTTPS://example.com", TEditLink::Web, QStringLiteral("https://example.com")},
        {"www.example.com", TEditLink::Web, QStringLiteral("http://www.example.com")},
        {"name@example.com", TEditLink::Mail, QStringLiteral("mailto:name@example.com")},
        {"ftp://example.com", TEditLink::None, QString()},
        {"file:///etc/passwd", TEditLink::None, QString()},
        {"javascript:alert(1)", TEditLink::None, QString()},
        {"http://exa mple.com", TEditLink::None, QString()},
        {"AND1", TEditLink::None, QString()},
        {plain.toStdString(), TEditLink::File, QUrl::fromLocalFile(plain).toString()},
        {script.toStdString(), TEditLink::None, QString()},
        {desktop.toStdString(), TEditLink::None, QString()},
        {dir.path().toStdString(), TEditLink::None, QString()},
    };
    for (const Case& c : cases) {
        const TEditLink link = EditLinkOf(c.text);
        EXPECT_EQ(link.kind, c.kind) << c.text;
        // The address is compared only where there is a link; for None just the kind counts.
        if (c.kind != TEditLink::None) {
            EXPECT_EQ(link.url.toString(), c.url) << c.text;
        }
    }
}

TEST(PropertyEditLink, OpenGoesThroughTheOpenerOnly)
{
    std::vector<QUrl> opened;
    PropPageServices s;
    // Records the address instead of starting a program, so the test shows what would be opened.
    s.openLink = [&](const QUrl& u) { opened.push_back(u); };
    ScopedServices scoped(std::move(s));
    AnsiString t = "kontakt@example.de";
    TPropPage page;
    TEditProp* row = page.CreateEditRow("Mail", t, 0, 100);
    row->OpenLink();
    row->Text = "nothing";
    row->OpenLink();
    // The second call found text that is no link and must not have reached the opener.
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0].toString(), QStringLiteral("mailto:kontakt@example.de"));
}

// ---- custom colours
// -----------------------------------------------------------------------------------------

TEST(PropertyCustomColors, RoundTrip)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // The folder "Settings" does not exist yet, so saving has to create it.
    const QString file = dir.filePath(QStringLiteral("Settings/Colors.dat"));
    CustomColors colors;
    // Gives sixteen different values: the first is 010203, the last sixteen times that, 102030.
    // Two entries that changed places would be noticed.
    for (std::size_t i = 0; i < colors.size(); ++i)
        colors[i] = static_cast<TColor>(0x010203 * (i + 1));
    ASSERT_TRUE(SaveCustomColors(file, colors));

    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = f.readAll().split('\n');
    // At least sixteen and not exactly, since the split leaves an empty part after a final line
    // break.
    ASSERT_GE(lines.size(), 16);
    EXPECT_EQ(lines[0], QByteArray("ColorA=010203"));
    EXPECT_EQ(lines[15], QByteArray("ColorP=102030"));

    CustomColors back;
    // Filled with another value first, so an entry the load leaves out cannot pass by chance.
    back.fill(0xFFFFFF);
    ASSERT_TRUE(LoadCustomColors(file, back));
    EXPECT_EQ(back, colors);
}

TEST(PropertyCustomColors, MalformedLinesAreSkipped)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("Colors.dat"));
    QFile f(file);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    // Refused are "zz" as no hexadecimal number, ColorQ as one letter past the last entry, a line
    // without "=", an empty value, and 1FFFFFF as more than 24 bits. Accepted are a key in lower
    // case, a leading "$", blanks round the value and CRLF line ends.
    f.write("ColorA=zz\r\ncolorb=$00ff00\r\nColorQ=123456\r\nnonsense\r\nColorC=\r\nColorD=1FFFFFF\r\nColorE="
            " abc \r\n");
    f.close();
    CustomColors c;
    // White marks the entries that no line has set; a refused line must leave it in place and not
    // put a 0 there.
    c.fill(0xFFFFFF);
    // Bad lines do not make the load fail; only a file that cannot be opened gives false, as the
    // last check shows.
    ASSERT_TRUE(LoadCustomColors(file, c));
    EXPECT_EQ(c[0], 0xFFFFFF);
    EXPECT_EQ(c[1], 0x00FF00);
    EXPECT_EQ(c[2], 0xFFFFFF);
    EXPECT_EQ(c[3], 0xFFFFFF);
    EXPECT_EQ(c[4], 0xABC);
    EXPECT_FALSE(LoadCustomColors(dir.filePath(QStringLiteral("missing.dat")), c));
}

} // namespace
} // namespace mx
