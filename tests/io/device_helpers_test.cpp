/*
 * Checks the small helpers behind device configuration and driver messages, mostly as input and
 * output pairs: hex text to a port word and back, rounding to significant digits, clamping, a
 * byte-wise CRC and the missing-driver warning. The tests share no fixture or state. The last one
 * changes the language and captures messages, both through scoped objects that end with their
 * block.
 */
#include <gtest/gtest.h>

#include "core/translation.h"
#include "io/device_helpers.h"
#include "platform/text.h"
#include "support/message_capture.h"

using namespace mx;

TEST(HexToWord, ReadsTheLastFourCharacters)
{
    struct Case {
        const char* text;
        unsigned value;
    };
    // Just the last four characters count, so "12345" gives 0x2345, and a character that is no hex
    // digit contributes 0 in its place: "LPT1" gives 1.
    const Case cases[] = {
        {"378", 0x378}, {"03BC", 956},     {"03bc", 956},    {"", 0},   {"G1", 1},
        {"LPT1", 1},    {"12345", 0x2345}, {"FFFF", 0xFFFF}, {"zz", 0}, {"0000", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(HexToWord(c.text), c.value) << c.text;
    EXPECT_EQ(WordToHex4(888), "0378");
    EXPECT_EQ(WordToHex4(0x12345), "2345");
}

TEST(RoundSignificant, RoundsHalvesToEven)
{
    EXPECT_DOUBLE_EQ(double(RoundSignificant(3, 1234.5L)), 1230.0);
    EXPECT_NEAR(double(RoundSignificant(2, 0.012345L)), 0.012, 1e-15);
    EXPECT_DOUBLE_EQ(double(RoundSignificant(1, 0.95L)), 1.0);
    // 0.125 is exact in binary and scales to 12.5, a true tie: the even neighbour 12 gives 0.12,
    // where rounding up would give 0.13.
    EXPECT_NEAR(double(RoundSignificant(2, 0.125L)), 0.12, 1e-15);
    EXPECT_DOUBLE_EQ(double(RoundSignificant(3, -1234.5L)), -1230.0);
    // Digits outside 1..11 and zero leave the value.
    EXPECT_EQ(RoundSignificant(0, 3.14159L), 3.14159L);
    EXPECT_EQ(RoundSignificant(12, 3.14159L), 3.14159L);
    EXPECT_EQ(RoundSignificant(3, 0.0L), 0.0L);
}

TEST(ClampValue, MinimumIsTestedLast)
{
    EXPECT_EQ(ClampValue(7, 0, 5), 5);
    EXPECT_EQ(ClampValue(-1, 0, 5), 0);
    // With the bounds crossed, 3 is first cut to 2 and then raised to 4; testing the minimum first
    // would end at 2.
    EXPECT_EQ(ClampValue(3, 4, 2), 4);
    EXPECT_EQ(ClampValue(2.5L, 0, 5), 2.5L);
}

TEST(Crc16Step, GivesTheModbusCrc)
{
    // The caller supplies the start value and Crc16Step updates it in place, so the bytes must go
    // in message order.
    std::uint16_t crc = 0xFFFF;
    for (std::uint8_t b : {0x01, 0x03, 0x00, 0x00, 0x00, 0x01})
        Crc16Step(b, crc);
    EXPECT_EQ(crc, 0x0A84);
    // Check value of the CRC-16/MODBUS catalogue entry.
    crc = 0xFFFF;
    for (char c : std::string("123456789"))
        Crc16Step(std::uint8_t(c), crc);
    EXPECT_EQ(crc, 0x4B37);
}

TEST(ShowDriverMissing, WarnsWithTheDeviceNameAsCaption)
{
    struct Case {
        int language;
        const char* start;
    };
    const Case cases[] = {
        {kGerman, "Für dieses Gerät ist der (aktuelle) Treiber des Herstellers erforderlich.\r"},
        {kEnglish, "This device needs a (up-to-date) device driver.\rInstall the (up-to-date) software"},
        {kFrench, "Installez le logiciel (update) depuis le CD livré avec le module."},
    };
    for (const Case& c : cases) {
        ScopedLanguage lang(c.language);
        test::MessageCapture capture;
        ShowDriverMissing("UIO88\rBox");
        ASSERT_EQ(capture.messages().size(), 1u);
        const MessageRequest& m = capture.messages()[0];
        EXPECT_TRUE(m.text.startsWith(QString::fromUtf8(c.start))) << m.text.toStdString();
        EXPECT_EQ(m.caption, QStringLiteral("UIO88\rBox"));
        EXPECT_EQ(m.flags, unsigned(MB_OK | MB_ICONWARNING));
    }
    ScopedLanguage german(kGerman);
    EXPECT_FALSE(AnsiToQ(DriverMissingText()).endsWith(QLatin1Char('.'))); // the German text has no full stop
}
