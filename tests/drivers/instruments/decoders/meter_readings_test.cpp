// What a technician reads off each meter, frame by frame: the value in base units, the unit as shown, and
// whether the meter shows overload (never a number: the display shows "O.L", so the device's "Error" pin
// rises, and the "Overrange" channel is 5.0 where the meter has one).

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <optional>

#include "core/numtext.h"
#include "drivers/instruments/decoders/code_frame_decoders.h"
#include "drivers/instruments/decoders/serial_meter_frames.h"

namespace mx {
namespace {

AnsiString Hex(const char* text)
{
    AnsiString bytes;
    for (const char* p = text; *p;) {
        if (*p == ' ') {
            ++p;
            continue;
        }
        bytes += static_cast<char>(std::stoi(std::string(p, 2), nullptr, 16));
        p += 2;
    }
    return bytes;
}

MeterUpdate Vc870(const AnsiString& f)
{
    // Remembered as the frame has them: no frame is dropped for a range change.
    Vc870Memory memory{static_cast<unsigned char>(f[0] & 0x3F), static_cast<unsigned char>(f[2]),
                       static_cast<unsigned char>(f[20] & 1)};
    return DecodeVc870Frame(f, memory);
}

MeterUpdate PeakTech(const AnsiString& f)
{
    int range = f[0] - '0'; // the range of the frame before: the reading is taken
    return DecodePeakTech3430Frame(f, range);
}

MeterUpdate Dt4000(const AnsiString& f)
{
    return DecodeSegmentNibbleFrame(f, SegmentVariant::Dt4000);
}
MeterUpdate Va18b14(const AnsiString& f)
{
    return DecodeSegmentNibbleFrame(f, SegmentVariant::Va18b14);
}
MeterUpdate Va18b15(const AnsiString& f)
{
    return DecodeSegmentNibbleFrame(f, SegmentVariant::Va18b15);
}

struct Reading {
    const char* what;
    std::function<MeterUpdate(const AnsiString&)> decode;
    bool overrangeChannel;
    const char* hex;
    std::optional<double> value; // nullopt: the meter keeps its last value
    AnsiString unit;
    bool overload;
};

class MeterReadings : public ::testing::Test {
protected:
    ScopedNumberLocale locale{QLocale(QLocale::German, QLocale::Germany)};
};

TEST_F(MeterReadings, FramesGiveWhatTheMeterShows)
{
    const Reading rows[] = {
        // VC 920/940/960: digits S1-S5, range S6, function S7, S8, sign S9, CR LF.
        {"VC9x0 1.2345 V", DecodeVc9x0Frame, false, "31 32 33 34 35 31 31 30 30 0D 0A", 1.2345, "V", false},
        {"VC9x0 overload in the second digit", DecodeVc9x0Frame, false, "31 3A 33 34 35 31 31 30 30 0D 0A", 0.0,
         "V", true},
        {"VC9x0 open leads in kOhm: nibble 10 in the first and fourth digit", DecodeVc9x0Frame, false,
         "3A 3C 30 3A 30 32 34 30 30 0D 0A", 0.0, "kOhm", true},
        {"VC9x0 50 % duty", DecodeVc9x0Frame, false, "30 35 30 30 30 30 3F 30 30 0D 0A", 50.0, "%", false},
        // UT61E: range, five digits, function, status, four option bytes, CR LF.
        {"UT61E 1.2345 V", DecodeUt61eFrame, true, "30 31 32 33 34 35 3B 30 30 30 30 30 0D 0A", 1.2345, "V", false},
        {"UT61E 12345 Hz in range 2", DecodeUt61eFrame, true, "32 31 32 33 34 35 32 30 30 30 30 30 0D 0A", 12345.0,
         "Hz", false},
        {"UT61E Hz mode in range 2", DecodeUt61eFrame, true, "32 31 32 33 34 35 3B 30 30 30 31 30 0D 0A", 12345.0,
         "Hz", false},
        {"UT61E 220 Hz range keeps its scale", DecodeUt61eFrame, true, "30 31 32 33 34 35 32 30 30 30 30 30 0D 0A",
         123.45, "Hz", false},
        {"UT61E function 9: 12.345 mA", DecodeUt61eFrame, true, "30 31 32 33 34 35 39 30 30 30 30 30 0D 0A",
         0.012345, "mA", false},
        {"UT61E overflow", DecodeUt61eFrame, true, "30 31 32 33 34 35 3B 31 30 30 30 30 0D 0A", 0.0, "V", true},
        {"UT61E underflow", DecodeUt61eFrame, true, "30 31 32 33 34 35 3B 30 30 38 30 30 0D 0A", 0.0, "V", true},
        // VC 870: function, select, range, main S4-S8, sub S9-S13, S14-S15, status S16, S17-S20, sub S21, CR LF.
        {"VC870 4.7 uF in range 2", Vc870, true,
         "33 30 32 34 37 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 0D 0A", 4.7e-6, "uF", false},
        {"VC870 123.45 nF in range 1", Vc870, true,
         "33 30 31 31 32 33 34 35 30 30 30 30 30 30 30 30 30 30 30 30 30 0D 0A", 123.45e-9, "nF", false},
        {"VC870 47.000 uF in range 3", Vc870, true,
         "33 30 33 34 37 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 0D 0A", 47e-6, "uF", false},
        {"VC870 50 % duty", Vc870, true, "35 31 30 30 35 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 30 0D 0A", 50.0,
         "%", false},
        {"VC870 open leads in kOhm", Vc870, true,
         "32 30 31 30 30 30 30 30 30 30 30 30 30 30 30 30 30 34 30 30 30 0D 0A", 0.0, "kOhm", true},
        {"VC870 overflow", Vc870, true, "32 30 31 31 32 33 34 35 30 30 30 30 30 30 30 31 30 30 30 30 30 0D 0A", 0.0,
         "kOhm", true},
        // VC 830/850: sign S1, digits S2-S5, S6, point S7, flag bytes S8-S11 (mostly 0x00), CR LF.
        {"VC850 1.234 V", DecodeVc850Frame, true, "02 31 32 33 34 30 01 01 00 00 00 0D 0A", 1.234, "V", false},
        {"VC850 overload in ohm", DecodeVc850Frame, true, "02 3F 32 33 34 30 00 00 00 00 20 0D 0A", 0.0, "Ohm", true},
        // DT 4000 ZC and VA18B: index in the high nibble, segment bits in the low nibble.
        {"DT 4000 ZC 12.34 mV", Dt4000, false, "10 20 35 45 5B 69 7F 82 97 A0 B8 C0 D4 E0", 0.01234, "mV", false},
        {"DT 4000 ZC shows 0.L in MOhm", Dt4000, false, "10 20 30 47 5D 6E 78 80 90 A0 B2 C4 D0 E0", 0.0, "MOhm",
         true},
        {"VA18B 14 shows 0.L in MOhm", Va18b14, false, "10 20 30 47 5D 6E 78 80 90 A0 B2 C4 D0 E0", 0.0, "MOhm",
         true},
        {"VA18B 15 12.81 A", Va18b15, false, "10 20 3A 4A 5D 6F 7F 80 9A A0 B0 C0 D1 E0 F0", 12.81, "A", false},
        {"VA18B 15 shows 0.L in MOhm", Va18b15, false, "10 20 30 4E 5B 67 71 80 90 A0 B4 C2 D0 E0 F0", 0.0, "MOhm",
         true},
        // PeakTech 3430: range, five digits, function, status, S9, S10, options S11, S12, S13, LF.
        {"PeakTech 1.2345 V", PeakTech, true, "32 31 32 33 34 35 31 30 30 30 30 30 30 0A", 1.2345, "V", false},
        {"PeakTech function 9: 12.345 mA", PeakTech, true, "30 31 32 33 34 35 39 30 30 30 30 30 30 0A", 0.012345,
         "mA", false},
        {"PeakTech overflow", PeakTech, true, "32 31 32 33 34 35 31 31 30 30 30 30 30 0A", std::nullopt, "", true},
        {"PeakTech underflow", PeakTech, true, "32 31 32 33 34 35 31 30 30 38 30 30 30 0A", std::nullopt, "", true},
    };
    for (const Reading& r : rows) {
        SCOPED_TRACE(r.what);
        const MeterUpdate u = r.decode(Hex(r.hex));
        ASSERT_NE(u.status, FrameStatus::Invalid) << u.reason;
        ASSERT_EQ(u.values[0].has_value(), r.value.has_value());
        if (r.value) {
            EXPECT_NEAR(*u.values[0], *r.value, std::abs(*r.value) * 1e-12);
        }
        EXPECT_EQ(u.units[0], r.unit);
        const AnsiString display = u.display.value_or("");
        EXPECT_EQ(display.find("O.L") != AnsiString::npos, r.overload) << display;
        if (r.overrangeChannel) {
            EXPECT_EQ(u.values.back().value_or(-1), r.overload ? 5.0 : 0.0);
        }
    }
}

TEST_F(MeterReadings, DisplayTexts)
{
    EXPECT_EQ(DecodeUt61eFrame(Hex("32 31 32 33 34 35 32 30 30 30 30 30 0D 0A")).display.value_or(""),
              " 12345  Hz");
    EXPECT_EQ(DecodeVc9x0Frame(Hex("3A 3C 30 3A 30 32 34 30 30 0D 0A")).display.value_or(""), " O.L kOhm");
    EXPECT_EQ(Dt4000(Hex("10 20 30 47 5D 6E 78 80 90 A0 B2 C4 D0 E0")).display.value_or(""), "O.L MOhm");
}

// VC1008: the fourth overloaded frame in a row shows " O.L", whatever the point of the last reading was.
TEST_F(MeterReadings, Vc1008OverloadOverTheLastPoint)
{
    const struct {
        const char* value;
        double reading;
    } rows[] = {{"  1234", 1234}, {"0.1234", 0.1234}, {" 1.234", 1.234}, {" 12.34", 12.34}, {" 123.4", 123.4}};
    const AnsiString head(20, '#');
    const AnsiString over = head + "  .OL " + "?  Z";
    for (const auto& r : rows) {
        SCOPED_TRACE(r.value);
        Vc1008State state;
        const AnsiString good = head + r.value + "V  Z";
        MeterUpdate u;
        for (int i = 0; i < 7 && u.status != FrameStatus::Decoded; ++i)
            u = DecodeVc1008Frame(good, state);
        ASSERT_EQ(u.status, FrameStatus::Decoded);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(DecodeVc1008Frame(over, state).status, FrameStatus::Invalid) << i;
        u = DecodeVc1008Frame(over, state);
        ASSERT_EQ(u.status, FrameStatus::Decoded) << u.reason;
        EXPECT_EQ(u.display.value_or(""), " O.L Ohm  ");
        EXPECT_EQ(u.values[0].value_or(-1), 0.0);
        // Back in range at the same point: the reading shows at once.
        u = DecodeVc1008Frame(good, state);
        ASSERT_EQ(u.status, FrameStatus::Decoded) << u.reason;
        EXPECT_NEAR(u.values[0].value_or(0), r.reading, 1e-12);
    }
}

} // namespace
} // namespace mx
