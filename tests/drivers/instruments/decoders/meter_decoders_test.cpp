/*
 * Checks the decoders for meters and sensors that send text lines, comparing status, channel
 * values, display text and the reason for a refusal. Each test holds a table of raw frames with
 * the expected result, and Check compares the two. An empty channel means that the frame gives no
 * value for it, so ApplyTo leaves the old one in place. Some tests call a family's decoder
 * directly; others look up a MeterFormat by type code and go through DecodeMeterFrame. The last
 * tests cover the format table, ApplyTo and random input.
 */
#include <gtest/gtest.h>

#include <random>
#include <set>

#include "drivers/instruments/decoders/meter_decoders.h"

namespace mx {
namespace {

// A Metex line: function in 1-2, value right-aligned in 3-9, unit in 10-13, CR in 14.
AnsiString MetexLine(const AnsiString& function, const AnsiString& value, const AnsiString& unit)
{
    // The result has 14 characters whatever the arguments: 2 + 7 + 4 + CR. Longer texts are cut
    // and shorter ones filled with blanks.
    AnsiString line = function.substr(0, 2);
    line.resize(2, ' ');
    // The min keeps the unsigned subtraction from wrapping for a value longer than seven
    // characters. "-1.234" has six, so one blank goes in front.
    line += AnsiString(7 - std::min<std::size_t>(7, value.size()), ' ') + value.substr(0, 7);
    AnsiString u = unit.substr(0, 4);
    u.resize(4, ' ');
    return line + u + "\r";
}

// The absolute part of the tolerance; with an expected value of 0 the relative part vanishes.
constexpr double kTol = 1e-12;

// One entry per channel, where nullopt means that the frame must not give a value, which differs
// from giving 0. A display left at nullopt is not compared at all.
struct Expect {
    FrameStatus status;
    std::vector<std::optional<double>> values;
    std::optional<AnsiString> display = std::nullopt;
};

// Compares one decoded frame with its expectation; what names the table row in a failure message.
void Check(const MeterUpdate& u, const Expect& e, const std::string& what)
{
    SCOPED_TRACE(what);
    EXPECT_EQ(u.status, e.status) << u.reason;
    // Must stop here on a mismatch, because the loop indexes both lists by the expected size. The
    // ASSERT inside the loop likewise guards the reads of the optionals.
    ASSERT_EQ(u.values.size(), e.values.size());
    for (std::size_t i = 0; i < e.values.size(); ++i) {
        ASSERT_EQ(u.values[i].has_value(), e.values[i].has_value()) << "channel " << i + 1;
        if (e.values[i]) {
            EXPECT_NEAR(*u.values[i], *e.values[i], std::abs(*e.values[i]) * 1e-12 + kTol)
                << "channel " << i + 1;
        }
    }
    if (e.display) {
        EXPECT_EQ(u.display.value_or("<none>"), *e.display);
    }
    // A refused frame has to say why, so each Invalid result needs a reason text.
    if (u.status == FrameStatus::Invalid) {
        EXPECT_FALSE(u.reason.empty());
    }
}

// ---- Metex ------------------------------------------------------------------------------------------------

TEST(MetexDecoderTest, OneChannelModels)
{
    // The second channel is the overrange flag. Overload sets it to 5 and leaves the measuring
    // channel empty, while an unreadable number counts as decoded and reads 0. One line must have
    // exactly 14 characters: 13, 15 and 28 are refused. In a temperature line the blank before C
    // becomes a degree sign.
    const AnsiString dc = MetexLine("DC", "-1.234", "V");
    struct Case {
        const char* name;
        AnsiString frame;
        Expect expect;
    } cases[] = {
        {"volts", dc, {FrameStatus::Decoded, {-1.234, 0.0}, dc}},
        {"millivolts", MetexLine("DC", "-1.234", "mV"), {FrameStatus::Decoded, {-0.001234, 0.0}}},
        {"kilohms", MetexLine("OH", "12.34", "kOhm"), {FrameStatus::Decoded, {12340.0, 0.0}}},
        {"overload O.L", MetexLine("OH", "O.L", "MOhm"), {FrameStatus::Overload, {std::nullopt, 5.0}}},
        {"overload OL", MetexLine("OH", "OL", "MOhm"), {FrameStatus::Overload, {std::nullopt, 5.0}}},
        {"garbage value reads 0", MetexLine("DC", "-1.2x4", "V"), {FrameStatus::Decoded, {0.0, 0.0}}},
        {"temperature degree sign",
         MetexLine("TE", "23.5", " C"),
         {FrameStatus::Decoded,
          {23.5, 0.0},
          AnsiString("TE   23.5\xB0"
                     "C  \r")}},
        {"decibel", MetexLine("DB", "-12.3", "DBm"), {FrameStatus::Decoded, {-12.3, 0.0}, "dB  -12.3dBm \r"}},
        {"truncated", dc.substr(0, 13), {FrameStatus::Invalid, {std::nullopt, std::nullopt}}},
        {"over-long", dc + "X", {FrameStatus::Invalid, {std::nullopt, std::nullopt}}},
        {"two lines for one channel", dc + dc, {FrameStatus::Invalid, {std::nullopt, std::nullopt}}},
        {"empty", "", {FrameStatus::Invalid, {std::nullopt, std::nullopt}}},
    };
    for (const auto& c : cases)
        Check(DecodeMetexFrame(c.frame, 2), c.expect, c.name);
}

// Four lines of 14 characters make 56, plus the overrange flag as fifth channel. Each line is
// scaled by its own unit: 512.0 mV gives 0.512 and 1.000 kHz gives 1000. The display shows the
// first line only.
TEST(MetexDecoderTest, FourChannelModels)
{
    const AnsiString l1 = MetexLine("DC", "-1.234", "V");
    const AnsiString l2 = MetexLine("AC", "512.0", "mV");
    const AnsiString l3 = MetexLine("HF", "0.25", "");
    const AnsiString l4 = MetexLine("FR", "1.000", "kHz");
    Check(DecodeMetexFrame(l1 + l2 + l3 + l4, 5),
          {FrameStatus::Decoded, {-1.234, 0.512, 0.25, 1000.0, 0.0}, l1}, "56 characters");
    // A unit-less line after one with "mV" is not scaled.
    EXPECT_EQ(DecodeMetexFrame(l1 + l2 + l3 + l4, 5).units[2], "");
    // 42 characters are three good lines, but the frame is refused as a whole and no channel gets
    // a value.
    Check(DecodeMetexFrame(l1 + l2 + l3, 5),
          {FrameStatus::Invalid, {std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt}},
          "42 characters: one line missing");
    // Overload on the first line keeps every measuring channel.
    Check(DecodeMetexFrame(MetexLine("OH", "O.L", "MOhm") + l2 + l3 + l4, 5),
          {FrameStatus::Overload, {std::nullopt, std::nullopt, std::nullopt, std::nullopt, 5.0}}, "overload");
    // The line itself is good; the frame is refused because one channel leaves no room for the
    // overrange flag.
    Check(DecodeMetexFrame(l1, 1), {FrameStatus::Invalid, {std::nullopt}}, "no overrange channel");
}

// The function code decides what "Hz" means: FR 1.234 Hz is shown as kHz and reads 1234, while FG
// 50 Hz stays 50. This family has one channel and no overrange flag, so an overload reads 0
// instead of leaving the channel empty.
TEST(MetexDecoderTest, Vc6x0KilohertzAndOverload)
{
    struct Case {
        const char* name;
        AnsiString frame;
        Expect expect;
    } cases[] = {
        {"Hz means kHz",
         MetexLine("FR", "1.234", " Hz"),
         {FrameStatus::Decoded, {1234.0}, "FR  1.234kHz \r"}},
        {"generator Hz stays",
         MetexLine("FG", "50", " Hz"),
         {FrameStatus::Decoded, {50.0}, "FG     50 Hz \r"}},
        {"volts", MetexLine("DC", "4.56", "V"), {FrameStatus::Decoded, {4.56}}},
        {"O.L reads 0", MetexLine("OH", "O.L", "MOhm"), {FrameStatus::Overload, {0.0}}},
        {"truncated", MetexLine("DC", "4.56", "V").substr(0, 10), {FrameStatus::Invalid, {std::nullopt}}},
        {"over-long", MetexLine("DC", "4.56", "V") + "\n", {FrameStatus::Invalid, {std::nullopt}}},
    };
    // Looked up by type code, so these rows also test the way from the table to the right decoder.
    const MeterFormat* vc630 = FindMeterFormat(7);
    ASSERT_NE(vc630, nullptr);
    for (const auto& c : cases)
        Check(DecodeMeterFrame(*vc630, c.frame), c.expect, c.name);
    EXPECT_EQ(DecodeVc6x0Frame(MetexLine("FR", "1.234", " Hz")).units[0], "kHz");
}

// ---- free text lines --------------------------------------------------------------------------------------

TEST(TextLineDecoderTest, Protek506)
{
    // The word before the first blank is the function and is left out of the display. A positive
    // number gets a blank where the minus sign would be, and ^ becomes a degree sign. With two
    // unit words the first one counts, so "1.5 x mV" is not scaled and reads 1.5.
    struct Case {
        const char* name;
        AnsiString frame;
        Expect expect;
    } cases[] = {
        {"negative millivolts", "DC -1.234 mV\r", {FrameStatus::Decoded, {-0.001234, 0.0}, "-1.234 mV\r"}},
        {"positive gets a blank", "DC 1.234 V\r", {FrameStatus::Decoded, {1.234, 0.0}, " 1.234 V\r"}},
        {"degree",
         "TEMP 23 ^C\r",
         {FrameStatus::Decoded,
          {23.0, 0.0},
          AnsiString(" 23 \xB0"
                     "C\r")}},
        {"ohm spelled", "RES 1.2 kohm\r", {FrameStatus::Decoded, {1200.0, 0.0}, " 1.2 kOhm\r"}},
        {"overload", "RES O.L Mohm\r", {FrameStatus::Overload, {std::nullopt, 5.0}}},
        {"two unit words", "AC 1.5 x mV\r", {FrameStatus::Decoded, {1.5, 0.0}, " 1.5  mV"}},
        {"too short", "DC 5\r", {FrameStatus::Invalid, {std::nullopt, std::nullopt}}},
        {"no blanks at all", "ABCDEFGH", {FrameStatus::Decoded, {0.0, 0.0}}},
    };
    for (const auto& c : cases)
        Check(DecodePr506Frame(c.frame), c.expect, c.name);
}

TEST(TextLineDecoderTest, Vc350)
{
    // Column 11 must hold a blank or the z of kHz. In the first degree row a CR stands there, so
    // the frame is refused; in the second the text sits one column further right and passes. 0xEA
    // becomes Ohm and 0xF8 a degree sign. Refused frames still set the overrange channel to 0, and
    // a letter inside the number refuses the frame here, where Metex reads 0.
    struct Case {
        const char* name;
        AnsiString frame;
        Expect expect;
    } cases[] = {
        {"millivolts", " -1.234 mV \r", {FrameStatus::Decoded, {-0.001234, 0.0}, " -1.234 mV "}},
        {"column 11 z", "   1.000kHz\r", {FrameStatus::Decoded, {1000.0, 0.0}, "   1.000kHz"}},
        {"ohm sign", "  12.34 k\xEA \r", {FrameStatus::Decoded, {12340.0, 0.0}, "  12.34 kOhm"}},
        {"degree sign",
         "   23.5 \xF8"
         "C\r\r",
         {FrameStatus::Invalid, {std::nullopt, 0.0}}},
        {"degree sign, blank in 11",
         "    23.5\xF8"
         "C \r",
         {FrameStatus::Decoded,
          {23.5, 0.0},
          AnsiString("    23.5\xB0"
                     "C ")}},
        {"column 11 other", "   1.000 mVx\r", {FrameStatus::Invalid, {std::nullopt, 0.0}}},
        {"letter in number", " -1.2a4 mV \r", {FrameStatus::Invalid, {std::nullopt, 0.0}, " -1.2a4 mV "}},
        {"overload", "    O.L M\xEA \r", {FrameStatus::Overload, {std::nullopt, 5.0}}},
        {"short", "1.2 V\r", {FrameStatus::Invalid, {std::nullopt, 0.0}}},
    };
    for (const auto& c : cases)
        Check(DecodeVc350Frame(c.frame), c.expect, c.name);
}

TEST(TextLineDecoderTest, Vc6x5)
{
    // This family has one channel, so an overload reads 0. The display ends before the CR, and a
    // blank inside the number is skipped: "1 2.3" reads 12.3. The CR is required, but neither as
    // the first character nor as late as the 17th, where the last row has it.
    const MeterFormat* vc635 = FindMeterFormat(13);
    ASSERT_NE(vc635, nullptr);
    struct Case {
        const char* name;
        AnsiString frame;
        Expect expect;
    } cases[] = {
        {"plus sign", "DC +12.34 V\r\n", {FrameStatus::Decoded, {12.34}, "DC +12.34 V"}},
        {"millivolts", "DC -1.234 mV\r\n", {FrameStatus::Decoded, {-0.001234}}},
        {"ohm", "OH 1.234 k\xEA\r\n", {FrameStatus::Decoded, {1234.0}, "OH 1.234 kOhm"}},
        {"degree",
         "TE 23.4 \xF8"
         "C\r\n",
         {FrameStatus::Decoded,
          {23.4},
          AnsiString("TE 23.4 \xB0"
                     "C")}},
        {"blank inside number", "DC 1 2.3 V\r\n", {FrameStatus::Decoded, {12.3}}},
        {"overload", "OH  O.L M\xEA\r\n", {FrameStatus::Overload, {0.0}, "OH  O.L MOhm"}},
        {"no CR", "DC 1.5 V\n", {FrameStatus::Invalid, {std::nullopt}}},
        {"CR first", "\rDC 1.5 V\n", {FrameStatus::Invalid, {std::nullopt}}},
        {"CR too late", "DC 1.5 V        \r\n", {FrameStatus::Invalid, {std::nullopt}}},
    };
    for (const auto& c : cases)
        Check(DecodeMeterFrame(*vc635, c.frame), c.expect, c.name);
}

// Columns: function 1-2, number 3-8, unit 9-12, number 15-20, unit 21-24.
AnsiString GdmFrame(const AnsiString& n1, const AnsiString& u1, const AnsiString& n2, const AnsiString& u2)
{
    // resize both cuts and fills, so each field keeps its width and the second reading starts at
    // column 15 whatever the first one holds. The whole frame has 24 characters.
    auto pad = [](AnsiString s, std::size_t w) {
        s.resize(w, ' ');
        return s;
    };
    return "DC" + pad(n1, 6) + pad(u1, 4) + "  " + pad(n2, 6) + pad(u2, 4);
}

TEST(TextLineDecoderTest, Gdm70x)
{
    // Both channels are measurements here; there is no overrange flag. A blank second field reads
    // 0, but a frame cut off after 16 characters leaves that channel empty, so its old value
    // stays. Text after column 24 is ignored.
    struct Case {
        const char* name;
        AnsiString frame;
        Expect expect;
    } cases[] = {
        {"two displays",
         GdmFrame("-1.234", "V", "0.512", "mV"),
         {FrameStatus::Decoded, {-1.234, 0.000512}, "-1.234 V"}},
        {"kilohm", GdmFrame("12.345", "KOHM", "", ""), {FrameStatus::Decoded, {12345.0, 0.0}, "12.345 KOhm"}},
        {"main display only",
         GdmFrame("1.5", "V", "", "").substr(0, 16),
         {FrameStatus::Decoded, {1.5, std::nullopt}}},
        {"fragment", "DC-1.2", {FrameStatus::Invalid, {std::nullopt, std::nullopt}}},
        {"over-long", GdmFrame("2.5", "A", "1", "V") + "trailing junk", {FrameStatus::Decoded, {2.5, 1.0}}},
    };
    for (const auto& c : cases)
        Check(DecodeGdm70xFrame(c.frame), c.expect, c.name);
}

// ---- Hygrosens sensors and Sartorius scale ----------------------------------------------------------------

TEST(SensorDecoderTest, Hygrosens)
{
    // Channels do not follow the order in the line: the anemometer's second field and the
    // hygrometer's humidity come first. A k after the anemometer's first field multiplies it by
    // 1000. Fahrenheit is passed on unconverted, 74.1 stays 74.1. A missing % refuses the
    // hygrometer frame, while an unknown temperature letter only empties channel 2. Type 18 needs
    // its first field but can do without the second.
    struct Case {
        const char* name;
        int type;
        AnsiString frame;
        Expect expect;
    } cases[] = {
        {"anemometer", 9, " 12.50  0003.45\r", {FrameStatus::Decoded, {3.45, 12.5}}},
        {"anemometer prefix letter", 9, " 12.50k 0003.45\r", {FrameStatus::Decoded, {3.45, 12500.0}}},
        {"anemometer truncated", 9, " 12.50  00", {FrameStatus::Invalid, {std::nullopt, std::nullopt}}},
        {"hygrometer", 10, "+23.4C +45.6%\r", {FrameStatus::Decoded, {45.6, 23.4}}},
        {"hygrometer Fahrenheit", 10, "+74.1F +45.6%\r", {FrameStatus::Decoded, {45.6, 74.1}}},
        {"hygrometer no %", 10, "+23.4C +45.6 \r", {FrameStatus::Invalid, {std::nullopt, std::nullopt}}},
        {"hygrometer no C/F", 10, "+23.4K +45.6%\r", {FrameStatus::Decoded, {45.6, std::nullopt}}},
        {"thermometer 8851", 16, "  +23.5 C\r", {FrameStatus::Decoded, {23.5}}},
        {"thermometer 8851 no unit", 16, "  +23.5  \r", {FrameStatus::Invalid, {std::nullopt}}},
        {"thermometer 8856", 18, "  +23.5 C     -12.0 C  \r", {FrameStatus::Decoded, {23.5, -12.0}}},
        {"thermometer 8856 first field bad",
         18,
         "  +23.5       -12.0 C  \r",
         {FrameStatus::Invalid, {std::nullopt, std::nullopt}}},
        {"thermometer 8856 truncated", 18, "  +23.5 C  -1", {FrameStatus::Decoded, {23.5, std::nullopt}}},
        {"manometer", 17, "  1013.2 mbar\r", {FrameStatus::Decoded, {1013.2}}},
        {"manometer no number", 17, " ---- \r", {FrameStatus::Invalid, {std::nullopt}}},
        {"manometer empty", 17, "", {FrameStatus::Invalid, {std::nullopt}}},
    };
    for (const auto& c : cases) {
        const MeterFormat* f = FindMeterFormat(c.type);
        // Leaves the test before the null pointer would be dereferenced if the table lacks the
        // type.
        ASSERT_NE(f, nullptr) << c.name;
        Check(DecodeMeterFrame(*f, c.frame), c.expect, c.name);
    }
}

// Here 5 in the second channel means a stable reading, not an overrange. It depends on the unit:
// with g present it is 5, with blanks in its place 0. The sign stands apart from the digits and
// still counts. A comma in the number gives 0, yet the frame remains decoded and stable.
TEST(SensorDecoderTest, Sartorius)
{
    struct Case {
        const char* name;
        AnsiString frame;
        Expect expect;
    } cases[] = {
        {"stable", "+   12.345 g  \r\n", {FrameStatus::Decoded, {12.345, 5.0}}},
        {"negative", "-   12.345 g  \r\n", {FrameStatus::Decoded, {-12.345, 5.0}}},
        {"not ready", "+   12.345    \r\n", {FrameStatus::Decoded, {12.345, 0.0}}},
        {"short", "+ 12\r\n", {FrameStatus::Invalid, {std::nullopt, std::nullopt}}},
        {"corrupted number", "+   12,345 g  \r\n", {FrameStatus::Decoded, {0.0, 5.0}}},
    };
    for (const auto& c : cases)
        Check(DecodeSartoriusFrame(c.frame), c.expect, c.name);
}

// ---- table and robustness ---------------------------------------------------------------------------------

TEST(MeterFormatTest, TableMatchesTheModels)
{
    std::set<int> codes;
    for (const auto& f : MeterFormats()) {
        // insert reports false for a code that is already there, so two formats with the same type
        // code fail here; a lookup by code could not tell them apart.
        EXPECT_TRUE(codes.insert(f.typeCode).second) << f.typeCode;
        EXPECT_GE(f.channels, 1);
        EXPECT_GT(f.baud, 0u);
    }
    EXPECT_EQ(FindMeterFormat(20), nullptr); // no decoder here
    ASSERT_NE(FindMeterFormat(14), nullptr);
    EXPECT_EQ(FindMeterFormat(14)->family, MeterFamily::Vc8x0);
    const MeterFormat* m3860 = FindMeterFormat(1);
    ASSERT_NE(m3860, nullptr);
    EXPECT_EQ(m3860->channels, 5);
    EXPECT_EQ(m3860->baud, 9600u);
    const MeterFormat* me32 = FindMeterFormat(5);
    ASSERT_NE(me32, nullptr);
    EXPECT_EQ(me32->gatherMs, 400);
    EXPECT_EQ(me32->requestDelayMs, 400);
    // Requests are compared as raw bytes with an explicit length, so both bytes count even though
    // they are not printable text.
    EXPECT_EQ(FindMeterFormat(6)->request, std::string_view("\xE0\xFF", 2));
    EXPECT_EQ(FindMeterFormat(8)->request, std::string_view("\xE0\x0D", 2));
    EXPECT_EQ(FindMeterFormat(12)->request, std::string_view("\x1B"
                                                             "P\r\n"));
    EXPECT_EQ(FindMeterFormat(12)->parity, 'O');
    EXPECT_TRUE(FindMeterFormat(3)->dozavIzi);
    EXPECT_FALSE(FindMeterFormat(19)->dozavIzi);
    EXPECT_EQ(FindMeterFormat(18)->channels, 2);
}

TEST(MeterFormatTest, ApplyKeepsWhatTheFrameDoesNotGive)
{
    // Start values that no frame here produces, so a channel left alone can be told from one
    // written.
    std::vector<double> values = {1.0, 2.0};
    AnsiString display = "before";
    DecodeMetexFrame(MetexLine("OH", "O.L", "MOhm"), 2).ApplyTo(values, display);
    EXPECT_EQ(values, (std::vector<double>{1.0, 5.0}));
    EXPECT_EQ(display, MetexLine("OH", "O.L", "MOhm"));
    // A refused frame gives no values, so both channels keep what the overload left: the old 1.0
    // and the flag 5.0.
    DecodeMetexFrame("short", 2).ApplyTo(values, display);
    EXPECT_EQ(values, (std::vector<double>{1.0, 5.0}));
}

TEST(MeterFormatTest, RandomBytesNeverCrash)
{
    // A fixed seed gives the same frames on each run with the same library, so a failure can be
    // repeated.
    std::mt19937 rng(12345);
    // Drawn as int and cast later, because the standard does not allow character types for this
    // distribution.
    std::uniform_int_distribution<int> byte(0, 255);
    // Lengths start at 0, so empty frames are tried too, and they reach well past the frames in
    // the tables above.
    std::uniform_int_distribution<int> length(0, 200);
    for (const auto& f : MeterFormats()) {
        for (int n = 0; n < 500; ++n) {
            AnsiString frame(static_cast<std::size_t>(length(rng)), '\0');
            for (auto& c : frame)
                c = static_cast<char>(byte(rng));
            const MeterUpdate u = DecodeMeterFrame(f, frame);
            // The value list must have one entry per channel even for a refused frame, so callers
            // can index it by channel without checking the status first.
            ASSERT_EQ(u.values.size(), static_cast<std::size_t>(f.channels));
        }
    }
}

} // namespace
} // namespace mx
