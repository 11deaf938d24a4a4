#include "components/control/measure.h"

#include <QPainter>

#include "core/stream.h"
#include "core/translation.h"
#include "platform/real48.h"
#include "platform/rounding.h"

namespace mx {

using namespace control;

MX_CLASS_IMPL(TBTMittelwert)
MX_CLASS_IMPL(TBTFreqCount)

namespace {

struct MeanRate {
    const char* text;
    Extended seconds;
};

const MeanRate kMeanRates[TBTMittelwert::kRateCount] = {
    {"0.1 s", 0.1L}, {"0.2 s", 0.2L}, {"0.5 s", 0.5L}, {"1 s", 1},      {"2 s", 2},         {"5 s", 5},
    {"10 s", 10},    {"30 s", 30},    {"1 min", 60},   {"2 min", 120},  {"5 min", 300},     {"10 min", 600},
    {"20 min", 1200}, {"30 min", 1800},
};

// Gate of the frequency counter: 100,000 units of 10 µs.
constexpr std::int64_t kGateUnits = 100000;

} // namespace

// ---- TBTMittelwert
// -------------------------------------------------------------------------------------------------

void TBTMittelwert::Create()
{
    inherited::Create();
    SetInputCount(1);
    SetOutputCount(1);
    ShortName = Lang3("MW", "MV", "VM");
    HasPropertyPage = true;
    WantsTick = true;
    HelpContext = 18435;
    RateIndex = 0;
    SetSampleInterval(RateSeconds(0));
    SampleCount = 2;
    FillIndex = 0;
    Filling = true;
}

AnsiString TBTMittelwert::GetDisplayName() const
{
    return Lang3("Mittelwert", "Mean value", "Valeur moyenne");
}

void TBTMittelwert::NameInputs()
{
    SetInputNames({"E"});
}

void TBTMittelwert::NameOutputs()
{
    SetOutputNames({"A"});
}

void TBTMittelwert::PaintSymbol(QPainter& canvas)
{
    inherited::PaintSymbol(canvas);
    DrawMarkText(canvas, *this, QString::fromLatin1(Lang3("MW", "MV", "VM").c_str()), 40, QPointF(-32, -34));
}

Extended TBTMittelwert::RateSeconds(int index)
{
    if (index < 0 || index >= kRateCount)
        index = 0;
    return kMeanRates[index].seconds;
}

void TBTMittelwert::SetSampleInterval(Extended seconds)
{
    SampleSeconds = DecodeReal48(EncodeReal48(seconds));
    TicksPerSample = std::uint16_t(RoundEven(SampleSeconds * 20));
    TickCounter = std::uint16_t(TicksPerSample - 1);
}

void TBTMittelwert::ResetRun()
{
    WriteOutputAnalog(0, ReadInputAnalog(0));
    TickCounter = std::uint16_t(TicksPerSample - 1); // the first sample comes with the first tick
    Filling = true;
    FillIndex = 0;
    Samples.fill(0);
}

void TBTMittelwert::TimerTick()
{
    ++TickCounter;
    if (TickCounter != TicksPerSample)
        return;
    const int n = SampleCount;
    ++FillIndex;
    Samples[std::size_t(FillIndex)] = ReadInputAnalog(0);
    const int count = Filling ? FillIndex : n;
    Extended sum = 0;
    for (int i = 1; i <= count; ++i)
        sum += Samples[std::size_t(i)];
    WriteOutputAnalog(0, sum / count);
    if (Filling && FillIndex == n)
        Filling = false;
    if (FillIndex >= n)
        FillIndex = 0; // the next sample overwrites the oldest
    TickCounter = 0;
}

int TBTMittelwert::EditProperties()
{
    TPropPage page;
    page.Caption = GetLabel();
    page.HelpContext = HelpContext;
    std::vector<AnsiString> items;
    for (const auto& r : kMeanRates)
        items.emplace_back(r.text);
    // A rate the list lacks shows no entry; its interval stays unless one is chosen.
    int rate = KnownChoice(RateIndex, kRateCount) ? RateIndex : -1;
    page.AddComboRow(TranslateU("Abtastrate"), rate, items, 64);
    page.AddSpinRow(TranslateU("Anzahl der Messwerte zur Bildung des Mittelwertes"), SampleCount, 2, kMaxSamples,
                    64);
    AddComponentOptions(page, *this);
    const int result = page.ShowModal();
    // OK: the selected interval, and a fresh filling phase from the current input. Cancel leaves the interval
    // and the samples gathered so far.
    if (result == kPropOk) {
        if (KnownChoice(rate, kRateCount)) {
            RateIndex = std::int16_t(rate);
            SetSampleInterval(RateSeconds(rate));
        }
        ResetRun();
    }
    return result;
}

void TBTMittelwert::SaveToStream(TWriter& writer)
{
    inherited::SaveToStream(writer);
    WriteReal48Raw(writer, SampleSeconds);
    WriteInt16Raw(writer, RateIndex);
    writer.WriteInteger(std::int32_t(SampleCount));
}

void TBTMittelwert::LoadFromStream(TReader& reader, int version)
{
    inherited::LoadFromStream(reader, version);
    RequireFittingPins(*this, 1, 1);
    const Extended seconds = ReadReal48Raw(reader);
    // The interval read is the one that runs; a rate the list lacks names none of it.
    RateIndex = std::int16_t(
        StoredChoice(ReadInt16Raw(reader), 0, kRateCount - 1, UnknownChoice::Keep, TranslateU("Abtastrate")));
    // The buffer holds 1000 samples: a larger N would write beyond it.
    const int n = ReadChoice(reader, 1, kMaxSamples, UnknownChoice::Refuse,
                             TranslateU("Anzahl der Messwerte zur Bildung des Mittelwertes"));
    SampleCount = n;
    SetSampleInterval(seconds);
}

// ---- TBTFreqCount
// --------------------------------------------------------------------------------------------------

void TBTFreqCount::Create()
{
    inherited::Create();
    SetInputCount(1);
    SetOutputCount(1);
    ShortName = "FC";
    HelpContext = 18510;
    // As if the input had been HIGH: an open input (which reads HIGH) gives no edge in the first run.
    LastLevel = true;
    LastEdgeTime = 0;
}

AnsiString TBTFreqCount::GetDisplayName() const
{
    return Lang3("Frequenzzähler", "Frequency\rcounter", "Compteur\rfréquence");
}

void TBTFreqCount::NameInputs()
{
    SetInputNames({"CLK"});
}

void TBTFreqCount::NameOutputs()
{
    SetOutputNames({"f"});
}

void TBTFreqCount::PaintSymbol(QPainter& canvas)
{
    inherited::PaintSymbol(canvas);
    DrawMarkText(canvas, *this, QStringLiteral("f"), 60, QPointF(-10, -42), true);
}

void TBTFreqCount::ResetRun()
{
    EdgeCount = 0;
    WriteOutputAnalog(0, 0);
    PeriodFrequency = 0;
    GateStart = CounterNow(); // the level and the last edge carry over from the previous run
}

void TBTFreqCount::Calculate()
{
    const std::int64_t now = CounterNow();
    const bool level = ReadInputLogic(0);
    if (level && level != LastLevel) {
        if (LastEdgeTime != now) {
            const Extended p = CountsToSeconds(now - LastEdgeTime);
            PeriodFrequency = (9999 / p + PeriodFrequency) / 10000;
        }
        ++EdgeCount;
        LastEdgeTime = now;
    }
    LastLevel = level;
    const std::int64_t gate = RoundEven(CountsToSeconds(now - GateStart) * kGateUnits);
    if (gate < kGateUnits)
        return;
    WriteOutputAnalog(0, PeriodFrequency > 100 ? Extended(EdgeCount) : PeriodFrequency);
    EdgeCount = 0;
    GateStart = now;
}

void TBTFreqCount::LoadFromStream(TReader& reader, int version)
{
    inherited::LoadFromStream(reader, version);
    RequireFittingPins(*this, 1, 1);
}

} // namespace mx
