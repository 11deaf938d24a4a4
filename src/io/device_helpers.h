#pragma once
// Free routines shared by the device framework and the drivers.

#include <cstdint>

#include <QString>

#include "core/hex_text.h"
#include "platform/types.h"

namespace mx {

class IniFile;

// A whole number as the dialogs accept it: leading blanks, an optional sign, decimal digits or "$" with
// hexadecimal digits, within 32 bits. False for anything else.
bool ParseIntText(const AnsiString& text, std::int32_t& value);
// A dialog's integer text: on success `value` takes it; a text that is no whole number shows the
// integer-conversion message and leaves `value` as it was (false then), so a confirmed page never applies
// half of its rows on a bad text.
bool ApplyIntText(const AnsiString& text, std::int32_t& value);

// The message shown when a device's maker software (library, driver, control) is missing: a warning with the
// device name as caption, in the UI language.
void ShowDriverMissing(const AnsiString& deviceName);
// The text of that message in the current UI language.
AnsiString DriverMissingText();
// A failure a device meets in its run where its box is not there or does not answer: told under the device's
// name as the run's message (in the log too), which holds nothing.
void TellDeviceFailure(const AnsiString& deviceName, const QString& text);

// x rounded to `digits` significant decimal digits (halves to even); digits outside 1..11 or x = 0 give x.
Extended RoundSignificant(int digits, Extended x);

// x limited to min..max; the minimum is tested last and wins when min > max.
Extended ClampValue(Extended x, Extended min, Extended max);

// The connection record of devices addressed by one number: "Name" = the device name, "Device" = the number
// as four hexadecimal digits. Loading reads "Device" (default "0000").
void SaveDeviceConnection(IniFile& file, const QString& section, const AnsiString& name, std::int32_t number);
std::int32_t LoadDeviceConnection(IniFile& file, const QString& section);

// Feeds one byte into a CRC-16 with the reflected polynomial 0xA001 (Modbus RTU); the caller picks the start.
void Crc16Step(std::uint8_t b, std::uint16_t& crc);

} // namespace mx
