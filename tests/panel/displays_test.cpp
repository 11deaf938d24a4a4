/*
 * Checks the panel's display elements (numbers, text, segments, counters, ASCII) and the circuit
 * components that feed them. Component tests create a component, bind it to its element in the
 * fixture's design and then step its inputs, reading the effect from the element. Element tests
 * call the setters directly and look at the text, the repainted area or the pixels. Most also save
 * an element as record bytes and load it into a second one, comparing contents and layout, and the
 * later tests feed in records with values out of range.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <string>

#include <QBuffer>
#include <QTemporaryDir>

#include "core/colors.h"
#include "core/property_page.h"
#include "core/stream.h"
#include "core/translation.h"
#include "panel/bars.h"
#include "panel/bt_displays.h"
#include "panel/design.h"
#include "panel/digit_displays.h"
#include "panel/element_records.h"
#include "panel/leds.h"
#include "panel/meter.h"
#include "panel/num_display.h"
#include "panel/page_driver.h"
#include "panel/panel_binding.h"
#include "panel/panel_globals.h"
#include "panel/test_elements.h"
#include "platform/ini_file.h"
#include "platform/rounding.h"
#include "support/record_bytes.h"
#include "support/step_runner.h"

using namespace mx;
using namespace mx::test;

namespace {


// Holds the design that owns the visible elements and the components bound to them.
class DisplayTest : public DisplayElementTest {
protected:

    // Creates a component of the given class and binds it to a front element in the design. The
    // pointer returned stays owned by the fixture and is valid until the test ends.
    template <class C> C* component()
    {
        auto owned = NewObject<C>();
        // Taken before the move below, which leaves the owning pointer empty.
        C* c = owned.get();
        c->SetNumber(1);
        components.push_back(std::move(owned));
        BindFrontElement(d, *c);
        return c;
    }

    TDesign d;
    // Declared after the design and so destroyed before it: the elements outlive the components
    // bound to them.
    std::vector<std::unique_ptr<TBauteil>> components;
};

} // namespace

// ---- numeric and text displays

TEST_F(DisplayTest, AutoRangePicksThePrefixInLadderOrder)
{
    // The value is scaled so that its prefix suits the size: 12500 gives 12.5 kV, while 999.9
    // still needs none. Below the pico range nothing fits, so 0.5e-12 is shown as a plain 0 V. The
    // micro sign is a single byte here, not UTF-8.
    const struct {
        double v;
        double shown;
        const char* unit;
    } cases[] = {{0.0047, 4.7, "mV"},  {12500, 12.5, "kV"},  {0.5e-12, 0, "V"},     {999.9, 999.9, "V"},
                 {-2e-6, -2, "\xB5V"}, {3e9, 3, "GV"},       {4.5e-10, 450, "pV"}, {1, 1, "V"},
                 {2.5e7, 25, "MV"},    {1.5e-8, 15, "nV"}};
    for (const auto& c : cases) {
        const auto [shown, unit] = TNumDisplay::AutoRangeOf(c.v, "V");
        // The tolerance grows with the expected value but never falls below 1e-9, so an expected 0
        // can be compared as well.
        EXPECT_NEAR(shown, c.shown, 1e-9 * std::max(1.0, std::fabs(c.shown))) << c.v;
        EXPECT_EQ(unit, c.unit) << c.v;
    }
}

TEST_F(DisplayTest, NumberUpdateInvalidatesOnlyChangedCells)
{
    // Fixes the decimal comma, so that the texts do not depend on the machine's locale.
    ScopedNumberLocale de{QLocale(QLocale::German)};
    auto* n = static_cast<TNumDisplay*>(d.AddElement("TNumDisplay"));
    n->SetNDValue(1.23);
    const int f = n->FrameWidth();
    const int c = n->CellWidth();
    ASSERT_GT(c, 0);
    const AnsiString first = n->CurrentText();
    n->SetNDValue(1.24); // the same length, one digit differs
    const AnsiString second = n->CurrentText();
    ASSERT_EQ(second.size(), first.size());
    // Finds the first character that differs; both texts have the same length, so its index also
    // names the cell.
    std::size_t i = 0;
    while (i < first.size() && first[i] == second[i])
        ++i;
    ASSERT_LT(i, first.size());
    // Integer division truncates towards zero: with a cell width of 10, (-30) / 4 is -7, so a
    // change at index 2 gives x = f - 7 + 30 = f + 23.
    const int x = f + (-3 * c) / 4 + c * int(i + 1); // the changed character's cell
    // The repainted strip reaches one and a half cells to either side. A width of 9 gives 13.5 and
    // so 14, a width of 11 gives 16.5 and so 16.
    const int half = int(RoundEven(1.5 * c)); // halves to even
    EXPECT_EQ(n->LastInvalidated.boundingRect(),
              QRect(QPoint(x - half, f), QPoint(x + half, n->height() - f - 1)));
    n->SetNDValue(1.24); // nothing changed: nothing to repaint
    EXPECT_TRUE(n->LastInvalidated.isEmpty());
    // The value stays the same, but the new format makes a longer or shorter text, so comparing
    // cell by cell no longer works and everything inside the frame is repainted.
    n->Format.KindBits = fkExponential; // another length: the whole inner area
    n->SetNDValue(1.24);
    ASSERT_NE(n->CurrentText().size(), second.size());
    EXPECT_EQ(n->LastInvalidated.boundingRect(),
              QRect(QPoint(f, f), QPoint(n->width() - f - 1, n->height() - f - 1)));
    n->Format.KindBits = fkFloat;

    n->AutoRange = true;
    n->SetNDValue(0.0047);
    // 0.0047 becomes 4.7 with the prefix m, written with the German comma.
    EXPECT_EQ(n->UnitText(), "mV");
    EXPECT_NE(n->CurrentText().find("4,7"), AnsiString::npos) << n->CurrentText();

    n->SetNDVorKomma(20);
    // The setter caps the digits at 12 without an error.
    EXPECT_EQ(n->NDVorKomma(), 12);
    const int decimalCell = n->CellWidth();
    n->SetNDFormat(fkHexadecimal);
    n->SetNDEinheit("V"); // recomputes the cells
    EXPECT_GE(n->CellWidth(), decimalCell);
}

TEST_F(DisplayTest, TextDisplayAndLedDisplayTexts)
{
    ScopedNumberLocale de{QLocale(QLocale::German)};
    auto* t = static_cast<TNumDisplay*>(d.AddElement("TTDisplay"));
    EXPECT_TRUE(t->TextMode());
    EXPECT_EQ(t->NDUserText(), TranslateU("Text"));

    auto* led = static_cast<TLEDDisplay*>(d.AddElement("TLEDDisplay"));
    led->Format.DigitCount = 1;
    led->Format.DecimalCount = 1;
    led->Format.KindBits = fkFixed;
    led->SetNDValue(1.5);
    const AnsiString shown = led->LedText();
    // The LED display writes a point even though the German locale would call for a comma.
    EXPECT_NE(shown.find("1.5"), AnsiString::npos) << shown;
    EXPECT_EQ(shown.find(','), AnsiString::npos);
    led->SetNDEingeschaltet(false);
    // Switched off, it keeps as many blanks as there were characters, so the number of cells does
    // not change.
    EXPECT_EQ(led->LedText(), AnsiString(shown.size(), ' '));
    led->SetNDEingeschaltet(true);
    led->AutoRange = true;
    led->SetNDValue(2); // no prefix: one more blank keeps the digits in place
    EXPECT_EQ(led->LedText().substr(led->LedText().size() - 3), " V ");
}

TEST_F(DisplayTest, NumericRecordsComeBackIdentical)
{
    auto* n = static_cast<TNumDisplay*>(d.AddElement("TNumDisplay"));
    n->resize(200, 40);
    n->AutoRange = true;
    n->SetNDEinheit("A");
    n->SetNDVorKomma(4);
    n->SetNDNachKomma(3);
    n->FontColour = 0x0000FF;
    n->Alignment = naLeft;
    const QByteArray own = OwnRecordPart(*n);
    // Font name field (32 bytes), height -20, bold, colour, background silver, auto-range, unit field ...
    ASSERT_GE(own.size(), 32 + 2 + 1 + 4 + 4 + 1 + 256 + 1 + 2 + 2 + 2 + 2);
    // -20 as a 16-bit number is FFEC, stored low byte first as EC FF; the 01 after it is the bold
    // style.
    EXPECT_EQ(own.mid(32, 3), QByteArray("\xEC\xFF\x01", 3));
    // Red, 0x0000FF, is stored low byte first as FF 00 00 00, then silver and the auto-range flag.
    EXPECT_EQ(own.mid(35, 9), QByteArray("\xFF\x00\x00\x00\xC0\xC0\xC0\x00\x01", 9));
    // A length byte comes before the text. The literal is split because "\x01A" would be read as
    // one longer hex escape.
    EXPECT_EQ(own.mid(44, 2), QByteArray("\x01" "A", 2));
    // After the kind byte come 4 and 3 digits, the width 200 (C8 00) and the height 40 (28 00),
    // each as 16 bits. The unit field takes its full 256 bytes whatever the text's length, so the
    // offset is fixed at 44 + 256.
    EXPECT_EQ(own.mid(300, 9), QByteArray("\x04\x04\x00\x03\x00\xC8\x00\x28\x00", 9));

    auto* copy = static_cast<TNumDisplay*>(d.AddElement("TNumDisplay"));
    LoadElementBytes(*copy, SaveElementBytes(*n));
    EXPECT_EQ(copy->size(), QSize(200, 40));
    EXPECT_EQ(copy->NDEinheit(), "A");
    EXPECT_EQ(copy->Alignment, naLeft);
    // Comparing whole records also covers the fields not checked one by one.
    EXPECT_EQ(SaveElementBytes(*copy), SaveElementBytes(*n));

    // A system font colour (negative) leaves the current one.
    QByteArray sys = SaveElementBytes(*n);
    // The element's own part ends the record, so its start is the difference of the two sizes; the
    // colour lies 35 bytes in, after font name, height and style.
    const int at = sys.size() - own.size() + 35;
    // Low byte first this is 0x80000005, negative as a signed number because its top bit is set.
    sys.replace(at, 4, QByteArray("\x05\x00\x00\x80", 4));
    auto* third = static_cast<TNumDisplay*>(d.AddElement("TNumDisplay"));
    third->FontColour = 0x123456;
    LoadElementBytes(*third, sys);
    EXPECT_EQ(third->FontColour, 0x123456u);

    auto* led = static_cast<TLEDDisplay*>(d.AddElement("TLEDDisplay"));
    led->SegmentHeight = 9;
    led->InactiveColour = 0x202020;
    auto* ledCopy = static_cast<TLEDDisplay*>(d.AddElement("TLEDDisplay"));
    LoadElementBytes(*ledCopy, SaveElementBytes(*led));
    EXPECT_EQ(ledCopy->SegmentHeight, 9);
    EXPECT_EQ(SaveElementBytes(*ledCopy), SaveElementBytes(*led));
}

// ---- seven-segment and hex digits

TEST_F(DisplayTest, SevenSegmentGeometryAndPattern)
{
    auto* seg = static_cast<T7Segment*>(d.AddElement("T7Segment"));
    seg->BevelWidth = 0;
    seg->BevelInner = seg->BevelOuter = bvNone;
    seg->BorderWidth = 0;
    seg->resize(33, 64);
    // The detour over 33 ensures that this call changes the size; Qt sends no resize event when
    // the size stays the same.
    seg->resize(32, 64);
    seg->grab(); // delivers the pending resize of the hidden element
    ASSERT_EQ(seg->FrameWidth(), 0);
    // With no frame, the digit leaves 4 px in total in each direction: 32 - 4 = 28 and 64 - 4 =
    // 60.
    EXPECT_EQ(seg->Digit->DigitWidth(), 28);
    EXPECT_EQ(seg->Digit->DigitHeight(), 60);
    EXPECT_EQ(seg->Digit->DigitLineWidth(), 8);

    auto* c = component<TBT7Segment>();
    T7Segment* el = c->Segment();
    ASSERT_NE(el, nullptr);
    el->resize(32, 64);
    el->grab();
    StepRunner run(*c);
    run.Reset();
    for (int i = 0; i < 7; ++i)
        run.SetLogic(i, i == 1 || i == 2); // b and c: a "1"
    run.Step();
    EXPECT_EQ(c->Rebuilds, 1);
    run.Step(3);
    EXPECT_EQ(c->Rebuilds, 1); // an unchanged pattern rebuilds nothing
    const QImage img = el->grab().toImage();
    // The digit is centred in its widget, so half of the remaining space is added before the
    // segments are sampled.
    const QPoint origin = el->Digit->pos() + QPoint((el->Digit->width() - el->Digit->DigitWidth()) / 2,
                                                    (el->Digit->height() - el->Digit->DigitHeight()) / 2);
    const int dw = el->Digit->DigitWidth(), dh = el->Digit->DigitHeight();
    const QColor on = WinColor(el->Digit->LightOnColor()), off = WinColor(el->Digit->LightOffColor());
    // Each sample point lies within one segment: the side segments at a quarter and three quarters
    // of the height, the horizontal ones at half the width.
    EXPECT_EQ(img.pixelColor(origin + QPoint(dw - 3, dh / 4)), on);      // b
    EXPECT_EQ(img.pixelColor(origin + QPoint(dw - 3, 3 * dh / 4)), on);  // c
    EXPECT_EQ(img.pixelColor(origin + QPoint(dw / 2, 2)), off);          // a
    EXPECT_EQ(img.pixelColor(origin + QPoint(dw / 2, dh / 2)), off);     // g
    EXPECT_EQ(img.pixelColor(origin + QPoint(2, dh / 4)), off);          // f
    for (int i = 0; i < 7; ++i)
        run.SetLogic(i, true);
    run.Step();
    const QImage eight = el->grab().toImage();
    // The middle segment, dark for the 1, is lit for the 8, so the new pattern has reached the
    // screen.
    EXPECT_EQ(eight.pixelColor(origin + QPoint(dw / 2, dh / 2)), on);

    auto* copy = static_cast<T7Segment*>(d.AddElement("T7Segment"));
    el->Digit->SetLightOnColor(0x0000FF);
    LoadElementBytes(*copy, SaveElementBytes(*el));
    EXPECT_EQ(copy->Digit->LightOnColor(), 0x0000FFu);
    EXPECT_EQ(OwnRecordPart(*copy).size(), 2 * 2 + 8); // two small typed Integers, two raw colours
}

TEST_F(DisplayTest, HexDisplayShowsTheDigitAndKeepsItForOtherValues)
{
    auto* c = component<TBTHexDisplay>();
    THexDisplay* hex = c->Hex();
    ASSERT_NE(hex, nullptr);
    hex->resize(42, 52);
    StepRunner run(*c);
    run.Reset();
    const struct {
        int code;
        char ch;
    } cases[] = {{10, 'A'}, {15, 'F'}, {5, '5'}, {0, '0'}};
    for (const auto& k : cases) {
        // Input 0 carries the lowest bit: for 10, binary 1010, inputs 1 and 3 are high.
        for (int i = 0; i < 4; ++i)
            run.SetLogic(i, (k.code >> i) & 1);
        run.Step();
        EXPECT_EQ(hex->Stand(), k.code);
        // ShownChar is read after painting, so each new value is drawn before the check.
        hex->grab();
        EXPECT_EQ(hex->ShownChar(), k.ch);
    }
    hex->SetStand(15);
    hex->grab();
    // 16 has no single hex digit, so the F drawn before remains.
    hex->SetStand(16);
    hex->grab();
    EXPECT_EQ(hex->ShownChar(), 'F');
    // The glyph is drawn in the character colour.
    hex->SetStand(8);
    const QImage img = hex->grab().toImage();
    int green = 0;
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            green += img.pixelColor(x, y) == QColor(0, 255, 0) ? 1 : 0;
    // Only pixels of exactly the character colour are counted, so a count above 20 means a real
    // glyph and not a stray dot.
    EXPECT_GT(green, 20);

    auto* copy = static_cast<THexDisplay*>(d.AddElement("THexDisplay"));
    hex->SetZeichenFarbe(0x00FFFF);
    // The low byte is red, so 0x00FFFF begins with FF FF; a second colour of four zero bytes
    // follows.
    EXPECT_EQ(OwnRecordPart(*hex), QByteArray("\xFF\xFF\x00\x00\x00\x00\x00\x00", 8));
    LoadElementBytes(*copy, SaveElementBytes(*hex));
    EXPECT_EQ(copy->ZeichenFarbe(), 0x00FFFFu);
}

// ---- counter

// A wider frame fits the digits at once: the counter's page left without a change afterwards keeps its width,
// and so does reading it back.
TEST_F(DisplayTest, CounterFitsItsDigitsToANewFrame)
{
    auto* counter = static_cast<TCounter*>(d.AddElement("TCounter"));
    const int before = counter->width();
    // The frame dialog is replaced by a function that widens the border and confirms at once. The
    // previous service is kept and put back after the call, since the replacement would otherwise
    // affect later tests.
    const FrameDialogService previous = SetFrameDialogService([](FrameBackgroundValues& v) {
        v.BorderWidth += 3;
        return kPropOk;
    });
    counter->EditFrameAndBackground();
    SetFrameDialogService(previous);
    const int fitted = counter->width();
    EXPECT_LT(fitted, before); // lower digits in a frame 3 px wider on each side
    for (const int result : {kPropOk, kPropCancel}) {
        PageDriver driver([](TPropPage&) {}, result);
        counter->EditElementProperties();
        EXPECT_EQ(counter->width(), fitted) << result;
    }
    auto* copy = static_cast<TCounter*>(d.AddElement("TCounter"));
    // Loading must take the stored width as it is; fitting the digits once more would change it.
    LoadElementBytes(*copy, SaveElementBytes(*counter));
    EXPECT_EQ(copy->width(), fitted);
    EXPECT_EQ(SaveElementBytes(*copy), SaveElementBytes(*counter));
}

TEST_F(DisplayTest, CounterWrapsAndRepaintsOnlyChangedCells)
{
    TCounter counter;
    // A value outside the range goes to the opposite end and is not reduced by a remainder: 12345
    // shows 0000 and not 2345, and -7 shows 9999 and not 9993.
    const struct {
        int set;
        const char* shown;
    } cases[] = {{9999, "9999"}, {10000, "0000"}, {12345, "0000"}, {-7, "9999"}, {42, "0042"}};
    for (const auto& c : cases) {
        counter.SetCZaehlerstand(c.set);
        EXPECT_EQ(counter.ShownText(), c.shown) << c.set;
    }
    counter.SetCZaehlerstand(9999);
    counter.CountUp();
    EXPECT_EQ(counter.CZaehlerstand(), 0);
    counter.CountDown();
    EXPECT_EQ(counter.CZaehlerstand(), 9999);

    counter.SetCZaehlerstand(129);
    counter.CountUp(); // 0129 -> 0130: the last two cells only
    const int f = counter.FrameWidth();
    // CellX counts from inside the frame, so the frame width is added; the right end is the pixel
    // just before cell 4.
    EXPECT_EQ(counter.LastInvalidated.boundingRect(),
              QRect(QPoint(f + counter.CellX(2), f), QPoint(f + counter.CellX(4) - 1, counter.height() - f - 1)));

    counter.SetCZaehlerstand(123);
    counter.SetCStellen(2);
    // Fewer digits do not cut the stored value, only what is shown: 123 appears as 23.
    EXPECT_EQ(counter.CZaehlerstand(), 123);
    EXPECT_EQ(counter.ShownText(), "23");
    counter.CountUp();
    // The next count compares the full 124 with the new maximum of 99 and wraps to 0.
    EXPECT_EQ(counter.CZaehlerstand(), 0);
    counter.SetCZaehlerstand(42);
    counter.SetCStellen(4);
    EXPECT_EQ(counter.ShownText(), "0042");

    // Width fitted to the digits: (w + 2)·n + 2F − 1.
    const int before = counter.width();
    counter.SetCStellen(8);
    EXPECT_GT(counter.width(), before);
}

TEST_F(DisplayTest, CounterComponentCountsOnFallingEdgesAndHoldsThePreset)
{
    auto* c = component<TBTCounter>();
    TCounter* el = c->Counter();
    ASSERT_NE(el, nullptr);
    EXPECT_EQ(c->Outputs[0]->Name, "Z");
    el->Preset = 7;
    el->SetCZaehlerstand(9998);
    StepRunner run(*c);
    run.Reset();
    // The inputs are up clock, down clock and reset, the last one active when low. This first step
    // gives the edge detection a known low level to start from.
    run.StepWith({0, 0, 5});
    EXPECT_EQ(run.Out(0), 9998);
    run.StepWith({5, 0, 5}); // rising: nothing
    EXPECT_EQ(el->CZaehlerstand(), 9998);
    run.StepWith({0, 0, 5}); // falling: counts
    EXPECT_EQ(el->CZaehlerstand(), 9999);
    run.StepWith({5, 0, 5});
    run.StepWith({0, 0, 5});
    EXPECT_EQ(el->ShownText(), "0000");
    EXPECT_EQ(run.Out(0), 0);
    run.StepWith({5, 5, 5});
    run.StepWith({0, 0, 5}); // both edges in one step
    // One count up and one down in the same step leave the value where it was.
    EXPECT_EQ(el->CZaehlerstand(), 0);
    for (int i = 0; i < 3; ++i) { // RST low: the preset whatever the clocks do
        run.StepWith({5, 0, 0});
        run.StepWith({0, 0, 0});
        EXPECT_EQ(el->CZaehlerstand(), 7);
    }
    run.StepWith({5, 0, 0}); // release while UP is high: the next falling edge counts
    run.StepWith({5, 0, 5});
    run.StepWith({0, 0, 5});
    // UP was already high when the reset ended and fell afterwards, so the preset 7 goes to 8.
    EXPECT_EQ(run.Out(0), 8);

    // The count in the panel settings, under "Count".
    {
        // The directory is deleted with its file at the end of this block.
        QTemporaryDir dir;
        IniFile ini(dir.filePath("panel.est"));
        el->SaveSettings(ini, "MainModul");
        EXPECT_EQ(ini.ReadInteger(QStringLiteral("MainModul.CO1"), QStringLiteral("Count"), -1), 8);
        TCounter other;
        other.ElementName = "CO2";
        // The file has no section for CO2, and the return value says so; after renaming, the same
        // call succeeds.
        EXPECT_FALSE(other.LoadSettings(ini, "MainModul", true));
        other.ElementName = "CO1";
        EXPECT_TRUE(other.LoadSettings(ini, "MainModul", true));
        EXPECT_TRUE(other.LoadSettings(ini, "MainModul", false));
        EXPECT_EQ(other.CZaehlerstand(), 8);
    }

    // Record round trip.
    el->SetCStellen(6);
    auto* copy = static_cast<TCounter*>(d.AddElement("TCounter"));
    LoadElementBytes(*copy, SaveElementBytes(*el));
    EXPECT_EQ(copy->CStellen(), 6);
    EXPECT_EQ(copy->Preset, 7);
    // The running count was 8, yet the copy starts at the preset 7: a record holds the preset, and
    // the count belongs to the panel settings.
    EXPECT_EQ(copy->CZaehlerstand(), 7);
    EXPECT_EQ(SaveElementBytes(*copy), SaveElementBytes(*el));
    const QByteArray own = OwnRecordPart(*el);
    // The digits take 16 bits and the preset 32, both low byte first.
    EXPECT_EQ(own.left(6), QByteArray("\x06\x00\x07\x00\x00\x00", 6));
    // A version-39 record has no digit colour: white.
    QByteArray v39 = OldBaseRecord("Counter");
    v39 += own.left(own.size() - 5); // without the typed Integer of the colour
    // Set to black first, so that the white found afterwards can only come from loading.
    copy->DigitColour = 0;
    LoadElementBytes(*copy, v39, 39);
    EXPECT_EQ(copy->DigitColour, 0xFFFFFFu);
    EXPECT_EQ(copy->CStellen(), 6);
}

// ---- ASCII display

TEST_F(DisplayTest, AsciiDisplayControlCodes)
{
    TASCII_Display a;
    // 13 starts a new line and is not stored itself.
    for (int code : {int('H'), int('i'), 13, int('!')})
        a.PutChar(code);
    EXPECT_EQ(a.Lines(), (std::vector<AnsiString>{"Hi", "!"}));
    // A line feed is ignored, so text ending its lines with 13 and 10 does not get double line
    // breaks.
    a.PutChar(10);
    EXPECT_EQ(a.Lines(), (std::vector<AnsiString>{"Hi", "!"}));
    a.PutChar(13);
    a.PutChar(8); // on an empty line: nothing, and never joins lines
    EXPECT_EQ(a.Lines(), (std::vector<AnsiString>{"Hi", "!", ""}));
    a.PutChar(0); // other control codes are appended
    // Built by count, because a literal would end at the zero byte and compare as empty.
    EXPECT_EQ(a.Lines().back(), AnsiString(1, '\0'));
    a.PutChar(8);
    // 18 clears the whole display, including the empty line that 8 left behind.
    a.PutChar(18);
    EXPECT_TRUE(a.Lines().empty());
    a.PutChar('x');
    EXPECT_EQ(a.Lines(), (std::vector<AnsiString>{"x"}));

    for (int i = 0; i < 600; ++i)
        a.PutChar(13);
    const auto lines = a.Lines();
    // The one line present plus 600 new ones make 601; the oldest are dropped until 500 remain.
    EXPECT_EQ(lines.size(), 500u);
    EXPECT_EQ(lines.front(), ""); // "x" was dropped with the oldest lines

    // Lines reach the details page escaped.
    a.PutChar(18);
    for (char ch : AnsiString("<b>"))
        a.PutChar(ch);
    QStringList page;
    a.WriteHtmlDetails(page);
    EXPECT_TRUE(page.contains(QStringLiteral("&lt;b&gt;</BR>"))) << page.join('\n').toStdString();
    EXPECT_EQ(page.back(), QStringLiteral("</BR>"));
}

TEST_F(DisplayTest, AsciiComponentLatchesOnRiseAndWritesOnFall)
{
    auto* c = component<TBTASCII_Display>();
    TASCII_Display* a = c->Ascii();
    ASSERT_NE(a, nullptr);
    StepRunner run(*c);
    run.Reset();
    // Puts a code on inputs 0 to 7, lowest bit first, sets the clock on input 8, holds the clear
    // input 9 high and runs one step.
    auto byte = [&run](int code, bool clock) {
        for (int i = 0; i < 8; ++i)
            run.SetLogic(i, (code >> i) & 1);
        run.SetLogic(8, clock);
        run.SetLogic(9, true);
        run.Step();
    };
    byte(0x41, true);
    EXPECT_TRUE(a->Lines().empty()); // latched only
    byte(0x00, false);               // data gone, the falling edge writes the latched byte
    EXPECT_EQ(a->Lines(), (std::vector<AnsiString>{"A"}));
    byte(0x00, true);
    // Here a zero is taken as no data, although PutChar(0) called directly does append a
    // character.
    byte(0x00, false); // all data low: nothing written
    EXPECT_EQ(a->Lines(), (std::vector<AnsiString>{"A"}));
    // A low level on input 9 clears the text without a clock edge.
    run.SetLogic(9, false);
    run.Step();
    EXPECT_TRUE(a->Lines().empty());

    // Record: width, height, font, raw style and colours; the text is not stored.
    a->PutChar('Z');
    auto* copy = static_cast<TASCII_Display*>(d.AddElement("TASCII_Display"));
    a->TextColour = 0x112233;
    LoadElementBytes(*copy, SaveElementBytes(*a));
    EXPECT_EQ(copy->TextColour, 0x112233u);
    EXPECT_TRUE(copy->Lines().empty());
    EXPECT_EQ(SaveElementBytes(*copy), SaveElementBytes(*a));
}

// ---- the other components

TEST_F(DisplayTest, ValueComponentsPassOnlyChanges)
{
    auto* nd = component<TBTNumDisplay>();
    ASSERT_NE(nd->Display(), nullptr);
    StepRunner run(*nd);
    run.Set(0, 3.0L);
    run.Reset();
    run.Step();
    EXPECT_EQ(nd->Display()->NDValue(), 3.0);
    // The component compares its input with what the element holds now, not with what it last
    // sent, so a change made elsewhere is corrected on the next step.
    nd->Display()->SetNDValue(9); // changed behind the component's back
    run.Step();
    EXPECT_EQ(nd->Display()->NDValue(), 3.0); // differs from the element: passed again
    nd->Display()->SetNDFormat(fkUnformatted);
    run.SetText(0, "abc");
    run.Step();
    EXPECT_EQ(nd->Display()->NDUserText(), "abc");

    auto* ld = component<TBTLEDDisplay>();
    auto* led = dynamic_cast<TLEDDisplay*>(ld->Display());
    ASSERT_NE(led, nullptr);
    StepRunner lr(*ld);
    lr.Reset();
    lr.Step();
    EXPECT_EQ(led->ActiveColour(), 0xFFFFFFu); // unconnected colour inputs: white
    EXPECT_TRUE(led->NDEingeschaltet());
    // Inputs 1 to 3 set red, green and blue from 0 to 5, input 4 switches the display. 2.5 is half
    // of 255, 127.5, and becomes 0x80; with red in the low byte the colour is 0x0080FF.
    lr.Set(1, 5);
    lr.Set(2, 2.5L);
    lr.Set(3, 0);
    lr.Set(4, 0);
    lr.Set(0, 1.5L);
    lr.Step();
    EXPECT_EQ(led->ActiveColour(), 0x0080FFu);
    EXPECT_FALSE(led->NDEingeschaltet());
    EXPECT_EQ(led->NDValue(), 1.5); // keeps updating underneath
    // A level above 5 counts as full: green becomes FF.
    lr.Set(2, 7);
    lr.Step();
    EXPECT_EQ(led->ActiveColour(), 0x00FFFFu);

    auto* td = component<TBTTextDisplay>();
    for (int i = 0; i < 16; ++i)
        td->Texts[std::size_t(i)] = "T" + std::to_string(i);
    StepRunner tr(*td);
    tr.Reset();
    tr.StepWith({5, 0, 5, 0});
    // Inputs 0 and 2 are high, 1 + 4 = 5, which selects the sixth text.
    EXPECT_EQ(td->Display()->NDUserText(), "T5");
    const auto back = LoadRecordBytes<TBTTextDisplay>(RecordBytes(*td));
    EXPECT_EQ(back->Texts[15], "T15");
    EXPECT_EQ(RecordBytes(*back), RecordBytes(*td));

    auto* sd = component<TBTStrDisplay>();
    StepRunner sr(*sd);
    sr.Reset();
    // Before any text arrives the element shows this placeholder.
    EXPECT_EQ(sd->Display()->NDUserText(), "$String");
    sr.SetText(0, "Hallo");
    sr.Step();
    EXPECT_EQ(sd->Display()->NDUserText(), "Hallo");
}

TEST_F(DisplayTest, RecordsWithOtherPinCountsAreRefused)
{
    auto hex = NewObject<TBTHexDisplay>();
    // Four inputs are needed for a hex digit, so a stored count of two makes the record
    // unreadable.
    hex->SetInputCount(2);
    EXPECT_THROW(LoadRecordBytes<TBTHexDisplay>(RecordBytes(*hex)), EStreamError);
    auto counter = NewObject<TBTCounter>();
    EXPECT_NO_THROW(LoadRecordBytes<TBTCounter>(RecordBytes(*counter)));
    counter->SetOutputCount(3);
    EXPECT_EQ(counter->OutputCount, 1); // always one output
}

// Counts a record holds beyond what the element's setter keeps (Parts 3.105, 3.122, 3.123, 3.124, 3.127) are
// refused naming the field as the page shows it, not capped: the counter's digits (1..8), a numeric display's
// digits before the point (at most 12), an LED bar's LEDs (3..50), a meter's divisions (at most 100) and a
// scale's divisions and long-tick step (at least 1). The edges read as stored.
TEST_F(DisplayTest, CountsBeyondTheSettersInARecordAreRefusedByName)
{
    // The messages are compared in German, so the language is set before the translation table is
    // built from it.
    ScopedLanguage de(kGerman);
    BuildTranslationTable();
    // The record with the own part's 16-bit field at `at` set to `value`.
    const auto withField = [](TFP_Element& e, int at, int value) {
        QByteArray bytes = SaveElementBytes(e);
        // The own part ends the record, so its start follows from the two lengths and the offsets
        // below count from there.
        const qsizetype own = bytes.size() - OwnRecordPart(e).size();
        bytes[own + at] = char(value & 0xFF);
        bytes[own + at + 1] = char((value >> 8) & 0xFF);
        return bytes;
    };
    const auto told = [this](const char* cls, const QByteArray& bytes) {
        // Each attempt loads into a new element, so a load broken off halfway cannot influence the
        // next one. The result is the error text, or "read" if none was thrown.
        TFP_Element* to = d.AddElement(cls);
        try {
            LoadElementBytes(*to, bytes);
        } catch (const EStreamError& e) {
            return std::string(e.what());
        }
        return std::string("read");
    };
    const std::string refused = "Ung\xC3\xBCltiger Eigenschaftswert: ";
    auto* counter = static_cast<TCounter*>(d.AddElement("TCounter"));
    EXPECT_EQ(told("TCounter", withField(*counter, 0, 9)), refused + "Stellen = 9");
    EXPECT_EQ(told("TCounter", withField(*counter, 0, 0)), refused + "Stellen = 0");
    EXPECT_EQ(told("TCounter", withField(*counter, 0, 8)), "read");
    // After the font name (32), height (2), style (1), colours (4 + 4), auto-range (1), unit (256), kinds (1).
    auto* display = static_cast<TNumDisplay*>(d.AddElement("TNumDisplay"));
    // The sizes listed add up to 301 for the digits before the point; that field is 16 bits wide,
    // so the digits after it are at 303.
    EXPECT_EQ(told("TNumDisplay", withField(*display, 301, 13)), refused + "NDVorKomma = 13");
    EXPECT_EQ(told("TNumDisplay", withField(*display, 303, 13)), refused + "NDNachKomma = 13");
    EXPECT_EQ(told("TNumDisplay", withField(*display, 301, 12)), "read");
    auto* scale = static_cast<TFP_Element*>(d.AddElement("TSkale"));
    EXPECT_EQ(told("TSkale", withField(*scale, 0, 0)), refused + "Teilungen = 0");
    EXPECT_EQ(told("TSkale", withField(*scale, 4, 0)), refused + "Abstand = 0");
    // Beyond the page's 100 a scale keeps what it stored (nothing of it fails on that).
    EXPECT_EQ(told("TSkale", withField(*scale, 2, 101)), "read");
    EXPECT_EQ(told("TSkale", withField(*scale, 0, 150)), "read");
    EXPECT_EQ(told("TSkale", withField(*scale, 0, 1)), "read");

    // Fields at places the setters find: the one byte two records differ in.
    const auto withSetter = [](TFP_Element& e, const std::function<void(int)>& set, int a, int value) {
        set(a);
        // Two records made with neighbouring values differ only in the low byte of the field, for
        // example 50 and 49, which finds its place without counting offsets.
        const QByteArray first = SaveElementBytes(e);
        set(a - 1);
        QByteArray bytes = SaveElementBytes(e);
        qsizetype at = -1;
        for (qsizetype i = 0; i < bytes.size(); ++i)
            if (bytes[i] != first[i]) {
                // A second difference would mean that the setter changes something else too, and
                // the place found would be ambiguous.
                EXPECT_EQ(at, -1) << "more than one byte";
                at = i;
            }
        if (at >= 0)
            bytes[at] = char(value);
        return bytes;
    };
    auto* bar = static_cast<TLEDBAR*>(d.AddElement("TLEDBAR"));
    const auto leds = [bar](int n) { bar->SetLEDAnzahl(n); };
    // The setter itself keeps the count within range, so 80 can only get into the record by
    // overwriting the byte.
    EXPECT_EQ(told("TLEDBAR", withSetter(*bar, leds, 50, 80)), refused + "Anzahl [LEDs] = 80");
    EXPECT_EQ(told("TLEDBAR", withSetter(*bar, leds, 50, 2)), refused + "Anzahl [LEDs] = 2");
    EXPECT_EQ(told("TLEDBAR", withSetter(*bar, leds, 50, 3)), "read");
    auto* meter = static_cast<TMeter*>(d.AddElement("TMeter"));
    const auto divisions = [meter](int n) { meter->SetMSkalenteile(n); };
    EXPECT_EQ(told("TMeter", withSetter(*meter, divisions, 50, 101)), refused + "Teilungen = 101");
    EXPECT_EQ(told("TMeter", withSetter(*meter, divisions, 50, 100)), "read");
}

// The text display's element knows its texts are the user's: the display of a $Display, which shows the
// circuit's text, does not.
TEST_F(DisplayTest, OnlyTheTextDisplaysTextsAreTheUsers)
{
    // The flag is asked of the element after binding, so it shows what the component has told its
    // display, not a default of the shared display class.
    EXPECT_TRUE(component<TBTTextDisplay>()->Display()->TextTypedByUser());
    EXPECT_FALSE(component<TBTStrDisplay>()->Display()->TextTypedByUser());
    EXPECT_FALSE(component<TBTNumDisplay>()->Display()->TextTypedByUser());
}
