#pragma once
// Switching times of the weekly and daily timers: the record, its 9-byte stream form, the order the timers
// rely on (weekday, then time, an off entry before an on entry of the same second) and the list operations.
// Weekdays count as the platform did: 1 = Sunday .. 7 = Saturday; 0 marks an every-day entry.

#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include <QDateTime>

#include "platform/types.h"

namespace mx {

class TWriter;
class TReader;

struct TSchaltZeit {
    std::uint16_t Hour = 0;
    std::uint16_t Minute = 0;
    std::uint16_t Second = 0;
    std::uint16_t Day = 0;
    bool Action = false;
    bool Selected = false; // run time only: the editor's selected line
    bool Done = false;     // run time only: fired (or passed) since the last resynchronisation

    // The 9 raw bytes: hour, minute, second, day (16 bits each), action (1 byte).
    void WriteSwitchTime(TWriter& writer) const;
    void ReadSwitchTime(TReader& reader);
};

using SwitchTimeList = std::vector<std::unique_ptr<TSchaltZeit>>;

// Hour, minute, second, day and action; not the run-time marks.
void CopySwitchTime(TSchaltZeit& destination, const TSchaltZeit& source);
// Time of day as a fraction of a day.
double SwitchTimeOfDay(const TSchaltZeit& entry);
// a before b: earlier day, else earlier time, else a switches off.
bool CompareSwitchTimes(const TSchaltZeit& a, const TSchaltZeit& b);
void SortSwitchTimes(SwitchTimeList& list);
void ClearSwitchTimes(SwitchTimeList& list);
void DeleteSwitchTime(SwitchTimeList& list, int index);
// Copies of every entry (hour .. action), in order.
SwitchTimeList CopySwitchTimes(const SwitchTimeList& list);

AnsiString SwitchActionText(const TSchaltZeit& entry);
AnsiString WeekdayAbbrev(const TSchaltZeit& entry);
// The weekday abbreviation of a day number (0 and unknown days: empty).
AnsiString WeekdayAbbrevOf(int day);

// Today's weekday of a date in the platform's numbering (1 = Sunday .. 7 = Saturday).
int WindowsDayOfWeek(const QDate& date);
// True when the values are a time of day (0..23, 0..59, 0..59).
bool ValidTimeOfDay(int hour, int minute, int second);
// Hour, minute and second of a stored time of day (days since 1899-12-30, the fraction is the time; the
// milliseconds are dropped).
void DecodeTimeOfDay(double dateTime, int& hour, int& minute, int& second);
double EncodeTimeOfDay(int hour, int minute, int second);

// The entries a web form's text area holds, one "H;M;S;D;STAT" line each (daily: "H;M;S;STAT"). Nothing when
// any line is malformed or out of range: a submission is taken whole or not at all.
std::optional<SwitchTimeList> ParseSwitchTimesSubmit(const AnsiString& text, bool weekly);

} // namespace mx
