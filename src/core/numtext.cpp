/*
 * Turns numbers, times and dates into text and reads numbers back from text. Digits are produced
 * and parsed independently of the locale, with a point; the separator that users see is put in as
 * a last step by way of DecimalSeparator, which asks the mutex-guarded NumberLocale. FormatNumber
 * reduces the kind bits to one kind and hands over to that kind's formatter, and TFormat adds plus
 * sign, prefix and suffix and stores the settings. Reading comes in a lenient form, ParseNumber,
 * which finds a number inside other text, and a strict one, ReadMachineNumber, which reports how
 * much it consumed.
 */
#include "core/numtext.h"

#include <algorithm>
#include <charconv>
#include <clocale>
#include <cmath>
#include <limits>
#include <mutex>
#include <optional>

#include "core/stream.h"
#include "core/translation.h"
#include "platform/text.h"

namespace mx {

namespace {

// The locale is read by the main thread and by worker threads that format values; guard the switch.
std::mutex g_localeMutex;
// Empty until SetNumberLocale sets it or NumberLocale first needs it. Touch it only while holding
// g_localeMutex.
std::optional<QLocale> g_locale;

// Every conversion below is locale-independent (to_chars/from_chars); only the separator is localised.
std::string ToChars(long double x, std::chars_format fmt, int precision)
{
    char buf[5000]; // fixed notation of the largest long double needs ~4950 digits
    auto r = std::to_chars(buf, buf + sizeof buf, x, fmt, precision);
    if (r.ec != std::errc())
        return std::string();
    return std::string(buf, r.ptr);
}

// A count of zero or less gives an empty string, so callers pass width differences without
// checking them first.
std::string Repeat(char c, int n)
{
    return n > 0 ? std::string(static_cast<std::size_t>(n), c) : std::string();
}

// Splits a scientific text "-d.ddde+XX" into sign, digits without point, and exponent.
struct SciParts {
    bool negative = false;
    std::string digits;
    int exponent = 0;
};

// Rounds to the given number of significant digits. 1250 with 5 gives digits "12500" and exponent
// 3; a carry shows up in the exponent, so 999.96 with 4 gives "1000" and 3, not 2.
SciParts Scientific(long double x, int significant)
{
    SciParts p;
    std::string s = ToChars(x, std::chars_format::scientific, significant - 1);
    std::size_t i = 0;
    if (i < s.size() && s[i] == '-') {
        p.negative = true;
        ++i;
    }
    std::size_t e = s.find('e');
    for (; i < e && i < s.size(); ++i)
        if (s[i] != '.')
            p.digits += s[i];
    if (e != std::string::npos)
        p.exponent = std::atoi(s.c_str() + e + 1);
    return p;
}

std::string TrimZeros(std::string s)
{
    // Without a point the zeros belong to the integer part, so "100" must stay as it is, while
    // "2.500" becomes "2.5" and "3.000" becomes "3".
    if (s.find('.') == std::string::npos)
        return s;
    while (!s.empty() && s.back() == '0')
        s.pop_back();
    if (!s.empty() && s.back() == '.')
        s.pop_back();
    return s;
}

std::string NonFinite(long double x)
{
    if (std::isnan(x))
        return "NAN";
    return x > 0 ? "INF" : "-INF";
}

// General format: fixed notation when the value has at most `precision` integer digits and is at least
// 0.00001 in size, else scientific with at least `expDigits` exponent digits ("+" shown when signedExp).
std::string GeneralText(long double x, int precision, int expDigits, bool signedExp)
{
    if (!std::isfinite(x))
        return NonFinite(x);
    if (x == 0)
        return "0";
    SciParts p = Scientific(x, precision);
    // The exponent is the one after rounding. With precision 8 and four exponent digits, 123456789
    // has exponent 8 and becomes "1.2345679E+0008", while 12345678 has exponent 7 and stays in
    // fixed notation.
    if (p.exponent < -5 || p.exponent >= precision) {
        std::string m = p.digits.substr(0, 1);
        std::string frac = p.digits.substr(1);
        while (!frac.empty() && frac.back() == '0')
            frac.pop_back();
        if (!frac.empty())
            m += "." + frac;
        int e = p.exponent;
        std::string ex = std::to_string(std::abs(e));
        ex = Repeat('0', expDigits - static_cast<int>(ex.size())) + ex;
        std::string sign = e < 0 ? "-" : (signedExp ? "+" : "");
        return (p.negative ? "-" : "") + m + "E" + sign + ex;
    }
    // Leaves as many decimals as keep the significant digits at `precision`: for 12.5 with
    // precision 8 the exponent is 1, so 6 decimals give "12.500000", trimmed to "12.5".
    int decimals = std::max(0, precision - 1 - p.exponent);
    return TrimZeros(ToChars(x, std::chars_format::fixed, decimals));
}

std::string UpperAscii(std::string s)
{
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

// "$" followed by hexadecimal digits as a signed 32-bit value; nothing on any fault or overflow.
std::optional<std::int32_t> ReadHexInt(const AnsiString& text)
{
    if (text.size() < 2 || text[0] != '$')
        return std::nullopt;
    std::uint32_t v = 0;
    for (std::size_t i = 1; i < text.size(); ++i) {
        char c = text[i];
        int d;
        if (c >= '0' && c <= '9')
            d = c - '0';
        else if (c >= 'A' && c <= 'F')
            d = c - 'A' + 10;
        else if (c >= 'a' && c <= 'f')
            d = c - 'a' + 10;
        else
            return std::nullopt;
        // Tested before the shift: with any of the top four bits in use, one more digit would push
        // them out. Leading zeros do no harm, and "$FFFFFFFF" passes and comes back as -1.
        if (v > 0x0FFFFFFFu)
            return std::nullopt;
        v = v * 16 + static_cast<std::uint32_t>(d);
    }
    return static_cast<std::int32_t>(v);
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Whether a decimal text that did not fit the type ("[-]digits[.digits][e[+-]digits]") lies below 1, i.e. was
// too small rather than too large: the place of its first significant digit plus its exponent is negative.
bool BelowOne(std::string_view number)
{
    std::size_t i = 0;
    if (i < number.size() && (number[i] == '-' || number[i] == '+'))
        ++i;
    long long integerDigits = 0; // from the first significant one
    bool found = false;
    for (; i < number.size() && IsDigit(number[i]); ++i) {
        found = found || number[i] != '0';
        if (found)
            ++integerDigits;
    }
    // Decimal place of the first significant digit: 0 for units, -1 for tenths, ...
    long long magnitude = integerDigits - 1;
    if (!found && i < number.size() && number[i] == '.') {
        for (++i; i < number.size() && IsDigit(number[i]); ++i) {
            --magnitude;
            if (number[i] != '0') {
                found = true;
                break;
            }
        }
    }
    // Nothing but zeros counts as too small, so the callers turn it into zero and not into a huge
    // value.
    if (!found)
        return true;
    while (i < number.size() && (IsDigit(number[i]) || number[i] == '.'))
        ++i;
    long long exponent = 0;
    if (i < number.size() && (number[i] == 'e' || number[i] == 'E')) {
        ++i;
        const bool negative = i < number.size() && number[i] == '-';
        if (i < number.size() && (number[i] == '-' || number[i] == '+'))
            ++i;
        // Capped so that an exponent of any length cannot overflow; the cap is still far beyond
        // the length of a usual number text.
        for (; i < number.size() && IsDigit(number[i]); ++i)
            exponent = std::min(exponent * 10 + (number[i] - '0'), 1'000'000'000LL);
        if (negative)
            exponent = -exponent;
    }
    return magnitude + exponent < 0;
}

// The readable beginning of a run such as "3.5e2-1": digits, optional fraction, optional exponent.
std::size_t ReadableLength(const std::string& run)
{
    std::size_t i = 0;
    while (i < run.size() && IsDigit(run[i]))
        ++i;
    if (i < run.size() && run[i] == '.') {
        ++i;
        while (i < run.size() && IsDigit(run[i]))
            ++i;
    }
    if (i < run.size() && (run[i] == 'e' || run[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < run.size() && (run[j] == '+' || run[j] == '-'))
            ++j;
        // An "e" belongs to the number only if a digit follows it, with or without a sign. "2e+"
        // is therefore read as "2", and in "3.5e2-1" the length is 5.
        if (j < run.size() && IsDigit(run[j])) {
            while (j < run.size() && IsDigit(run[j]))
                ++j;
            i = j;
        }
    }
    return i;
}

// Finds the first number in free text. Blanks are dropped and commas become points, so "R = -12,5
// kOhm" turns into "R=-12.5kOhm"; the run starting at the first digit is "12.5", and the minus
// sign just before it makes the result -12.5. Text without a digit reads as 0.
Extended ReadDecimal(const AnsiString& original)
{
    std::string s;
    s.reserve(original.size());
    for (char c : original) {
        if (c == ' ')
            continue;
        s += c == ',' ? '.' : c;
    }
    std::size_t first = 0;
    while (first < s.size() && !IsDigit(s[first]))
        ++first;
    if (first == s.size())
        return 0;
    static const std::string kRunSet = "+-.0123456789Ee";
    std::size_t end = first;
    while (end < s.size() && kRunSet.find(s[end]) != std::string::npos)
        ++end;
    std::string run = s.substr(first, end - first);
    // The run may hold characters in an order no number has, such as "1-2"; only its readable
    // beginning is handed to from_chars.
    run.resize(ReadableLength(run));
    Extended v = 0;
    auto r = std::from_chars(run.data(), run.data() + run.size(), v, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) {
        // Too small to represent reads as 0; too large as the out-of-range marker.
        v = BelowOne(std::string_view(run.data(), std::size_t(r.ptr - run.data()))) ? 0 : kOutOfRangeValue;
    } else if (r.ec != std::errc()) {
        v = 0;
    }
    if (first > 0 && s[first - 1] == '-')
        v = -v;
    return v;
}

// The kinds whose text keeps its first place for a sign, which is where TFormat may put a plus.
bool IsSignedKind(std::uint8_t kind)
{
    return kind == fkFixed || kind == fkFloat || kind == fkExponential;
}

std::string FormatFixed(bool suppressZeros, int d, int a, double x)
{
    // The width is one sign place, d integer digits and, if there are decimals, the point and a
    // digits. With d 3 and a 2 it is 7, and 12.5 gives " 012,50".
    int w = a == 0 ? d + 1 : d + a + 2;
    std::string t = std::isfinite(x) ? ToChars(x, std::chars_format::fixed, a) : NonFinite(x);
    int len = static_cast<int>(t.size());
    // A negative text brings its own sign and may fill the width; a positive one must leave the
    // sign place free, hence > here and >= below. With d 3 and a 2, "-999.99" fits and "1000.00"
    // does not.
    if (x < 0 && (len > w || !std::isfinite(x)))
        return "-" + Repeat('>', w - 1);
    if (x > 0 && (len >= w || !std::isfinite(x)))
        return " " + Repeat('>', w - 1);
    if (std::isnan(x))
        return " " + Repeat('>', w - 1);
    std::string s = Repeat(' ', w - len) + t;
    if (!suppressZeros) {
        // The sign moves to the front before the blanks turn into zeros; otherwise " -12.50" would
        // become " -12.50" with the sign behind the padding instead of "-012.50".
        for (std::size_t i = 1; i < s.size(); ++i) {
            if (s[i] == '-' || s[i] == '+') {
                s[0] = s[i];
                s[i] = ' ';
                break;
            }
        }
        for (std::size_t i = 1; i < s.size(); ++i)
            if (s[i] == ' ')
                s[i] = '0';
    }
    std::replace(s.begin(), s.end(), '.', ',');
    return s;
}

// Shows d digits in a text of d + 2 places, the point moving with the size of the value. With d 4,
// 12.5 gives " 12,50" and -12.5 gives "-12,50"; a value with more integer digits than d is shown
// as overflow.
std::string FormatFloat(int d, double x)
{
    std::string overflow = (x < 0 ? "-" : " ") + Repeat('>', d + 1);
    if (!std::isfinite(x) || x > 1e12 || x < -1e12)
        return overflow;
    std::string t = ToChars(x, std::chars_format::fixed, d);
    int neg = x < 0 ? 1 : 0;
    int c = static_cast<int>(t.size()) - d; // 1-based position of the point
    // Decimals that still fit: d less the integer digits, with neg making up for the minus sign
    // that c counts. For "-12.5000" and d 4, c is 4 and k is 2. Further decimals are cut, not
    // rounded.
    int k = d + neg - c + 1;
    if (k < 0 || c < 1)
        return overflow;
    std::string s = t.substr(0, static_cast<std::size_t>(c - 1));
    if (k > 0)
        s += "." + t.substr(static_cast<std::size_t>(c), static_cast<std::size_t>(k));
    if (x >= 0)
        s = " " + s;
    std::replace(s.begin(), s.end(), '.', ',');
    // When the integer digits use up d there is no separator, and a blank takes its place to keep
    // the width: 1234 with d 4 gives " 1234 ".
    if (s.find(',') == std::string::npos)
        s += ' ';
    for (std::size_t i = 1; i < s.size(); ++i) {
        if (s[i] == '-' || s[i] == '+') {
            s[0] = s[i];
            s[i] = ' ';
            break;
        }
    }
    return s;
}

std::string FormatExponential(int d, double x)
{
    if (!std::isfinite(x))
        return (x < 0 ? "" : " ") + NonFinite(x);
    int precision = std::clamp(d, 1, 18);
    std::string t = ToChars(x, std::chars_format::scientific, precision - 1);
    std::replace(t.begin(), t.end(), 'e', 'E');
    // The blank stands where a negative value has its minus sign, so both line up: 12.5 with d 3
    // gives " 1.25E+01".
    return (x >= 0 ? " " : "") + t;
}

std::string FormatHex(int d, double x)
{
    // Written as a negated range test so that NaN fails it too. The conversion below needs a value
    // within 32 bits; it drops the fraction, so 255.9 with d 4 gives "00FF".
    if (!(x >= 0 && x <= 4294967295.0))
        return Repeat('>', d);
    auto v = static_cast<std::uint32_t>(x);
    char buf[16];
    auto r = std::to_chars(buf, buf + sizeof buf, v, 16);
    std::string h = UpperAscii(std::string(buf, r.ptr));
    if (static_cast<int>(h.size()) > d)
        return Repeat('>', d);
    return Repeat('0', d - static_cast<int>(h.size())) + h;
}

std::string FormatBinary(int d, double x)
{
    // The largest value d binary digits can hold is 2 to the power d, less 1: with d 4, 15 gives
    // "1111" and 16 gives ">>>>". NaN is caught by the negated comparison.
    if (!(x >= 0) || d > 63 || std::trunc(x) > std::ldexp(1.0L, d) - 1)
        return Repeat('>', d);
    auto v = static_cast<std::uint64_t>(x);
    std::string s;
    for (int bit = d - 1; bit >= 0; --bit)
        s += ((v >> bit) & 1u) ? '1' : '0';
    return s;
}

// The system's long time format without the time-zone part, which a clock time has no use for.
QString LongTimeFormat(const QLocale& locale)
{
    QString f = locale.timeFormat(QLocale::LongFormat);
    QString out;
    bool quoted = false;
    for (int i = 0; i < f.size(); ++i) {
        QChar c = f[i];
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        // Only an unquoted "t" is a format letter; inside quotes it is literal text and stays.
        // "HH:mm:ss t" becomes "HH:mm:ss" once the trailing blank is trimmed.
        if (!quoted && c == QLatin1Char('t'))
            continue;
        out += c;
    }
    return out.trimmed();
}

} // namespace

void SetNumberLocale(const QLocale& locale)
{
    std::lock_guard lock(g_localeMutex);
    g_locale = locale;
}

QLocale NumberLocale()
{
    std::lock_guard lock(g_localeMutex);
    // The system locale is fetched on first use only and then kept. A copy is returned, so callers
    // work on it without holding the lock.
    if (!g_locale)
        g_locale = QLocale::system();
    return *g_locale;
}

char DecimalSeparator()
{
    QString sep = NumberLocale().decimalPoint();
    // The result has to fit one char, so a separator of several characters or beyond code 255 is
    // replaced by a point.
    if (sep.size() != 1 || sep[0].unicode() > 255)
        return '.';
    return static_cast<char>(sep[0].unicode());
}

// Tries the notations in turn: "$" hexadecimal, "%" binary, the words TRUE and FALSE anywhere in
// the text and in any case, then a decimal number. A faulty hexadecimal text is not refused but
// falls through, so "$12x" ends in ReadDecimal and gives 12.
Extended ParseNumber(const AnsiString& text)
{
    if (!text.empty() && text[0] == '$') {
        if (auto v = ReadHexInt(text))
            return *v;
    } else if (!text.empty() && text[0] == '%') {
        return BinTextToInt(text);
    }
    std::string upper = UpperAscii(text);
    if (upper.find("TRUE") != std::string::npos)
        return kHigh;
    if (upper.find("FALSE") != std::string::npos)
        return kLow;
    return ReadDecimal(text);
}

AnsiString FloatToStr(Extended value)
{
    if (std::isnan(value))
        return "NAN";
    if (std::isinf(value))
        return value < 0 ? "-INF" : "INF";
    if (value == 0)
        return "0";

    // 15 significant digits.
    const SciParts p = Scientific(value, 15);
    const bool negative = p.negative;
    std::string digits = p.digits;
    const int exponent = p.exponent;
    // At least one digit must remain, since the code below takes the first one as the integer
    // part.
    while (digits.size() > 1 && digits.back() == '0')
        digits.pop_back();

    const char sep = DecimalSeparator();
    AnsiString out = negative ? "-" : "";
    if (exponent < 15 && exponent >= -5) {
        if (exponent >= 0) {
            const std::size_t intDigits = std::size_t(exponent) + 1;
            if (digits.size() <= intDigits) {
                // Restores the zeros trimmed above: 1500 has digits "15" and exponent 3, so four
                // integer digits are due and two zeros are added.
                out += digits + std::string(intDigits - digits.size(), '0');
            } else {
                out += digits.substr(0, intDigits);
                out += sep;
                out += digits.substr(intDigits);
            }
        } else {
            out += "0";
            out += sep;
            // The zeros between separator and first digit follow from the exponent: 0.00125 has
            // digits "125" and exponent -3, hence two zeros.
            out += std::string(std::size_t(-exponent - 1), '0') + digits;
        }
        return out;
    }
    out += digits.substr(0, 1);
    if (digits.size() > 1) {
        out += sep;
        out += digits.substr(1);
    }
    // No plus sign and no padding here, unlike ValueToStr: 1e15 gives "1E15".
    out += "E" + std::to_string(exponent);
    return out;
}

Extended StrToValue(const AnsiString& text)
{
    Extended v = ParseNumber(text);
    // ParseNumber returns from a text starting with "%" before it looks for words, so TRUE is
    // searched for again: "%0 TRUE" gives kHigh.
    if (UpperAscii(text).find("TRUE") != std::string::npos)
        v = kHigh;
    return v;
}

AnsiString ValueToStr(Extended value)
{
    // Eight significant digits and an exponent of at least four digits with its sign: 1e10 gives
    // "1E+0010".
    return LocalizeDecimalSeparator(GeneralText(value, 8, 4, true));
}

AnsiString IntToBinText(std::uint32_t value, int n)
{
    AnsiString s = "%";
    // Shifting a 32-bit value by 32 or more is undefined, so places beyond bit 31 are written as 0
    // without a shift. Bits above n are left out: 5 with n 4 gives "%0101".
    for (int bit = n - 1; bit >= 0; --bit)
        s += bit < 32 && ((value >> bit) & 1u) ? '1' : '0';
    return s;
}

// Skips the first character unchecked, as the caller has seen the "%". Blanks may group the
// digits, and another character ends the number: "%1010 0001" gives 161. Beyond 32 digits the
// leading ones are shifted out.
std::uint32_t BinTextToInt(const AnsiString& text)
{
    std::uint32_t v = 0;
    for (std::size_t i = 1; i < text.size(); ++i) {
        char c = text[i];
        if (c == ' ')
            continue;
        if (c != '0' && c != '1')
            break;
        v = v * 2 + static_cast<std::uint32_t>(c - '0');
    }
    return v;
}

AnsiString LocalizeDecimalSeparator(const AnsiString& text)
{
    char sep = DecimalSeparator();
    AnsiString s = text;
    // Replaces every point and comma, so the text must not contain grouping separators.
    for (char& c : s)
        if (c == '.' || c == ',')
            c = sep;
    return s;
}

AnsiString GeneralNumberText(Extended value, int precision, int expDigits)
{
    return LocalizeDecimalSeparator(
        GeneralText(value, std::clamp(precision, 1, 18), std::clamp(expDigits, 0, 4), false));
}

// Accepts a text only if all of it is one finite number, apart from blanks around it; on false,
// value keeps what it held. With a comma as separator "2,5" and "2.5" both give 2.5, and "2,5V" is
// refused.
bool ReadTypedNumber(const AnsiString& text, Extended& value)
{
    std::string t = text;
    const char sep = DecimalSeparator();
    std::replace(t.begin(), t.end(), sep, '.');
    while (!t.empty() && t.back() == ' ')
        t.pop_back();
    Extended v = 0;
    const std::size_t used = ReadMachineNumber(t, v);
    if (used == 0 || used != t.size() || !std::isfinite(v))
        return false;
    value = v;
    return true;
}

AnsiString MachineNumberText(Extended value, std::chars_format format, int precision)
{
    if (std::isnan(value))
        return "nan";
    if (std::isinf(value))
        return value < 0 ? "-inf" : "inf";
    // The limit of 60 decimals keeps even the largest value within the buffer of ToChars.
    return ToChars(value, format, std::clamp(precision, 0, 60));
}

// Returns the number of characters used, leading blanks included, or 0 if no number starts there,
// in which case value is untouched. "  12.5V" gives 6 and 12.5.
std::size_t ReadMachineNumber(std::string_view text, Extended& value)
{
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t'))
        ++i;
    // from_chars does not accept a leading plus, so it is skipped by hand. "+-5" has to be turned
    // down here, or it would read as -5.
    if (i < text.size() && text[i] == '+') {
        ++i;
        if (i < text.size() && text[i] == '-')
            return 0;
    }
    // from_chars of long double may hand "inf" and "nan" to the C library's reader, which runs on to a NUL the
    // view does not promise: it reads a terminated copy of the characters a number can be made of.
    auto numberChar = [](char c) {
        return IsDigit(c) || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '+' || c == '-' ||
               c == '.' || c == '_' || c == '(' || c == ')';
    };
    std::size_t end = i;
    while (end < text.size() && numberChar(text[end]))
        ++end;
    const std::string number(text.substr(i, end - i));
    long double v = 0;
    const auto [rest, ec] =
        std::from_chars(number.data(), number.data() + number.size(), v, std::chars_format::general);
    if (rest == number.data() || (ec != std::errc() && ec != std::errc::result_out_of_range))
        return 0;
    // from_chars leaves v alone when the number is out of range, so the result is set here: a zero
    // or the largest finite value, each with the sign of the text.
    if (ec == std::errc::result_out_of_range) {
        const bool negative = number[0] == '-';
        if (BelowOne(std::string_view(number.data(), std::size_t(rest - number.data()))))
            v = negative ? -0.0L : 0.0L;
        else
            v = negative ? -std::numeric_limits<long double>::max() : std::numeric_limits<long double>::max();
    }
    value = v;
    return i + std::size_t(rest - number.data());
}

AnsiString ExponentNumberText(Extended value)
{
    if (value == 0)
        value = 0; // no "-0"
    // Fifteen significant digits; the exponent is then widened to four places, so that 12.5 gives
    // " 1.25000000000000E+0001". Infinity and NaN have no "e" and are returned as they come.
    const std::string s = ToChars(value, std::chars_format::scientific, 14);
    const std::size_t e = s.find('e');
    if (e == std::string::npos)
        return s;
    std::string exponent = s.substr(e + 2);
    exponent.insert(0, std::size_t(std::max(0, 4 - int(exponent.size()))), '0');
    return (s[0] == '-' ? "" : " ") + s.substr(0, e) + "E" + s[e + 1] + exponent;
}

void KeepCNumericLocale()
{
    // The setting holds for the whole process: C functions such as strtod and printf then use a
    // point, whatever language the system is set to.
    std::setlocale(LC_NUMERIC, "C");
}

// Several kind bits may be set at once; the first match in this list decides. Without a kind bit
// the answer is 0, for which FormatNumber returns an empty text.
std::uint8_t EffectiveFormatKind(std::uint8_t kindBits)
{
    for (std::uint8_t k : {fkUnformatted, fkExponential, fkFixed, fkFloat, fkHexadecimal, fkBinary})
        if (kindBits & k)
            return k;
    return 0;
}

AnsiString FormatNumber(std::uint8_t kindBits, int digits, int decimals, double value)
{
    // Widths come from files too; keep them within what a display can hold.
    int d = std::clamp(digits, 0, 64);
    int a = std::clamp(decimals, 0, 64);
    switch (EffectiveFormatKind(kindBits)) {
    case fkUnformatted: {
        std::string s = GeneralText(value, 15, 0, false);
        // Only the point can occur in this text, so a plain replacement is enough.
        std::replace(s.begin(), s.end(), '.', DecimalSeparator());
        return s;
    }
    case fkExponential:
        return LocalizeDecimalSeparator(FormatExponential(d, value));
    case fkFixed:
        return LocalizeDecimalSeparator(FormatFixed(kindBits & fkSuppressZeros, d, a, value));
    case fkFloat:
        return LocalizeDecimalSeparator(FormatFloat(d, value));
    case fkHexadecimal:
        return FormatHex(d, value);
    case fkBinary:
        return FormatBinary(d, value);
    default:
        return AnsiString();
    }
}

AnsiString FormatKindText(std::uint8_t kindBits)
{
    AnsiString s;
    // Each test overwrites the one before, so with several bits set the last match names the
    // format.
    if (kindBits & fkFloat)
        s = TranslateU("Fliesskomma");
    if (kindBits & fkFixed)
        s = TranslateU("Fest");
    if (kindBits & fkHexadecimal)
        s = TranslateU("Hexadezimal");
    if (kindBits & fkBinary)
        s = TranslateU("Binär");
    if (kindBits & fkExponential)
        s = TranslateU("Exponentiell");
    if (kindBits & fkUnformatted)
        s = TranslateU("Unformatiert") + "/$String";
    return s;
}

AnsiString TimeOfDayText(bool stripZeros, const QDateTime& /*baseDate*/, double seconds)
{
    // The negated comparison also rejects NaN, and the upper limit keeps the conversion to 64 bits
    // within range.
    if (!(seconds >= 0) || seconds > 9.2e15)
        return AnsiString();
    auto n = static_cast<std::int64_t>(seconds);
    auto m = static_cast<int>(std::llround((seconds - static_cast<double>(n)) * 1000.0));
    int hour = static_cast<int>(n / 3600 % 24);
    int minute = static_cast<int>(n % 3600 / 60);
    int second = static_cast<int>(n % 60);
    // Rounding can give 1000 milliseconds, which must carry: 59.9996 becomes one minute exactly,
    // and 86399.9996 wraps round to midnight.
    if (m >= 1000) {
        m = 0;
        if (++second == 60) {
            second = 0;
            if (++minute == 60) {
                minute = 0;
                hour = (hour + 1) % 24;
            }
        }
    }
    AnsiString s = LongTimeText(QTime(hour, minute, second));
    std::string ms = std::to_string(m);
    ms = Repeat('0', 3 - static_cast<int>(ms.size())) + ms;
    // 250 ms is shown as ",25", and with no milliseconds left the comma goes too.
    if (stripZeros) {
        while (!ms.empty() && ms.back() == '0')
            ms.pop_back();
        if (ms.empty())
            return s;
    }
    return s + "," + ms;
}

AnsiString DateText(const QDateTime& baseDate, double seconds)
{
    if (!(seconds >= 0) || seconds > 9.2e15)
        return AnsiString();
    std::int64_t hours = static_cast<std::int64_t>(seconds) / 3600;
    std::int64_t baseSecs = baseDate.time().isValid() ? baseDate.time().msecsSinceStartOfDay() / 1000 : 0;
    // The base's time of day is added in, so the date changes at midnight and not 24 hours after
    // the start: a base of 22:00 and 7200 seconds give 79200 + 7200 = 86400, which is one day.
    std::int64_t days = (baseSecs + hours * 3600) / 86400;
    QDate date = baseDate.date().addDays(days);
    return ShortDateText(date);
}

QLocale DateTimeLocale()
{
    // A session that names no region (the C locale) has no date format a user reads: the UI language's
    // country gives it.
    const QLocale locale = NumberLocale();
    if (locale.language() != QLocale::C)
        return locale;
    switch (LanguageIndex()) {
    case kEnglish:
        return QLocale(QLocale::English, QLocale::UnitedStates);
    case kFrench:
        return QLocale(QLocale::French, QLocale::France);
    default:
        return QLocale(QLocale::German, QLocale::Germany);
    }
}

AnsiString LongTimeText(const QTime& time)
{
    const QLocale locale = DateTimeLocale();
    return LocaleTextToAnsi(locale.toString(time, LongTimeFormat(locale)));
}

QString ShortDateFormat(const QLocale& locale)
{
    // Desktop short dates carry four-digit years (10.12.2026, 12/10/2026); several of Qt's locales give two.
    const QString f = locale.dateFormat(QLocale::ShortFormat);
    QString out;
    bool quoted = false;
    for (int i = 0; i < f.size();) {
        const QChar c = f[i];
        if (c == QLatin1Char('\''))
            quoted = !quoted;
        if (quoted || c != QLatin1Char('y')) {
            out += c;
            ++i;
            continue;
        }
        int n = 0;
        while (i < f.size() && f[i] == QLatin1Char('y')) {
            ++n;
            ++i;
        }
        // Only a run of exactly two is widened, so "dd.MM.yy" becomes "dd.MM.yyyy" and a
        // four-digit year stays; letters inside quotes were copied above.
        out += QString(n == 2 ? 4 : n, QLatin1Char('y'));
    }
    return out;
}

AnsiString ShortDateText(const QDate& date)
{
    const QLocale locale = DateTimeLocale();
    return LocaleTextToAnsi(locale.toString(date, ShortDateFormat(locale)));
}

// Leaves out leading units that are zero and pads a smaller unit to two digits once a larger one
// stands before it: 3725.5 gives "1h 02:05.500" and -90 gives "-1:30".
AnsiString DurationText(double seconds)
{
    if (!std::isfinite(seconds))
        return NonFinite(seconds);
    double a = std::fabs(seconds);
    // Keeps the milliseconds, a thousand times this value, within a signed 64-bit integer.
    if (a > 9.2e15)
        a = 9.2e15;
    // Round to milliseconds first so that 59.9996 shows "1:00", not "59.000".
    auto totalMs = static_cast<std::int64_t>(std::llround(a * 1000.0));
    std::int64_t n = totalMs / 1000;
    int ms = static_cast<int>(totalMs % 1000);
    std::string s;
    if (n > 86399) {
        s += std::to_string(n / 86400) + "d ";
        n %= 86400;
    }
    if (n >= 3600)
        s += std::to_string(n / 3600) + "h ";
    if (n >= 60) {
        std::int64_t minutes = n % 3600 / 60;
        if (!s.empty() && minutes < 10)
            s += '0';
        s += std::to_string(minutes) + ":";
    }
    std::int64_t sec = n % 60;
    if (!s.empty() && sec < 10)
        s += '0';
    s += std::to_string(sec);
    if (seconds < 0)
        s = "-" + s;
    if (ms != 0) {
        std::string f = std::to_string(ms);
        s += "." + Repeat('0', 3 - static_cast<int>(f.size())) + f;
    }
    return s;
}

std::uint8_t TFormat::EffectiveKind() const
{
    return EffectiveFormatKind(KindBits);
}

AnsiString TFormat::FormatValue(double value) const
{
    AnsiString s = FormatNumber(KindBits, DigitCount, DecimalCount, value);
    if (PlusSign && IsSignedKind(EffectiveKind()) && !s.empty()) {
        // With leading zeros suppressed the text is padded with blanks, and the plus belongs right
        // before the first digit, as in "  +12,5". Otherwise the sign place is the first
        // character, as in "+012,50". A minus sign is left alone.
        if (KindBits & fkSuppressZeros) {
            std::size_t i = s.find_first_not_of(' ');
            if (i != std::string::npos && i > 0 && s[i] != '-')
                s[i - 1] = '+';
        } else if (s[0] == ' ') {
            s[0] = '+';
        }
    }
    return PrefixText + s + SuffixText;
}

AnsiString TFormat::FormatText(const AnsiString& text) const
{
    AnsiString s = text;
    // The text comes ready-made, so only a blank in the sign place is turned into a plus.
    if (PlusSign && IsSignedKind(EffectiveKind()) && !s.empty() && s[0] == ' ')
        s[0] = '+';
    return PrefixText + s + SuffixText;
}

// The order is the record's layout and must match ReadFromStream: version, digits, decimals, seven
// Booleans for the kind bits starting with the lowest, plus sign, prefix, suffix.
void TFormat::WriteToStream(TWriter& writer) const
{
    writer.WriteInteger(std::int32_t{1});
    writer.WriteInteger(DigitCount);
    writer.WriteInteger(DecimalCount);
    for (int bit = 0; bit < 7; ++bit)
        writer.WriteBoolean((KindBits >> bit) & 1u);
    writer.WriteBoolean(PlusSign);
    writer.WriteString(PrefixText);
    writer.WriteString(SuffixText);
}

void TFormat::ReadFromStream(TReader& reader)
{
    // Read only to move past it; the fields below are the same for every value.
    reader.ReadInteger(); // record version
    DigitCount = reader.ReadInteger();
    DecimalCount = reader.ReadInteger();
    std::uint8_t bits = 0;
    for (int bit = 0; bit < 7; ++bit)
        if (reader.ReadBoolean())
            bits |= static_cast<std::uint8_t>(1u << bit);
    KindBits = bits;
    PlusSign = reader.ReadBoolean();
    PrefixText = reader.ReadString();
    SuffixText = reader.ReadString();
}

} // namespace mx
