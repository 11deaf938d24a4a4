/*
 * Turns one frame of a serial meter into a MeterUpdate with values, unit texts and display text. A
 * decoder first checks the frame's length, since the byte helpers index without a check, and
 * answers a bad frame through Refused. It then builds the digits as text or number, picks point,
 * unit and prefix from range and function codes, and stores the value scaled to the base unit
 * while the display keeps the meter's own prefix. Nothing is remembered here between frames: the
 * kept main text, the last range and the collected channel texts belong to the caller, who must
 * pass the same object for successive frames of one meter.
 */
#include "drivers/instruments/decoders/serial_meter_frames.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <span>

#include <QLocale>

#include "core/numtext.h"
#include "drivers/instruments/decoders/meter_text.h"
#include "platform/text.h"

namespace mx {

using meter_text::Contains;
using meter_text::Copy;

namespace {

// Value of a flag channel (overrange, underrange, lux) when its condition holds; 0.0 is written
// when it does not.
constexpr double kOn = 5.0;
const AnsiString kDeg = "\xB0"; // Windows-1252 degree sign
const AnsiString kMicro = "\xB5";

// n counts from 1 and must lie within the frame; nothing is checked here, so callers test the size
// first. The unsigned result keeps bytes above 0x7F from turning negative in shifts and
// comparisons.
unsigned char S(const AnsiString& frame, int n)
{
    return static_cast<unsigned char>(frame[std::size_t(n - 1)]);
}

// Bit 0 is the lowest bit of byte n, so Bit(frame, 7, 2) tests the mask 0x04 of the seventh byte.
bool Bit(const AnsiString& frame, int n, int bit)
{
    return (S(frame, n) >> bit) & 1;
}

// The channel count must match what the same decoder returns for a good frame, so that a refused
// update has the same shape.
MeterUpdate Refused(int channels, std::string reason)
{
    MeterUpdate u(channels);
    u.status = FrameStatus::Invalid;
    u.reason = std::move(reason);
    return u;
}

double Pow10(int x)
{
    return std::pow(10.0, double(x));
}

// "." inserted before the character at 1-based position p (Pascal Insert); appended past the end.
AnsiString InsertAt(AnsiString text, char c, int p)
{
    // The clamp puts p of 1 or less in front of the text. "1234" with p = 4 becomes "123.4".
    const std::size_t at = std::size_t(std::clamp(p - 1, 0, int(text.size())));
    text.insert(at, 1, c);
    return text;
}

} // namespace

// ---- number texts -----------------------------------------------------------------------------------------

AnsiString MeterValueText(double value, int decimals, bool thousands)
{
    QLocale locale = NumberLocale();
    locale.setNumberOptions(thousands ? QLocale::DefaultNumberOptions : QLocale::OmitGroupSeparator);
    // Infinity and NaN are shown as zero instead of reaching the display as words.
    if (!std::isfinite(value))
        value = 0;
    // Twelve significant digits as the display keeps them, then the fixed places.
    Extended rounded = 0;
    // The trip through a 12-digit text drops binary noise before the fixed places are rounded:
    // 0.30000000000000004 goes on as 0.3.
    ReadMachineNumber(MachineNumberText(value, std::chars_format::general, 12), rounded);
    return LocaleTextToAnsi(locale.toString(double(rounded), 'f', decimals));
}

// Scans the longest prefix that looks like a number, then converts just that part. An exponent is
// not part of it, so "12E3" gives 12; the same stop cuts off the blank or the characters above '9'
// that the BCD decoders can put into their texts.
double ReadLeadingNumber(const AnsiString& text)
{
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    const std::size_t start = i;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        ++i;
    bool point = false;
    int digits = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        if (c >= '0' && c <= '9')
            ++digits;
        else if (c == '.' && !point)
            point = true;
        else
            break;
    }
    // Covers the empty text, a lone sign or point, and " O.L", where the scan stops at the letter.
    if (digits == 0)
        return 0;
    // std::from_chars accepts a leading minus but not a plus, so the plus has to go. It also
    // ignores the locale, and the point is always '.'.
    AnsiString number = text.substr(start, i - start);
    if (!number.empty() && number[0] == '+')
        number.erase(0, 1);
    double value = 0;
    std::from_chars(number.data(), number.data() + number.size(), value);
    return value;
}

// Stricter than ReadLeadingNumber: a blank or any other stray character fails the whole field. On
// false, value is left as it was.
bool ReadDecimalInteger(const AnsiString& text, long long& value)
{
    if (text.empty())
        return false;
    std::size_t i = (text[0] == '-' || text[0] == '+') ? 1 : 0;
    if (i == text.size())
        return false;
    for (std::size_t j = i; j < text.size(); ++j)
        if (text[j] < '0' || text[j] > '9')
            return false;
    long long v = 0;
    // Parses the magnitude behind the sign; a number too large for long long is reported in r.ec
    // and refused.
    const auto r = std::from_chars(text.data() + i, text.data() + text.size(), v);
    if (r.ec != std::errc())
        return false;
    value = text[0] == '-' ? -v : v;
    return true;
}

// ---- LCD segment nibbles ----------------------------------------------------------------------------------

namespace {

// Maps a joined segment code to its digit. The pattern of a 0 has no case of its own: it comes out
// of the default like a blank, the overload letter or any unknown pattern, so an unreadable digit
// counts as 0 and does not refuse the frame.
int SegmentDigit(int code, bool variant15)
{
    if (variant15) {
        switch (code) {
        case 0x0A: return 1;
        case 0x4E: return 4;
        case 0x8A: return 7;
        case 0x8F: return 3;
        case 0xAD: return 2;
        case 0xC7: return 5;
        case 0xCF: return 9;
        case 0xE7: return 6;
        case 0xEF: return 8;
        default: return 0;
        }
    }
    switch (code) {
    case 0x28: return 1;
    case 0x29: return 7;
    case 0x3A: return 4;
    case 0x5D: return 2;
    case 0x73: return 5;
    case 0x77: return 6;
    case 0x79: return 3;
    case 0x7B: return 9;
    case 0x7F: return 8;
    default: return 0;
    }
}

// The segments d, e and f of an "L": the meter's overload shows "0L" in its digits.
constexpr int kSegmentL = 0x46;
// The same overload letter in the code layout of Va18b15.
constexpr int kSegmentL15 = 0x61;

// One annunciator bit for a prefix: byte counts from 1 and bit from 0, as Bit expects. factor
// turns the displayed number into the base unit.
struct PrefixRule {
    int byte;
    int bit;
    const char* prefix;
    double factor;
};
// One annunciator bit for a unit, addressed like PrefixRule; the text is appended behind the
// prefix.
struct UnitRule {
    int byte;
    int bit;
    const char* unit;
};

} // namespace

// Reads four digits from the byte pairs 2-3, 4-5, 6-7 and 8-9, then the point, sign, prefix and
// unit bits. The variant decides how a pair is joined, which bit holds point and sign, and which
// tables apply.
MeterUpdate DecodeSegmentNibbleFrame(const AnsiString& frame, SegmentVariant variant)
{
    if (frame.size() < 14)
        return Refused(1, "segment frame of " + std::to_string(frame.size()) + " bytes");
    const bool v15 = variant == SegmentVariant::Va18b15;
    // The bit that carries points and sign, and the tables, by variant.
    const int flag = v15 ? 0 : 3;
    double number = 0;
    bool overload = false;
    for (int pair = 0; pair < 4; ++pair) {
        const unsigned char first = S(frame, 2 + 2 * pair);
        const unsigned char second = S(frame, 3 + 2 * pair);
        // The spare bit of the first byte (bit 0 for Va18b15, else bit 3) carries point or sign
        // and is masked out. Without Va18b15, a first byte ending in 5 and a second ending in 0xB
        // give 0x58 | 0x05 = 0x5D, a 2. With it, 0x0C and 0x07 give 0xC0 | 0x07 = 0xC7, a 5.
        const int code = v15 ? (((first & 0x0E) << 4) | (second & 0x0F)) : (((second & 0x0F) << 3) | (first & 0x07));
        // One overload letter in any of the four places marks the whole reading.
        overload = overload || code == (v15 ? kSegmentL15 : kSegmentL);
        number = number * 10 + SegmentDigit(code, v15);
    }
    // The flag bit in the first byte of the second, third or fourth digit means a point before
    // that digit: the digits 1234 become 1.234, 12.34 or 123.4. The first digit has no point, so
    // its flag bit serves as the sign.
    if (Bit(frame, 4, flag))
        number /= 1000;
    else if (Bit(frame, 6, flag))
        number /= 100;
    else if (Bit(frame, 8, flag))
        number /= 10;
    if (Bit(frame, 2, flag))
        number = -number;

    // Order matters when several bits are set, because the loop below lets the last match win.
    static const PrefixRule kPrefix7[] = {
        {11, 1, "M", 1e6}, {10, 1, "K", 1e3}, {11, 3, "m", 1e-3}, {10, 3, "u", 1e-6}, {10, 2, "n", 1e-9}};
    static const PrefixRule kPrefix15[] = {
        {11, 2, "M", 1e6}, {10, 2, "K", 1e3}, {11, 0, "m", 1e-3}, {10, 0, "u", 1e-6}, {10, 1, "n", 1e-9}};
    AnsiString unit;
    double factor = 1;
    for (const PrefixRule& p : v15 ? std::span<const PrefixRule>(kPrefix15) : std::span<const PrefixRule>(kPrefix7))
        if (Bit(frame, p.byte, p.bit)) { // the last true test wins
            unit = p.prefix;
            factor = p.factor;
        }

    static const UnitRule kUnitsDt[] = {{12, 2, "Ohm"}, {12, 3, "F"}, {13, 1, "Hz"}, {13, 2, "V"},
                                        {13, 3, "A"},   {14, 1, "hFE"}, {14, 2, "\xB0" "C"}};
    static const UnitRule kUnitsVa14[] = {{12, 2, "Ohm"}, {12, 3, "F"}, {13, 1, "Hz"},
                                          {13, 2, "V"},   {13, 3, "A"}, {14, 1, "\xB0" "C"}};
    static const UnitRule kUnitsVa15[] = {{12, 1, "Ohm"}, {12, 0, "F"}, {13, 2, "Hz"},         {13, 1, "V"},
                                          {13, 0, "A"},   {14, 1, "\xB0" "C"}, {14, 0, "\xB0" "F"}};
    std::span<const UnitRule> units = kUnitsDt;
    if (variant == SegmentVariant::Va18b14)
        units = kUnitsVa14;
    else if (v15)
        units = kUnitsVa15;
    // Matching units are appended, not replaced, so "K" and "Ohm" join to "KOhm"; two set unit
    // bits would give both texts in a row.
    for (const UnitRule& u : units)
        if (Bit(frame, u.byte, u.bit))
            unit += u.unit;

    MeterUpdate u(1);
    u.units[0] = unit;
    if (overload) { // never a number: the display shows it and the device's error pin rises
        u.status = FrameStatus::Overload;
        u.values[0] = 0.0;
        u.display = "O.L " + unit;
        return u;
    }
    u.status = FrameStatus::Decoded;
    // The value is in the base unit while the display uses the number before scaling: 1.234 with
    // prefix K is stored as 1234 and shown as "1.234 KOhm".
    u.values[0] = number * factor;
    u.display = MeterValueText(number, 3, true) + " " + unit;
    return u;
}

// ---- MS-1280 ----------------------------------------------------------------------------------------------

namespace {

// Four BCD digits with the point and sign of the flag byte.
AnsiString Ms1280Digits(unsigned char flags, unsigned char hi, unsigned char lo)
{
    AnsiString text;
    for (const unsigned char b : {hi, lo}) {
        // OR with 0x30 turns a nibble of 0 to 9 into its ASCII digit. Nibbles above 9 become ':'
        // to '?', where ReadLeadingNumber stops.
        text += char((b >> 4) | 0x30);
        text += char((b & 0x0F) | 0x30);
    }
    // The point goes in before the sign, since the sign would shift these positions. Flags 0x14
    // with bytes 0x12 and 0x34 give "12.34", then "-12.34". Any other low nibble leaves the digits
    // without a point.
    switch (flags & 0x0F) {
    case 2: text.insert(3, 1, '.'); break;
    case 4: text.insert(2, 1, '.'); break;
    case 8: text.insert(1, 1, '.'); break;
    default: break;
    }
    if (flags & 0x10)
        text.insert(0, 1, '-');
    return text;
}

// Fixed texts for the functions that send a code in place of digits. nullptr tells the caller to
// keep its previous text.
const char* Ms1280TableText(unsigned char code)
{
    switch (code) {
    case 0x11: return "1";
    case 0x22: return "5";
    case 0x33: return "10";
    case 0x44: return "50";
    case 0x55: return "60";
    case 0x66: return "100";
    case 0x77: return "400";
    case 0x88: return "500";
    case 0x99: return "1000";
    case 0xAA: return "2000";
    case 0xBB: return "4000";
    case 0xCC: return "5000";
    case 0xDD: return "10000";
    default: return nullptr;
    }
}

// Unit of the main display by function byte. An unlisted byte gives "", whose prefix factor is 1,
// so the number passes through unscaled.
AnsiString Ms1280MainUnit(unsigned char f)
{
    switch (f) {
    case 0x00: case 0xE1: return "mV";
    case 0x01: case 0x11: return "V";
    case 0x20: return "Ohm";
    case 0x21: return "KOhm";
    case 0x22: return "MOhm";
    case 0x30: case 0x60: return "uA";
    case 0x41: case 0x71: return "mA";
    case 0x90: case 0x91: return "MHz";
    case 0x92: case 0x93: case 0x94: return "KHz";
    case 0xA0: return "nF";
    case 0xB0: return "Hz";
    case 0xE3: return kDeg + "C";
    default: return "";
    }
}

// Unit of the second display, chosen by the same function byte as the main one: 0x01 shows V on
// both, while 0xE3 pairs °C with °F.
AnsiString Ms1280SubUnit(unsigned char f)
{
    switch (f) {
    case 0x00: return "mV";
    case 0x01: case 0x90: case 0x91: case 0x92: case 0x93: case 0x94: case 0xB0: return "V";
    case 0x11: case 0x60: case 0x71: return "KHz";
    case 0x20: return "Ohm";
    case 0x21: return "KOhm";
    case 0x22: return "MOhm";
    case 0x30: return "uA";
    case 0x41: return "mA";
    case 0xA0: return "nF";
    case 0xE3: return kDeg + "F";
    default: return "";
    }
}

} // namespace

// Fills channel 1 from the main display, channel 2 from the second and channel 3 with the main
// overrange flag. Only the main text goes through state; the second display is built afresh for
// each frame. A refused frame leaves state untouched.
MeterUpdate DecodeMs1280Frame(const AnsiString& frame, Ms1280State& state)
{
    if (frame.size() > 9) {
        MeterUpdate u = Refused(3, "frame of " + std::to_string(frame.size()) + " bytes, expected 9");
        u.display = "----";
        return u;
    }
    if (frame.size() < 9)
        return Refused(3, "frame of " + std::to_string(frame.size()) + " bytes, expected 9");
    const unsigned char f = S(frame, 2);
    if (S(frame, 3) & 0x20)
        state.mainText = "O.L";
    else if ((f & 0xB0) == 0xB0) {
        // Function bytes 0xB0 to 0xBF and 0xF0 to 0xFF pass the mask and carry a table code in
        // byte 5. An unlisted code leaves mainText alone, so the last reading is repeated, or an
        // empty text is read as 0 if there was none.
        if (const char* t = Ms1280TableText(S(frame, 5)))
            state.mainText = t;
    } else
        state.mainText = Ms1280Digits(S(frame, 3), S(frame, 4), S(frame, 5));
    const AnsiString mainUnit = Ms1280MainUnit(f);
    MeterUpdate u(3);
    u.status = FrameStatus::Decoded;
    // Taken from the text, not from the bit in byte 3, so an "O.L" kept from an earlier frame
    // still raises the flag.
    const bool over = Contains(state.mainText, "O.L");
    u.values[2] = over ? kOn : 0.0;
    // On overrange neither value nor unit of channel 1 is written; the display text and channel 3
    // tell the state.
    if (!over) {
        u.values[0] = ReadLeadingNumber(state.mainText) * double(UnitPrefixFactor(mainUnit));
        u.units[0] = mainUnit;
    }
    u.display = state.mainText + " " + mainUnit;
    const AnsiString sub = (S(frame, 6) & 0x20) ? AnsiString("O.L") : Ms1280Digits(S(frame, 6), S(frame, 7), S(frame, 8));
    if (!Contains(sub, "O.L")) {
        const AnsiString subUnit = Ms1280SubUnit(f);
        // The unit's prefix brings the value to the base unit: "12.34" with "KOhm" is stored as
        // 12340.
        u.values[1] = ReadLeadingNumber(sub) * double(UnitPrefixFactor(subUnit));
        u.units[1] = subUnit;
    }
    return u;
}

// ---- UT70D ------------------------------------------------------------------------------------------------

namespace {

// Number of digits in front of the point, by function byte f and range byte r; 4 means no point
// among four digits. Pairs that are not listed use 2.
int Ut70dPoint(unsigned char f, unsigned char r)
{
    switch (f) {
    case 0xA8: case 0xA9: return r == 0x82 ? 1 : 2;
    case 0xB0: case 0xB1: return r == 0x8A ? 3 : 2;
    case 0xD8: return 1;
    case 0xE0: return (r == 0x82 || r == 0x9A) ? 3 : (r == 0x8A || r == 0xA2) ? 1 : 2;
    case 0xE1: return (r == 0x80 || r == 0x98) ? 1 : (r == 0x90 || r == 0xA8) ? 3 : 2;
    case 0xE8: return r == 0x8A ? 3 : 2;
    case 0xF0: return r == 0x82 ? 1 : r == 0x92 ? 3 : r == 0x9A ? 4 : 2;
    case 0xF8: return (r == 0x82 || r == 0x9A) ? 3 : r == 0x8A ? 1 : r == 0xA2 ? 4 : 2;
    default: return 2;
    }
}

// Base unit without prefix. Function 0xE0 is resistance except at range 0xB2, which shows
// conductance in S.
AnsiString Ut70dUnit(unsigned char f, unsigned char r)
{
    switch (f) {
    case 0xA8: case 0xA9: case 0xB0: case 0xB1: return "A";
    case 0xD8: case 0xE8: case 0xF0: case 0xF8: return "V";
    case 0xE0: return r == 0xB2 ? "S" : "Ohm";
    case 0xE1: return "F";
    default: return "";
    }
}

// Prefix to put in front of Ut70dUnit's text; "" leaves the base unit. It must be called with the
// same f and r as Ut70dUnit, or prefix and unit would not belong together.
AnsiString Ut70dPrefix(unsigned char f, unsigned char r)
{
    switch (f) {
    case 0xB0: case 0xB1: return "m";
    case 0xE0:
        if (r == 0x6A || r == 0xA2 || r == 0xAA) return "M";
        if (r == 0x8A || r == 0x92 || r == 0x9A) return "k";
        if (r == 0xB2) return "n";
        return "";
    case 0xE1:
        if (r == 0x80 || r == 0x88 || r == 0x90) return "n";
        if (r == 0x98 || r == 0xA0 || r == 0xA8) return "u";
        return "";
    case 0xE8: return "m";
    case 0xF8: return r == 0x82 ? "m" : "";
    default: return "";
    }
}

// The UNI-T models: the digit text and its unit on channel 1, the overrange flag on channel 2.
MeterUpdate DigitTextReading(const AnsiString& text, const AnsiString& unit, bool over)
{
    MeterUpdate u(2);
    u.status = FrameStatus::Decoded;
    // The value follows the text alone: " O.L" holds no leading number and gives 0. The over flag
    // changes only the display and channel 2.
    u.values[0] = ReadLeadingNumber(text) * double(UnitPrefixFactor(unit));
    u.units[0] = unit;
    u.display = over ? " O.L " + unit : text + " " + unit;
    u.values[1] = over ? kOn : 0.0;
    return u;
}

} // namespace

// Assembles the digit text first, with point, then sign, then the overload text, and afterwards
// lets the frequency and percent modes replace unit and prefix. DigitTextReading makes the update
// from both.
MeterUpdate DecodeUt70dFrame(const AnsiString& whole)
{
    if (whole.size() <= 11)
        return Refused(2, "frame of " + std::to_string(whole.size()) + " bytes, expected more than 11");
    // More than 11 bytes were required, so at least 11 remain after the leading byte is dropped
    // and the reads up to byte 10 stay inside the frame.
    const AnsiString frame = static_cast<unsigned char>(whole[0]) == 0xE2 ? whole.substr(1) : whole;
    const unsigned char f = S(frame, 2);
    // Bit 6 is cleared so that it plays no part in the range comparisons below.
    const unsigned char r = S(frame, 3) & 0xBF;
    const unsigned char flags = S(frame, 5);
    const bool minus = flags & 0x10, over = flags & 0x08, freq = flags & 0x04;
    AnsiString text;
    // Frequency readings have five digits; byte 6 supplies the extra one in front.
    if (freq)
        text += char((S(frame, 6) & 0x0F) | 0x30);
    for (int n = 7; n <= 10; ++n)
        text += char((S(frame, n) & 0x0F) | 0x30);
    int p = Ut70dPoint(f, r);
    // In frequency mode these ranges replace the point that the function byte suggested; other
    // ranges keep it.
    if (freq) {
        if (r == 0x8C || r == 0xA4) p = 3;
        else if (r == 0x94 || r == 0xAC) p = 1;
        else if (r == 0x9C) p = 2;
    }
    // With p = 4 a blank goes in instead of a point, which ends the number for ReadLeadingNumber.
    // The sign follows afterwards because it would shift the position.
    text.insert(std::size_t(std::min(p, int(text.size()))), 1, p < 4 ? '.' : ' ');
    text.insert(0, 1, minus ? '-' : ' ');
    // The nibble 0x0A in the first of the four digits stands for overload and replaces the whole
    // text, sign included, so the value becomes 0.
    if ((S(frame, 7) & 0x0F) == 0x0A)
        text = " O.L";
    AnsiString unit = Ut70dUnit(f, r);
    AnsiString prefix = Ut70dPrefix(f, r);
    if (freq) {
        unit = "Hz";
        if (r == 0x8C) prefix.clear();
        else if (r == 0x94 || r == 0x9C || r == 0xA4) prefix = "k";
        else if (r == 0xAC) prefix = "M";
    }
    // Tested last so that percent wins over the unit of the function and over Hz. "%" has prefix
    // factor 1.
    if (r == 0x9D) {
        unit = "%";
        prefix.clear();
    }
    return DigitTextReading(text, prefix + unit, over);
}

// ---- Benning MM10 -----------------------------------------------------------------------------------------

MeterUpdate DecodeBenningFrame(const AnsiString& frame)
{
    if (frame.size() < 11)
        return Refused(1, "frame of " + std::to_string(frame.size()) + " characters, expected 11");
    long long raw = 0;
    if (!ReadDecimalInteger(Copy(frame, 2, 4), raw))
        return Refused(1, "digit field is not a number");
    // The low nibble of the range character: '4' gives 4.
    const int r = S(frame, 1) & 0x0F;
    double number = double(raw);
    if (Bit(frame, 7, 2))
        number = -number;
    AnsiString unit;
    double factor = 1; // continuity and unknown functions: the bare count
    switch (frame[5]) {
    case '0': unit = "A"; factor = 0.01 / Pow10(1 - r); break;
    case '1': unit = "V"; factor = 0.001; break;
    case '2': unit = (r >= 3 && r <= 5) ? "MHz" : "kHz"; factor = 1e6 / Pow10(6 - r); break;
    case '3':
        unit = (r >= 1 && r <= 3) ? "KOhm" : (r == 4 || r == 5) ? "MOhm" : "Ohm";
        factor = 10000 / Pow10(5 - r);
        break;
    case '5': unit = "Cont"; break;
    case '6':
        unit = (r >= 3 && r <= 5) ? kMicro + "F" : r == 6 ? AnsiString("mF") : AnsiString("nF");
        factor = 1e-5 / Pow10(7 - r);
        break;
    case ';':
        unit = "V";
        // At r = 1 the factor is 1 / 100, so 1234 is 12.34 V. At r = 4 it is 10 / 1e5 = 1e-4, so
        // 1234 is 0.1234 V and shows as 123.4 mV.
        factor = 1 / Pow10(3 - r);
        if (r == 4) {
            unit = "mV";
            factor /= 1e5;
        }
        break;
    case '=': unit = kMicro + "A"; factor = 1e-6 / Pow10(1 - r); break;
    default: unit = "??"; break;
    }
    MeterUpdate u(1);
    u.status = FrameStatus::Decoded;
    const double value = number * factor;
    u.values[0] = value;
    u.units[0] = unit;
    u.display = MeterValueText(value / double(UnitPrefixFactor(unit)), 3, true) + " " + unit;
    return u;
}

// ---- DPM 8xx ----------------------------------------------------------------------------------------------

MeterUpdate DecodeDpm8xxFrame(const AnsiString& frame)
{
    if (frame.size() <= 10)
        return Refused(1, "frame of " + std::to_string(frame.size()) + " characters, expected 11");
    if (frame[9] != '\r' || frame[10] != '\n')
        return Refused(1, "no CR LF");
    const AnsiString digits = Copy(frame, 2, 4);
    double number = ReadLeadingNumber(digits);
    AnsiString sign = " ";
    if (Bit(frame, 7, 2)) {
        number = -number;
        sign = "-";
    }
    // Factors to the base unit, indexed by the range digit. In kV, range 2 holds 1e-2, so 1234
    // becomes 12.34 V; in kMa9, range 0 holds 1e-5, so 1234 becomes 0.01234 A although the unit
    // text says mA.
    static const double kMa9[] = {1e-5, 1e-4, 1e-3, 1e-2, 0.1, 1, 10};
    static const double kV[] = {1e-4, 1e-3, 1e-2, 0.1, 1, 10, 100};
    static const double kMaEq[] = {1e-7, 1e-6, 1e-5, 1e-4, 1e-3, 1e-2, 1};
    static const double kA[] = {1e-2, 0.1, 1, 10, 100, 1000, 1e5};
    const double* table = nullptr;
    AnsiString unit;
    switch (frame[5]) {
    case '9': unit = "mA"; table = kMa9; break;
    case ';': unit = "V"; table = kV; break;
    case '=': unit = "mA"; table = kMaEq; break;
    case '?': unit = "A"; table = kA; break;
    default: break;
    }
    double factor = 1;
    const int range = frame[0] - '0';
    // An unlisted function has no table, and a range character outside '0' to '6' would index past
    // the end of one; both keep factor 1.
    if (table && range >= 0 && range <= 6)
        factor = table[range];
    MeterUpdate u(1);
    u.status = FrameStatus::Decoded;
    u.values[0] = number * factor;
    u.units[0] = unit;
    u.display = sign + digits + " " + unit;
    return u;
}

// ---- PeakTech 3430 ----------------------------------------------------------------------------------------

namespace {

// Unit and factor of a frequency by range digit, used for function 2 and for the frequency option
// of other functions. The factor leads to the shown unit, not to Hz: 12345 is 12.345 KHz at r = 3
// and 1.2345 MHz at r = 5. Digits outside 3 to 7 take the Hz branch.
void FrequencyRule(int r, AnsiString& unit, double& factor)
{
    if (r == 3 || r == 4) {
        unit = "KHz";
        factor = Pow10(r - 6);
    } else if (r >= 5 && r <= 7) {
        unit = "MHz";
        factor = Pow10(r - 9);
    } else {
        unit = "Hz";
        factor = Pow10(r - 2);
    }
}

} // namespace

// The factors here give the number in the shown unit, and the prefix is applied once at the end.
// range is read and then overwritten, so the caller must keep it per meter and not change it
// between frames.
MeterUpdate DecodePeakTech3430Frame(const AnsiString& frame, int& range)
{
    if (frame.size() != 14)
        return Refused(2, "line of " + std::to_string(frame.size()) + " characters, expected 14");
    const int r = frame[0] - '0';
    const int f = S(frame, 7) & 0x0F;
    const int status = frame[7] - '0';
    const int options = S(frame, 11);
    MeterUpdate u(2);
    // This return comes before range is stored, so an overload frame leaves the remembered range
    // as it was. Channel 1 is not written.
    if ((status & 1) || Bit(frame, 10, 3)) { // overflow, or underflow (S10 bit 3)
        u.status = FrameStatus::Overload;
        u.values[1] = kOn;
        u.display = "O.L ";
        return u;
    }
    long long raw = 0;
    // A digit field that is not an integer counts as 0 here and does not refuse the frame.
    if (!ReadDecimalInteger(Copy(frame, 2, 5), raw))
        raw = 0;
    double number = double(raw);
    if (status & 4)
        number = -number;
    AnsiString unit;
    double factor = 1;
    switch (f) {
    case 0: unit = "A"; factor = Pow10(r - 3); break;
    case 1: unit = "V"; factor = 1e-4; break;
    case 2: FrequencyRule(r, unit, factor); break;
    case 3:
        if (r == 0) { unit = "Ohm"; factor = Pow10(r - 2); }
        else if (r >= 4 && r <= 6) { unit = "MOhm"; factor = Pow10(r - 8); }
        else { unit = "KOhm"; factor = Pow10(r - 5); }
        break;
    case 5: unit = "Ohm"; factor = 1e-2; break;
    case 6:
        if (r < 2) { unit = "nF"; factor = Pow10(r - 3); }
        else if (r <= 4) { unit = "uF"; factor = Pow10(r - 6); }
        else { unit = "mF"; factor = Pow10(r - 9); }
        break;
    case 9: unit = "mA"; factor = 1e-3; break; // milliamps, two digits before the point as on the UT61E
    case 11:
        // At r = 4 the raw 12345 is 123.45 mV, stored as 0.12345; at r = 1 the factor 1e-3 makes
        // it 12.345 V.
        if (r == 4) { unit = "mV"; factor = 1e-2; }
        else { unit = "V"; factor = Pow10(r - 4); }
        break;
    case 13: unit = kMicro + "A"; factor = Pow10(r - 2); break;
    case 15: unit = "mA"; factor = Pow10(r - 3); break;
    default: unit = "?"; break;
    }
    // The option bits override the unit the function chose, so this has to follow the switch: both
    // bits mean frequency, the first alone means percent.
    if ((options & 1) && (options & 2))
        FrequencyRule(r, unit, factor);
    else if (options & 1) {
        unit = "%";
        factor = f == 2 ? 1e-2 : 1e-1;
    }
    u.status = FrameStatus::Decoded;
    // Only a frame at the same range as the one before yields a reading. After a change the update
    // is still Decoded but carries no value, and the next frame at the new range is the first to
    // show one.
    if (r == range) {
        const double shown = number * factor;
        u.values[0] = shown * double(UnitPrefixFactor(unit));
        u.units[0] = unit;
        u.values[1] = 0.0;
        u.display = MeterValueText(shown, 4, false) + " " + unit;
    }
    range = r;
    return u;
}

// ---- UT70B ------------------------------------------------------------------------------------------------

MeterUpdate DecodeUt70bFrame(const AnsiString& frame)
{
    if (frame.size() <= 11)
        return Refused(2, "frame of " + std::to_string(frame.size()) + " characters, expected more than 11");
    const char range = frame[0];
    const char fn = frame[5];
    const unsigned char status = S(frame, 7);
    // std::strchr also finds the terminating zero of the set, so a zero range byte has to be
    // excluded explicitly.
    const auto in = [range](const char* set) { return std::strchr(set, range) != nullptr && range != 0; };
    // Digits in front of the point, with 4 for no point; functions not listed keep 2.
    int p = 2;
    switch (fn) {
    case '1': p = 1; break;
    case '2': p = in("03") ? 1 : in("25") ? 3 : 2; break;
    case '3': p = in("03") ? 3 : in("14") ? 1 : 2; break;
    case '4': p = 4; break;
    case '6': p = in("036") ? 1 : in("25") ? 3 : 2; break;
    case '9': p = range == '1' ? 3 : 2; break;
    case ';': p = in("03") ? 3 : range == '1' ? 1 : range == '4' ? 4 : 2; break;
    case '=': p = range == '0' ? 3 : range == '1' ? 4 : 2; break;
    default: break;
    }
    AnsiString text;
    for (int n = 2; n <= 5; ++n)
        text += char((S(frame, n) & 0x0F) | 0x30);
    text.insert(std::size_t(p), 1, p < 4 ? '.' : ' ');
    text.insert(0, 1, (status & 0x04) ? '-' : ' ');
    const bool over = status & 0x01;
    // Replacing the text drops digits and sign, so the value becomes 0 while unit and prefix are
    // still reported.
    if (over)
        text = " O.L";
    AnsiString unit, prefix;
    const int rd = range - '0';
    switch (fn) {
    case '1': case ';': unit = "V"; break;
    case '2': unit = "Hz"; prefix = rd > 2 ? "M" : "k"; break;
    case '3': unit = "Ohm"; prefix = rd == 0 ? "" : (rd >= 1 && rd <= 3) ? "k" : "M"; break;
    case '4': unit = kDeg + ((status & 0x08) ? "C" : "F"); break;
    case '6': unit = "F"; prefix = (rd >= 0 && rd <= 2) ? "n" : (rd >= 3 && rd <= 5) ? "u" : "m"; break;
    case '9': unit = "A"; prefix = "m"; break;
    case '=': unit = "A"; prefix = "u"; break;
    case '?': unit = "A"; break;
    default: break;
    }
    // The lowest range of this function is in millivolts. Its point stands after three digits, so
    // 1234 reads "123.4" mV and is stored as 0.1234.
    if (fn == ';' && range == '0')
        prefix = "m";
    return DigitTextReading(text, prefix + unit, over);
}

// ---- LX 1108 ----------------------------------------------------------------------------------------------

MeterUpdate DecodeLx1108Frame(const AnsiString& frame)
{
    if (frame.size() != 16)
        return Refused(4, "frame of " + std::to_string(frame.size()) + " characters, expected 16");
    AnsiString digits = Copy(frame, 12, 4);
    MeterUpdate u(4);
    u.values[2] = 0.0;
    u.values[1] = 0.0;
    // After the over mark the field is plain zeros, so the under test below cannot match as well:
    // with both marks present, over wins.
    if (digits.find('\x19') != AnsiString::npos) {
        u.values[2] = kOn;
        digits = "0000";
    }
    if (digits.find('\x18') != AnsiString::npos) {
        u.values[1] = kOn;
        digits = "0000";
    }
    long long raw = 0;
    if (!ReadDecimalInteger(digits, raw))
        return Refused(4, "digit field is not a number");
    const bool lux = frame[4] == '5';
    u.values[3] = lux ? kOn : 0.0;
    const AnsiString unit = lux ? " Lux" : " Fc";
    double factor = 1; // other range characters: the digits as they stand
    AnsiString text = digits;
    // Factor and text must change together, as one feeds the value and the other the display: 1234
    // gives 12.34 for '2' and 123400 for '8'.
    switch (frame[6]) {
    case '1': factor = 0.1; text = InsertAt(text, '.', 4); break;
    case '2': factor = 0.01; text = InsertAt(text, '.', 3); break;
    case '3': factor = 0.001; text = InsertAt(text, '.', 2); break;
    case '7': factor = 10; text += "0"; break;
    case '8': factor = 100; text += "00"; break;
    default: break;
    }
    u.status = FrameStatus::Decoded;
    u.values[0] = double(raw) * factor;
    u.display = text + unit;
    return u;
}

// ---- PCE-910 ----------------------------------------------------------------------------------------------

MeterUpdate DecodeManometer910Frame(const AnsiString& whole)
{
    if (whole.size() < 16)
        return Refused(2, "frame of " + std::to_string(whole.size()) + " characters, expected 16");
    const AnsiString frame = whole.substr(0, 16);
    // toPa is the number of pascals in one of the named unit.
    struct Unit {
        int code;
        const char* name;
        double toPa;
    };
    static const Unit kUnits[] = {
        {23, "psi", 6894.757293178},      {25, "inch(H2O)", 249.08891}, {26, "Atm", 101325},
        {77, "Kg/cm\xB2", 98066.5},       {78, "mm(Hg)", 133.3223684211}, {79, "m(H2O)", 9806.65},
        {80, "inch(Hg)", 3386.388157896448}, {86, "mbar", 100},
    };
    long long code = 0, points = 0;
    if (!ReadDecimalInteger(Copy(frame, 4, 2), code) || !ReadDecimalInteger(Copy(frame, 7, 1), points))
        return Refused(2, "unit or point field is not a number");
    const Unit* unit = nullptr;
    for (const Unit& x : kUnits)
        if (x.code == code)
            unit = &x;
    if (!unit)
        return Refused(2, "unit code " + std::to_string(code));
    AnsiString text = Copy(frame, 8, 8);
    // The field has eight digits, so points counts places from its right end: "00001234" with 2
    // gets the point at position 7 and becomes "000012.34". With 0 the text stays whole.
    if (points > 0)
        text = InsertAt(text, '.', 9 - int(points));
    double reading = ReadLeadingNumber(text);
    if (frame[5] == '1')
        reading = -reading;
    MeterUpdate u(2);
    u.status = FrameStatus::Decoded;
    // A reading of 14.5 psi is stored as about 99974 Pa, with 14.5 in channel 2.
    u.values[0] = reading * unit->toPa;
    u.values[1] = reading;
    u.units[1] = unit->name;
    u.display = MeterValueText(reading, 3, false) + " " + unit->name;
    return u;
}

// ---- PCE-T390 ---------------------------------------------------------------------------------------------

MeterUpdate DecodePceT390Frame(const AnsiString& frame, AnsiString& collecting)
{
    if (frame.size() < 16)
        return Refused(4, "frame of " + std::to_string(frame.size()) + " characters, expected 16");
    const int a = frame[2] - '0';
    if (a < 1 || a > 4)
        return Refused(4, "channel digit outside 1 to 4");
    long long code = 0, points = 0;
    if (!ReadDecimalInteger(Copy(frame, 4, 2), code) || (code != 1 && code != 2))
        return Refused(4, "unit code");
    if (!ReadDecimalInteger(Copy(frame, 7, 1), points))
        return Refused(4, "point field is not a number");
    const AnsiString unit = kDeg + (code == 1 ? "C" : "F");
    AnsiString text = Copy(frame, 8, 8);
    // At least 16 characters were required, so the field has its full eight and substr(4) is its
    // second half. Four 0x18 there mean that the channel has no value.
    const bool noValue = text.substr(4) == "\x18\x18\x18\x18";
    MeterUpdate u(4);
    u.status = FrameStatus::Decoded;
    if (noValue) {
        u.values[std::size_t(a - 1)] = 0.0;
        // The placeholder keeps the later channels in their places within the display text.
        collecting += "-----;";
    } else {
        if (points > 0)
            text = InsertAt(text, '.', 9 - int(points));
        double value = ReadLeadingNumber(text);
        if (frame[5] == '1')
            value = -value;
        u.values[std::size_t(a - 1)] = value;
        u.units[std::size_t(a - 1)] = unit;
        collecting += MeterValueText(value, 3, false) + ";";
    }
    // Channel 4 closes the round whether or not the others arrived, and its own unit stands for
    // the whole line. Clearing the text lets the next round start empty; otherwise the display
    // would grow with each round.
    if (a == 4) {
        u.display = collecting + unit;
        collecting.clear();
    }
    return u;
}

} // namespace mx
