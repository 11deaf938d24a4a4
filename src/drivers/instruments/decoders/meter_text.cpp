/*
 * Reads numbers, unit prefixes and columns out of meter text for the decoders. Nothing here
 * reports an error: unreadable numbers come back as 0, missing columns as empty text and a failed
 * search as position 0, so callers test for these where the difference matters.
 */
#include "drivers/instruments/decoders/meter_text.h"

#include <algorithm>
#include <charconv>

namespace mx {

// Finds the extent of the number by hand, then lets from_chars convert exactly that part. Blanks
// may surround it, but anything else left over makes the result 0: "12.5 " gives 12.5, "12a" gives
// 0.
long double ReadMeterNumber(const AnsiString& text)
{
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < n && (text[i] == '+' || text[i] == '-')) {
        negative = text[i] == '-';
        ++i;
    }
    // The sign is left out of the converted part because from_chars does not accept a "+"; it is
    // applied at the end.
    const std::size_t body = i;
    int digits = 0;
    bool point = false;
    while (i < n) {
        const char c = text[i];
        if (c >= '0' && c <= '9')
            ++digits;
        else if (c == '.' && !point)
            point = true;
        else
            break;
        ++i;
    }
    if (digits == 0)
        return 0;
    if (i < n && (text[i] == 'E' || text[i] == 'e')) {
        std::size_t j = i + 1;
        if (j < n && (text[j] == '+' || text[j] == '-'))
            ++j;
        const std::size_t expDigits = j;
        while (j < n && text[j] >= '0' && text[j] <= '9')
            ++j;
        // An "E" without digits after it makes the whole text unreadable, not just the exponent.
        if (j == expDigits)
            return 0;
        i = j;
    }
    const std::size_t end = i;
    while (i < n && text[i] == ' ')
        ++i;
    if (i != n)
        return 0;
    long double value = 0;
    // from_chars ignores the C locale that Qt sets from the environment.
    const auto result = std::from_chars(text.data() + body, text.data() + end, value);
    // Also catches a number outside the range of long double, which gives 0.
    if (result.ec != std::errc() || result.ptr != text.data() + end)
        return 0;
    return negative ? -value : value;
}

// Looks at the first character only, and case matters: "mV" gives 1e-3, "MOhm" 1e6, "V" 1. "psi"
// is excepted because its "p" is no prefix.
long double UnitPrefixFactor(const AnsiString& unit)
{
    if (unit.empty() || unit == "psi")
        return 1.0L;
    switch (static_cast<unsigned char>(unit[0])) {
    case 'p':
        return 1e-12L;
    case 'n':
        return 1e-9L;
    case 'u':
    case 0xB5:
        return 1e-6L;
    case 'm':
        return 1e-3L;
    case 'k':
    case 'K':
        return 1e3L;
    case 'M':
        return 1e6L;
    case 'G':
        return 1e9L;
    default:
        return 1.0L;
    }
}

AnsiString TrimBlanks(const AnsiString& text)
{
    const AnsiString s = text.substr(0, 255);
    const auto first = s.find_first_not_of(' ');
    if (first == AnsiString::npos)
        return AnsiString();
    const auto last = s.find_last_not_of(' ');
    return s.substr(first, last - first + 1);
}

// Takes the first unbroken run of these characters, which need not contain a digit or be a valid
// number.
AnsiString ExtractNumberText(const AnsiString& text)
{
    static const AnsiString kChars = "+-.0123456789E";
    const auto first = text.find_first_of(kChars);
    if (first == AnsiString::npos)
        return AnsiString();
    const auto end = text.find_first_not_of(kChars, first);
    return text.substr(first, end == AnsiString::npos ? AnsiString::npos : end - first);
}

bool ShowsOverload(const AnsiString& text)
{
    return text.find("OL") != AnsiString::npos || text.find("O.L") != AnsiString::npos;
}

namespace meter_text {

AnsiString Copy(const AnsiString& text, int position, int count)
{
    if (position < 1)
        position = 1;
    // Tested before the subtraction and the cast, so substr never gets a start beyond the text or
    // a negative count.
    if (count <= 0 || static_cast<std::size_t>(position) > text.size())
        return AnsiString();
    return text.substr(static_cast<std::size_t>(position - 1), static_cast<std::size_t>(count));
}

AnsiString Field(const AnsiString& text, int from, int to, std::size_t maxLength)
{
    return TrimBlanks(Copy(text, from, to - from + 1)).substr(0, maxLength);
}

// The needle comes first here, while Contains takes the text first.
int Pos(const AnsiString& needle, const AnsiString& text)
{
    const auto p = text.find(needle);
    return p == AnsiString::npos ? 0 : static_cast<int>(p) + 1;
}

bool Contains(const AnsiString& text, const AnsiString& needle)
{
    return text.find(needle) != AnsiString::npos;
}

} // namespace meter_text

} // namespace mx
