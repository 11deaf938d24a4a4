#pragma once
// Number texts in both directions and the number display format of display elements and table columns.
// Every number shown to the user carries the decimal separator of the number locale; typed texts accept
// "," and ".". The locale is replaceable so tests can run under German and English conventions.

#include <charconv>
#include <cstdint>
#include <string_view>

#include <QDate>
#include <QDateTime>
#include <QLocale>

#include "platform/types.h"

namespace mx {

class TWriter;
class TReader;

// Locale of every formatted output (decimal separator, long time and short date formats).
// Defaults to QLocale::system(), the desktop's format.
void SetNumberLocale(const QLocale& locale);
QLocale NumberLocale();
char DecimalSeparator(); // the locale's separator as one Windows-1252 byte ('.' when it has none)

// RAII switch of the number locale for tests and previews.
class ScopedNumberLocale {
public:
    explicit ScopedNumberLocale(const QLocale& locale) : m_previous(NumberLocale())
    {
        SetNumberLocale(locale);
    }
    ~ScopedNumberLocale() { SetNumberLocale(m_previous); }
    ScopedNumberLocale(const ScopedNumberLocale&) = delete;
    ScopedNumberLocale& operator=(const ScopedNumberLocale&) = delete;

private:
    QLocale m_previous;
};

// Kind bits of a number format.
enum FormatKindBit : std::uint8_t {
    fkFixed = 0x01,
    fkSuppressZeros = 0x02, // option of the fixed kind; survives kind changes
    fkFloat = 0x04,
    fkExponential = 0x08,
    fkBinary = 0x10,
    fkHexadecimal = 0x20,
    fkUnformatted = 0x40,
    fkUnused = 0x80,
};
constexpr std::uint8_t kFormatKindMask =
    fkFixed | fkFloat | fkExponential | fkBinary | fkHexadecimal | fkUnformatted;

// Value read for out-of-range number texts.
constexpr Extended kOutOfRangeValue = 1E99L;

// Text → value: "$" hexadecimal (signed 32 bit), "%" binary, TRUE → 5, FALSE → 0, else the first decimal
// number found in the text. Never throws.
Extended ParseNumber(const AnsiString& text);
// ParseNumber, then 5.0 when the text contains "TRUE" anywhere (case-insensitive).
Extended StrToValue(const AnsiString& text);
// Value → text with 8 significant digits ("0,33333333", "1,2345679E+0008").
AnsiString ValueToStr(Extended value);

// General number text with up to 15 significant digits and the locale's decimal separator: fixed notation
// below 1E15 and from 0.00001 on, else "1E20" / "1,5E-7".
AnsiString FloatToStr(Extended value);

// "%" followed by n binary digits of value, most significant first.
AnsiString IntToBinText(std::uint32_t value, int n);
// Reads binary digits from the second character on (blanks skipped, anything else ends); wraps at 32 bits.
std::uint32_t BinTextToInt(const AnsiString& text);

// Every "." and "," becomes the locale's decimal separator.
AnsiString LocalizeDecimalSeparator(const AnsiString& text);

// General number text of up to `precision` significant digits (1..18) with the locale's separator, trailing
// zeros dropped; scientific below 0.00001 or from `precision` integer digits on, with at least `expDigits`
// exponent digits ("-0,5", "1E3", "1,5E-07").
AnsiString GeneralNumberText(Extended value, int precision, int expDigits = 0);

// A number typed into a dialog: the whole text but surrounding blanks, with the locale's separator or "." as
// the point and an optional exponent. False for anything else (the value is then untouched).
bool ReadTypedNumber(const AnsiString& text, Extended& value);

// ---- machine numbers
// Files, frames, commands and sample texts carry "." whatever the desktop's format. These are the only
// conversions between them and values: std::to_chars / std::from_chars, never the C library's locale.

// What printf's "%.<precision>Le", "%.<precision>Lf" and "%.<precision>Lg" give in the C locale, for the
// scientific, fixed and general formats; "inf", "-inf" or "nan" for a value that is not finite.
AnsiString MachineNumberText(Extended value, std::chars_format format, int precision);
// The number at the start of the text, after blanks and an optional "+"; returns the characters read, 0 when
// the text does not start with a number. Beyond the range: the largest value of its sign; too small: 0 of its
// sign. Reads nothing beyond the view.
std::size_t ReadMachineNumber(std::string_view text, Extended& value);
// The 23-character exponent form of a finite value: sign position (blank or "-"), one digit, ".", 14 digits,
// "E", the exponent's sign and four digits (" 1.23450000000000E+0003").
AnsiString ExponentNumberText(Extended value);

// Qt's application start sets the process's C locale from the desktop; this puts its numeric part back to
// "C" for good, so C libraries (makers' drivers among them) write and read "." numbers. Called right after
// the application object exists.
void KeepCNumericLocale();

// The number text of one format kind; rows of ">" when the value does not fit.
AnsiString FormatNumber(std::uint8_t kindBits, int digits, int decimals, double value);
// The translated name of the kind ("Fliesskomma", "Fest", ... "Unformatiert/$String").
AnsiString FormatKindText(std::uint8_t kindBits);

// Texts of time axes. baseDate is the date/time the seconds count from.
AnsiString TimeOfDayText(bool stripZeros, const QDateTime& baseDate, double seconds);
AnsiString DateText(const QDateTime& baseDate, double seconds);
AnsiString DurationText(double seconds);
// The locale of clock times and dates: the number locale, or the UI language's when that is the C locale.
QLocale DateTimeLocale();
// A clock time in the locale's long time format (no time zone), a date in its short date format.
AnsiString LongTimeText(const QTime& time);
// The locale's short date format with four-digit years.
QString ShortDateFormat(const QLocale& locale);
AnsiString ShortDateText(const QDate& date);

class TFormat {
public:
    TFormat() = default;

    std::uint8_t KindBits = fkFloat;
    std::int32_t DigitCount = 3;
    std::int32_t DecimalCount = 2;
    AnsiString PrefixText;
    AnsiString SuffixText;
    bool PlusSign = false;

    // Kind that FormatNumber uses (the first of unformatted, exponential, fixed, floating, hex, binary), or
    // 0.
    std::uint8_t EffectiveKind() const;

    AnsiString FormatValue(double value) const;
    AnsiString FormatText(const AnsiString& text) const;
    void AssignFormat(const TFormat& other) { *this = other; }
    void WriteToStream(TWriter& writer) const;
    void ReadFromStream(TReader& reader); // throws EStreamError like every stream reader

    bool operator==(const TFormat&) const = default;
};

// The kind FormatNumber picks from kind bits (see TFormat::EffectiveKind).
std::uint8_t EffectiveFormatKind(std::uint8_t kindBits);

} // namespace mx
