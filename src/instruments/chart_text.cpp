#include "instruments/chart_text.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "core/numtext.h"

namespace mx {

namespace {

const QDateTime& dayZero()
{
    static const QDateTime zero(QDate(1899, 12, 30), QTime(0, 0));
    return zero;
}

void stripZeros(std::string& text)
{
    if (text.find('.') == std::string::npos)
        return;
    while (text.back() == '0')
        text.pop_back();
    if (text.back() == '.')
        text.pop_back();
}

bool insideMinute(Extended xMin, Extended xMax)
{
    return xMin > -60 && xMin < 60 && xMax > -60 && xMax < 60;
}

} // namespace

AnsiString FloatToStrFGeneral(Extended value, int precision, int expDigits)
{
    if (!std::isfinite(value))
        return std::isnan(value) ? "NAN" : (value > 0 ? "INF" : "-INF");
    if (value == 0)
        return "0";
    precision = std::clamp(precision, 1, 18);
    expDigits = std::clamp(expDigits, 0, 4);
    char buf[80];
    std::snprintf(buf, sizeof buf, "%.*Le", precision - 1, value);
    const char* e = std::strchr(buf, 'e');
    const int exponent = e ? std::atoi(e + 1) : 0;
    std::string text;
    if (exponent < -5 || exponent >= precision) {
        text.assign(buf, e ? std::size_t(e - buf) : std::strlen(buf));
        stripZeros(text);
        std::string digits = std::to_string(std::abs(exponent));
        if (int(digits.size()) < expDigits)
            digits.insert(0, std::size_t(expDigits) - digits.size(), '0');
        text += exponent < 0 ? "E-" : "E";
        text += digits;
    } else {
        std::snprintf(buf, sizeof buf, "%.*Lf", std::max(0, precision - 1 - exponent), value);
        text = buf;
        stripZeros(text);
    }
    return LocalizeDecimalSeparator(text);
}

double DateTimeToDays(const QDateTime& dt)
{
    return double(dayZero().msecsTo(QDateTime(dt.date(), dt.time()))) / 86400000.0;
}

QDateTime DaysToDateTime(double days)
{
    if (!std::isfinite(days) || std::fabs(days) > 3e6)
        return dayZero();
    return dayZero().addMSecs(static_cast<qint64>(std::llround(days * 86400000.0)));
}

AnsiString SecondsToTimeText(bool trim, double startDays, double seconds)
{
    const QDateTime start = DaysToDateTime(startDays);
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
        return FloatToStrFGeneral(v, 4, 2);
    case tmZeit:
        return insideMinute(xMin, xMax) ? FloatToStrFGeneral(v, 4, 2) : SecondsToDurationText(double(v));
    case tmUhrzeit:
        return SecondsToTimeText(true, startDays, double(v));
    }
    return AnsiString();
}

AnsiString CursorXText(TTimeMode mode, double startDays, Extended xMin, Extended xMax, Extended x)
{
    switch (mode) {
    case tmNone:
        return "x = " + FloatToStrFGeneral(x, 4, 4);
    case tmZeit:
        return "t = " +
               (insideMinute(xMin, xMax) ? FloatToStrFGeneral(x, 4, 4) : SecondsToDurationText(double(x)));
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
        head = "x=" + FloatToStrFGeneral(x, 4, 4) + " ; ";
        break;
    case tmZeit:
        head = insideMinute(xMin, xMax) ? "x=" + FloatToStrFGeneral(x, 4, 4) + " ; "
                                        : SecondsToDurationText(double(x)) + " ; ";
        break;
    case tmUhrzeit:
        head = SecondsToTimeText(true, startDays, double(x)) + " ; ";
        break;
    }
    return head + "y=" + FloatToStrFGeneral(y, 4, 4);
}

} // namespace mx
