#pragma once
// Number texts in both directions and the number display format of display elements and table columns.
// Every number shown to the user carries the decimal separator of the number locale; typed texts accept
// "," and ".". The locale is replaceable so tests can run under German and English conventions.

#include <cstdint>

#include <QDate>
#include <QDateTime>
#include <QLocale>

#include "platform/types.h"

namespace mx {

class TWriter;
class TReader;

// Locale of every formatted output (decimal separator, long time and short date formats).
// Defaults to QLocale::system().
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

// The number text of one format kind; rows of ">" when the value does not fit.
AnsiString FormatNumber(std::uint8_t kindBits, int digits, int decimals, double value);
// The translated name of the kind ("Fliesskomma", "Fest", ... "Unformatiert/$String").
AnsiString FormatKindText(std::uint8_t kindBits);

// Texts of time axes. baseDate is the date/time the seconds count from.
AnsiString TimeOfDayText(bool stripZeros, const QDateTime& baseDate, double seconds);
AnsiString DateText(const QDateTime& baseDate, double seconds);
AnsiString DurationText(double seconds);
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
