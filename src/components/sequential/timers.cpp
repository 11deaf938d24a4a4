/*
 * Implements pulse and delay components that measure time in three ways. The monoflops and the
 * power-on reset compare clock stamps each time Calculate runs, the switch delay counts calls of
 * TimerTick, and the system-step delay counts its own Calculate calls with a ring buffer. Create
 * sets the defaults, LoadFromStream replaces the stored settings, and ResetRun puts the running
 * state back. Because the stamps are only looked at in Calculate, a pulse ends at the first call
 * after its time is up, not at the exact moment.
 */
#include "components/sequential/timers.h"

#include <algorithm>

#include <QPainter>

#include "components/sequential/sequential_common.h"
#include "core/numtext.h"
#include "core/stream.h"
#include "core/translation.h"
#include "platform/clock.h"
#include "platform/ini_file.h"
#include "platform/rounding.h"

namespace mx {

using namespace sequential;

MX_CLASS_IMPL(TBTMonoFlop)
MX_CLASS_IMPL(TBTMonoFlopDyn)
MX_CLASS_IMPL(TBTOnOffDelay)
MX_CLASS_IMPL(TBTVerzoegerung)
MX_CLASS_IMPL(TBTPowerOnReset)

namespace {

// These indexes must agree with the order of the names in NameOutputs, where "/Q" comes first.
constexpr int kNotQ = 0;
constexpr int kQ = 1;
// Both monoflops write and read their state under this key. After a change of the text, older
// state files would read as not triggered.
const QString kKeyTriggered = QStringLiteral("Triggered");

// Both outputs are written together, so they remain opposite to each other whichever path starts
// or ends a pulse.
void WritePulse(TIOBauteil& c, bool p)
{
    c.WriteOutputLogic(kNotQ, !p);
    c.WriteOutputLogic(kQ, p);
}

// Seconds since the stamp, on the counter frequency read at start.
Extended SecondsSince(std::int64_t stamp)
{
    // The counts are subtracted as integers before the division, so a large counter value costs no
    // precision. A difference of 5000000 at 10000000 counts per second gives 0.5.
    return Extended(GetClock().PerformanceCounter() - stamp) / Extended(PerfFrequency());
}

// The pulse of both monoflop symbols, base at y, 16 high.
void PaintPulse(QPainter& canvas, const TIOBauteil& c, qreal base)
{
    const qreal cx = (c.Body.Left + c.Body.Right) / 2.0;
    const qreal top = base - 16;
    DrawMarkLine(canvas, c,
                 {QPointF(cx - 15, base), QPointF(cx - 8, base), QPointF(cx - 8, top), QPointF(cx + 8, top),
                  QPointF(cx + 8, base), QPointF(cx + 15, base)});
}

// The caller owns the page, and the flag is passed on by reference so that the check row works on
// the component's own field.
int EditRetriggerPage(TIOBauteil& c, bool& retrigger, TPropPage& page)
{
    page.Caption = c.GetLabel();
    page.HelpContext = c.HelpContext;
    page.AddCheckRow("Retrigger", retrigger);
    AddComponentOptions(page, c);
    return page.ShowModal();
}

} // namespace

// ---- TBTMonoFlop
// --------------------------------------------------------------------------------------------

void TBTMonoFlop::Create()
{
    inherited::Create();
    SetInputCount(2);
    SetOutputCount(2);
    ShortName = "MF";
    HasPropertyPage = true;
    HelpContext = 18280;
    Duration = 1.0L;
    Retrigger = true;
    Triggered = false;
    PreviousTrigger = false;
    StartStamp = 0;
}

AnsiString TBTMonoFlop::GetDisplayName() const
{
    return Lang3("MonoFlop", "Mono-flop", "Monoflop");
}

void TBTMonoFlop::NameInputs()
{
    SetInputNames({"|E", "/RST"});
}

void TBTMonoFlop::NameOutputs()
{
    SetOutputNames({"/Q", "Q"});
}

void TBTMonoFlop::PaintSymbol(QPainter& canvas)
{
    inherited::PaintSymbol(canvas);
    PaintPulse(canvas, *this, Body.Top + 40);
    DrawEdgeWedge(canvas, *this, 0);
}

int TBTMonoFlop::EditProperties()
{
    TPropPage page;
    page.Caption = GetLabel();
    page.HelpContext = HelpContext;
    page.AddEditRow(TranslateU("Dauer") + " [s]", EditedNumber(Duration), 0, 64);
    page.AddCheckRow("Retrigger", Retrigger);
    AddComponentOptions(page, *this);
    return page.ShowModal();
}

AnsiString TBTMonoFlop::GetInfoText() const
{
    return inherited::GetInfoText() + "\r" + FloatToStr(Duration) + " s";
}

// The order here, integer, flag and then number, is the order in which LoadFromStream reads them
// back.
void TBTMonoFlop::SaveToStream(TWriter& writer)
{
    inherited::SaveToStream(writer);
    writer.WriteInteger(std::int32_t(0)); // the old count of 50 ms ticks, kept for older readers
    writer.WriteBoolean(Retrigger);
    writer.WriteFloat(Duration);
}

void TBTMonoFlop::LoadFromStream(TReader& reader, int version)
{
    inherited::LoadFromStream(reader, version);
    RequireFittingPins(*this, 2, 2);
    Duration = Extended(reader.ReadInteger()) * 0.05L; // older files count 50 ms ticks
    // From version 40 on, the integer above is read only to move past it, and the number here
    // replaces the duration. Older files end before these two values: a count of 20 gives 1 s, and
    // Retrigger keeps the value it had.
    if (version >= 40) {
        Retrigger = reader.ReadBoolean();
        Duration = reader.ReadFloat();
    }
}

void TBTMonoFlop::SaveState(IniFile& file, const AnsiString& sheetPath)
{
    file.WriteBool(StateSection(*this, sheetPath), kKeyTriggered, Triggered);
}

void TBTMonoFlop::LoadState(IniFile& file, const AnsiString& sheetPath, int)
{
    // A missing entry counts as no pulse, so the outputs are then written in their rest state.
    Triggered = file.ReadBool(StateSection(*this, sheetPath), kKeyTriggered, false);
    WritePulse(*this, Triggered);
    StartStamp = GetClock().PerformanceCounter(); // a restored pulse lasts its full duration
}

// A falling edge on "|E" starts the pulse, and a LOW "/RST" overrides everything. With a duration
// of 1 s and a second edge at 0.6 s, the pulse ends at 1.6 s if Retrigger is set and at 1 s if it
// is not. A duration of 0 starts and ends the pulse within the same call.
void TBTMonoFlop::Calculate()
{
    const bool e = ReadInputLogic(0);
    const bool r = ReadInputLogic(1);
    if (!r) {
        ResetRun();
    } else {
        if (!e && PreviousTrigger && (Retrigger || !Triggered)) {
            Triggered = true;
            WritePulse(*this, true);
            StartStamp = GetClock().PerformanceCounter();
        }
        // "Not below" rather than "at least", so that a NaN duration ends the pulse instead of holding it.
        if (Triggered && !(SecondsSince(StartStamp) < Duration))
            ResetRun();
    }
    // Updated during a reset too, so an edge that falls while "/RST" is LOW is used up and starts
    // nothing once the reset is released.
    PreviousTrigger = e;
}

// Also serves as the normal end of a pulse and as the "/RST" action, so a change here affects all
// three. PreviousTrigger is left alone, as clearing it would hide the next falling edge.
void TBTMonoFlop::ResetRun()
{
    WritePulse(*this, false);
    Triggered = false;
}

// ---- TBTMonoFlopDyn
// -----------------------------------------------------------------------------------------

void TBTMonoFlopDyn::Create()
{
    inherited::Create();
    SetInputCount(3);
    SetOutputCount(2);
    ShortName = "MFD";
    HasPropertyPage = true;
    HelpContext = 18281;
    // Only a starting value: Calculate replaces it from input "T" on each call.
    DurationMs = 1;
    Retrigger = true;
    Triggered = false;
    PreviousTrigger = false;
    StartStamp = 0;
}

AnsiString TBTMonoFlopDyn::GetDisplayName() const
{
    return Lang3("MonoFlop, einstellbar", "Mono-flop", "Monoflop ajustable");
}

void TBTMonoFlopDyn::NameInputs()
{
    SetInputNames({"|E", "T", "/RST"});
}

void TBTMonoFlopDyn::NameOutputs()
{
    SetOutputNames({"/Q", "Q"});
}

void TBTMonoFlopDyn::PaintSymbol(QPainter& canvas)
{
    inherited::PaintSymbol(canvas);
    PaintPulse(canvas, *this, (Body.Top + Body.Bottom) / 2.0 - 40);
    DrawEdgeWedge(canvas, *this, 0);
}

int TBTMonoFlopDyn::EditProperties()
{
    TPropPage page;
    return EditRetriggerPage(*this, Retrigger, page);
}

// The duration is not written, since it comes from an input and not from a setting.
void TBTMonoFlopDyn::SaveToStream(TWriter& writer)
{
    inherited::SaveToStream(writer);
    writer.WriteBoolean(Retrigger);
}

void TBTMonoFlopDyn::LoadFromStream(TReader& reader, int version)
{
    inherited::LoadFromStream(reader, version);
    RequireFittingPins(*this, 3, 2);
    Retrigger = reader.ReadBoolean();
}

void TBTMonoFlopDyn::SaveState(IniFile& file, const AnsiString& sheetPath)
{
    file.WriteBool(StateSection(*this, sheetPath), kKeyTriggered, Triggered);
}

void TBTMonoFlopDyn::LoadState(IniFile& file, const AnsiString& sheetPath, int)
{
    Triggered = file.ReadBool(StateSection(*this, sheetPath), kKeyTriggered, false);
    WritePulse(*this, Triggered);
    StartStamp = GetClock().PerformanceCounter();
}

// Turns seconds into whole milliseconds. Negative input gives 0, and halves go to the even
// neighbour: 0.0625 s is 62.5 ms and gives 62. The limits are checked before the cast because a
// value outside the range of the integer must not reach it.
std::int32_t TBTMonoFlopDyn::DurationFromInput(Extended seconds)
{
    Extended t = seconds;
    if (t < 0)
        t = 0;
    if (t > 2147483647.0L)
        t = 1073741.8235L;
    const Extended ms = t * 1000;
    // Inputs between 2147483.647 s and 2147483647 s do not fit the field: they give its largest value.
    if (ms > 2147483647.0L)
        return 2147483647;
    return static_cast<std::int32_t>(RoundEven(ms)); // NaN gives 0
}

void TBTMonoFlopDyn::Calculate()
{
    // Read on each call and not just at the trigger, so a change of "T" acts on a running pulse.
    // If a pulse started with 2 s and "T" drops to 0.5 s after one second, the pulse ends in that
    // same call.
    DurationMs = DurationFromInput(ReadInputAnalog(1));
    const bool e = ReadInputLogic(0);
    const bool r = ReadInputLogic(2);
    if (!r) {
        ResetRun();
    } else {
        if (!e && PreviousTrigger && (Retrigger || !Triggered)) {
            Triggered = true;
            WritePulse(*this, true);
            StartStamp = GetClock().PerformanceCounter();
        }
        if (Triggered && SecondsSince(StartStamp) * 1000 >= DurationMs)
            ResetRun();
    }
    // Stored after the edge test and on the reset path as well; an edge during a reset is not made
    // up for later.
    PreviousTrigger = e;
}

void TBTMonoFlopDyn::ResetRun()
{
    WritePulse(*this, false);
    Triggered = false;
}

// ---- TBTOnOffDelay
// ------------------------------------------------------------------------------------------

void TBTOnOffDelay::Create()
{
    inherited::Create();
    SetInputCount(1);
    SetOutputCount(1);
    ShortName = "DLY";
    HasPropertyPage = true;
    // The delay counts in TimerTick and not in Calculate, so it depends on the tick.
    WantsTick = true;
    HelpContext = 18295;
    Level = false;
    SwitchingOn = false;
    OnDelay = OffDelay = 0;
    TickCounter = 0;
    PreviousInput = false;
}

AnsiString TBTOnOffDelay::GetDisplayName() const
{
    return Lang3("Schaltverzögerung", "Switch delay", "Interrupteur\rtemporisé");
}

void TBTOnOffDelay::NameInputs()
{
    SetInputNames({"In"});
}

void TBTOnOffDelay::NameOutputs()
{
    SetOutputNames({"Out"});
}

void TBTOnOffDelay::PaintSymbol(QPainter& canvas)
{
    inherited::PaintSymbol(canvas);
    const qreal cx = (Body.Left + Body.Right) / 2.0;
    const qreal t = Body.Top;
    DrawMarkLine(canvas, *this,
                 {QPointF(cx - 25, t + 40), QPointF(cx - 20, t + 40), QPointF(cx - 20, t + 20),
                  QPointF(cx + 20, t + 20), QPointF(cx + 20, t + 40), QPointF(cx + 25, t + 40)});
    // This stroke and the next add a second pair of edges, each 10 inside the sides of the outer
    // pulse.
    DrawMarkLine(canvas, *this,
                 {QPointF(cx - 20, t + 40), QPointF(cx - 10, t + 40), QPointF(cx - 10, t + 20)});
    DrawMarkLine(canvas, *this,
                 {QPointF(cx + 10, t + 20), QPointF(cx + 10, t + 40), QPointF(cx + 20, t + 40)});
}

int TBTOnOffDelay::EditProperties()
{
    TPropPage page;
    page.Caption = GetLabel();
    page.HelpContext = HelpContext;
    page.AddSpinRow(TranslateU("Einschaltverzögerung") + " [x 50ms]", OnDelay, 0, 9999, 64);
    page.AddSpinRow(TranslateU("Ausschaltverzögerung") + " [x 50ms]", OffDelay, 0, 9999, 64);
    AddComponentOptions(page, *this);
    return page.ShowModal();
}

void TBTOnOffDelay::SaveToStream(TWriter& writer)
{
    inherited::SaveToStream(writer);
    writer.WriteInteger(std::int32_t(OnDelay));
    writer.WriteInteger(std::int32_t(OffDelay));
}

void TBTOnOffDelay::LoadFromStream(TReader& reader, int version)
{
    inherited::LoadFromStream(reader, version);
    RequireFittingPins(*this, 1, 1);
    // Both delays are plain tick counts and must be read in the order they were written, on before
    // off.
    OnDelay = reader.ReadInteger();
    OffDelay = reader.ReadInteger();
}

// Counts towards the level chosen by the last input edge. With OnDelay 3 the third tick after a
// rising edge writes HIGH, which is between 100 and 150 ms later, since the edge can fall anywhere
// between two ticks. The count then starts again and writes the same level after each further
// delay, which changes nothing while the input rests.
void TBTOnOffDelay::TimerTick()
{
    ++TickCounter;
    const int d = SwitchingOn ? OnDelay : OffDelay;
    // Equal to d in normal running; "at least" also ends a delay lowered below the count during a run.
    if (TickCounter >= d) {
        TickCounter = 0;
        Level = SwitchingOn;
        WriteOutputLogic(0, Level);
    }
}

// Only notes edges and leaves the waiting to TimerTick. An opposite edge restarts the count in the
// other direction, so a short pulse is swallowed: with OnDelay 4 and an input that is HIGH for two
// ticks, the output stays LOW.
void TBTOnOffDelay::Calculate()
{
    const bool x = ReadInputLogic(0);
    if (x && !PreviousInput) {
        SwitchingOn = true;
        TickCounter = 0;
        // Without a delay the output switches in this call instead of waiting for the next tick.
        if (OnDelay == 0)
            WriteOutputLogic(0, true);
    } else if (!x && PreviousInput) {
        SwitchingOn = false;
        TickCounter = 0;
        if (OffDelay == 0)
            WriteOutputLogic(0, false);
    }
    PreviousInput = x;
}

void TBTOnOffDelay::ResetRun()
{
    TickCounter = 0;
    // The output takes the present input level at once, without any delay.
    WriteOutputLogic(0, ReadInputLogic(0));
}

// ---- TBTVerzoegerung
// ----------------------------------------------------------------------------------------

void TBTVerzoegerung::Create()
{
    inherited::Create();
    SetInputCount(1);
    SetOutputCount(1);
    ShortName = "DLY";
    HasPropertyPage = true;
    HelpContext = 18535;
    N = 1;
    // Counts from 1, while the array counts from 0, hence the "- 1" at each access to the buffer.
    WriteIndex = 1;
    Buffer.fill(0);
}

AnsiString TBTVerzoegerung::GetDisplayName() const
{
    return Lang3("Verzögerung", "Delay", "Délais");
}

void TBTVerzoegerung::NameInputs()
{
    SetInputNames({"E"});
}

void TBTVerzoegerung::NameOutputs()
{
    SetOutputNames({"A"});
}

void TBTVerzoegerung::PaintSymbol(QPainter& canvas)
{
    inherited::PaintSymbol(canvas);
    DrawCentredMark(canvas, *this, QStringLiteral("..."), 60);
}

int TBTVerzoegerung::EditProperties()
{
    TPropPage page;
    page.Caption = GetLabel();
    page.HelpContext = HelpContext;
    page.AddSpinRow(TranslateU("Systemtakte"), N, 1, kBufferSize, 64);
    AddComponentOptions(page, *this);
    return page.ShowModal();
}

AnsiString TBTVerzoegerung::GetInfoText() const
{
    return inherited::GetInfoText() + "\r= " + std::to_string(N);
}

void TBTVerzoegerung::SaveToStream(TWriter& writer)
{
    inherited::SaveToStream(writer);
    writer.WriteInteger(std::int32_t(N));
}

void TBTVerzoegerung::LoadFromStream(TReader& reader, int version)
{
    inherited::LoadFromStream(reader, version);
    RequireFittingPins(*this, 1, 1);
    // The buffer holds 100 entries.
    N = ReadChoice(reader, 1, kBufferSize, UnknownChoice::Refuse, TranslateU("Systemtakte"));
}

// Gives out the input level of n calls ago. With n = 3, the first three calls output 0 and store
// a, b and c in slots 1 to 3. On the fourth call WriteIndex is 1 again, r becomes 1 - 3 = -2 and
// then 1, and a comes out.
void TBTVerzoegerung::Calculate()
{
    // n is limited again here, so that no way of setting it can reach past the buffer.
    const int n = std::clamp(N, 1, kBufferSize);
    // Keeps both indexes inside the buffer; with WriteIndex at least 1, r cannot fall below 1 - n,
    // so adding n once is enough.
    if (WriteIndex < 1 || WriteIndex > kBufferSize)
        WriteIndex = 1;
    int r = WriteIndex - n;
    if (r < 1)
        r += n;
    // The slot must be read before it is written: in normal running both indexes name the same
    // slot, and the other order would pass the input straight through.
    WriteOutputLevel(0, Buffer[std::size_t(r - 1)]);
    Buffer[std::size_t(WriteIndex - 1)] = ReadInputLevel(0);
    ++WriteIndex;
    // Wraps at n and not at the buffer size, so the length of the ring is the delay itself. If N
    // is lowered during a run, an index beyond the new end returns to 1 after this call.
    if (WriteIndex > n)
        WriteIndex = 1;
}

// Clearing the buffer keeps levels of the last run from coming out during the first n calls of the
// next one.
void TBTVerzoegerung::ResetRun()
{
    WriteIndex = 1;
    Buffer.fill(0);
}

// ---- TBTPowerOnReset
// ----------------------------------------------------------------------------------------

void TBTPowerOnReset::Create()
{
    inherited::Create();
    SetInputCount(0);
    SetOutputCount(1);
    ShortName = "PON";
    HelpContext = 18540;
    // Not active yet, so Calculate does nothing until ResetRun arms the sequence.
    Active = Started = PhaseHigh = false;
    Stamp = 0;
}

AnsiString TBTPowerOnReset::GetDisplayName() const
{
    return Lang3("Power-On-Reset", "Power-On-Reset", "Reset à la mise\rsous tension");
}

void TBTPowerOnReset::NameOutputs()
{
    SetOutputNames({""});
}

void TBTPowerOnReset::PaintSymbol(QPainter& canvas)
{
    inherited::PaintSymbol(canvas);
    DrawCentredMark(canvas, *this, QStringLiteral("R"), 40);
}

void TBTPowerOnReset::LoadFromStream(TReader& reader, int version)
{
    inherited::LoadFromStream(reader, version);
    RequireFittingPins(*this, 0, 1);
}

// Runs one sequence after each ResetRun: HIGH, then LOW, then HIGH for good. If it is called on
// every tick from tick 0, the output goes LOW at tick 11 and HIGH again at tick 22.
void TBTPowerOnReset::Calculate()
{
    if (!Active)
        return;
    const std::uint32_t now = GetClock().TickCount();
    // The time starts with the first call and not in ResetRun, so a slow start of the run does not
    // shorten the first HIGH phase.
    if (!Started) {
        Stamp = now;
        Started = true;
    }
    // Unsigned differences stay right across the 49-day wrap of the tick count.
    if (PhaseHigh) {
        // With a stamp of 4294967290 and a count of 5 after the wrap, the difference is 11 and the
        // phase ends as it should.
        if (std::uint32_t(now - Stamp) > 10) {
            WriteOutputLogic(0, false);
            PhaseHigh = false;
            // The LOW phase is timed from the moment it really began, so a late call cannot
            // shorten it.
            Stamp = now;
        }
    } else if (std::uint32_t(now - Stamp) > 10) {
        WriteOutputLogic(0, true);
        PhaseHigh = true;
        // Ends the sequence; later calls return at the top and the output stays HIGH until the
        // next ResetRun.
        Active = false;
    }
}

void TBTPowerOnReset::ResetRun()
{
    Active = true;
    Started = false;
    // Must agree with the HIGH level written below, because Calculate chooses the next change by
    // this flag and does not read the output.
    PhaseHigh = true;
    WriteOutputLogic(0, true);
}

} // namespace mx
