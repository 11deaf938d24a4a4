/*
 * Implements four clock components that flip a level and write it to output 0. The two slow ones
 * count timer ticks in TimerTick and hand the level to the pin in Calculate, so an edge shows at
 * the first Calculate after the tick. The two fast ones compare the performance counter with a due
 * time in Calculate and make at most one toggle per call, so after a delay they catch up one
 * toggle at a time. Their ResetRun has to take the stamp before the first Calculate, since Create
 * leaves it at 0.
 */
#include "components/sequential/clocks.h"

#include <QPainter>

#include "components/sequential/sequential_common.h"
#include "core/stream.h"
#include "core/translation.h"
#include "platform/clock.h"
#include "platform/rounding.h"

namespace mx {

using namespace sequential;

MX_CLASS_IMPL(TBTTaktgeber)
MX_CLASS_IMPL(TBTTaktgeber_ES)
MX_CLASS_IMPL(TBTHiTakt)
MX_CLASS_IMPL(TBTVCO)

namespace {

// The square wave that all four clocks show.
void PaintClockWave(QPainter& canvas, const TIOBauteil& c)
{
    // The wave is 50 units wide around the middle of the body and lies 20 to 40 units below its
    // top edge.
    const qreal cx = (c.Body.Left + c.Body.Right) / 2.0;
    const qreal t = c.Body.Top;
    DrawMarkLine(canvas, c,
                 {QPointF(cx - 25, t + 20), QPointF(cx - 20, t + 20), QPointF(cx - 20, t + 40),
                  QPointF(cx - 10, t + 40), QPointF(cx - 10, t + 20), QPointF(cx, t + 20),
                  QPointF(cx, t + 40), QPointF(cx + 10, t + 40), QPointF(cx + 10, t + 20),
                  QPointF(cx + 20, t + 20), QPointF(cx + 20, t + 40), QPointF(cx + 25, t + 40)});
}

template <class T> T Clamp(T v, T lo, T hi)
{
    return v < lo ? lo : (v > hi ? hi : v);
}

} // namespace

// ---- TBTTaktgeber
// -------------------------------------------------------------------------------------------

void TBTTaktgeber::Create()
{
    inherited::Create();
    SetInputCount(0);
    SetOutputCount(1);
    ShortName = "G";
    HasPropertyPage = true;
    WantsTick = true;
    HelpContext = 18270;
    Level = false;
    Interval = 1;
    TickCounter = 0;
}

AnsiString TBTTaktgeber::GetDisplayName() const
{
    return Lang3("Taktgenerator\r0,1s...1000s", "Pulse generator\r0,1s...1000s", "Impulsion\r0,1s...1000s");
}

void TBTTaktgeber::NameOutputs()
{
    SetOutputNames({""});
}

void TBTTaktgeber::PaintSymbol(QPainter& canvas)
{
    inherited::PaintSymbol(canvas);
    PaintClockWave(canvas, *this);
}

int TBTTaktgeber::EditProperties()
{
    TPropPage page;
    page.Caption = GetLabel();
    page.HelpContext = HelpContext;
    page.AddSpinRow(TranslateU("Intervall") + " [x100ms]", Interval, 1, 9999, 64);
    AddComponentOptions(page, *this);
    return page.ShowModal();
}

AnsiString TBTTaktgeber::GetInfoText() const
{
    // T is the full period, two half periods of Interval ticks of 50 ms each: Interval 5 shows 500
    // ms.
    return inherited::GetInfoText() + "\rT = " + std::to_string(std::int64_t(Interval) * 100) + " ms";
}

void TBTTaktgeber::SaveToStream(TWriter& writer)
{
    inherited::SaveToStream(writer);
    // The interval follows the inherited data; LoadFromStream has to read in the same order.
    writer.WriteInteger(std::int32_t(Interval));
}

void TBTTaktgeber::LoadFromStream(TReader& reader, int version)
{
    inherited::LoadFromStream(reader, version);
    RequireFittingPins(*this, 0, 1);
    // The page only offers 1..9999; an interval of 0 would stop the clock for good.
    Interval = ReadChoice(reader, 1, 9999, UnknownChoice::Refuse, TranslateU("Intervall") + " [x100ms]");
}

void TBTTaktgeber::TimerTick()
{
    // With Interval 3 the level flips at every third tick, so it holds for 150 ms and the period
    // is 300 ms.
    ++TickCounter;
    // Equal to n in normal running; "at least" also catches an n lowered below the count during a run,
    // which then toggles at the next tick and counts afresh.
    if (TickCounter >= Interval) {
        Level = !Level;
        TickCounter = 0;
    }
}

void TBTTaktgeber::Calculate()
{
    WriteOutputLogic(0, Level);
}

void TBTTaktgeber::ResetRun()
{
    TickCounter = 0; // the level carries over from the previous run
}

// ---- TBTTaktgeber_ES
// ----------------------------------------------------------------------------------------

void TBTTaktgeber_ES::Create()
{
    inherited::Create();
    SetInputCount(1);
    SetOutputCount(1);
    ShortName = "G";
    WantsTick = true;
    HelpContext = 18285;
    Level = false;
    Interval = 1;
    TickCounter = 0;
}

AnsiString TBTTaktgeber_ES::GetDisplayName() const
{
    return Lang3("Takt, einstellbar\r0,1s...1000s", "Pulse, adjustable\r0,1s...1000s",
                 "Impulsion ajustable\r0,1s...1000s");
}

void TBTTaktgeber_ES::NameInputs()
{
    SetInputNames({"f"});
}

void TBTTaktgeber_ES::NameOutputs()
{
    SetOutputNames({"CLK"});
}

void TBTTaktgeber_ES::PaintSymbol(QPainter& canvas)
{
    inherited::PaintSymbol(canvas);
    PaintClockWave(canvas, *this);
}

void TBTTaktgeber_ES::TimerTick()
{
    ++TickCounter;
    if (TickCounter > Interval) { // greater, not equal: a half period of n + 1 ticks
        Level = !Level;
        TickCounter = 0;
    }
}

void TBTTaktgeber_ES::LoadFromStream(TReader& reader, int version)
{
    inherited::LoadFromStream(reader, version);
    // The interval is not part of the record, because Calculate derives it anew from input 0.
    RequireFittingPins(*this, 1, 1);
}

void TBTTaktgeber_ES::Calculate()
{
    // The level goes out first; the interval computed below takes effect at the next TimerTick.
    WriteOutputLogic(0, Level);
    // An input of 0.3 gives Interval 3, so the level changes every 4 ticks (200 ms) and the period
    // is 400 ms. An input of 0 gives the lower limit 1.
    const Extended v = ReadInputAnalog(0) * 10;
    // Clamped before rounding so that huge inputs give 10000 (NaN gives 1).
    if (v > 10000)
        Interval = 10000;
    else
        Interval = Clamp(int(RoundEven(v)), 1, 10000);
}

void TBTTaktgeber_ES::ResetRun()
{
    // Level and Interval carry over from the previous run.
    TickCounter = 0;
}

// ---- TBTHiTakt
// ----------------------------------------------------------------------------------------------

void TBTHiTakt::Create()
{
    inherited::Create();
    SetInputCount(0);
    SetOutputCount(1);
    ShortName = "G";
    HasPropertyPage = true;
    HelpContext = 18275;
    Level = false;
    Frequency = 1000;
    ToggleIndex = 1;
    StartStamp = 0;
}

AnsiString TBTHiTakt::GetDisplayName() const
{
    return Lang3("Taktgenerator\r1Hz...1kHz", "Pulse generator\r1Hz...1kHz", "Impulsion\r1Hz...1kHz");
}

void TBTHiTakt::NameOutputs()
{
    SetOutputNames({""});
}

void TBTHiTakt::PaintSymbol(QPainter& canvas)
{
    inherited::PaintSymbol(canvas);
    PaintClockWave(canvas, *this);
}

int TBTHiTakt::EditProperties()
{
    TPropPage page;
    page.Caption = GetLabel();
    page.HelpContext = HelpContext;
    page.AddSpinRow(TranslateU("Frequenz") + " [Hz]", Frequency, 1, 1000, 64);
    AddComponentOptions(page, *this);
    return page.ShowModal();
}

AnsiString TBTHiTakt::GetInfoText() const
{
    return inherited::GetInfoText() + "\rf = " + std::to_string(Frequency) + " Hz";
}

void TBTHiTakt::SaveToStream(TWriter& writer)
{
    inherited::SaveToStream(writer);
    writer.WriteInteger(std::int32_t(Frequency));
}

void TBTHiTakt::LoadFromStream(TReader& reader, int version)
{
    inherited::LoadFromStream(reader, version);
    RequireFittingPins(*this, 0, 1);
    // A stored 0 would divide by zero in every step.
    Frequency = ReadChoice(reader, 1, 1000, UnknownChoice::Refuse, TranslateU("Frequenz") + " [Hz]");
}

void TBTHiTakt::Calculate()
{
    const std::int64_t freq = PerfFrequency();
    // The stamps are subtracted before the division, so the quotient is a short time in seconds
    // and not the difference of two large ones.
    const Extended elapsed = Extended(GetClock().PerformanceCounter() - StartStamp) / Extended(freq);
    // At 1000 Hz toggle 1 is due 0.5 ms after StartStamp and toggle 2 after 1 ms. Due times count
    // from one common stamp and not from the last call, so late calls do not add up to a drift.
    if (Extended(ToggleIndex) / (2.0L * Frequency) > elapsed)
        return;
    Level = !Level;
    WriteOutputLogic(0, Level);
    ++ToggleIndex;
    // The toggle just made was number 999, so the stamp moves on by 999 half periods (0.4995 s at
    // 1000 Hz) and the next toggle is number 1 again.
    if (ToggleIndex >= 1000) {
        // Re-base on the toggle just made so that the numbers stay small.
        StartStamp += RoundEven(999.0L / (2.0L * Frequency) * Extended(freq));
        ToggleIndex = 1;
    }
}

void TBTHiTakt::ResetRun()
{
    // Stamp, level and index restart together: the first toggle is a rising edge, due half a
    // period after this call.
    StartStamp = GetClock().PerformanceCounter();
    Level = false;
    WriteOutputLogic(0, false);
    ToggleIndex = 1;
}

// ---- TBTVCO
// -------------------------------------------------------------------------------------------------

void TBTVCO::Create()
{
    inherited::Create();
    SetInputCount(1);
    SetOutputCount(1);
    ShortName = "VCO";
    HelpContext = 18290;
    Level = false;
    CurrentFrequency = 1000.0L;
    Stamp = 0;
}

AnsiString TBTVCO::GetDisplayName() const
{
    return Lang3("Takt, einstellbar\r0.01Hz...1kHz", "Pulse, adjustable\r0.01Hz...1kHz",
                 "Impulsion ajustable\r0.01Hz...1kHz");
}

void TBTVCO::NameInputs()
{
    SetInputNames({"f"});
}

void TBTVCO::NameOutputs()
{
    SetOutputNames({"CLK"});
}

void TBTVCO::PaintSymbol(QPainter& canvas)
{
    inherited::PaintSymbol(canvas);
    PaintClockWave(canvas, *this);
}

void TBTVCO::LoadFromStream(TReader& reader, int version)
{
    inherited::LoadFromStream(reader, version);
    RequireFittingPins(*this, 1, 1);
}

void TBTVCO::Calculate()
{
    const std::int64_t now = GetClock().PerformanceCounter();
    const Extended freq = Extended(PerfFrequency());
    const Extended x = ReadInputAnalog(0);
    // Below 0.001 the output holds its level, but the stamp goes on at 0.001 Hz (a half period of
    // 500 s), so there is a phase to carry over when the input rises again.
    const bool running = x >= 0.001L; // false for NaN too
    Extended f = x;
    if (!running)
        f = 0.001L;
    else if (f > 1000)
        f = 1000;

    // Example with 1,000,000 counts per second, a change from 500 to 1000 Hz, Stamp 10000 and now
    // 10300: the old half period of 1000 takes Stamp back to 9000, three new half periods of 500
    // lead to 10500, and one back gives 10000. The next toggle is then due at 10500, less than one
    // new half period away.
    if (f != CurrentFrequency) {
        // Carry the phase over: back to the previous due time, then forward on the new grid to the first
        // point not before now, and one new half period back.
        Stamp -= RoundEven(freq / (2 * CurrentFrequency));
        std::int64_t h = RoundEven(freq / (2 * f));
        // A half period that rounds to 0 counts would divide by zero below.
        if (h < 1)
            h = 1;
        if (Stamp < now)
            Stamp += ((now - Stamp + h - 1) / h) * h;
        Stamp -= h;
        CurrentFrequency = f;
    }

    const Extended elapsed = Extended(now - Stamp) / freq;
    if (1 / (2 * CurrentFrequency) > elapsed)
        return;
    if (running) {
        Level = !Level;
        WriteOutputLogic(0, Level);
    }
    // Advances by the nominal half period and not to now, so a late call shortens the next wait
    // and leaves the phase alone. This also happens while the output is held.
    Stamp += RoundEven(freq / (2 * CurrentFrequency));
}

void TBTVCO::ResetRun()
{
    Stamp = GetClock().PerformanceCounter();
    Level = false;
    WriteOutputLogic(0, false);
    // The current frequency carries over from the previous run.
}

} // namespace mx
