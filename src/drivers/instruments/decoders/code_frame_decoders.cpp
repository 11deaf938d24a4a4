/*
 * Turns single frames from several families of multimeters into channel values, units and a
 * display line. Most of the work is picking digits, flags and a range out of fixed character
 * positions. Some families then build a signed number text and hand it to Finish, while the
 * segment, table and plain-text families fill the MeterUpdate themselves. Frames that fail a
 * length check or follow a range change go back through Refused with a reason. Decoders with a
 * memory or state argument compare each frame with earlier ones, so keep one such object per meter
 * and feed it the frames in order.
 */
#include "drivers/instruments/decoders/code_frame_decoders.h"

#include <array>
#include <climits>

#include "drivers/instruments/decoders/meter_text.h"

namespace mx {

namespace {

// Latin-1 codes, one byte each; the unit literals further down spell the degree sign with the same
// 0xB0.
constexpr char kMicro = static_cast<char>(0xB5);
const AnsiString kDeg = AnsiString(1, static_cast<char>(0xB0));
// Value of the overrange channel while the meter is out of range; otherwise that channel holds 0.
constexpr double kOverrangeOn = 5.0;
// A sign, five digits and one point take 7 characters; a sign, four digits and three points take
// all 8.
constexpr std::size_t kMaxText = 8;

// Sn counted from 1; 0 outside the frame.
unsigned S(const AnsiString& f, int n)
{
    // The cast through unsigned char keeps bytes from 0x80 up positive where char is signed, so a
    // comparison such as S14 with 0xE8 works.
    return n >= 1 && std::size_t(n) <= f.size() ? static_cast<unsigned char>(f[std::size_t(n - 1)]) : 0u;
}
bool Bit(const AnsiString& f, int n, int k)
{
    // k counts from 0 at the lowest bit. S gives 0 past the end, so a missing character reads as
    // clear bits.
    return (S(f, n) >> k) & 1u;
}
char NibbleChar(unsigned c)
{
    // Nibbles above 9 run on in ASCII instead of turning into letters: 10 gives ':' and 15 gives
    // '?', which decoders below search for as overload marks.
    return static_cast<char>('0' + (c & 0x0F));
}

double Scaled(const AnsiString& number, const AnsiString& unit)
{
    // The unit must arrive with its prefix in front ("kOhm", not "Ohm"), because the factor is
    // taken from this string.
    return static_cast<double>(ReadMeterNumber(number) * UnitPrefixFactor(unit));
}

MeterUpdate Refused(int channels, std::string reason)
{
    // Values and display stay as the constructor leaves them, and the status is not set to Decoded
    // here.
    MeterUpdate u(channels);
    u.reason = std::move(reason);
    return u;
}

// Digits with the point after the first p of them; from p >= blankFrom a blank takes its place.
AnsiString WithPoint(const AnsiString& digits, int p, int blankFrom)
{
    // With digits "1234" and blankFrom 4, p = 1 gives "1.234" and p = 4 gives "1234 ". A negative
    // p counts as 0 and a large one as the digit count, so the insert position stays inside the
    // string.
    const char mark = p >= blankFrom ? ' ' : '.';
    const std::size_t at = p <= 0 ? 0 : std::min<std::size_t>(std::size_t(p), digits.size());
    AnsiString t = digits;
    t.insert(at, 1, mark);
    return t;
}

AnsiString Signed(const AnsiString& number, bool negative)
{
    // A blank takes the place of a plus sign, so texts of either sign have the same length.
    AnsiString t = (negative ? "-" : " ") + number;
    if (t.size() > kMaxText)
        t.resize(kMaxText);
    return t;
}

AnsiString DigitsOf(const AnsiString& f, int from, int to)
{
    // Both ends are included and counted from 1; a position past the frame adds a '0'.
    AnsiString d;
    for (int n = from; n <= to; ++n)
        d += NibbleChar(S(f, n));
    return d;
}

// The common end of the code-character families: channel 1, display, overrange channel.
MeterUpdate Finish(int channels, AnsiString text, bool overload, const AnsiString& unit, bool overrangeChannel,
                   bool overrange)
{
    MeterUpdate u(channels);
    // Replaced before scaling, so channel 1 and the display both come from the overload text.
    if (overload)
        text = " O.L";
    u.values[0] = Scaled(text, unit);
    u.units[0] = unit;
    u.display = text + " " + unit;
    // The overrange flag is separate from overload: set alone, it changes the last channel and the
    // display, while channel 1 keeps the number read from the digits.
    if (overrangeChannel) {
        u.values.back() = overrange ? kOverrangeOn : 0.0;
        if (overrange)
            u.display = " O.L " + unit;
    }
    u.status = FrameStatus::Decoded;
    return u;
}

// What function and range say about the digits. p is the number of digits before the point, so
// "01234" with p = 2 reads 01.234. The defaults leave an unlisted function without unit or prefix.
struct Reading {
    AnsiString unit;
    AnsiString prefix;
    int p = 0;
};

// p from a table indexed by the range, `otherwise` beyond it.
template <std::size_t N> int PointOf(const std::array<int, N>& table, int r, int otherwise)
{
    // The -1 that RangeIndex gives for a bad range ends in `otherwise` too, like a range past the
    // table.
    return r >= 0 && std::size_t(r) < N ? table[std::size_t(r)] : otherwise;
}

// Takes the function and range as nibbles. The point defaults to the range itself: in function 1,
// range 2, the digits "12345" read 12.345 V.
Reading Vc9x0Reading(int f, int r)
{
    Reading x;
    x.p = r;
    switch (f) {
    case 1:
    case 2:
        x.unit = "V";
        break;
    case 3:
        // Here the ranges start with three digits before the point, so range 0 turns "01234" into
        // 012.34 mV.
        x.unit = "V", x.prefix = "m", x.p = r + 3;
        break;
    case 4:
        x.unit = "Ohm";
        x.prefix = r >= 2 && r <= 4 ? "k" : r == 5 || r == 6 ? "M" : "";
        // Point and prefix step together: "1234" is 12.34 kOhm in range 3, and in range 5 the
        // point starts over at 1.234 MOhm.
        x.p = PointOf(std::array{0, 3, 1, 2, 3, 1, 2}, r, r);
        break;
    case 5:
        x.unit = "F";
        x.prefix = r == 1 || r == 2 ? "n" : r >= 3 && r <= 5 ? "u" : r == 6 || r == 7 ? "m" : "";
        x.p = PointOf(std::array{0, 2, 3, 1, 2, 3, 1, 2}, r, r);
        break;
    case 6:
        x.unit = kDeg + "C", x.p = 4;
        break;
    case 7:
        x.unit = "A", x.prefix = "u", x.p = PointOf(std::array{3, 4}, r, r);
        break;
    case 8:
        x.unit = "A", x.prefix = "m", x.p = PointOf(std::array{2, 3}, r, r);
        break;
    case 9:
        x.unit = "A", x.p = 2;
        break;
    case 10:
        x.unit = "Ohm", x.p = 3;
        break;
    case 11:
        x.unit = "V", x.p = 1;
        break;
    case 12:
        x.unit = "Hz";
        x.prefix = r >= 2 && r <= 4 ? "k" : r >= 5 && r <= 7 ? "M" : "";
        x.p = PointOf(std::array{2, 3, 1, 2, 3, 1, 2, 3}, r, r);
        break;
    case 13:
        x.unit = kDeg + "F", x.p = 4;
        break;
    case 14:
        x.unit = "W", x.p = 4;
        break;
    case 15:
        x.unit = "%", x.p = 3; // duty cycle: two decimals of up to 100 %
        break;
    default:
        break;
    }
    return x;
}

// Takes the function as a character, not as a nibble. The point defaults to one more than the
// range, so "1234" in range 1 reads 12.34.
Reading Ut803Reading(char f, int r, bool celsius)
{
    Reading x;
    x.p = r + 1;
    switch (f) {
    case '1':
        x.unit = "V", x.p = 1;
        break;
    case '2':
        x.unit = "Hz";
        x.prefix = r == 1 || r == 2 ? "k" : r == 3 || r == 4 ? "M" : "";
        // A point of 4 lies behind all four digits, where the caller prints a blank: range 0 shows
        // "1234 " Hz, range 1 shows 12.34 kHz.
        x.p = PointOf(std::array{4, 2, 3, 1, 2, 3, 4, 4}, r, r + 1);
        break;
    case '3':
        x.unit = "Ohm";
        x.prefix = r >= 1 && r <= 3 ? "k" : r == 4 || r == 5 ? "M" : "";
        x.p = PointOf(std::array{3, 1, 2, 3, 1, 2}, r, r + 1);
        break;
    case '4':
        x.unit = kDeg + (celsius ? "C" : "F"), x.p = 4;
        break;
    case '5':
        x.unit = "Ohm", x.p = 4;
        break;
    case '6':
        x.unit = "F";
        x.prefix = r >= 0 && r <= 2 ? "n" : r >= 3 && r <= 5 ? "u" : r == 6 ? "m" : "";
        x.p = PointOf(std::array{1, 2, 3, 1, 2, 3, 1}, r, r + 1);
        break;
    case '9':
        x.unit = "A", x.p = 2;
        break;
    case ';':
        x.unit = "V";
        // Without this case the default point of 5 would show "1234" as a whole number; range 4
        // reads 123.4 mV.
        if (r == 4)
            x.prefix = "m", x.p = 3;
        break;
    case '=':
        x.unit = "A", x.prefix = "u", x.p = PointOf(std::array{3, 4}, r, r + 1);
        break;
    case '?':
        x.unit = "A", x.prefix = "m", x.p = PointOf(std::array{2, 3}, r, r + 1);
        break;
    case '>':
        x.p = 4;
        break;
    default:
        break;
    }
    return x;
}

// Ranges "0" … "7" as 0 … 7; -1 for any other character.
int RangeIndex(unsigned c)
{
    return c >= '0' && c <= '7' ? int(c - '0') : -1;
}

AnsiString HzPrefix61(int r)
{
    return r >= 0 && r <= 2 ? "" : r == 3 || r == 4 ? "k" : "M";
}

// Hz ranges 0 … 7: 220.00, 2200.0 and 22000 Hz without a prefix, then kHz and MHz.
constexpr std::array kHzPoint61{3, 4, 5, 2, 3, 1, 2, 3};

// The point falls back to 2 for ranges outside the tables. DecodeUt61eFrame may still replace
// unit, prefix and point when its Hz or percent bit is set.
Reading Ut61eReading(char f, int r)
{
    Reading x;
    x.p = 2;
    switch (f) {
    case '0':
        x.unit = "A", x.p = r == 1 ? 3 : 2;
        break;
    case '1':
        x.unit = "V", x.p = 1;
        break;
    case '2':
        x.unit = "Hz", x.prefix = HzPrefix61(r), x.p = PointOf(kHzPoint61, r, 2);
        break;
    case '3':
        x.unit = "Ohm";
        x.prefix = r == 0 ? "" : r >= 1 && r <= 3 ? "k" : "M";
        x.p = PointOf(std::array{3, 1, 2, 3, 1, 2, 3, 2}, r, 2);
        break;
    case '4':
        x.p = 4;
        break;
    case '5':
        x.p = 3;
        break;
    case '6':
        x.unit = "F";
        x.prefix = r == 0 || r == 1 ? "n" : r >= 2 && r <= 4 ? "u" : "m";
        x.p = PointOf(std::array{2, 3, 1, 2, 3, 1, 2, 3}, r, 2);
        break;
    case '9':
        x.unit = "A", x.prefix = "m";
        break;
    case ';':
        // Range 4 is the mV range: "12345" reads 123.45 mV there, but 1234.5 V in range 3.
        x.unit = "V", x.prefix = r == 4 ? "m" : "", x.p = PointOf(std::array{1, 2, 3, 4, 3}, r, 2);
        break;
    case '=':
        x.unit = "A", x.prefix = "u", x.p = PointOf(std::array{3, 4}, r, 2);
        break;
    case '?':
        // The prefix is already part of the unit; callers join the two strings, so the result is
        // the same as "m" with "A".
        x.unit = "mA", x.p = PointOf(std::array{2, 3}, r, 2);
        break;
    default:
        break;
    }
    return x;
}

// sel picks the second meaning of a function, such as % instead of Hz in function '5'. It comes
// from bit 0 of S2.
Reading Vc870Reading(char f, bool sel, int r)
{
    Reading x;
    x.p = 2;
    switch (f) {
    case '0':
        x.unit = "V", x.p = PointOf(std::array{1, 2, 3, 4}, r, 2);
        break;
    case '1':
        if (sel)
            x.unit = kDeg, x.p = 4;
        else
            x.unit = "V", x.prefix = "m", x.p = 3;
        break;
    case '2':
        x.unit = sel ? "" : "Ohm";
        x.prefix = r == 0 ? "" : r >= 1 && r <= 3 ? "k" : "M";
        x.p = sel ? 3 : PointOf(std::array{3, 1, 3, 4, 2, 3, 2, 2}, r, 2);
        break;
    case '3':
        x.unit = "F";
        x.prefix = r == 0 || r == 1 ? "n" : r >= 2 && r <= 5 ? "u" : "m"; // range 2 is 4 uF, not 4 nF
        x.p = PointOf(std::array{2, 3, 1, 2, 3, 4, 2, 2}, r, 2);
        break;
    case '4':
        x.unit = "V", x.p = 1;
        break;
    case '5':
        x.unit = sel ? "%" : "Hz";
        x.prefix = r == 0 || r == 1 ? "" : r >= 2 && r <= 4 ? "k" : "M";
        x.p = sel ? 3 : PointOf(std::array{2, 3, 1, 2, 3, 1, 2, 3}, r, 2); // duty: 050.00 %
        break;
    case '6':
        x.unit = "A", x.prefix = "u", x.p = PointOf(std::array{3, 4}, r, 2);
        break;
    case '7':
        x.unit = "A", x.prefix = "m", x.p = PointOf(std::array{2, 3}, r, 2);
        break;
    case '8':
        x.unit = "A";
        break;
    case '9':
        x.unit = sel ? "" : "W", x.p = sel ? 2 : 4;
        break;
    default:
        break;
    }
    return x;
}

// Seven segments a … g weighted 1 … 64.
char DigitOfSegments(int code, int seven)
{
    // Segment a is bit 0 and g is bit 6, so b and c together make 0x06, a 1. Some displays draw
    // the 7 with segment f as well, so the caller passes its own pattern (0x07 or 0x27). Other
    // patterns, a dark digit's 0 among them, give '/', which the frame decoders turn into
    // overload.
    switch (code) {
    case 0x3F:
        return '0';
    case 0x06:
        return '1';
    case 0x5B:
        return '2';
    case 0x4F:
        return '3';
    case 0x66:
        return '4';
    case 0x6D:
        return '5';
    case 0x7D:
        return '6';
    case 0x7F:
        return '8';
    case 0x6F:
        return '9';
    default:
        return code == seven ? '7' : '/';
    }
}

} // namespace

char SegmentToDigit(int code)
{
    return DigitOfSegments(code, 0x07);
}

// S1 to S5 hold the digits, S6 the range, S7 the function and bit 2 of S9 the minus sign. Function
// 1, range 2 and "01234" give " 01.234" in V.
MeterUpdate DecodeVc9x0Frame(const AnsiString& f)
{
    if (f.size() <= 8)
        return Refused(1, "frame of " + std::to_string(f.size()) + " characters, expected more than 8");
    const int r = int(S(f, 6) & 0x0F);
    const int fn = int(S(f, 7) & 0x0F);
    // Functions 4 and 10, both Ohm, use four digits and leave S5 out of the number.
    const AnsiString digits = DigitsOf(f, 1, fn == 4 || fn == 10 ? 4 : 5);
    const Reading x = Vc9x0Reading(fn, r);
    // INT_MAX as the blank limit means the point is printed even behind the last digit.
    const AnsiString text = Signed(WithPoint(digits, x.p, INT_MAX), Bit(f, 9, 2));
    // The meter shows overload with nibble 10 in its digits, not only in the second one.
    const bool overload = digits.find(':') != AnsiString::npos;
    return Finish(1, text, overload, x.prefix + x.unit, false, false);
}

// The range comes first here, in S1; S2 to S5 are the digits, S6 the function and S7 the flags.
MeterUpdate DecodeUt803Frame(const AnsiString& f)
{
    if (f.size() <= 8)
        return Refused(2, "frame of " + std::to_string(f.size()) + " characters, expected more than 8");
    const Reading x = Ut803Reading(char(S(f, 6)), int(S(f, 1) & 0x0F), Bit(f, 7, 3));
    const AnsiString text = Signed(WithPoint(DigitsOf(f, 2, 5), x.p, 4), Bit(f, 7, 2));
    // Nibble 10 in S3 puts the overload text into channel 1; bit 0 of S7 separately drives channel
    // 2 and the display.
    return Finish(2, text, (S(f, 3) & 0x0F) == 10, x.prefix + x.unit, true, Bit(f, 7, 0));
}

// S1 is the range, S2 to S6 the digits and S7 the function; flag bits in S8, S10 and S11 add the
// sign, the out-of-range state and the Hz and percent modes.
MeterUpdate DecodeUt61eFrame(const AnsiString& f)
{
    if (f.size() < 14)
        return Refused(2, "frame of " + std::to_string(f.size()) + " characters, expected 14");
    const int r = RangeIndex(S(f, 1));
    Reading x = Ut61eReading(char(S(f, 7)), r);
    // This bit overrides the function's own unit: "12345" in range 3 becomes 12.345 kHz. The
    // percent test has to follow, so that it wins when both bits are set.
    if (Bit(f, 11, 0)) {
        x.unit = "Hz";
        x.prefix = HzPrefix61(r);
        x.p = PointOf(kHzPoint61, r, x.p);
    }
    if (Bit(f, 8, 3))
        x.unit = "%", x.prefix.clear(), x.p = 4;
    const AnsiString text = Signed(WithPoint(DigitsOf(f, 2, 6), x.p, 5), Bit(f, 8, 2));
    // Underflow (S10 bit 3) is an out-of-range reading as much as overflow.
    const bool over = Bit(f, 8, 0) || Bit(f, 10, 3);
    return Finish(2, text, over, x.prefix + x.unit, true, over);
}

// The memory holds function, range and second-reading flag of the last frame. One field is updated
// per call, so a switch that changes both function and range costs two refused frames. S gives 0
// past the end, so with a minLength below 21 a shorter frame simply has no second reading.
MeterUpdate DecodeVc870Frame(const AnsiString& f, Vc870Memory& memory, std::size_t minLength)
{
    if (f.size() < minLength)
        return Refused(3, "frame of " + std::to_string(f.size()) + " characters, expected at least " +
                              std::to_string(minLength));
    // The mask drops the two top bits; the ASCII digits '0' to '9' (0x30 to 0x39) pass through
    // unchanged.
    const unsigned char fn = static_cast<unsigned char>(S(f, 1) & 0x3F);
    const unsigned char range = static_cast<unsigned char>(S(f, 3));
    const unsigned char sub = static_cast<unsigned char>(S(f, 21) & 1u);
    if (fn != memory.function) {
        memory.function = fn;
        return Refused(3, "range change");
    }
    if (range != memory.range) {
        memory.range = range;
        return Refused(3, "range change");
    }
    if (sub != memory.sub) {
        memory.sub = sub;
        return Refused(3, "range change");
    }
    const bool sel = Bit(f, 2, 0);
    const int r = RangeIndex(range);
    const Reading x = Vc870Reading(char(fn), sel, r);
    const AnsiString unit = x.prefix + x.unit;
    const AnsiString text = Signed(WithPoint(DigitsOf(f, 4, 8), x.p, 5), Bit(f, 16, 2));
    // Open leads (S18 bit 2) show overload as the overflow bit does.
    const bool over = Bit(f, 16, 0) || Bit(f, 18, 2);
    // Fills channel 1 and the overrange channel 3; channel 2 is left for the second reading below.
    MeterUpdate u = Finish(3, text, over, unit, true, over);
    if (sub) {
        // The second reading shares point and unit with the main one except in function '9', where
        // "12345" reads 1234.5 in VA or Hz. It is given no sign.
        const AnsiString subText = WithPoint(DigitsOf(f, 9, 13), fn == '9' ? 4 : x.p, 5);
        const AnsiString subUnit = fn == '9' ? AnsiString(sel ? "VA" : "Hz") : unit;
        u.values[1] = Scaled(subText, subUnit);
        u.units[1] = subUnit;
    } else {
        u.values[1] = 0.0;
    }
    return u;
}

// S1 is the sign, S2 to S5 the digits and S7 the point; units and prefixes are single flag bits in
// S8 to S11.
MeterUpdate DecodeVc850Frame(const AnsiString& f)
{
    if (f.size() <= 11)
        return Refused(2, "frame of " + std::to_string(f.size()) + " characters, expected more than 11");
    // One bit per point position: 1, 2 and 4 put the point after digit 1, 2 and 3. Other values
    // give 4, which prints a blank behind the number.
    const unsigned pc = S(f, 7) & 7u;
    const int p = pc == 1 ? 1 : pc == 2 ? 2 : pc == 4 ? 3 : 4;
    AnsiString unit;
    // Each later test overwrites the unit, so the order is a priority: with both the percent and
    // the F bit set, F remains.
    if (Bit(f, 9, 1))
        unit = "%";
    if (Bit(f, 8, 0))
        unit = "V";
    if (Bit(f, 11, 6))
        unit = "A";
    if (Bit(f, 11, 5))
        unit = "Ohm";
    if (Bit(f, 11, 3))
        unit = "Hz";
    if (Bit(f, 11, 2))
        unit = "F";
    if (Bit(f, 10, 1))
        unit = kDeg + "C";
    if (Bit(f, 10, 0))
        unit = kDeg + "F";
    AnsiString prefix;
    // The high nibble counts only with exactly one bit set; with none or several the prefix stays
    // empty.
    switch (S(f, 10) >> 4) {
    case 1:
        prefix = "M";
        break;
    case 2:
        prefix = "K";
        break;
    case 4:
        prefix = "m";
        break;
    case 8:
        prefix = AnsiString(1, kMicro);
        break;
    default:
        break;
    }
    // There is no nano bit in S10: the F and percent bits together stand for nF, and this must run
    // after the switch to replace its prefix.
    if (Bit(f, 11, 2) && Bit(f, 9, 1))
        prefix = "n";
    const bool over = (S(f, 2) & 0x0F) == 15;
    // Bit 1 clear means negative, which fits ASCII: '-' is 0x2D and '+' is 0x2B.
    const AnsiString text = Signed(WithPoint(DigitsOf(f, 2, 5), p, 4), !Bit(f, 1, 1));
    return Finish(2, text, over, prefix + unit, true, over);
}

// Reads an image of the display itself: four digits of seven segments spread over S2 to S9, then
// flag bits for prefix and unit. The last byte both validates the frame and tells Celsius (0xE1)
// from the rest.
MeterUpdate DecodeVc8x0Frame(const AnsiString& f)
{
    if (f.size() < 14 || (S(f, 14) != 0xE8 && S(f, 14) != 0xE1))
        return Refused(1, "not a frame of 14 segment bytes ending in 0xE8 or 0xE1");
    // A digit takes the low three bits of its first byte (a, f, e) and four of its second (b, g,
    // c, d). First 0 and second 5 light b and c, code 0x06, so '1'. Bit 3 of the first byte is
    // left for the sign or point in front of the digit.
    auto digit = [&](int first) {
        const int second = first + 1;
        const int code = Bit(f, first, 0) | Bit(f, second, 0) << 1 | Bit(f, second, 2) << 2 |
                         Bit(f, second, 3) << 3 | Bit(f, first, 2) << 4 | Bit(f, first, 1) << 5 |
                         Bit(f, second, 1) << 6;
        return SegmentToDigit(code);
    };
    AnsiString text;
    if (Bit(f, 2, 3))
        text += '-';
    text += digit(2);
    if (Bit(f, 4, 3))
        text += '.';
    text += digit(4);
    if (Bit(f, 6, 3))
        text += '.';
    text += digit(6);
    if (Bit(f, 8, 3))
        text += '.';
    text += digit(8);
    if (text.size() > kMaxText)
        text.resize(kMaxText);
    // One unreadable or dark digit is enough to make the whole reading an overload.
    if (text.find('/') != AnsiString::npos)
        text = " O.L";
    if (text.empty() || text[0] != '-')
        text = " " + text;
    // Prefix bits assign, so a later one replaces an earlier one; the quantity bits then append,
    // as "m" and "V" make "mV". Percent and Celsius come last because they replace the whole
    // string.
    AnsiString unit;
    if (Bit(f, 10, 3))
        unit = "u";
    if (Bit(f, 11, 3))
        unit = "m";
    if (Bit(f, 10, 1))
        unit = "K";
    if (Bit(f, 11, 1))
        unit = "M";
    if (Bit(f, 10, 2))
        unit = "n";
    if (Bit(f, 13, 3))
        unit += "A";
    if (Bit(f, 13, 2))
        unit += "V";
    if (Bit(f, 13, 1))
        unit += "Hz";
    if (Bit(f, 12, 2))
        unit += "Ohm";
    if (Bit(f, 12, 3))
        unit += "F";
    if (Bit(f, 11, 2))
        unit = "%";
    const bool celsius = S(f, 14) == 0xE1;
    if (celsius)
        unit = kDeg + "C";
    MeterUpdate u(1);
    u.values[0] = Scaled(text, unit);
    u.units[0] = unit;
    AnsiString display = text + " " + unit;
    // The AC and DC marks are put in front of the display only and do not reach the channel's
    // unit.
    if (!celsius) {
        if (Bit(f, 1, 3))
            display = "AC " + display;
        if (Bit(f, 1, 2))
            display = "DC " + display;
    }
    u.display = display;
    u.status = FrameStatus::Decoded;
    return u;
}

// Joins characters in pairs, low half first: codes 6 and 5 give 0x56. An odd character at the end
// is dropped.
AnsiString Vc608BytesOfPairs(const AnsiString& t)
{
    AnsiString bytes;
    for (std::size_t i = 1; 2 * i <= t.size(); ++i) {
        const unsigned hi = static_cast<unsigned char>(t[2 * i - 1]);
        const unsigned lo = static_cast<unsigned char>(t[2 * i - 2]);
        bytes += static_cast<char>((hi * 16 + lo) & 0xFF);
    }
    return bytes;
}

// Removes everything up to and including the first ']' from the collected text. Without a ']' it
// returns false and leaves both strings alone, so a caller can keep adding characters and try
// again.
bool CutVc608Frame(AnsiString& collected, AnsiString& frameText)
{
    const auto b = collected.find(']');
    if (b == AnsiString::npos)
        return false;
    frameText = meter_text::Copy(collected, 2, int(b + 1));
    collected.erase(0, b + 1);
    return true;
}

// Reads the 120 numbered display bits of 15 bytes, as made by Vc608BytesOfPairs; the length check
// therefore covers the highest bit used, 120.
MeterUpdate DecodeVc608Frame(const AnsiString& bytes, Vc608Memory& memory)
{
    // Bit n counted from 1: bit 1 is the lowest bit of the first byte.
    auto bit = [&](int n) { return Bit(bytes, (n - 1) / 8 + 1, (n - 1) % 8); };
    // Seven consecutive bits hold the segments in the order a, f, e, d, b, g, c; for the first
    // four digits the eighth is the point behind them (45 + 7 = 52). A dark digit counts as '0'
    // here, and the 7 is drawn with segment f.
    auto digit = [&](int n) {
        const int code = bit(n) | bit(n + 4) << 1 | bit(n + 6) << 2 | bit(n + 3) << 3 | bit(n + 2) << 4 |
                         bit(n + 1) << 5 | bit(n + 5) << 6;
        return code == 0 ? '0' : DigitOfSegments(code, 0x27);
    };
    if (bytes.size() < 15)
        return Refused(1, "frame of " + std::to_string(bytes.size()) + " bytes, expected 15");
    AnsiString text;
    if (bit(43))
        text += '-';
    text += digit(45);
    if (bit(52))
        text += '.';
    text += digit(53);
    if (bit(60))
        text += '.';
    text += digit(61);
    if (bit(68))
        text += '.';
    text += digit(89);
    if (bit(96))
        text += '.';
    text += digit(97);
    if (text.find('/') != AnsiString::npos)
        text = " O.L";
    // Number of digits before the point, 0 for none; the last set bit wins.
    int point = 0;
    if (bit(52))
        point = 1;
    if (bit(60))
        point = 2;
    if (bit(68))
        point = 3;
    if (bit(96))
        point = 4;
    // The new point is stored before refusing, so the next frame with the same point is decoded.
    if (point != memory.point) {
        memory.point = point;
        return Refused(1, "range change");
    }
    AnsiString unit;
    if (bit(118))
        unit = "u";
    if (bit(119))
        unit = "m";
    if (bit(113))
        unit = "K";
    if (bit(117))
        unit = "M";
    if (bit(120))
        unit = "n";
    // The degree literals are split in two because a hex escape takes in all hex digits that
    // follow: "\xB0C" would be read as one escape.
    const std::pair<int, const char*> units[] = {{111, "A"}, {114, "V"}, {106, "Hz"}, {110, "Ohm"},
                                                 {112, "F"}, {115, "S"}, {116, "\xB0" "C"}, {107, "\xB0" "F"}};
    for (const auto& [n, name] : units)
        if (bit(n))
            unit += name;
    MeterUpdate u(1);
    u.values[0] = Scaled(text, unit);
    u.units[0] = unit;
    u.display = text + " " + unit;
    u.status = FrameStatus::Decoded;
    return u;
}

namespace {

// One row per mode code, with the units of the three displays; a blank stands for a display
// without a unit.
struct M3890Units {
    unsigned code;
    const char* main;
    const char* second;
    const char* third;
};

// clang-format off
constexpr M3890Units kM3890Units[] = {
    {0x00, "mV", " ", "mV"},       {0x01, "V", " ", "V"},         {0x20, "Ohm", " ", "Ohm"},
    {0x21, "kOhm", " ", "kOhm"},   {0x22, "MOhm", " ", "MOhm"},   {0x30, "uA", " ", "uA"},
    {0x31, "mA", " ", "mA"},       {0x40, "mA", " ", "mA"},       {0x50, "A", " ", "A"},
    {0x60, "uA", "uA", "kHz"},     {0x61, "mA", "mA", "kHz"},     {0x70, "mA", "mA", "kHz"},
    {0x80, "A", "A", "kHz"},       {0x90, "kHz", "kHz", "V"},     {0x91, "MHz", "MHz", "V"},
    {0xA0, "nF", " ", "nF"},       {0xA1, "uF", " ", "uF"},       {0xB0, "Hz", " ", "V"},
    {0xE1, "mV", "mV", " "},       {0xE2, "hFE", " ", "hFE"},     {0xE3, "\xB0" "C", "\xB0" "C", "\xB0" "F"},
    {0xE4, " ", " ", "V"},         {0xF6, "V", "db", "kHz"},
};
// clang-format on

} // namespace

// Decodes three four-digit displays into channels 1 to 3 and puts the overrange flag into channel
// 4. S7 selects the units.
MeterUpdate DecodeM3890dFrame(const AnsiString& f)
{
    if (f.size() < 18)
        return Refused(4, "frame of " + std::to_string(f.size()) + " characters, expected at least 18");
    // Bit k counted from 1 from the top bit of S1.
    auto bit = [&](int k) { return Bit(f, (k - 1) / 8 + 1, 7 - (k - 1) % 8); };
    // Two point bits encode three positions. With the digits 1234, both bits give 1.234, a alone
    // 12.34, b alone 123.4 and neither 1234. d1 and d2 are characters with two digits each, high
    // nibble first.
    auto display = [&](int signBit, int a, int b, int d1, int d2) {
        AnsiString t;
        if (bit(signBit))
            t += '-';
        const bool pa = bit(a), pb = bit(b);
        t += static_cast<char>('0' + (S(f, d1) >> 4));
        if (pa && pb)
            t += '.';
        t += NibbleChar(S(f, d1));
        if (pa && !pb)
            t += '.';
        t += static_cast<char>('0' + (S(f, d2) >> 4));
        if (pb && !pa)
            t += '.';
        t += NibbleChar(S(f, d2));
        return t;
    };
    const AnsiString texts[3] = {display(16, 14, 15, 4, 5), display(48, 46, 47, 8, 9),
                                 display(88, 86, 87, 13, 14)};
    AnsiString units[3];
    // A code that is not in the table leaves all three units empty.
    for (const auto& row : kM3890Units)
        if (row.code == S(f, 7)) {
            units[0] = row.main;
            units[1] = row.second;
            units[2] = row.third;
        }
    MeterUpdate u(4);
    for (int i = 0; i < 3; ++i) {
        u.values[std::size_t(i)] = Scaled(texts[i], units[i]);
        u.units[std::size_t(i)] = units[i];
    }
    u.display = texts[0] + " " + units[0];
    // '?' comes from a digit nibble of 15. Only the main display is searched.
    u.values[3] = texts[0].find('?') != AnsiString::npos ? kOverrangeOn : 0.0;
    u.status = FrameStatus::Decoded;
    return u;
}

// Reads a frame that already carries its number and unit as text, and holds back readings until
// overload or the point position has settled.
MeterUpdate DecodeVc1008Frame(const AnsiString& f, Vc1008State& state)
{
    AnsiString value = meter_text::Copy(f, 21, 6);
    const bool overload = value.find('L') != AnsiString::npos;
    if (overload) {
        // Three overload frames are refused and the fourth is decoded. The count then restarts, as
        // it does on any frame without an 'L'.
        if (state.overload < 3) {
            ++state.overload;
            return Refused(1, "overload not yet settled");
        }
        value = " O.L";
    }
    state.overload = 0;
    // The "." of " O.L" is no range change: overload shows after its own count whatever the last point was.
    if (!overload) {
        // Position of the point counted from 1, 0 without a point; a different position is taken
        // as a new range.
        const auto dot = value.find('.');
        const int p = dot == AnsiString::npos ? 0 : int(dot) + 1;
        if (p != state.point) {
            state.point = p;
            // The changing frame and the next five are refused, so the seventh is the first one
            // decoded if the point stays put.
            state.settle = 5;
            return Refused(1, "range change");
        }
        if (state.settle > 0) {
            --state.settle;
            return Refused(1, "range change");
        }
    }
    AnsiString unit;
    // The meter's own characters are translated: '?' stands for Ohm and 'u' becomes the Latin-1
    // micro sign, so "k?" turns into "kOhm".
    for (char c : meter_text::Copy(f, 27, 3)) {
        if (c == '?')
            unit += "Ohm";
        else if (c == 'u')
            unit += kMicro;
        else
            unit += c;
    }
    MeterUpdate u(1);
    u.values[0] = Scaled(value, unit);
    u.units[0] = unit;
    u.display = value + " " + unit;
    u.status = FrameStatus::Decoded;
    return u;
}

} // namespace mx
