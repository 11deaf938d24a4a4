/*
 * Puts the current time and date on component outputs, as separate numbers and as one text. Both
 * components have no inputs, so a step only asks the shared clock, splits the result into its
 * parts and writes one output per part. Creation gives five outputs, while a loaded project may
 * bring four, and then the step leaves out the text. The info text reads the clock itself and does
 * not depend on a step having run.
 */
#include "components/files/sys_time.h"

#include "components/analog/analog_common.h"
#include "core/numtext.h"
#include "core/translation.h"
#include "platform/clock.h"

namespace mx {

MX_CLASS_IMPL(TBTSysTime)
MX_CLASS_IMPL(TBTSysDate)

namespace {

void SetupClockComponent(TIOBauteil& c, const char* shortName, int helpContext)
{
    c.SetInputCount(0);
    c.SetOutputCount(5);
    c.ShortName = shortName;
    c.HelpContext = helpContext;
}

// Projects from before the text output carry 4 outputs; the step writes the text only when it is there.
void RequireClockPins(const TIOBauteil& c)
{
    RequireFittingPins(c, c.InputCount == 0, c.OutputCount >= 4 && c.OutputCount <= 5);
}

} // namespace

void TBTSysTime::Create()
{
    inherited::Create();
    // Runs after the inherited creation so that the pin counts and the name set here are the ones
    // that stay.
    SetupClockComponent(*this, "TM", 18220);
}

AnsiString TBTSysTime::GetDisplayName() const
{
    return Lang3("Systemzeit", "System time", "Heure système");
}

void TBTSysTime::NameOutputs()
{
    SetOutputNames({"ms", "S", "M", "H", "$"});
}

void TBTSysTime::PaintSymbol(QPainter& canvas)
{
    inherited::PaintSymbol(canvas);
    analog::DrawMarkAt(canvas, *this, QStringLiteral("T"), 80, -22, -38);
}

void TBTSysTime::LoadFromStream(TReader& reader, int version)
{
    inherited::LoadFromStream(reader, version);
    // The pins are checked after the inherited load, which brings the counts from the project.
    RequireClockPins(*this);
}

AnsiString TBTSysTime::GetInfoText() const
{
    return inherited::GetInfoText() + "\r" + LongTimeText(GetClock().Now().time());
}

void TBTSysTime::Calculate()
{
    // One reading serves all the outputs; separate readings could straddle a change of second and
    // mix two times. At 09:05:07.250 the outputs are 250, 7, 5 and 9.
    const QTime t = GetClock().Now().time();
    WriteOutputAnalog(kMs, t.msec());
    WriteOutputAnalog(kSeconds, t.second());
    WriteOutputAnalog(kMinutes, t.minute());
    WriteOutputAnalog(kHours, t.hour());
    if (OutputCount > kText) {
        m_text = LongTimeText(t);
        WriteOutputString(kText, m_text);
    }
}

void TBTSysDate::Create()
{
    inherited::Create();
    SetupClockComponent(*this, "DT", 18225);
}

AnsiString TBTSysDate::GetDisplayName() const
{
    return Lang3("Systemdatum", "System date", "Date système");
}

void TBTSysDate::NameOutputs()
{
    SetOutputNames({"DOW", "D", "M", "Y", "$"});
}

void TBTSysDate::PaintSymbol(QPainter& canvas)
{
    inherited::PaintSymbol(canvas);
    analog::DrawMarkAt(canvas, *this, QStringLiteral("D"), 80, -22, -38);
}

void TBTSysDate::LoadFromStream(TReader& reader, int version)
{
    inherited::LoadFromStream(reader, version);
    RequireClockPins(*this);
}

AnsiString TBTSysDate::GetInfoText() const
{
    return inherited::GetInfoText() + "\r" + ShortDateText(GetClock().Now().date());
}

void TBTSysDate::Calculate()
{
    // Read once, so that day, month, year and text agree even around midnight. For the weekday
    // below, Sunday gives 7 % 7 + 1 = 1 and Saturday 6 % 7 + 1 = 7.
    const QDate d = GetClock().Now().date();
    // Qt counts Monday 1 .. Sunday 7; the outputs count Sunday 1 .. Saturday 7.
    WriteOutputAnalog(kDayOfWeek, d.dayOfWeek() % 7 + 1);
    WriteOutputAnalog(kDay, d.day());
    WriteOutputAnalog(kMonth, d.month());
    WriteOutputAnalog(kYear, d.year());
    if (OutputCount > kText) {
        m_text = ShortDateText(d);
        WriteOutputString(kText, m_text);
    }
}

} // namespace mx
