// The LED display's characters: every prefix the auto-range puts before a unit, every character a number
// format or a unit text can bring, drawn as its own form, so that a reading is never 1000 times off to the eye.

#include <gtest/gtest.h>

#include <map>
#include <set>

#include <QImage>

#include "core/numtext.h"
#include "panel/element_records.h"
#include "panel/num_display.h"
#include "platform/text.h"

using namespace mx;
using namespace mx::test;

namespace {

// The segments by their letters: a top, b upper right, c lower right, d bottom, e lower left, f upper left,
// g1/g2 the middle halves, h/j the upper diagonals, i/l the centre line's halves, k/m the lower diagonals.
constexpr std::uint16_t sA = 1 << 0, sB = 1 << 1, sC = 1 << 2, sD = 1 << 3, sE = 1 << 4, sF = 1 << 5, sG1 = 1 << 6,
                        sG2 = 1 << 7, sH = 1 << 8, sI = 1 << 9, sJ = 1 << 10, sK = 1 << 11, sL = 1 << 12, sM = 1 << 13;
constexpr std::uint16_t sG = sG1 | sG2;

struct Form {
    char ch;
    std::uint16_t segments;
};

// The prefixes of the auto-range and the characters of units and numbers, with the segments each lights.
const Form kForms[] = {
    {'0', sA | sB | sC | sD | sE | sF}, {'1', sB | sC},         {'2', sA | sB | sG | sE | sD},     {'3', sA | sB | sG | sC | sD},
    {'4', sF | sG | sB | sC},         {'5', sA | sF | sG | sC | sD}, {'6', sA | sF | sG | sE | sD | sC}, {'7', sA | sB | sC},
    {'8', sA | sB | sC | sD | sE | sF | sG}, {'9', sA | sB | sC | sD | sF | sG},
    {'-', sG},                     {'+', sG | sI | sL},
    // hexadecimal digits and the exponent
    {'A', sA | sB | sC | sE | sF | sG}, {'B', sA | sB | sC | sD | sG2 | sI | sL}, {'C', sA | sD | sE | sF},
    {'D', sA | sB | sC | sD | sI | sL}, {'E', sA | sD | sE | sF | sG1}, {'F', sA | sE | sF | sG1},
    // prefixes: pico, nano, micro, milli, kilo, mega, giga
    {'p', sA | sB | sE | sF | sG},     {'n', sC | sE | sG},     {'\xB5', sB | sE | sF | sG},      {'m', sC | sE | sG | sL},
    {'k', sI | sL | sJ | sM},          {'M', sB | sC | sE | sF | sH | sJ}, {'G', sA | sC | sD | sE | sF | sG2},
    // units
    {'V', sE | sF | sJ | sK},         {'W', sB | sC | sE | sF | sK | sM}, {'H', sB | sC | sE | sF | sG}, {'z', sA | sD | sJ | sK},
    {'\xB0', sA | sB | sF | sG},      {'%', sC | sF | sG | sJ | sK}, {'s', sA | sF | sG | sC | sD},   {'K', sE | sF | sG1 | sJ | sM},
    {'/', sJ | sK},                 {'h', sC | sE | sF | sG}, {'x', sH | sJ | sK | sM},
};

TEST(LedCharacters, PrefixesUnitsAndNumbersLightTheirSegments)
{
    for (const Form& form : kForms)
        EXPECT_EQ(LedSegments(form.ch), form.segments) << AnsiToQ(AnsiString(1, form.ch)).toStdString();
    // The prefixes look different from each other and from every digit.
    std::set<std::uint16_t> seen;
    for (const char ch : {'0', '1', '2', '3', '4', '5', '6', '7', '8', '9', 'p', 'n', '\xB5', 'm', 'k', 'M', 'G'})
        EXPECT_TRUE(seen.insert(LedSegments(ch)).second) << AnsiToQ(AnsiString(1, ch)).toStdString();
}

// Every printable code of the code page (a unit or a format's prefix and suffix may hold any) has a form;
// blanks and control codes light nothing.
TEST(LedCharacters, EveryPrintableCodeHasAForm)
{
    for (int code = 0; code < 256; ++code) {
        const char ch = char(code);
        const QChar u = AnsiToQ(AnsiString(1, ch)).at(0);
        if (u.isPrint() && !u.isSpace())
            EXPECT_NE(LedSegments(ch), 0) << "code " << code;
        else
            EXPECT_EQ(LedSegments(ch), 0) << "code " << code;
    }
    // Letters with accents take their base letter's form.
    EXPECT_EQ(LedSegments('\xC4'), LedSegments('A'));
    EXPECT_EQ(LedSegments('\xF6'), LedSegments('o'));
}

class LedDisplayTest : public DisplayElementTest {
protected:
    TLEDDisplay* led()
    {
        auto* display = static_cast<TLEDDisplay*>(d.AddElement("TLEDDisplay"));
        display->resize(360, 80);
        display->SegmentWidth = 16;
        display->SegmentHeight = 14;
        display->SegmentThickness = 3;
        display->SetActiveColour(0xFFFFFF);
        display->InactiveColour = 0x404040;
        return display;
    }
};

// Whatever kind of format, sign, separator and value: every character on the display but the blank has a
// drawn form (the point lights the point of the cell before it).
TEST_F(LedDisplayTest, EveryFormatsTextIsDrawn)
{
    TLEDDisplay* display = led();
    display->SetNDEinheit("\xB0" "C");
    const std::uint8_t kinds[] = {fkFixed, fkFixed | fkSuppressZeros, fkFloat, fkExponential, fkHexadecimal,
                                  fkBinary, fkUnformatted};
    const double values[] = {0, 1.5, -1.5, 0.0047, -12500, 123456789, 1e-13, 4.2e12};
    for (const QLocale& locale : {QLocale(QLocale::German), QLocale(QLocale::English), QLocale(QLocale::French)}) {
        ScopedNumberLocale scoped{locale};
        for (const std::uint8_t kind : kinds)
            for (const bool autoRange : {false, true})
                for (const bool plus : {false, true})
                    for (const double v : values) {
                        display->Format.KindBits = kind;
                        display->Format.PlusSign = plus;
                        display->AutoRange = autoRange;
                        display->SetNDValue(v);
                        display->SetNDUserText("12,5");
                        const AnsiString text = display->LedText();
                        for (const char ch : text)
                            if (ch != ' ' && ch != '.')
                                EXPECT_NE(LedSegments(ch), 0) << AnsiToQ(text).toStdString();
                    }
    }
}

// What the user reads: the prefix the auto-range chose is drawn with its own segments, in the cell before the
// unit, at every order of magnitude.
TEST_F(LedDisplayTest, AutoRangePrefixesAreDrawn)
{
    const struct {
        double value;
        const char* unitShown;
        std::uint16_t prefix; // the segments of the prefix cell
    } cases[] = {
        {4.7e-12, "pV", sA | sB | sE | sF | sG}, {4.7e-9, "nV", sC | sE | sG},          {4.7e-6, "\xB5V", sB | sE | sF | sG},
        {0.0047, "mV", sC | sE | sG | sL},      {12500, "kV", sI | sL | sJ | sM}, {4.7e6, "MV", sB | sC | sE | sF | sH | sJ},
        {4.7e9, "GV", sA | sC | sD | sE | sF | sG2},
    };
    TLEDDisplay* display = led();
    display->AutoRange = true;
    display->SetNDEinheit("V");
    const QRgb on = qRgb(255, 255, 255);
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.unitShown);
        display->SetNDValue(tc.value);
        const AnsiString text = display->LedText();
        ASSERT_GE(text.size(), 2u);
        EXPECT_EQ(text.substr(text.size() - 2), AnsiString(tc.unitShown));
        const QImage image = display->grab().toImage();
        const auto cells = display->LedCells();
        ASSERT_GE(cells.size(), 2u);
        // The prefix, then the unit "V".
        const auto& prefixCell = cells[cells.size() - 2];
        const auto& unitCell = cells[cells.size() - 1];
        const auto expectCell = [&](const TLEDDisplay::LedCell& cell, std::uint16_t lit) {
            const auto lines = LedSegmentLines(cell.origin, 16, 14, 3);
            for (int s = 0; s < kLedSegmentCount; ++s) {
                const QPoint centre = lines[std::size_t(s)].center().toPoint();
                EXPECT_EQ(image.pixel(centre) == on, bool((lit >> s) & 1)) << "segment " << s;
            }
        };
        expectCell(prefixCell, tc.prefix);
        expectCell(unitCell, sE | sF | sJ | sK);
    }
}

// The lit pixels of a character's cell, relative to its corner: the unit's last character on a display large
// enough for its text at the segment sizes a new display has.
std::set<std::pair<int, int>> LitCell(TLEDDisplay& display, char ch)
{
    display.SetNDEinheit(AnsiString(1, ch));
    const QImage image = display.grab().toImage().convertToFormat(QImage::Format_RGB32);
    const TLEDDisplay::LedCell cell = display.LedCells().back();
    const TLEDDisplay::LedGeometry g = display.Geometry();
    std::set<std::pair<int, int>> lit;
    for (int y = 0; y < g.CellHeight(); ++y)
        for (int x = 0; x < g.CellWidth(); ++x)
            if (image.pixel(cell.origin + QPoint(x, y)) == qRgb(255, 255, 255))
                lit.insert({x, y});
    return lit;
}

// At the sizes of a new display (segment height 5, width 8, thickness 2), every prefix the auto-range puts
// before a unit differs from every other prefix, every digit and every letter of the usual units by at least
// half a middle bar (4 x 2 pixels), never by a stub of a stroke: "12.50 kV" is not read "12.50 KK".
TEST_F(LedDisplayTest, AtANewDisplaysSizesPrefixesStandApartFromDigitsAndUnitLetters)
{
    auto* display = static_cast<TLEDDisplay*>(d.AddElement("TLEDDisplay"));
    ASSERT_EQ(display->SegmentHeight, 5);
    ASSERT_EQ(display->SegmentWidth, 8);
    ASSERT_EQ(display->SegmentThickness, 2);
    display->resize(360, 60);
    const std::string prefixes = "pn\xB5mkMG";
    // "P" is left out: every segment font draws "p" as a capital, and no prefix of the auto-range is "P".
    const std::string others = prefixes + "0123456789" + "VAWHzsK\xB0" "C%FSTJNaglhbx/";
    std::map<char, std::set<std::pair<int, int>>> lit;
    for (const char ch : others)
        lit[ch] = LitCell(*display, ch);
    for (const char p : prefixes)
        for (const char o : others) {
            if (p == o)
                continue;
            std::size_t differ = 0;
            for (const auto& px : lit[p])
                differ += !lit[o].count(px);
            for (const auto& px : lit[o])
                differ += !lit[p].count(px);
            EXPECT_GE(differ, 8u) << AnsiToQ(AnsiString(1, p)).toStdString() << " and "
                                  << AnsiToQ(AnsiString(1, o)).toStdString();
        }
}

// At the sizes of a new display the strokes through the centre are lines from their corners to the centre
// line, not stubs: "`" spans the height of a half (5 pixels), "/", "\\", "<" and ">" the height between the
// top and the bottom segment (two halves and the middle bar: 2 x 5 + 2).
TEST_F(LedDisplayTest, AtANewDisplaysSizesDiagonalsReachTheirCorners)
{
    auto* display = static_cast<TLEDDisplay*>(d.AddElement("TLEDDisplay"));
    display->resize(360, 60);
    const struct {
        char ch;
        int height;
    } strokes[] = {{'`', 5}, {'/', 12}, {'\\', 12}, {'<', 12}, {'>', 12}};
    for (const auto& s : strokes) {
        const auto lit = LitCell(*display, s.ch);
        ASSERT_FALSE(lit.empty()) << s.ch;
        int top = 1000, bottom = -1;
        for (const auto& [x, y] : lit) {
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
        EXPECT_GE(bottom - top + 1, s.height) << s.ch;
    }
}

// A display at the size it is placed with (160 x 32) and a reading longer than its segments allow: the
// characters are drawn smaller, every one of them (prefix and unit too) inside the bevel and in its order; a
// text that fits keeps the segment sizes; a display too small even for the smallest characters shows dashes
// over its width, not a reading cut short.
TEST_F(LedDisplayTest, ReadingsThatDoNotFitAreDrawnSmallerAndWhole)
{
    auto* display = static_cast<TLEDDisplay*>(d.AddElement("TLEDDisplay"));
    ASSERT_EQ(display->size(), QSize(160, 32));
    const auto inside = [display](const std::string& what) {
        const int inset = display->FrameWidth() + TLEDDisplay::kLedBevelWidth;
        const QRect room(inset, inset, display->width() - 2 * inset, display->height() - 2 * inset);
        const TLEDDisplay::LedGeometry g = display->Geometry();
        for (const auto& cell : display->LedCells())
            EXPECT_TRUE(room.contains(QRect(cell.origin, QSize(g.CellWidth(), g.CellHeight())))) << what;
        // Inside the frame (whose light edge is white) nothing is lit beyond the room.
        const int f = display->FrameWidth();
        const QRect inFrame = display->rect().adjusted(f, f, -f, -f);
        const QImage image = display->grab().toImage().convertToFormat(QImage::Format_RGB32);
        for (int y = inFrame.top(); y <= inFrame.bottom(); ++y)
            for (int x = inFrame.left(); x <= inFrame.right(); ++x)
                if (!room.contains(x, y)) {
                    ASSERT_NE(image.pixel(x, y), qRgb(255, 255, 255)) << what << " lit at " << x << "," << y;
                }
    };
    const auto trimmed = [](std::string text) {
        text.erase(0, text.find_first_not_of(' '));
        text.erase(text.find_last_not_of(' ') + 1);
        return text;
    };
    // Every character of the text, its points lighting the cell before.
    const auto cellsText = [display] {
        std::string text;
        for (const auto& cell : display->LedCells())
            text += std::string(1, cell.c) + (cell.point ? "." : "");
        return text;
    };
    // The spacing of a text that fits, at a size where every text does.
    display->resize(800, 60);
    display->SetNDValue(1.5);
    const auto wide = display->LedCells();
    ASSERT_GE(wide.size(), 2u);
    const int setSpacing = wide[1].origin.x() - wide[0].origin.x();
    display->resize(160, 32);
    const auto placed = display->LedCells();
    ASSERT_GE(placed.size(), 2u);
    EXPECT_EQ(placed[1].origin.x() - placed[0].origin.x(), setSpacing) << "a text that fits keeps its sizes";

    ScopedNumberLocale c{QLocale::c()};
    const struct {
        std::uint8_t kind;
        double value;
    } cases[] = {
        {fkExponential, 0.0047}, {fkExponential, -4.7e-12}, {fkExponential, 12500}, {fkExponential, 4.2e9},
        {fkFloat, -123456.789},  {fkHexadecimal, 65535},     {fkBinary, 255},
    };
    for (const auto& tc : cases) {
        display->Format.KindBits = tc.kind;
        display->AutoRange = true;
        display->SetNDValue(tc.value);
        const std::string text = trimmed(display->LedText());
        SCOPED_TRACE(text);
        EXPECT_EQ(trimmed(cellsText()), text);
        inside(text);
    }
    // The reading the exponent format with auto-range gives 4.7 mV.
    display->Format.KindBits = fkExponential;
    display->SetNDValue(0.0047);
    EXPECT_EQ(trimmed(cellsText()), "4.700E+00 mV");

    // Taller segments than the display is high are drawn lower too.
    display->SegmentHeight = 20;
    display->Format.KindBits = fkFloat;
    display->SetNDValue(1.5);
    inside("segments 20 high");
    EXPECT_EQ(display->SegmentHeight, 20); // the setting stays
    display->SegmentHeight = 5;

    display->resize(40, 32);
    display->SetNDValue(0.0047);
    const auto cut = display->LedCells();
    ASSERT_FALSE(cut.empty());
    for (const auto& cell : cut)
        EXPECT_EQ(cell.c, '-');
    inside("too small");
}

// A value whose text keeps its length and changes in one digit repaints that digit's whole LED cell (the
// number display's cells lie elsewhere): the display never shows part of the old digit beside the new one.
TEST_F(LedDisplayTest, AChangedDigitRepaintsItsWholeCell)
{
    auto* display = static_cast<TLEDDisplay*>(d.AddElement("TLEDDisplay"));
    display->Format.KindBits = fkFixed;
    display->Format.DigitCount = 1;
    display->Format.DecimalCount = 3;
    for (const double next : {1.239, 1.339, 7.339}) {
        const std::vector<TLEDDisplay::LedCell> before = display->LedCells();
        const AnsiString was = display->LedText();
        display->SetNDValue(next);
        const AnsiString is = display->LedText();
        ASSERT_EQ(is.size(), was.size());
        const TLEDDisplay::LedGeometry g = display->Geometry();
        for (const TLEDDisplay::LedCell& cell : display->LedCells())
            for (const TLEDDisplay::LedCell& old : before)
                if (old.origin == cell.origin && (old.c != cell.c || old.point != cell.point)) {
                    const QRegion box(QRect(cell.origin, QSize(g.CellWidth(), g.CellHeight())));
                    EXPECT_TRUE((box - display->LastInvalidated).isEmpty())
                        << is << ": the cell at " << cell.origin.x();
                }
    }
}

} // namespace
