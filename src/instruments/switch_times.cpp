/*
 * Stores, orders, edits and parses lists of switching times; a list owns its entries through
 * unique pointers. The order comes from one chain: SortSwitchTimes asks CompareSwitchTimes, which
 * compares the day fractions EncodeTimeOfDay makes from the clock fields. A submitted text passes
 * through splitLines, splitParts and toUInt16 before ParseSwitchTimesSubmit checks ranges and
 * builds entries. Nothing but the sort puts a list in order, so whoever adds, changes or parses
 * entries sorts afterwards.
 */
#include "instruments/switch_times.h"

#include <cmath>

#include "core/stream.h"
#include "core/translation.h"
#include "panel/leds.h"

namespace mx {

void TSchaltZeit::WriteSwitchTime(TWriter& writer) const
{
    // ReadSwitchTime takes the fields back in this order and width; a change on one side alone
    // shifts every later read.
    WriteRaw16(writer, Hour);
    WriteRaw16(writer, Minute);
    WriteRaw16(writer, Second);
    WriteRaw16(writer, Day);
    WriteRaw8(writer, Action ? 1 : 0);
}

void TSchaltZeit::ReadSwitchTime(TReader& reader)
{
    Hour = std::uint16_t(ReadRaw16(reader));
    Minute = std::uint16_t(ReadRaw16(reader));
    Second = std::uint16_t(ReadRaw16(reader));
    Day = std::uint16_t(ReadRaw16(reader));
    Action = ReadRaw8(reader) != 0;
}

// Field by field, not by struct assignment: the destination keeps its own Selected and Done marks.
void CopySwitchTime(TSchaltZeit& destination, const TSchaltZeit& source)
{
    destination.Hour = source.Hour;
    destination.Minute = source.Minute;
    destination.Second = source.Second;
    destination.Day = source.Day;
    destination.Action = source.Action;
}

double SwitchTimeOfDay(const TSchaltZeit& entry)
{
    return EncodeTimeOfDay(entry.Hour, entry.Minute, entry.Second);
}

bool CompareSwitchTimes(const TSchaltZeit& a, const TSchaltZeit& b)
{
    if (a.Day != b.Day)
        return a.Day < b.Day;
    const double ta = SwitchTimeOfDay(a), tb = SwitchTimeOfDay(b);
    if (ta != tb)
        return ta < tb;
    // Only a counts here, so two off entries of the same second each come before the other. That
    // is no strict weak ordering: std::sort must not be given this function.
    return !a.Action;
}

void SortSwitchTimes(SwitchTimeList& list)
{
    // An exchange sort with a fixed number of steps, so it ends whatever the comparison answers.
    // Only the pointers change places; an entry keeps its address.
    const int n = int(list.size());
    for (int i = 0; i + 1 < n; ++i)
        for (int j = i + 1; j < n; ++j)
            if (CompareSwitchTimes(*list[std::size_t(j)], *list[std::size_t(i)]))
                std::swap(list[std::size_t(i)], list[std::size_t(j)]);
}

void ClearSwitchTimes(SwitchTimeList& list)
{
    while (!list.empty())
        list.pop_back();
}

void DeleteSwitchTime(SwitchTimeList& list, int index)
{
    // An index outside the list, such as -1 for no choice, deletes nothing.
    if (index >= 0 && index < int(list.size()))
        list.erase(list.begin() + index);
}

SwitchTimeList CopySwitchTimes(const SwitchTimeList& list)
{
    SwitchTimeList copy;
    copy.reserve(list.size());
    for (const auto& e : list) {
        auto c = std::make_unique<TSchaltZeit>();
        CopySwitchTime(*c, *e);
        copy.push_back(std::move(c));
    }
    return copy;
}

AnsiString SwitchActionText(const TSchaltZeit& entry)
{
    if (LanguageIndex() == kGerman)
        return entry.Action ? "einschalten" : "ausschalten";
    return entry.Action ? "ON" : "OFF";
}

AnsiString WeekdayAbbrevOf(int day)
{
    static const char* const kNames[3][7] = {
        {"So", "Mo", "Di", "Mi", "Do", "Fr", "Sa"},
        {"Su", "Mo", "Tu", "We", "Th", "Fr", "Sa"},
        {"Di", "Lu", "Ma", "Me", "Je", "Ve", "Sa"},
    };
    if (day < 1 || day > 7)
        return {};
    // The rows of kNames follow the language index; an index without a row falls back to German.
    int lang = LanguageIndex();
    if (lang < 0 || lang > 2)
        lang = kGerman;
    return kNames[lang][day - 1];
}

AnsiString WeekdayAbbrev(const TSchaltZeit& entry)
{
    return WeekdayAbbrevOf(entry.Day);
}

int WindowsDayOfWeek(const QDate& date)
{
    // Monday gives 1 % 7 + 1 = 2, Saturday 7, and Sunday 7 % 7 + 1 = 1.
    return date.dayOfWeek() % 7 + 1; // Qt: Monday 1 .. Sunday 7
}

bool ValidTimeOfDay(int hour, int minute, int second)
{
    return hour >= 0 && hour < 24 && minute >= 0 && minute < 60 && second >= 0 && second < 60;
}

void DecodeTimeOfDay(double dateTime, int& hour, int& minute, int& second)
{
    // The absolute value lets a negative day count work too: -1.25 gives 0.25, that is 06:00:00.
    // Infinity minus infinity is not a number and becomes midnight below.
    double frac = std::fabs(dateTime - std::trunc(dateTime));
    if (!std::isfinite(frac))
        frac = 0;
    // Rounded to milliseconds before the division, since a stored 08:00 may lie a hair under one
    // third and would otherwise decode as 07:59:59.
    auto ms = std::int64_t(std::llround(frac * 86400000.0));
    // A fraction just below 1 can round up to a full day, which would decode as hour 24.
    if (ms >= 86400000)
        ms = 0;
    const auto s = ms / 1000;
    hour = int(s / 3600);
    minute = int(s / 60 % 60);
    second = int(s % 60);
}

double EncodeTimeOfDay(int hour, int minute, int second)
{
    return (hour * 3600.0 + minute * 60.0 + second) / 86400.0;
}

namespace {

AnsiString trimBlanks(const AnsiString& s)
{
    std::size_t a = 0, b = s.size();
    while (a < b && s[a] == ' ')
        ++a;
    while (b > a && s[b - 1] == ' ')
        --b;
    return s.substr(a, b - a);
}

// A whole decimal integer (blanks before it allowed) as a 16-bit unsigned value.
std::optional<std::uint16_t> toUInt16(const AnsiString& text)
{
    std::size_t i = 0;
    while (i < text.size() && text[i] == ' ')
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == '+' || text[i] == '-'))
        negative = text[i++] == '-';
    if (i == text.size())
        return std::nullopt;
    std::int64_t v = 0;
    for (; i < text.size(); ++i) {
        if (text[i] < '0' || text[i] > '9')
            return std::nullopt;
        v = v * 10 + (text[i] - '0');
        // Tested after each digit, so a text of any length cannot overflow v. The limit itself
        // passes here for the sake of -2147483648; the positive value is refused below.
        if (v > 0x80000000LL)
            return std::nullopt;
    }
    if (negative)
        v = -v;
    if (v > 0x7FFFFFFF)
        return std::nullopt;
    // The low 16 bits remain: -1 gives 65535 and 65536 gives 0, and the caller's range checks see
    // these values.
    return std::uint16_t(std::uint32_t(std::int32_t(v)));
}

std::vector<AnsiString> splitLines(const AnsiString& text)
{
    std::vector<AnsiString> lines;
    std::size_t start = 0;
    while (true) {
        const std::size_t cr = text.find('\r', start);
        if (cr == AnsiString::npos) {
            if (start < text.size())
                lines.push_back(text.substr(start));
            break;
        }
        if (cr > start)
            lines.push_back(text.substr(start, cr - start));
        // After a final lone carriage return, start lies past the end; find then reports nothing
        // and the size test above prevents a bad substr.
        start = cr + 2; // the line feed after it goes too
    }
    return lines;
}

std::vector<AnsiString> splitParts(const AnsiString& line)
{
    std::vector<AnsiString> parts;
    std::size_t start = 0;
    while (true) {
        const std::size_t sc = line.find(';', start);
        if (sc == AnsiString::npos) {
            if (start < line.size())
                parts.push_back(line.substr(start));
            break;
        }
        // Empty parts are dropped, so "8;;0;2;1" yields four parts and fails the weekly count.
        AnsiString part = trimBlanks(line.substr(start, sc - start));
        if (!part.empty())
            parts.push_back(std::move(part));
        start = sc + 1;
    }
    return parts;
}

} // namespace

std::optional<SwitchTimeList> ParseSwitchTimesSubmit(const AnsiString& text, bool weekly)
{
    SwitchTimeList entries;
    const std::size_t want = weekly ? 5 : 4;
    // An empty text gives an empty list, not a refusal, so the caller can tell the two apart.
    for (const AnsiString& line : splitLines(text)) {
        const std::vector<AnsiString> parts = splitParts(line);
        // A line with another count would shift its values into the wrong fields: the whole text is refused.
        if (parts.size() != want)
            return std::nullopt;
        std::uint16_t v[5] = {};
        for (std::size_t i = 0; i < want; ++i) {
            const auto n = toUInt16(parts[i]);
            if (!n)
                return std::nullopt;
            v[i] = *n;
        }
        auto e = std::make_unique<TSchaltZeit>();
        e->Hour = v[0];
        e->Minute = v[1];
        e->Second = v[2];
        // Weekly "6;30;0;2;1" is Monday 06:30:00 on. In the daily "22;0;0;0" the fourth value is
        // already the action, so the day stays 0.
        e->Day = weekly ? v[3] : 0;
        e->Action = v[want - 1] != 0;
        if (e->Hour >= 24 || e->Minute >= 60 || e->Second >= 60)
            return std::nullopt;
        if (weekly && (e->Day == 0 || e->Day > 7))
            return std::nullopt;
        entries.push_back(std::move(e));
    }
    return entries;
}

} // namespace mx
