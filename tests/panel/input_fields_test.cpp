// The numeric and text input fields: typing, RETURN, leaving the field, hot keys, web submits, settings,
// their records (old files with a wider bevel) and the dialog's rounding of the preset; the lists: hot keys,
// web submits, stored indices, the settings files of the project folder and the height rule.

#include <gtest/gtest.h>

#include <cstring>

#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "core/folders.h"
#include "core/numtext.h"
#include "core/property_page.h"
#include "core/stream.h"
#include "panel/bt_inputs.h"
#include "panel/design.h"
#include "panel/element_records.h"
#include "panel/input_fields.h"
#include "panel/leds.h"
#include "panel/list_elements.h"
#include "panel/panel_globals.h"
#include "panel/page_driver.h"
#include "panel/test_elements.h"
#include "platform/ini_file.h"
#include "platform/text.h"

using namespace mx;
using namespace mx::test;

namespace {

// Sends press and release straight to the widget with sendEvent, which delivers at once. The field
// needs no focus and its state can be checked as soon as the call returns.
void type(QWidget* w, int qtKey, const QString& text = QString())
{
    QKeyEvent down(QEvent::KeyPress, qtKey, Qt::NoModifier, text);
    QCoreApplication::sendEvent(w, &down);
    QKeyEvent up(QEvent::KeyRelease, qtKey, Qt::NoModifier, text);
    QCoreApplication::sendEvent(w, &up);
}

// Types one key per character. A lower-case letter passes its character code, which is no Qt::Key
// value ('a' is 0x61, Qt::Key_A is 0x41); QLineEdit inserts from the event's text, so the text
// argument is what counts.
void typeText(QWidget* w, const QString& text)
{
    for (QChar c : text)
        type(w, c == QLatin1Char(',') ? Qt::Key_Comma : c.unicode(), QString(c));
}

// Joins the lines into one std::string, so that a block of HTML is compared in one step and a
// mismatch prints readable text.
std::string text(const QStringList& lines)
{
    return lines.join(QLatin1Char('\n')).toStdString();
}

// Delivers only the event; the application's focus widget does not change. Tests can therefore
// leave a field that never had the focus.
void leave(QWidget* w)
{
    QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
    QCoreApplication::sendEvent(w, &out);
}

class InputElementTest : public ::testing::Test {
protected:
    // The classes are registered before anything else because add() creates its elements by class
    // name.
    void SetUp() override
    {
        RegisterPanelTestClasses();
        RegisterInputClasses();
        // The panel settings are global. Starting from defaults drops a web server folder that an
        // earlier test pointed at its own temporary directory, which is gone by now.
        Panel() = PanelSettings{};
        d.resize(600, 400);
        d.show(); // children are laid out as on the panel
    }

    // Creates an element on the test's panel and enables it. The name must be a registered class,
    // as the result is used before the cast; the cast gives null when the created element is not
    // an E. The pointer ends with d.RemoveElement.
    template <class E> E* add(const char* name)
    {
        TFP_Element* e = d.AddElement(name);
        e->SetElementEnabled(true);
        return dynamic_cast<E*>(e);
    }

    // Binds one slot to an action and strikes its key. Each slot gets a key of its own (slot 0 has
    // 0x70, slot 3 has 0x73), so bindings made by earlier calls stay but do not fire. The slot
    // must be below Hotkeys.size(), since the access is by plain index.
    static void hotkey(TFP_Element& e, int slot, int action)
    {
        THotkey& hk = e.Hotkeys[std::size_t(slot)];
        hk.SetKey(std::uint16_t(0x70 + slot));
        hk.SetListIndex(action);
        e.HotkeyDown(hk.Key(), 0);
        e.HotkeyUp(hk.Key(), 0);
    }

    // The expected texts are written with "."; the separator itself is tested with the number texts.
    ScopedNumberLocale english{QLocale(QLocale::English, QLocale::UnitedStates)};
    // Declared after the locale, so it is destroyed before it: the elements still see the English
    // number texts while they go.
    TDesign d;
};

// The base part of a record as files of version 40 to 42 hold it (no web fields).
QByteArray version42Record(TFP_Element& e)
{
    QByteArray bytes;
    QBuffer b(&bytes);
    b.open(QIODevice::WriteOnly);
    TWriter w(b, 4096);
    // The order of the writes from here on is the format itself: a field moved or left out would
    // shift everything read after it.
    w.WriteInteger(e.ElementId);
    w.WriteBoolean(false);
    // The panel number is stored less 10000, so 10003 goes out as 3.
    w.WriteInteger(std::int32_t(e.FrontplattenNR() - 10000));
    WriteRaw16(w, e.width());
    WriteRaw16(w, e.height());
    w.WriteString(e.Hint);
    w.WriteBoolean(false);
    for (int v : {e.BorderWidth, e.BevelWidth, e.BevelInner, e.BevelOuter, int(e.HintergrundFarbe()),
                  int(e.FrameColor())})
        w.WriteInteger(std::int32_t(v));
    w.WriteBoolean(e.FrameColourFromPanel);
    w.WriteBoolean(e.BackgroundFromPanel);
    for (const THotkey& hk : e.Hotkeys)
        hk.WriteToStream(w);
    // The writer collects up to 4096 bytes before passing them on. Without the flush a short
    // record would still sit in its buffer when the bytes are returned.
    w.FlushBuffer();
    return bytes;
}


} // namespace

// ---- numeric and text fields

TEST_F(InputElementTest, NumericFieldAcceptsOnReturnButtonAndLeaving)
{
    auto* n = add<TNumEingabe>("TNumEingabe");
    int fired = 0;
    n->OnSetWert = [&fired] { ++fired; };
    EXPECT_EQ(n->size(), QSize(96, 21));
    EXPECT_EQ(n->Edit->text(), QStringLiteral(" 0"));
    EXPECT_EQ(n->Hotkeys.size(), 5u);

    // The first key after an acceptance empties the field; the typed text shows the editing colour.
    typeText(n->Edit, QStringLiteral("1,5"));
    // The comma stays as typed until the text is accepted. Only then is it read as the decimal
    // separator and the value written back in the locale's form, \" 1.5\".
    EXPECT_EQ(n->Edit->text(), QStringLiteral("1,5"));
    EXPECT_FALSE(n->JustAccepted);
    EXPECT_EQ(n->Edit->palette().color(QPalette::Base), QColor(255, 0, 0)); // complement of cyan
    // Typing alone reports nothing; OnSetWert belongs to the acceptance.
    EXPECT_EQ(fired, 0);
    type(n->Edit, Qt::Key_Return, QStringLiteral("\r"));
    EXPECT_DOUBLE_EQ(n->CurrentValue, 1.5);
    EXPECT_EQ(n->Edit->text(), QStringLiteral(" 1.5"));
    EXPECT_TRUE(n->JustAccepted);
    EXPECT_EQ(n->Edit->palette().color(QPalette::Base), QColor(0, 0, 0));
    EXPECT_EQ(n->Edit->palette().color(QPalette::Text), QColor(0, 255, 255));
    EXPECT_EQ(fired, 1);

    // The next digit replaces everything; leaving the field accepts like RETURN.
    typeText(n->Edit, QStringLiteral("7"));
    EXPECT_EQ(n->Edit->text(), QStringLiteral("7"));
    leave(n->Edit);
    EXPECT_DOUBLE_EQ(n->CurrentValue, 7);
    EXPECT_EQ(n->Edit->text(), QStringLiteral(" 7"));

    // Text that is no number gives 0 without a message; the RETURN button accepts too.
    typeText(n->Edit, QStringLiteral("abc"));
    n->ReturnBtn->click();
    EXPECT_DOUBLE_EQ(n->CurrentValue, 0);
    EXPECT_EQ(n->Edit->text(), QStringLiteral(" 0"));
    // One call each for RETURN, leaving and the button. click() does not move the focus, so the
    // button's acceptance is not doubled by a FocusOut.
    EXPECT_EQ(fired, 3);
}

// An element whose field has the focus when it goes (its panel closed, another project read): the field
// loses the focus after the element, which accepts nothing then.
TEST_F(InputElementTest, AFieldWithTheFocusGoesWithItsElement)
{
    for (const char* name : {"TNumEingabe", "TFP_Str_Edit"}) {
        SCOPED_TRACE(name);
        auto* e = add<TInputFieldElement>(name);
        ASSERT_NE(e, nullptr);
        d.activateWindow();
        // hasFocus() is true only inside the active window, so the focus can be set and checked
        // only after the activation has arrived.
        ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
        e->Edit->setFocus();
        ASSERT_TRUE(e->Edit->hasFocus());
        d.RemoveElement(e);
        // The element must not be touched after its removal, so the application is asked where the
        // focus is.
        EXPECT_EQ(QApplication::focusWidget(), nullptr);
    }
}

TEST_F(InputElementTest, TextFieldAppendsAndPassesItsText)
{
    auto* t = add<TFP_Str_Edit>("TFP_Str_Edit");
    EXPECT_EQ(t->size(), QSize(160, 21));
    AnsiString seen;
    // The callback reads the element instead of taking an argument, so the new text has to be
    // stored in CurrentText before OnSetWert runs.
    t->OnSetWert = [&] { seen = t->CurrentText; };
    typeText(t->Edit, QStringLiteral("ab"));
    type(t->Edit, Qt::Key_Return, QStringLiteral("\r"));
    typeText(t->Edit, QStringLiteral("c")); // no emptying after RETURN
    EXPECT_EQ(t->Edit->text(), QStringLiteral("abc"));
    // Still the text of the RETURN: the \"c\" typed since then has not been accepted.
    EXPECT_EQ(seen, "ab");
    leave(t->Edit);
    EXPECT_EQ(seen, "abc");
    EXPECT_EQ(t->CurrentText, "abc");
}

TEST_F(InputElementTest, HotKeysResetAndClear)
{
    auto* n = add<TNumEingabe>("TNumEingabe");
    // The preset 2.25, the accepted 9, the typed 55 and zero all differ, so each result below can
    // come from one action only.
    n->PresetValue = 2.25;
    n->SetFieldText("9");
    n->AcceptInput();
    typeText(n->Edit, QStringLiteral("55")); // not accepted
    hotkey(*n, 0, 0);                        // " ---": the last accepted value again
    EXPECT_EQ(n->Edit->text(), QStringLiteral(" 9"));
    EXPECT_DOUBLE_EQ(n->CurrentValue, 9);
    hotkey(*n, 1, 2); // "= RST"
    EXPECT_DOUBLE_EQ(n->CurrentValue, 2.25);
    EXPECT_EQ(n->Edit->text(), QStringLiteral(" 2.25"));
    // Slot 4 is the last of the five slots of this element.
    hotkey(*n, 4, 1); // "= NUL"
    EXPECT_DOUBLE_EQ(n->CurrentValue, 0);

    auto* t = add<TFP_Str_Edit>("TFP_Str_Edit");
    t->PresetText = "pre";
    t->SetFieldText("now");
    t->AcceptInput();
    hotkey(*t, 0, 1); // "= CLR"
    EXPECT_EQ(t->CurrentText, "");
    hotkey(*t, 1, 2); // "= RST"
    EXPECT_EQ(t->CurrentText, "pre");
    EXPECT_EQ(t->Edit->text(), QStringLiteral("pre"));
}

TEST_F(InputElementTest, WebSubmitsGoThroughTheSameConversion)
{
    auto* n = add<TNumEingabe>("TNumEingabe");
    auto* t = add<TFP_Str_Edit>("TFP_Str_Edit");
    n->ElementName = "NE1";
    t->ElementName = "EDT1";
    // One submit carries both assignments, separated by \"&\". The number has a decimal comma
    // although the field shows a point, just as with typed text.
    d.ApplyWebAction("MainModul.NE1=3,75&MainModul.EDT1=Hallo Welt", 12);
    EXPECT_DOUBLE_EQ(n->CurrentValue, 3.75);
    EXPECT_EQ(n->Edit->text(), QStringLiteral(" 3.75"));
    EXPECT_EQ(t->CurrentText, "Hallo Welt");

    QTemporaryDir dir;
    Panel().WebServerFolder = dir.path() + QLatin1Char('/');
    n->resize(120, 21);
    // The text stands between quotes in the form's Value, so the quote and both angle brackets
    // must come out as entities; left as they are, the quote would end the attribute early.
    t->SetFieldText("a\"<b>");
    QStringList lines;
    t->WriteHtmlDetails(lines);
    // Guards the slice below, which takes the last five lines; the lines before the form are not
    // compared.
    ASSERT_GE(lines.size(), 5);
    EXPECT_EQ(text(lines.mid(lines.size() - 5)),
              text(QStringList{QStringLiteral("</BR>"), QStringLiteral("<form action=\"/Submit\">"),
                           QStringLiteral("<input style=\"width:160px;\" name=\"Client0.FPL0.MainModul.EDT1\" "
                                          "type=\"text\" size=\"30\" maxlength=\"30\" Value=\"a&quot;&lt;b&gt;\">"),
                           QStringLiteral("<input type=\"submit\" value=\"Absenden\">"), QStringLiteral("</form>")}));
    // Emptied so that the match below can come only from the numeric field's output, with the 120
    // x 21 set above.
    lines.clear();
    n->WriteHtml(lines);
    EXPECT_TRUE(lines.join('\n').contains(QStringLiteral("coords=\"0,0,120,21\"")));
}

TEST_F(InputElementTest, RecordsSettingsAndOldBevel)
{
    auto* n = add<TNumEingabe>("TNumEingabe");
    n->PresetValue = -4.5;
    n->SetTextColour(0x0000FF);
    n->resize(100, 30);
    const QByteArray bytes = SaveElementBytes(*n);
    auto* back = add<TNumEingabe>("TNumEingabe");
    LoadElementBytes(*back, bytes);
    // Saving the loaded element again must give the same bytes. A value that is written but not
    // read back would return to its default and show up here.
    EXPECT_EQ(SaveElementBytes(*back), bytes);
    // The leading blank is there before a minus sign too, so it is not the place of the sign.
    EXPECT_EQ(back->Edit->text(), QStringLiteral(" -4.5")); // the preset is shown
    EXPECT_EQ(back->Edit->palette().color(QPalette::Text), QColor(255, 0, 0));
    EXPECT_EQ(back->size(), QSize(100, 30));
    // Its own part: width, height, the preset as a raw double, background, text colour.
    const QByteArray own = OwnRecordPart(*n);
    // Width and height take two bytes each: 100 is 0x64 and 30 is 0x1e, both behind a byte 02.
    // With 8 bytes for the double and 4 for each colour the part has 20 bytes.
    ASSERT_EQ(own.size(), 2 + 2 + 8 + 4 + 4);
    EXPECT_EQ(own.left(4), QByteArray("\x02\x64\x02\x1e", 4));
    double preset = 0;
    // Copied because the double starts at offset 4, where a direct access through a double pointer
    // need not be aligned.
    std::memcpy(&preset, own.constData() + 4, 8);
    EXPECT_EQ(preset, -4.5);
    // Colours are stored with the low byte first, and the low byte is red: 0x0000FF becomes ff 00
    // 00 00 and is shown as QColor(255, 0, 0).
    EXPECT_EQ(own.right(8), QByteArray("\0\0\0\0\xff\0\0\0", 8));

    auto* t = add<TFP_Str_Edit>("TFP_Str_Edit");
    t->PresetText = "x";
    t->BevelWidth = 3;
    const QByteArray textBytes = SaveElementBytes(*t);
    auto* oldOne = add<TFP_Str_Edit>("TFP_Str_Edit");
    auto* newOne = add<TFP_Str_Edit>("TFP_Str_Edit");
    // Both records hold a bevel of 3. Read as version 43 it stays 3, read as version 42 it becomes
    // 2, so the version passed here decides.
    LoadElementBytes(*newOne, textBytes, 43);
    EXPECT_EQ(newOne->BevelWidth, 3);
    EXPECT_EQ(newOne->Edit->text(), QStringLiteral("x"));
    // A version-42 record: the base part without its web fields.
    LoadElementBytes(*oldOne, version42Record(*t) + OwnRecordPart(*t), 42);
    EXPECT_EQ(oldOne->BevelWidth, 2);
    // The own part follows the base part without a gap. The preset arrives whole only if the
    // loader read exactly the shorter base part of version 42.
    EXPECT_EQ(oldOne->Edit->text(), QStringLiteral("x"));

    QTemporaryDir dir;
    IniFile ini(dir.filePath("s.ini"));
    n->ElementName = "NE1";
    t->ElementName = "EDT1";
    n->SetFieldText("12,5");
    n->AcceptInput();
    t->SetFieldText("text");
    t->AcceptInput();
    n->SaveSettings(ini, "Main");
    t->SaveSettings(ini, "Main");
    // Moves both fields away from the saved values, so that the later load has something to bring
    // back.
    n->ResetToDefault();
    t->ResetToDefault();
    EXPECT_DOUBLE_EQ(n->CurrentValue, -4.5);
    // With true only the answer is used here: \"Main\" has a saved value, \"Other\" has none. The
    // values are compared after the calls with false.
    EXPECT_TRUE(n->LoadSettings(ini, "Main", true));
    EXPECT_FALSE(t->LoadSettings(ini, "Other", true));
    n->LoadSettings(ini, "Main", false);
    t->LoadSettings(ini, "Main", false);
    EXPECT_DOUBLE_EQ(n->CurrentValue, 12.5);
    EXPECT_EQ(n->Edit->text(), QStringLiteral(" 12.5"));
    EXPECT_EQ(t->CurrentText, "text");
}

TEST_F(InputElementTest, DialogTakesThePresetOnlyWhenTypedAndConfirmed)
{
    auto* n = add<TNumEingabe>("TNumEingabe");
    n->PresetValue = 1.0 / 3.0;
    for (const int answer : {kPropCancel, kPropOk}) {
        // The driver must exist before the dialog opens, because it edits the page and gives the
        // answer while EditElementProperties runs.
        PageDriver driver(
            [answer](TPropPage& page) {
                EXPECT_EQ(page.HelpContext, 18160);
                auto* row = PageDriver::row<TEditProp>(page, TPropKind::Edit);
                // The row shows 1/3 rounded to eight decimals. Taking this text back on OK would
                // turn the preset into 0.33333333, which the exact comparison below would notice.
                EXPECT_EQ(row->Text, "0.33333333");
                if (answer == kPropCancel)
                    row->Text = "2,5";
            },
            answer);
        EXPECT_EQ(n->EditElementProperties(), answer);
        EXPECT_EQ(n->PresetValue, 1.0 / 3.0) << answer; // every digit, Cancel or OK without an edit
    }
    {
        // No answer is passed; the driver's default confirms the page, as the new preset shows.
        PageDriver driver([](TPropPage& page) { PageDriver::row<TEditProp>(page, TPropKind::Edit)->Text = "2,5"; });
        n->EditElementProperties();
    }
    EXPECT_DOUBLE_EQ(n->PresetValue, 2.5);
}

TEST_F(InputElementTest, PaintedFieldShowsItsColours)
{
    auto* n = add<TNumEingabe>("TNumEingabe");
    n->resize(96, 21);
    n->SetFieldText("8");
    n->AcceptInput();
    QImage img = n->grab().toImage();
    EXPECT_EQ(QColor(img.pixel(60, 10)), QColor(0, 0, 0)); // the field's background
    int cyan = 0; // the digit, smoothed at its edges
    for (int y = 0; y < 21; ++y)
        for (int x = 0; x < 60; ++x) {
            const QColor c(img.pixel(x, y));
            // Counts only pixels close to full cyan. A half-blended edge pixel such as (0, 128,
            // 128) is left out, and a few hits suffice, so the test does not hang on one font.
            cyan += c.red() < 60 && c.green() > 200 && c.blue() > 200 ? 1 : 0;
        }
    EXPECT_GT(cyan, 3); // the digit
    typeText(n->Edit, QStringLiteral("9"));
    img = n->grab().toImage();
    EXPECT_EQ(QColor(img.pixel(60, 10)), QColor(255, 0, 0)); // not yet accepted
}

// ---- lists

TEST_F(InputElementTest, SelectionListStepsByHotKeysAndKeepsItsHeight)
{
    auto* l = add<TAuswahlliste>("TAuswahlliste");
    EXPECT_EQ(l->Hotkeys.size(), 10u);
    l->SetItems({"a", "b", "c"});
    l->PresetIndex = 1;
    struct Case {
        int start, action, expected;
    };
    // Start, action, expected index, with three entries and preset 1. Action 4 steps forward: 1 to
    // 2, 2 stays at the end, -1 goes to 0. Action 5 steps back: 2 to 1, while 0 and -1 stay.
    // Action 3 takes the preset, and action 0 keeps the index.
    for (const Case& c : {Case{0, 1, 0}, Case{1, 2, 2}, Case{0, 3, 1}, Case{1, 4, 2}, Case{2, 4, 2}, Case{2, 5, 1},
                          Case{0, 5, 0}, Case{-1, 5, -1}, Case{-1, 4, 0}, Case{2, 0, 2}}) {
        l->SetIndex(c.start);
        // 99 is no index a case can give, so every action, even one that leaves the list where it
        // is, has to write SelectedIndex anew.
        l->SelectedIndex = 99;
        hotkey(*l, 3, c.action);
        EXPECT_EQ(l->Index(), c.expected) << c.start << " " << c.action;
        EXPECT_EQ(l->SelectedIndex, c.expected);
    }
    // A pick by mouse.
    l->Combo->setCurrentIndex(2);
    // QComboBox emits activated only for a choice by the user, not for setCurrentIndex, so the
    // test emits it itself.
    emit l->Combo->activated(2);
    EXPECT_EQ(l->SelectedIndex, 2);
    EXPECT_EQ(l->Text(), "c");

    const int f = l->FrameWidth();
    // Too low, usual and too high: whatever height is asked for, the element returns to the combo
    // box plus the frame above and below it.
    for (int h : {5, 21, 80}) {
        l->resize(120, h);
        EXPECT_EQ(l->height(), l->Combo->height() + 2 * f);
    }
    l->BevelOuter = bvRaised;
    l->BevelWidth = 3;
    // Painting makes the element take up the changed bevel; 3 above and 3 below give the 6
    // expected next.
    l->grab();
    EXPECT_EQ(l->height(), l->Combo->height() + 6);
}

TEST_F(InputElementTest, SelectionListWebFormAndSubmits)
{
    QTemporaryDir dir;
    Panel().WebServerFolder = dir.path() + QLatin1Char('/');
    auto* l = add<TAuswahlliste>("TAuswahlliste");
    l->ElementName = "LI1";
    l->QualifiedName = "MainModul.LI1";
    l->SetItems({"eins", "<zwei>"});
    l->SetIndex(1);
    l->resize(100, 21);
    QStringList lines;
    l->WriteHtmlDetails(lines);
    // Matches the whole line, including the blank at its end, which the settings list's form line
    // does not have.
    const int at = lines.indexOf(QStringLiteral("<form style=\"display:inline;\" action=\"/Submit\"> "));
    ASSERT_GE(at, 0);
    EXPECT_EQ(text(lines.mid(at + 1)),
              text(QStringList{QStringLiteral("<select style=\"width:100px; color:#00FF00;BACKGROUND-COLOR:#000000 \" "
                                          "name=\"Client0.FPL0.MainModul.LI1\" Value=&lt;zwei&gt;>"),
                           QStringLiteral("<option VALUE=\"0\">eins"),
                           QStringLiteral("<option VALUE=\"1\"selected>&lt;zwei&gt;"), QStringLiteral("</select>"),
                           QStringLiteral("<input type=\"submit\" value=\"Absenden\">"), QStringLiteral("</form>")}));

    // A number names an entry; anything else is ignored.
    for (const auto& [value, expected] : std::vector<std::pair<const char*, int>>{
             {"0", 0}, {"x", 0}, {"5", 0}, {"-1", 0}, {"1", 1}, {"", 1}}) {
        // The rows build on each other. After \"0\" the bad values must leave 0 in place; after
        // \"1\" the empty value must leave 1, which shows that text without a number is not taken
        // as entry 0.
        d.ApplyWebAction(AnsiString("MainModul.LI1=") + value, 12);
        EXPECT_EQ(l->SelectedIndex, expected) << value;
        EXPECT_EQ(l->Index(), expected) << value;
    }
}

TEST_F(InputElementTest, SelectionListRecordAndSettings)
{
    auto* l = add<TAuswahlliste>("TAuswahlliste");
    l->SetItems({"x", "y", "z"});
    l->PresetIndex = 2;
    l->SetZeichenFarbe(0x123456);
    const QByteArray bytes = SaveElementBytes(*l);
    auto* back = add<TAuswahlliste>("TAuswahlliste");
    LoadElementBytes(*back, bytes);
    EXPECT_EQ(SaveElementBytes(*back), bytes);
    EXPECT_EQ(back->Items(), (std::vector<AnsiString>{"x", "y", "z"}));
    EXPECT_EQ(back->SelectedIndex, 2); // the preset is selected
    EXPECT_EQ(back->Text(), "z");

    QTemporaryDir dir;
    IniFile ini(dir.filePath("s.ini"));
    back->ElementName = "LI1";
    back->SetIndex(0);
    back->SaveSettings(ini, "Main");
    // The default -5 is no index of the list, so a missing key cannot pass for the saved 0.
    EXPECT_EQ(ini.ReadInteger("Main.LI1", "Value", -5), 0);
    back->SetIndex(1);
    EXPECT_TRUE(back->LoadSettings(ini, "Main", true));
    back->LoadSettings(ini, "Main", false);
    EXPECT_EQ(back->SelectedIndex, 0);
    back->LoadSettings(ini, "Other", false); // no key: the list stays as it is
    EXPECT_EQ(back->SelectedIndex, 0);
}

namespace {

// A project folder with settings files, made the program's project folder for the test.
class SettingsFolder {
public:
    // Remembers the old project folder before switching. The destructor's body runs before the
    // members go, so the old folder is back in place before the temporary directory is deleted.
    SettingsFolder()
    {
        m_previous = ProjectFolder();
        // The names test the filter and the order: the extension counts in either case, Notes.txt
        // is left out, and alpha comes before Beta although 'B' is the smaller character code.
        for (const char* name : {"Beta.EST", "alpha.est", "Notes.txt"}) {
            IniFile ini(dir.filePath(name));
            ini.WriteString("Project", "Name", name);
            ini.UpdateFile();
        }
        SetProjectFolder(dir.path());
    }
    ~SettingsFolder() { SetProjectFolder(m_previous); }
    QTemporaryDir dir;

private:
    QString m_previous;
};

} // namespace

TEST_F(InputElementTest, SettingsListListsTheProjectsFilesAndIgnoresAnIndexBeyondThem)
{
    SettingsFolder folder;
    auto* s = add<TSetliste>("TSetliste");
    EXPECT_EQ(s->size(), QSize(96, 128));
    EXPECT_EQ(s->Count(), 0); // nothing until a run is prepared
    s->FillFileList();
    // An assertion, because the entries 0 and 1 are read next.
    ASSERT_EQ(s->Count(), 2);
    EXPECT_EQ(s->Entry(0), "alpha");
    EXPECT_EQ(s->Entry(1), "Beta");

    QTemporaryDir dir;
    IniFile ini(dir.filePath("s.ini"));
    s->ElementName = "SL1";
    s->SetIndex(1);
    s->SaveSettings(ini, "Main");
    EXPECT_EQ(ini.ReadInteger("Main.SL1", "Index", -5), 1);
    s->SetIndex(0);
    s->LoadSettings(ini, "Main", false);
    EXPECT_EQ(s->Index(), 1);
    ini.WriteInteger("Main.SL1", "Index", 2); // at the number of entries: ignored
    s->LoadSettings(ini, "Main", false);
    EXPECT_EQ(s->Index(), 1);

    // Leaving the list removes the selection; hot keys without a selection load nothing.
    leave(s->List);
    EXPECT_EQ(s->Index(), -1);
    // With the index at -1 there is no entry to load, so both actions must end without looking one
    // up.
    hotkey(*s, 0, 0);
    hotkey(*s, 1, 5);
    EXPECT_EQ(s->Index(), -1);

    const QByteArray bytes = SaveElementBytes(*s);
    auto* back = add<TSetliste>("TSetliste");
    LoadElementBytes(*back, bytes);
    EXPECT_EQ(SaveElementBytes(*back), bytes);
}

TEST_F(InputElementTest, SettingsListWebForm)
{
    SettingsFolder folder;
    QTemporaryDir web;
    Panel().WebServerFolder = web.path() + QLatin1Char('/');
    auto* s = add<TSetliste>("TSetliste");
    s->ElementName = "SL1";
    s->QualifiedName = "MainModul.SL1";
    s->resize(97, 128);
    s->FillFileList();
    s->SetIndex(0);
    QStringList lines;
    s->WriteHtmlDetails(lines);
    const int at = lines.indexOf(QStringLiteral("<form style=\"display:inline;\" action=\"/Submit\">"));
    ASSERT_GE(at, 0);
    // 97 × 1.5 = 145.5: halves go to the even neighbour.
    EXPECT_EQ(lines[at + 1].toStdString(), std::string("<select style=\"width:146px; color:#00FF00;BACKGROUND-COLOR:#000000 \" "
                                            "name=\"Client0.FPL0.MainModul.SL1\">"));
    // Entry 0 is alpha by the list's order without regard to case, shown without its extension.
    EXPECT_EQ(lines[at + 2], QStringLiteral("<option VALUE=\"0\"selected>alpha"));
}
