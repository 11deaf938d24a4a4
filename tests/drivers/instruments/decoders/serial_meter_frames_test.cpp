/*
 * Builds raw frames for several serial meters, decodes them and compares status, channel values
 * and display text. Most tests run rows of Expect through Check, which looks at one channel;
 * further channels, such as the overrange one, are checked directly. Values are mostly in base
 * units while the display keeps the meter's own unit. Some decoders carry state from frame to
 * frame, so the order of frames in their tests is part of the test.
 */
#include <gtest/gtest.h>

#include <array>
#include <cmath>

#include "core/numtext.h"
#include "drivers/instruments/decoders/serial_meter_frames.h"

namespace mx {
namespace {

// The degree sign as the single byte 0xB0, as the display texts hold it; a UTF-8 literal would be
// two bytes and would not match.
const AnsiString kDeg(1, static_cast<char>(0xB0));

// A nibble frame: byte n carries n in its high nibble and the given display bits in its low nibble.
AnsiString NibbleFrame(const std::array<int, 14>& low)
{
    AnsiString frame;
    // Bytes count from 1 but the array from 0, so low[5] belongs to S6: with 1 | 8 it gives the
    // byte 0x69.
    for (int n = 1; n <= 14; ++n)
        frame += char((n << 4) | (low[std::size_t(n - 1)] & 0x0F));
    return frame;
}

struct Expect {
    const char* what;
    AnsiString frame;
    FrameStatus status;
    double value;
    AnsiString display;
};

// A failed ASSERT leaves only this function, so the caller goes on with its next row. An expected
// Invalid ends the check early, and the row's value and display are then ignored. The small
// absolute part of the tolerance keeps it above zero when the expected value is 0.
void Check(const Expect& e, const MeterUpdate& u, std::size_t channel = 0)
{
    SCOPED_TRACE(e.what);
    ASSERT_EQ(u.status, e.status) << u.reason;
    if (e.status == FrameStatus::Invalid)
        return;
    ASSERT_TRUE(u.values[channel].has_value());
    EXPECT_NEAR(*u.values[channel], e.value, std::abs(e.value) * 1e-12 + 1e-15);
    EXPECT_EQ(u.display.value_or("?"), e.display);
}

class SerialMeterFrames : public ::testing::Test {
protected:
    // Display texts depend on the number locale; this one gives a decimal point and lasts for the
    // whole test.
    ScopedNumberLocale locale{QLocale(QLocale::English, QLocale::UnitedStates)};
};

TEST_F(SerialMeterFrames, SegmentNibbles)
{
    // Digits 1 2 3 4: (S2,S3) = (0,5), (S4,S5) = (5,B), (S6,S7) = (1,F), (S8,S9) = (2,7).
    std::array<int, 14> mv{0, 0, 5, 5, 0xB, 1 | 8, 0xF, 2, 7, 0, 8, 0, 4, 0};
    std::array<int, 14> both = mv;
    // S6 already carries a point, which alone gives 12.34. With S4, S6 and S8 all marked, the
    // reading must be 1.234.
    both[3] |= 8; // S4 point as well: S4 wins
    both[7] |= 8;
    std::array<int, 14> neg = mv;
    neg[1] |= 8;
    neg[10] = 2 | 8; // "M" then "m": the last true test wins
    std::array<int, 14> temp = mv;
    temp[10] = 0;
    temp[12] = 0;
    temp[13] = 2 | 4; // hFE and °C on the DT 4000 ZC
    const Expect rows[] = {
        {"12.34 mV", NibbleFrame(mv), FrameStatus::Decoded, 0.01234, "12.340 mV"},
        {"S4 before S8", NibbleFrame(both), FrameStatus::Decoded, 0.001234, "1.234 mV"},
        {"minus, prefix rule", NibbleFrame(neg), FrameStatus::Decoded, -0.01234, "-12.340 mV"},
        {"hFE and degrees", NibbleFrame(temp), FrameStatus::Decoded, 12.34, "12.340 hFE" + kDeg + "C"},
        {"13 bytes", NibbleFrame(mv).substr(0, 13), FrameStatus::Invalid, 0, ""},
    };
    for (const Expect& e : rows)
        Check(e, DecodeSegmentNibbleFrame(e.frame, SegmentVariant::Dt4000));
    // The VA18B's 14-byte list has degrees on S14 bit 1.
    Check({"VA18B 14", NibbleFrame(temp), FrameStatus::Decoded, 12.34, "12.340 " + kDeg + "C"},
          DecodeSegmentNibbleFrame(NibbleFrame(temp), SegmentVariant::Va18b14));

    // 15-byte variant: digit code ((first & 0x0E) << 4) | second; 1 = (0,A), 2 = (A,D), 8 = (E,F).
    std::array<int, 14> v15{0, 0, 0xA, 0xA, 0xD, 0xE | 1, 0xF, 0, 0xA, 0, 0, 0, 1, 0};
    // The point is the lowest bit of S6, and the mask 0x0E removes it before the digit lookup: S6
    // = F and S7 = F give EF, an 8, with the point in front of it. NibbleFrame builds 14 bytes,
    // and this variant must decode them too.
    Check({"VA18B 15: 12.81 A", NibbleFrame(v15), FrameStatus::Decoded, 12.81, "12.810 A"},
          DecodeSegmentNibbleFrame(NibbleFrame(v15), SegmentVariant::Va18b15));
}

// The meter's text groups thousands as the desktop does; a separator the code page lacks (the French U+202F)
// becomes the no-break space instead of "?".
TEST(SerialMeterDisplays, GroupThousandsWithACharacterOfTheCodePage)
{
    // Digits 1 2 3 4 without a point, volts: 1234 V.
    const AnsiString volts = NibbleFrame({0, 0, 5, 5, 0xB, 1, 0xF, 2, 7, 0, 0, 0, 4, 0});
    const AnsiString nbsp(1, '\xA0');
    const struct {
        const char* name;
        QLocale locale;
        AnsiString dt4000, va18b, benning;
    } rows[] = {
        {"de_DE", QLocale(QLocale::German, QLocale::Germany), "1.234,000 V", "1.234,000 V", "1.234.000,000 kHz"},
        {"fr_FR", QLocale(QLocale::French, QLocale::France), "1" + nbsp + "234,000 V", "1" + nbsp + "234,000 V",
         "1" + nbsp + "234" + nbsp + "000,000 kHz"},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        // Set anew for each row and ended with it, so that both the grouping character and the
        // decimal comma come from the row's locale.
        ScopedNumberLocale locale(row.locale);
        EXPECT_EQ(DecodeSegmentNibbleFrame(volts, SegmentVariant::Dt4000).display.value_or(""), row.dt4000);
        EXPECT_EQ(DecodeSegmentNibbleFrame(volts, SegmentVariant::Va18b14).display.value_or(""), row.va18b);
        // Range 6 of the frequency function: 1234 counts of 1 MHz.
        EXPECT_EQ(DecodeBenningFrame("61234200000").display.value_or(""), row.benning);
    }
}

TEST_F(SerialMeterFrames, Ms1280)
{
    Ms1280State state;
    // Each digit byte holds two digits, one per nibble: 0x12 and 0x34 read as 1234, which the
    // flags 0x14 turn into -12.34. The sub display works alike, 0x56 and 0x78 giving 567.8.
    const auto frame = [](unsigned char f, unsigned char flags, unsigned char d1, unsigned char d2,
                          unsigned char subFlags = 0, unsigned char s1 = 0, unsigned char s2 = 0) {
        return AnsiString{'\x01', char(f), char(flags), char(d1), char(d2), char(subFlags), char(s1), char(s2), '\x0D'};
    };
    MeterUpdate u = DecodeMs1280Frame(frame(0x01, 0x14, 0x12, 0x34, 0x02, 0x56, 0x78), state);
    Check({"minus 12.34 V", "", FrameStatus::Decoded, -12.34, "-12.34 V"}, u);
    EXPECT_DOUBLE_EQ(u.values[1].value_or(-1), 567.8);
    EXPECT_EQ(u.values[2].value_or(-1), 0.0);

    // With function 0xB0 the last digit byte is a table code and not two digits: 0x99 stands for
    // 1000 Hz. The text goes into the state, which the next frame relies on.
    u = DecodeMs1280Frame(frame(0xB0, 0x00, 0x00, 0x99), state);
    Check({"table 1000 Hz", "", FrameStatus::Decoded, 1000, "1000 Hz"}, u);
    // An unlisted table code keeps the main text of the last frame.
    u = DecodeMs1280Frame(frame(0xB0, 0x00, 0x00, 0x12), state);
    Check({"unlisted table code", "", FrameStatus::Decoded, 1000, "1000 Hz"}, u);

    // Both displays are overloaded, so channels 0 and 1 stay empty. Check needs a value and is
    // therefore pointed at channel 2, the overrange channel.
    u = DecodeMs1280Frame(frame(0x20, 0x20, 0x00, 0x00, 0x20), state);
    Check({"overload", "", FrameStatus::Decoded, 5.0, "O.L Ohm"}, u, 2);
    EXPECT_EQ(u.values[2].value_or(-1), 5.0);
    EXPECT_FALSE(u.values[0].has_value());
    EXPECT_FALSE(u.values[1].has_value());

    // One byte too many makes the frame invalid, yet the update still carries a display of dashes.
    // Check would return before looking at it.
    u = DecodeMs1280Frame(frame(0x01, 0, 0, 0) + "x", state);
    EXPECT_EQ(u.status, FrameStatus::Invalid);
    EXPECT_EQ(u.display.value_or(""), "----");
    EXPECT_EQ(DecodeMs1280Frame(frame(0x01, 0, 0, 0).substr(0, 8), state).status, FrameStatus::Invalid);
}

TEST_F(SerialMeterFrames, Ut70d)
{
    // 0xE2, then S1 .. S11: function 0xD8 (V, point after one digit), digits 1 2 3 4 in S7 .. S10.
    const auto frame = [](unsigned char f, unsigned char r, unsigned char flags, unsigned char s7 = 0x31) {
        // S6 is a fixed 5 that counts as a digit only for frequency, where five digits are read:
        // 5.1234 kHz. The other functions start at S7.
        return AnsiString{'\xE2', '\x00', char(f), char(r), '\x00', char(flags), '\x35', char(s7), '\x32', '\x33', '\x34', '\x00'};
    };
    MeterUpdate u = DecodeUt70dFrame(frame(0xD8, 0x80, 0x00));
    Check({"0xE2 skipped", "", FrameStatus::Decoded, 1.234, " 1.234 V"}, u);
    EXPECT_EQ(u.values[1].value_or(-1), 0.0);
    Check({"minus, mA", "", FrameStatus::Decoded, -0.01234, "-12.34 mA"}, DecodeUt70dFrame(frame(0xB0, 0x80, 0x10)));
    Check({"frequency: five digits, kHz", "", FrameStatus::Decoded, 5123.4, " 5.1234 kHz"},
          DecodeUt70dFrame(frame(0xE1, 0x94, 0x04)));
    // The range byte comes to 0xE2 here, the same value as the lead byte, and must still be read
    // as a range.
    Check({"megaohm", "", FrameStatus::Decoded, 1234000, " 1.234 MOhm"}, DecodeUt70dFrame(frame(0xE0, 0xA2 | 0x40, 0)));

    u = DecodeUt70dFrame(frame(0xD8, 0x80, 0x08, 0x3A));
    Check({"overrange with ':'", "", FrameStatus::Decoded, 0, " O.L V"}, u);
    EXPECT_EQ(u.values[1].value_or(-1), 5.0);
    // The overrange flag alone decides the display, while the value becomes 0 only if a digit is
    // ':' as above.
    u = DecodeUt70dFrame(frame(0xD8, 0x80, 0x08));
    Check({"overrange flag alone keeps the digits", "", FrameStatus::Decoded, 1.234, " O.L V"}, u);
    // The lead 0xE2 does not count as part of the frame: 11 bytes with it leave only S1 to S10,
    // one too few.
    EXPECT_EQ(DecodeUt70dFrame(frame(0xD8, 0x80, 0).substr(0, 11)).status, FrameStatus::Invalid);
}

TEST_F(SerialMeterFrames, BenningAndDpm)
{
    // A frame is 11 characters: range, four digits, function, then options. The first two rows
    // differ only in the seventh character, where 4 makes the reading negative. The third row has
    // zeros in place of CR LF and still decodes, so the ending is not checked.
    const Expect benning[] = {
        {"mV on ';' range 4", "41234;0\r\n\r\n", FrameStatus::Decoded, 0.01234 * 10, "123.400 mV"},
        {"volts", "41234;4\r\n\r\n", FrameStatus::Decoded, -0.1234, "-123.400 mV"},
        {"kOhm range 2", "21234300000", FrameStatus::Decoded, 12340, "12.340 KOhm"},
        {"digits not a number", "412x4;0\r\n\r\n", FrameStatus::Invalid, 0, ""},
        {"short", "41234;0", FrameStatus::Invalid, 0, ""},
    };
    for (const Expect& e : benning)
        Check(e, DecodeBenningFrame(e.frame));

    // Here the frame must be 11 characters and end in CR LF in that order. An unknown function is
    // no error: the number is kept and the unit stays empty.
    const Expect dpm[] = {
        {"'9' range 5: factor 1", "51234900\r\n", FrameStatus::Invalid, 0, ""}, // 10 characters
        {"'9' range 5", "512349000\r\n", FrameStatus::Decoded, 1234, " 1234 mA"},
        {"minus volts range 2", "21234;400\r\n", FrameStatus::Decoded, -12.34, "-1234 V"},
        {"unknown function", "21234x000\r\n", FrameStatus::Decoded, 1234, " 1234 "},
        {"LF CR", "512349000\n\r", FrameStatus::Invalid, 0, ""},
    };
    for (const Expect& e : dpm)
        Check(e, DecodeDpm8xxFrame(e.frame));
    EXPECT_EQ(DecodeDpm8xxFrame("512349000\n\r").reason, "no CR LF");
}

TEST_F(SerialMeterFrames, PeakTechDropsTheFirstFrameAfterARangeChange)
{
    // The decoder compares this with the range in the frame and updates it. Starting at 2, the
    // range of the first frame, lets that frame be read at once.
    int range = 2;
    // range, five digits, function, status, 3 more, options, CR LF
    MeterUpdate u = DecodePeakTech3430Frame("2123451000000\n", range);
    Check({"range 2 volts", "", FrameStatus::Decoded, 1.2345, "1.2345 V"}, u);
    u = DecodePeakTech3430Frame("3123451000000\n", range);
    // The dropped frame still counts as Decoded but brings no value and no display, so callers
    // must test both before use. The new range is stored, and the next frame in range 3 is read.
    EXPECT_EQ(u.status, FrameStatus::Decoded);
    EXPECT_FALSE(u.values[0].has_value());
    EXPECT_FALSE(u.display.has_value());
    EXPECT_EQ(range, 3);
    Check({"range 3 ohm", "", FrameStatus::Decoded, 123450, "123.4500 KOhm"},
          DecodePeakTech3430Frame("3123453000000\n", range));
    Check({"percent option", "", FrameStatus::Decoded, 1234.5, "1234.5000 %"},
          DecodePeakTech3430Frame("3123451000100\n", range));
    // The status character 1 means overload: the value stays empty instead of becoming 0, and only
    // the overrange channel is set to 5.0.
    u = DecodePeakTech3430Frame("3123451100000\n", range);
    EXPECT_EQ(u.status, FrameStatus::Overload);
    EXPECT_EQ(u.display.value_or(""), "O.L ");
    EXPECT_EQ(u.values[1].value_or(-1), 5.0);
    EXPECT_FALSE(u.values[0].has_value());
    EXPECT_EQ(DecodePeakTech3430Frame("31234510000\n", range).status, FrameStatus::Invalid);
}

TEST_F(SerialMeterFrames, Ut70b)
{
    // A frame is 12 characters, and the range alone does not fix the scale: 1234 in range 1 is
    // 1234 uA with function '=' but 1.234 V with function 1. The seventh character holds flags,
    // where 4 is minus, 1 overrange and 8, with function 4, degrees Celsius.
    const Expect rows[] = {
        {"range 1 in '=': blank after four digits", "11234=0\r\n\r\n\r", FrameStatus::Decoded, 1234e-6,
         " 1234  uA"},
        {"volts", "11234100\r\n\r\n", FrameStatus::Decoded, 1.234, " 1.234 V"},
        {"minus, mV", "01234;4\r\n\r\n\r", FrameStatus::Decoded, -0.1234, "-123.4 mV"},
        {"celsius", "11234480\r\n\r\n", FrameStatus::Decoded, 1234, " 1234  " + kDeg + "C"},
        {"overrange", "11234110\r\n\r\n", FrameStatus::Decoded, 0, " O.L V"},
        {"11 characters", "11234100\r\n\r", FrameStatus::Invalid, 0, ""},
    };
    for (const Expect& e : rows)
        Check(e, DecodeUt70bFrame(AnsiString(e.frame)));
}

TEST_F(SerialMeterFrames, Lx1108)
{
    // The character after the first three x picks the unit, 5 for Lux and 4 for Fc, and the next
    // one that is not x picks the scale. With scale 8 the digits 0012 become 1200, and the display
    // appends two zeros to the text as sent, giving 001200.
    const Expect rows[] = {
        {"x100 lux", "\x02" "xxx5x8xxxx0012\r", FrameStatus::Decoded, 1200, "001200 Lux"},
        {"x0.1 foot-candles", "\x02" "xxx4x1xxxx1234\r", FrameStatus::Decoded, 123.4, "123.4 Fc"},
        {"x0.001", "\x02" "xxx5x3xxxx1234\r", FrameStatus::Decoded, 1.234, "1.234 Lux"},
        {"15 characters", "\x02" "xxx5x8xxxx0012", FrameStatus::Invalid, 0, ""},
        {"not a number", "\x02" "xxx5x8xxxx00a2\r", FrameStatus::Invalid, 0, ""},
    };
    for (const Expect& e : rows)
        Check(e, DecodeLx1108Frame(e.frame));
    // Four 0x18 bytes in place of the digits mean overrange: channel 1 rises to 5.0 and the
    // reading is 0.
    const MeterUpdate u = DecodeLx1108Frame("\x02" "xxx5x0xxxx\x18\x18\x18\x18\r");
    EXPECT_EQ(u.values[1].value_or(-1), 5.0);
    EXPECT_EQ(u.values[2].value_or(-1), 0.0);
    EXPECT_EQ(u.values[0].value_or(-1), 0.0);
}

TEST_F(SerialMeterFrames, Manometer910AndPceT390)
{
    // After 40 come the unit code 86, the sign 0, the number of decimals 2 and eight digits:
    // 00001234 is 12.34 mbar. Channel 0 gets this in pascal, 1234, and channel 1 as shown.
    MeterUpdate u = DecodeManometer910Frame("\x02" "408602000012341");
    ASSERT_EQ(u.status, FrameStatus::Decoded) << u.reason;
    EXPECT_NEAR(u.values[0].value_or(0), 1234.0, 1e-9);
    EXPECT_NEAR(u.values[1].value_or(0), 12.34, 1e-12);
    EXPECT_EQ(u.display.value_or(""), "12.340 mbar");
    // Unit code 23 is psi and the sign 1 is minus: 00001000 with two decimals is -10 psi, about
    // -68947.57 Pa.
    u = DecodeManometer910Frame("\x02" "402312000010001");
    EXPECT_NEAR(u.values[0].value_or(0), -68947.57293178, 1e-6);
    EXPECT_EQ(DecodeManometer910Frame("\x02" "409902000012341").status, FrameStatus::Invalid);

    // The four channels arrive in separate frames. The decoder gathers their texts here and
    // empties it once the fourth has completed the display, so it must outlive the calls.
    AnsiString collecting;
    AnsiString display;
    std::vector<double> values(4, 0.0);
    for (const char* frame : {"\x02" "41010100000234", "\x02" "42010100000235", "\x02" "43010100000000",
                              "\x02" "440101" "0000\x18\x18\x18\x18"}) {
        const MeterUpdate f = DecodePceT390Frame(AnsiString(frame) + "\r", collecting);
        ASSERT_EQ(f.status, FrameStatus::Decoded) << f.reason;
        // Each update is merged into the same values, and the first channel must still read 23.4
        // after the other three.
        f.ApplyTo(values, display);
    }
    EXPECT_EQ(display, "23.400;23.500;0.000;-----;" + kDeg + "C");
    EXPECT_DOUBLE_EQ(values[0], 23.4);
    EXPECT_TRUE(collecting.empty());
    // Channel 5 does not exist, and in the next line the unit code 03 is unknown; both frames are
    // refused although their length is right.
    EXPECT_EQ(DecodePceT390Frame("\x02" "45010100002340\r", collecting).status, FrameStatus::Invalid);
    EXPECT_EQ(DecodePceT390Frame("\x02" "41030100002340\r", collecting).status, FrameStatus::Invalid);
}

} // namespace
} // namespace mx
