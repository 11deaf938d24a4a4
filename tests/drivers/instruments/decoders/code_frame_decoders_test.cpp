/*
 * Feeds hand-built raw frames to the meter decoders and checks the status, the values, the display
 * text and, where there is one, the overrange channel, which reads 5 on overrange. Decoders that
 * keep nothing between calls run through tables in CheckRows. The LCD meters get their frames from
 * small builders that turn segment codes into the bits sent on the wire. The Vc870, Vc608 and
 * Vc1008 decoders also take a memory object owned by the caller; they drop frames after a change,
 * so the order and number of calls in those tests matter.
 */
#include <gtest/gtest.h>

#include <array>

#include "drivers/instruments/decoders/code_frame_decoders.h"

namespace mx {
namespace {

// The degree sign as a string of its own: written inside a literal, "\xB0" followed by C would be
// read as one longer hex escape.
const AnsiString kDeg(1, static_cast<char>(0xB0));

// One table line. For an Invalid frame the value and display are placeholders that are not
// compared.
struct Row {
    const char* what;
    AnsiString frame;
    FrameStatus status;
    double value;
    AnsiString display;
    double overrange = 0.0; // the last channel where the family has one
};

// Runs each frame through a plain function pointer, so it suits only decoders without a memory
// argument. hasOverrange says whether the last channel is the overrange flag.
void CheckRows(const std::vector<Row>& rows, MeterUpdate (*decode)(const AnsiString&), bool hasOverrange)
{
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        const MeterUpdate u = decode(r.frame);
        // An ASSERT returns from this function, so the first wrong status also skips the remaining
        // rows.
        ASSERT_EQ(u.status, r.status) << u.reason;
        if (r.status == FrameStatus::Invalid) {
            EXPECT_FALSE(u.display.has_value());
            continue;
        }
        ASSERT_TRUE(u.values[0].has_value());
        // The relative part suits large and tiny readings alike, such as 123.4e-9; the small
        // absolute part allows for an expected 0.
        EXPECT_NEAR(*u.values[0], r.value, std::abs(r.value) * 1e-12 + 1e-15);
        EXPECT_EQ(u.display.value_or("?"), r.display);
        if (hasOverrange)
            EXPECT_EQ(u.values.back().value_or(-1), r.overrange);
    }
}

// A ':' is 0x3A, low nibble 10, which is no digit and therefore means overload. Resistance drops
// the fifth digit: 12345 becomes 1.234 kOhm. Temperature keeps its leading zero in the display,
// 0234.5, while the value is 234.5.
TEST(CodeFrameDecoders, Vc9x0)
{
    // digits S1-S5, range S6, function S7, S8, sign S9 bit 2
    CheckRows({
                  {"volts, range 1", "12345" "\x31\x31" "0" "0\r\n", FrameStatus::Decoded, 1.2345, " 1.2345 V"},
                  {"negative", "12345" "\x31\x31" "0" "4\r\n", FrameStatus::Decoded, -1.2345, "-1.2345 V"},
                  {"mV range 1: point after the fourth digit", "12345" "\x31\x33" "00\r\n", FrameStatus::Decoded,
                   1.2345, " 1234.5 mV"},
                  {"ohm uses four digits", "12345" "\x32\x34" "00\r\n", FrameStatus::Decoded, 1234.0,
                   " 1.234 kOhm"},
                  {"overload in the second digit", "1:345" "\x31\x31" "00\r\n", FrameStatus::Decoded, 0.0,
                   " O.L V"},
                  {"temperature", "02345" "\x30\x36" "00\r\n", FrameStatus::Decoded, 234.5,
                   " 0234.5 " + kDeg + "C"},
                  {"eight characters are too few", "12345110", FrameStatus::Invalid, 0, ""},
              },
              DecodeVc9x0Frame, false);
}

// Overrange arrives in two ways with different results. Status bit 0 keeps the value 1.234 and
// sets the last channel to 5, while a ':' among the digits gives value 0 and leaves that channel
// at 0. Both display O.L. For temperature, status 0x3C gives a negative Celsius reading and '0' a
// positive Fahrenheit one.
TEST(CodeFrameDecoders, Ut803)
{
    // range S1, digits S2-S5, function S6, status S7
    CheckRows({
                  {"volts", "01234" "1" "0" "\r\n", FrameStatus::Decoded, 1.234, " 1.234 V"},
                  {"negative celsius, point 4 is a blank", "01234" "4" "\x3C" "\r\n", FrameStatus::Decoded,
                   -1234.0, "-1234  " + kDeg + "C"},
                  {"fahrenheit", "01234" "4" "0" "\r\n", FrameStatus::Decoded, 1234.0, " 1234  " + kDeg + "F"},
                  {"kilohm", "11234" "3" "0" "\r\n", FrameStatus::Decoded, 1234.0, " 1.234 kOhm"},
                  {"overrange", "01234" "1" "1" "\r\n", FrameStatus::Decoded, 1.234, " O.L V", 5.0},
                  {"overload digit", "01:34" "1" "0" "\r\n", FrameStatus::Decoded, 0.0, " O.L V"},
                  {"short", "01234", FrameStatus::Invalid, 0, ""},
              },
              DecodeUt803Frame, true);
}

// The status character carries bits: 1 is overload, 4 the minus sign, 8 percent. The percent and
// Hz rows both have '1' as third option byte, so the status bit 8 alone decides between them.
// Overload clears the value and sets the last channel to 5.
TEST(CodeFrameDecoders, Ut61e)
{
    // ES51922 layout: range, five digits, function, status, four option bytes, CR LF
    CheckRows({
                  {"volts", "012345;00000\r\n", FrameStatus::Decoded, 1.2345, " 1.2345 V"},
                  {"negative", "012345;40000\r\n", FrameStatus::Decoded, -1.2345, "-1.2345 V"},
                  {"kilohm", "212345300000\r\n", FrameStatus::Decoded, 12345.0, " 12.345 kOhm"},
                  {"milliamps", "012345?00000\r\n", FrameStatus::Decoded, 0.012345, " 12.345 mA"},
                  {"percent wins over Hz mode", "012345;80010\r\n", FrameStatus::Decoded, 1234.5, " 1234.5 %"},
                  {"Hz mode", "312345;00010\r\n", FrameStatus::Decoded, 12345.0, " 12.345 kHz"},
                  {"overload", "012345;10000\r\n", FrameStatus::Decoded, 0.0, " O.L V", 5.0},
                  {"truncated", "012345;0000\r\n", FrameStatus::Invalid, 0, ""},
              },
              DecodeUt61eFrame, true);
}

TEST(CodeFrameDecoders, Vc850)
{
    // sign S1 bit 1, digits S2-S5, point S7, flags S8-S11
    const auto frame = [](char s1, char s7, char s8, char s9, char s10, char s11) {
        // Built one character at a time because many flag bytes are zero, and a zero inside a
        // literal would end the string early. The result has 13 characters.
        AnsiString f;
        f += s1;
        f += "12340";
        f += s7;
        f += s8;
        f += s9;
        f += s10;
        f += s11;
        f += "\r\n";
        return f;
    };
    // The sign bit works the other way round: bit 1 set means positive. The point code has one bit
    // per position: 1 gives 1.234, 2 gives 12.34, 4 gives 123.4, and 0 puts a blank after the four
    // digits.
    CheckRows({
                  {"volts", frame('\x02', 1, 1, 0, 0, 0), FrameStatus::Decoded, 1.234, " 1.234 V"},
                  {"sign bit clear is negative", frame(0, 2, 1, 0, 0, 0), FrameStatus::Decoded, -12.34,
                   "-12.34 V"},
                  {"micro prefix, fahrenheit", frame('\x02', 4, 0, 0, '\x85', 0), FrameStatus::Decoded,
                   123.4e-6, " 123.4 \xB5" + kDeg + "F"},
                  {"nanofarad", frame('\x02', 4, 0, 2, 0, 4), FrameStatus::Decoded, 123.4e-9, " 123.4 nF"},
                  {"point code 0: blank after four digits", frame('\x02', 0, 0, 0, 0, '\x20'),
                   FrameStatus::Decoded, 1234.0, " 1234  Ohm"},
                  {"short", "\x02" "1234012345", FrameStatus::Invalid, 0, ""},
              },
              DecodeVc850Frame, true);
    // Overload: the second character's nibble 15.
    AnsiString f = frame('\x02', 1, 1, 0, 0, 0);
    // '?' is 0x3F, whose low nibble is the 15 that marks overload.
    f[1] = '?';
    const MeterUpdate u = DecodeVc850Frame(f);
    EXPECT_EQ(u.display.value_or(""), " O.L V");
    EXPECT_EQ(u.values[1].value_or(0), 5.0);
}

// The memory holds the function and the range seen last. A frame that changes either is dropped
// and only updates the memory, and one change is taken per call, so a fresh memory costs two
// frames before the third decodes.
TEST(CodeFrameDecoders, Vc870RangeMemoryDropsChangedFrames)
{
    AnsiString f = "001" "12345" "00000" "00" "0" "0000" "0" "\r\n"; // 23 characters, sub display off
    ASSERT_EQ(f.size(), 23u);
    Vc870Memory memory;
    EXPECT_EQ(DecodeVc870Frame(f, memory).reason, "range change"); // new function
    EXPECT_EQ(DecodeVc870Frame(f, memory).reason, "range change"); // new range
    MeterUpdate u = DecodeVc870Frame(f, memory);
    ASSERT_EQ(u.status, FrameStatus::Decoded) << u.reason;
    EXPECT_EQ(u.display.value_or(""), " 12.345 V");
    EXPECT_DOUBLE_EQ(u.values[0].value_or(0), 12.345);
    EXPECT_EQ(u.values[1].value_or(-1), 0.0);
    EXPECT_EQ(u.values[2].value_or(-1), 0.0);

    // Sub display on: one frame dropped, then channel 2 from S9-S13 with the main point and unit.
    f[20] = '1';
    // Index 8 is S9, the first sub display digit. With the main display's point after two digits,
    // 05000 reads as 05.000, which is 5.
    f.replace(8, 5, "05000");
    EXPECT_EQ(DecodeVc870Frame(f, memory).status, FrameStatus::Invalid);
    u = DecodeVc870Frame(f, memory);
    ASSERT_EQ(u.status, FrameStatus::Decoded);
    EXPECT_DOUBLE_EQ(u.values[1].value_or(0), 5.0);
    // Overrange and the USB length rule (more than 19).
    f[15] = '1';
    u = DecodeVc870Frame(f, memory);
    EXPECT_EQ(u.display.value_or(""), " O.L V");
    EXPECT_EQ(u.values[2].value_or(0), 5.0);
    // 22 characters fail the default length rule. With a minimum of 20, the 21 left after cutting
    // CR LF pass, and they still hold the sub display switch at index 20.
    EXPECT_EQ(DecodeVc870Frame(f.substr(0, 22), memory).status, FrameStatus::Invalid);
    EXPECT_EQ(DecodeVc870Frame(f.substr(0, 21), memory, 20).status, FrameStatus::Decoded);
}

// A VC8x0 frame: byte n carries n in its high nibble and the LCD bits in its low nibble.
struct Vc8x0Frame {
    std::array<unsigned char, 14> low{};
    // Spreads one digit over two bytes: a, f and e go to bits 0-2 of the first, b, g, c and d to
    // bits 0-3 of the second. Bit 3 of the first byte stays free for the decimal point. A "1"
    // (0x06, segments b and c) gives 0 and then 5. Bits are or-ed in, so a digit should be set
    // once per frame.
    void digit(int index, int seg) // index 0..3, segment code a..g = 1..64
    {
        const int first = 1 + 2 * index; // 0-based byte of S2, S4, ...
        auto b = [&](int k) { return (seg >> k) & 1; };
        low[first] |= b(0) | b(5) << 1 | b(4) << 2;
        low[first + 1] |= b(1) | b(6) << 1 | b(2) << 2 | b(3) << 3;
    }
    // The first 13 bytes carry their number, 1 to 13, in the high nibble. The last byte is passed
    // in whole, because its low nibble takes part in choosing the unit.
    AnsiString bytes(unsigned char last) const
    {
        AnsiString f;
        for (int i = 0; i < 13; ++i)
            f += static_cast<char>(((i + 1) << 4) | low[std::size_t(i)]);
        f += static_cast<char>(last);
        return f;
    }
};

TEST(SegmentFrameDecoders, Vc8x0)
{
    Vc8x0Frame v;
    const int seg[] = {0x06, 0x5B, 0x4F, 0x66}; // 1 2 3 4
    for (int i = 0; i < 4; ++i)
        v.digit(i, seg[i]);
    v.low[3] |= 8;  // point before digit 2
    v.low[12] |= 4; // V
    v.low[0] |= 8 | 4; // AC and DC
    MeterUpdate u = DecodeVc8x0Frame(v.bytes(0xE8));
    ASSERT_EQ(u.status, FrameStatus::Decoded) << u.reason;
    EXPECT_EQ(u.display.value_or(""), "DC AC  1.234 V");
    EXPECT_DOUBLE_EQ(u.values[0].value_or(0), 1.234);

    // With 0xE1 as last byte the result is Celsius, although the V, AC and DC bits are still set
    // from before; none of them may appear in the display.
    u = DecodeVc8x0Frame(v.bytes(0xE1));
    EXPECT_EQ(u.display.value_or(""), " 1.234 " + kDeg + "C");

    Vc8x0Frame k = v;
    // The K bit scales the value: 1.234 becomes 1234.
    k.low[9] |= 2; // K
    EXPECT_DOUBLE_EQ(DecodeVc8x0Frame(k.bytes(0xE8)).values[0].value_or(0), 1234.0);

    Vc8x0Frame l;
    // An "L" in the first digit with the others dark is enough to mean overload, and the value
    // then reads 0.
    l.digit(0, 0x38); // "L"
    l.low[12] |= 4;
    u = DecodeVc8x0Frame(l.bytes(0xE8));
    EXPECT_EQ(u.display.value_or(""), "  O.L V"); // the blank in front of every unsigned text
    EXPECT_EQ(u.values[0].value_or(-1), 0.0);

    // The last byte has the right high nibble here, but 7 in the low one is refused. The next
    // frame lacks its first byte, so both its length and its numbering are off.
    EXPECT_EQ(DecodeVc8x0Frame(v.bytes(0xE7)).status, FrameStatus::Invalid);
    EXPECT_EQ(DecodeVc8x0Frame(v.bytes(0xE8).substr(1)).status, FrameStatus::Invalid);
}

// VC 608: 15 bytes with bits numbered from 1, sent as character pairs between brackets.
struct Vc608Frame {
    // Bits count from 1 to 120: set(60) is byte 7, bit 3. A number outside that range would write
    // past the array.
    std::array<unsigned char, 15> b{};
    void set(int n) { b[std::size_t((n - 1) / 8)] |= static_cast<unsigned char>(1u << ((n - 1) % 8)); }
    void digit(int base, int seg)
    {
        // Offset of each segment from the digit's base bit. A "1" at base 45 sets bits 49 and 51.
        // Offset 7 is no segment: for the digit at 53 it is bit 60, the decimal point.
        const int order[] = {0, 4, 6, 3, 2, 1, 5}; // a b c d e f g
        for (int k = 0; k < 7; ++k)
            if ((seg >> k) & 1)
                set(base + order[k]);
    }
    // Each byte is sent as its bare low nibble, then 0x30 plus the high nibble: 0x5A becomes 0x0A,
    // 0x35. Both stay below '[' and ']', so a bracket can only mark a frame's start or end.
    AnsiString pairs() const
    {
        AnsiString t = "[";
        for (unsigned char c : b) {
            t += static_cast<char>(c & 0x0F);
            t += static_cast<char>(0x30 + (c >> 4));
        }
        return t + "]";
    }
};

TEST(SegmentFrameDecoders, Vc608CutsPairsAndRemembersThePoint)
{
    Vc608Frame v;
    v.digit(45, 0x06);
    v.digit(53, 0x5B);
    v.digit(61, 0x27); // the meter's 7
    v.digit(89, 0x4F);
    v.digit(97, 0x00); // dark: 0
    v.set(60);         // point after the second digit
    v.set(114);        // V
    v.set(119);        // m
    // One whole frame of 32 characters plus the first 10 of the next, as a serial read may deliver
    // them. The cut must take out the first and leave those 10 for later.
    AnsiString collected = v.pairs() + v.pairs().substr(0, 10);
    AnsiString frame;
    ASSERT_TRUE(CutVc608Frame(collected, frame));
    EXPECT_EQ(collected.size(), 10u);
    AnsiString second;
    EXPECT_FALSE(CutVc608Frame(collected, second)); // the second frame waits for its "]"
    Vc608Memory memory;
    AnsiString bytes = Vc608BytesOfPairs(v.pairs().substr(1));
    // The first frame only teaches the memory where the point is; the same bytes decode on the
    // second call. The digits 1 2 7 3 and a dark 0 give 12.730 mV, or 0.01273 V.
    EXPECT_EQ(DecodeVc608Frame(bytes, memory).reason, "range change");
    MeterUpdate u = DecodeVc608Frame(bytes, memory);
    ASSERT_EQ(u.status, FrameStatus::Decoded) << u.reason;
    EXPECT_EQ(u.display.value_or(""), "12.730 mV");
    EXPECT_DOUBLE_EQ(u.values[0].value_or(0), 0.01273);
    EXPECT_EQ(DecodeVc608Frame(bytes.substr(0, 10), memory).status, FrameStatus::Invalid);
}

TEST(HidMeterDecoders, M3890dDisplaysAndUnits)
{
    AnsiString f(18, '\0');
    // Digits are packed two to a byte, so 0x12 and 0x34 are the main reading 1234. In the same way
    // 0x05 and 0x67 give 567 for the second channel.
    f[3] = '\x12';
    f[4] = '\x34';
    f[1] = '\x04'; // bit 14 (a) only: point after the second digit
    f[6] = static_cast<char>(0xF6);
    f[7] = '\x05';
    f[8] = '\x67';
    MeterUpdate u = DecodeM3890dFrame(f);
    ASSERT_EQ(u.status, FrameStatus::Decoded);
    EXPECT_EQ(u.display.value_or(""), "12.34 V");
    EXPECT_DOUBLE_EQ(u.values[0].value_or(0), 12.34);
    EXPECT_EQ(u.units[1], "db");
    EXPECT_DOUBLE_EQ(u.values[1].value_or(0), 567.0);
    EXPECT_EQ(u.values[3].value_or(-1), 0.0);
    // This overwrites the point bit as well, so the next display has a minus sign and no point.
    // Nibble 15 in the last digit prints as '?' ('0' + 15) and means overload: value 0, channel 4
    // at 5.
    f[1] = '\x01'; // sign
    f[4] = '\x3F';
    u = DecodeM3890dFrame(f);
    EXPECT_EQ(u.display.value_or(""), "-123? V");
    EXPECT_EQ(u.values[0].value_or(-1), 0.0);
    EXPECT_EQ(u.values[3].value_or(0), 5.0);
    EXPECT_EQ(DecodeM3890dFrame(f.substr(0, 17)).status, FrameStatus::Invalid);
}

TEST(HidMeterDecoders, Vc1008SettlesAfterAPointChangeAndOverloads)
{
    const AnsiString head(20, '#');
    // One state serves the whole test. A fresh state drops six frames before the seventh decodes;
    // an overload then needs three more before the fourth is accepted.
    Vc1008State s;
    const AnsiString frame = head + " 1.234" + "V  Z";
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(DecodeVc1008Frame(frame, s).status, FrameStatus::Invalid) << i;
    MeterUpdate u = DecodeVc1008Frame(frame, s);
    ASSERT_EQ(u.status, FrameStatus::Decoded);
    EXPECT_EQ(u.display.value_or(""), " 1.234 V  ");
    // The point stands in the same column as in the frame before, so the long wait after a point
    // change does not start again. The unit "u?" is shown as a micro sign and Ohm.
    const AnsiString over = head + "  .OL " + "u? Z";
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(DecodeVc1008Frame(over, s).reason, "overload not yet settled");
    u = DecodeVc1008Frame(over, s);
    EXPECT_EQ(u.status, FrameStatus::Decoded) << u.reason; // " O.L" keeps the point at 3
    EXPECT_EQ(u.display.value_or(""), " O.L \xB5" "Ohm ");
    EXPECT_EQ(u.values[0].value_or(-1), 0.0);
}

} // namespace
} // namespace mx
