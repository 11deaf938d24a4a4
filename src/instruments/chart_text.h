#pragma once
// Texts of the recorder chart: axis and readout texts (their numbers are GeneralNumberText's), the time texts
// of both time modes, and the conversion between date-times and days since 1899-12-30 (the files' date format).

#include <QDateTime>

#include "instruments/chart_math.h"
#include "platform/types.h"

namespace mx {

// Days since 1899-12-30 with the time of day as the fraction, and back (local time).
double DateTimeToDays(const QDateTime& dt);
QDateTime DaysToDateTime(double days);

// The start date-time plus the seconds as a clock time with milliseconds (trailing zeros removed with trim).
AnsiString SecondsToTimeText(bool trim, double startDays, double seconds);
// The date of the start plus the seconds (short date format); empty for negative seconds.
AnsiString SecondsToDateText(double startDays, double seconds);
// "1d 2h 03:04.500" form; a leading "-" for negative values.
AnsiString SecondsToDurationText(double seconds);

// Text of one time-axis label at v for the view xMin..xMax.
AnsiString TimeAxisLabel(TTimeMode mode, double startDays, Extended xMin, Extended xMax, Extended v);
// Cursor readout "x = ..." / "t = ..." of an x value.
AnsiString CursorXText(TTimeMode mode, double startDays, Extended xMin, Extended xMax, Extended x);
// Default annotation text of a point ("x=1,5 ; y=2").
AnsiString AnnotationText(TTimeMode mode, double startDays, Extended xMin, Extended xMax, Extended x,
                          Extended y);

} // namespace mx
