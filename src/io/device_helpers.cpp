/*
 * Small helpers for device code: messages captioned with the device name, integer entry,
 * connection settings, rounding and clamping of values, and a checksum step. ApplyIntText wraps
 * ParseIntText with an error message, and both write their target only on success.
 */
#include "io/device_helpers.h"

#include <cmath>

#include "core/run_state.h"
#include "core/translation.h"
#include "platform/ini_file.h"
#include "platform/message.h"
#include "platform/rounding.h"
#include "platform/text.h"

namespace mx {

AnsiString DriverMissingText()
{
    return Lang3("Für dieses Gerät ist der (aktuelle) Treiber des Herstellers erforderlich.\r"
                 "Installieren Sie die (aktuelle) Software des Geräteherstellers",
                 "This device needs a (up-to-date) device driver.\r"
                 "Install the (up-to-date) software delivered from the device manufacturer.",
                 "Installez le logiciel (update) depuis le CD livré avec le module.");
}

// Accepts leading blanks, one sign and a "$" prefix for hexadecimal. A text without digits, such
// as "-" or "$", fails, and so does a trailing blank.
bool ParseIntText(const AnsiString& text, std::int32_t& value)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+'))
        negative = text[i++] == '-';
    int base = 10;
    if (i < text.size() && text[i] == '$') {
        base = 16;
        ++i;
    }
    if (i >= text.size())
        return false;
    std::int64_t v = 0;
    for (; i < text.size(); ++i) {
        const char c = text[i];
        int digit;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (base == 16 && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (base == 16 && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        else
            return false;
        v = v * base + digit;
        // Checked after every digit, so that a long text cannot overflow the 64-bit sum.
        if (v > (std::int64_t(1) << 32))
            return false;
    }
    // The sign comes before the wrap below: "$FFFFFFFF" becomes -1, while "-$FFFFFFFF" stays at
    // -4294967295 and fails the range check.
    if (negative)
        v = -v;
    // Hexadecimal texts may give the full 32-bit pattern.
    if (base == 16 && v > INT32_MAX && v <= UINT32_MAX)
        v -= std::int64_t(1) << 32;
    if (v < INT32_MIN || v > INT32_MAX)
        return false;
    value = std::int32_t(v);
    return true;
}

bool ApplyIntText(const AnsiString& text, std::int32_t& value)
{
    std::int32_t v = 0;
    if (!ParseIntText(text, v)) {
        ShowMessage(QStringLiteral("'%1' is not a valid integer value").arg(AnsiToQ(text)), QString(),
                    MB_OK | MB_ICONERROR);
        return false;
    }
    value = v;
    return true;
}

void ShowDriverMissing(const AnsiString& deviceName)
{
    // Also at a run's start or in its step (a library bound late): the run goes on without the device.
    ShowRunMessage(AnsiToQ(DriverMissingText()), AnsiToQ(deviceName), MB_OK | MB_ICONWARNING);
}

void TellDeviceFailure(const AnsiString& deviceName, const QString& text)
{
    ShowRunMessage(text, AnsiToQ(deviceName), MB_OK | MB_ICONWARNING);
}

void SaveDeviceConnection(IniFile& file, const QString& section, const AnsiString& name, std::int32_t number)
{
    file.WriteString(section, QStringLiteral("Name"), AnsiToQ(name));
    file.WriteString(section, QStringLiteral("Device"), AnsiToQ(WordToHex4(std::uint32_t(number))));
}

std::int32_t LoadDeviceConnection(IniFile& file, const QString& section)
{
    // Only the number is read back; the saved name is left to the caller.
    return HexToWord(QToAnsi(file.ReadString(section, QStringLiteral("Device"), QStringLiteral("0000"))));
}

Extended RoundSignificant(int digits, Extended x)
{
    // Zero would never leave the first loop below, nor infinity the second.
    if (digits < 1 || digits > 11 || x == 0 || !std::isfinite(x))
        return x;
    Extended scale = 1;
    while (std::fabs(x) < 1) {
        scale *= 10;
        x *= 10;
    }
    while (std::fabs(x) >= 10) {
        scale /= 10;
        x /= 10;
    }
    Extended p = 1;
    for (int i = 1; i < digits; ++i)
        p *= 10;
    // With 3 digits, 0.012345 was scaled to 1.2345 (scale 100); 123.45 rounds to 123, then 1.23,
    // and dividing by scale gives 0.0123.
    return Extended(RoundEven(x * p)) / p / scale;
}

Extended ClampValue(Extended x, Extended min, Extended max)
{
    if (x > max)
        x = max;
    // The lower limit is applied last, so it wins if min exceeds max.
    if (x < min)
        x = min;
    return x;
}

// Feeds one byte into a CRC-16, lowest bit first. The caller supplies the start value and carries
// crc from byte to byte; from 0, the byte 1 gives 0xC0C1.
void Crc16Step(std::uint8_t b, std::uint16_t& crc)
{
    for (int i = 0; i < 8; ++i) {
        if ((b ^ crc) & 1)
            crc = std::uint16_t((crc >> 1) ^ 0xA001);
        else
            crc = std::uint16_t(crc >> 1);
        b >>= 1;
    }
}

} // namespace mx
