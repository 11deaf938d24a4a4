/*
 * Turns x and y values of a chart into text and converts between date-times and day counts. The
 * time mode picks the form of x: a plain number for tmNone, an elapsed time for tmZeit, a clock
 * time counted from startDays for tmUhrzeit. The axis, cursor and annotation functions make that
 * same choice and differ in number format and surrounding text.
 */
#include "instruments/chart_text.h"

#include <cmath>

#include "core/numtext.h"

namespace mx {

namespace {

const QDateTime& dayZero()
{
    static const QDateTime zero(QDate(1899, 12, 30), QTime(0, 0));
    return zero;
}

bool insideMinute(Extended xMin, Extended xMax)
{
    // Both limits are exclusive: a view 0..59.9 counts as inside, while 0..60 switches tmZeit
    // texts to the duration form.
    return xMin > -60 && xMin < 60 && xMax > -60 && xMax < 60;
}

} // namespace

double DateTimeToDays(const QDateTime& dt)
{
    return double(dayZero().msecsTo(QDateTime(dt.date(), dt.time()))) / 86400000.0;
}

QDateTime DaysToDateTime(double days)
{
    // The bound also keeps the product below within qint64: 3e6 days are about 2.6e14 ms.
    if (!std::isfinite(days) || std::fabs(days) > 3e6)
        return dayZero();
    // Rounds to whole milliseconds, so 0.5 becomes 43200000 ms, which is noon.
    return dayZero().addMSecs(static_cast<qint64>(std::llround(days * 86400000.0)));
}

AnsiString SecondsToTimeText(bool trim, double startDays, double seconds)
{
    const QDateTime start = DaysToDateTime(startDays);
    // The offset counts from the start day's midnight: a start at 01:00 with 90 seconds passes
    // 3690.
    const double ofDay = start.time().msecsSinceStartOfDay() / 1000.0;
    return TimeOfDayText(trim, start, ofDay + seconds);
}

AnsiString SecondsToDateText(double startDays, double seconds)
{
    return DateText(DaysToDateTime(startDays), seconds);
}

AnsiString SecondsToDurationText(double seconds)
{
    return DurationText(seconds);
}

AnsiString TimeAxisLabel(TTimeMode mode, double startDays, Extended xMin, Extended xMax, Extended v)
{
    switch (mode) {
    case tmNone:
        return GeneralNumberText(v, 4, 2);
    case tmZeit:
        return insideMinute(xMin, xMax) ? GeneralNumberText(v, 4, 2) : SecondsToDurationText(double(v));
    case tmUhrzeit:
        return SecondsToTimeText(true, startDays, double(v));
    }
    return AnsiString();
}

AnsiString CursorXText(TTimeMode mode, double startDays, Extended xMin, Extended xMax, Extended x)
{
    switch (mode) {
    case tmNone:
        return "x = " + GeneralNumberText(x, 4, 4);
    case tmZeit:
        return "t = " +
               (insideMinute(xMin, xMax) ? GeneralNumberText(x, 4, 4) : SecondsToDurationText(double(x)));
    case tmUhrzeit:
        return "t = " + SecondsToTimeText(true, startDays, double(x));
    }
    return AnsiString();
}

AnsiString AnnotationText(TTimeMode mode, double startDays, Extended xMin, Extended xMax, Extended x,
                          Extended y)
{
    AnsiString head;
    switch (mode) {
    case tmNone:
        head = "x=" + GeneralNumberText(x, 4, 4) + " ; ";
        break;
    case tmZeit:
        head = insideMinute(xMin, xMax) ? "x=" + GeneralNumberText(x, 4, 4) + " ; "
                                        : SecondsToDurationText(double(x)) + " ; ";
        break;
    case tmUhrzeit:
        head = SecondsToTimeText(true, startDays, double(x)) + " ; ";
        break;
    }
    return head + "y=" + GeneralNumberText(y, 4, 4);
}

} // namespace mx
