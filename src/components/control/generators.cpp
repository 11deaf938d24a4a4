/*
 * Produces signals from elapsed time or random numbers: periodic waves, a pulse train, a single
 * ramp and a random value. ResetRun takes the starting time or seeds the random source, and must
 * run before the first Calculate, which measures from that time. Calculate then advances one step,
 * reading inputs and writing outputs by list index, so the pin order set in NameInputs and
 * NameOutputs and the indices used here belong together. As time comes from a counter and not from
 * the number of steps, the speed of the signals does not depend on how often the steps come.
 */
#include "components/control/generators.h"

#include <cmath>
#include <cstdlib>
#include <numbers>
#include <string>

#include <QPainter>

#include "core/colors.h"
#include "core/folders.h"
#include "core/run_state.h"
#include "core/stream.h"
#include "core/translation.h"

namespace mx {

using namespace control;

MX_CLASS_IMPL(TBTFktGenerator)
MX_CLASS_IMPL(TBTPulse)
MX_CLASS_IMPL(TBTRampenGenerator)
MX_CLASS_IMPL(TBTRandom)

namespace {

constexpr double kTwoPi = 2 * std::numbers::pi;

// Seconds since the previous step's reading, which becomes the current one.
double StepSeconds(std::int64_t& lastTime)
{
    const std::int64_t now = CounterNow();
    const double dt = double(CountsToSeconds(now - lastTime));
    lastTime = now;
    return dt;
}

// Outputs of the function generator in list order (the last one is drawn at the top).
enum FunctionOutput { kDwn = 0, kRup = 1, kTri = 2, kRec = 3, kSin = 4 };
// Outputs of the ramp generator in list order.
enum RampOutput { kRampRun = 0, kRampT = 1, kRampY = 2 };

} // namespace

// ---- TBTFktGenerator
// -----------------------------------------------------------------------------------------------

void TBTFktGenerator::Create()
{
    inherited::Create();
    SetInputCount(2);
    SetOutputCount(5);
    ShortName = LanguageIndex() == kFrench ? "GS" : "SG";
    HelpContext = 18445;
}

AnsiString TBTFktGenerator::GetDisplayName() const
{
    return Lang3("Signalgenerator", "Signal generator", "Générateur\rde signal");
}

void TBTFktGenerator::NameInputs()
{
    SetInputNames({"f", "A"});
}

void TBTFktGenerator::NameOutputs()
{
    SetOutputNames({"DWN", "RUP", "TRI", "REC", "SIN"});
}

void TBTFktGenerator::PaintSymbol(QPainter& canvas)
{
    inherited::PaintSymbol(canvas);
    // Each output's wave, 30 units inside the body edge on the output side and 28 units wide.
    const QPointF o = BodyCentre(*this);
    const double half = (Body.Right - Body.Left) / 2.0;
    // With a body half-width of 60 the wave runs from 2 to 30 when the outputs are on the right,
    // and from -30 to -2 when mirrored.
    const double left = Mirrored ? -half + 30 : half - 30 - 28;
    for (int i = 0; i < OutputCount && i < 5; ++i) {
        const double y = Outputs[i]->Position.y() - o.y();
        std::vector<QPointF> wave;
        switch (i) {
        case kSin:
            // Fifteen points 2 units apart span one full period over the 28 units. The minus sign
            // turns the first half-wave upwards, as y grows downwards on the canvas.
            for (int k = 0; k <= 14; ++k)
                wave.emplace_back(left + 2 * k, y - 8 * std::sin(kTwoPi * k / 14));
            break;
        case kRec:
            wave = {{left, y}, {left, y - 8}, {left + 14, y - 8}, {left + 14, y + 8}, {left + 28, y + 8},
                    {left + 28, y}};
            break;
        case kTri:
            wave = {{left, y}, {left + 7, y - 8}, {left + 21, y + 8}, {left + 28, y}};
            break;
        case kRup:
            wave = {{left, y + 8}, {left + 28, y - 8}, {left + 28, y + 8}};
            break;
        default:
            wave = {{left, y - 8}, {left + 28, y + 8}, {left + 28, y - 8}};
            break;
        }
        DrawPolyline(canvas, *this, MarkInk(*this), wave);
    }
}

void TBTFktGenerator::ResetRun()
{
    WriteOutputAnalog(kDwn, 0);
    // The first step measures from here, so that time spent before the run does not enter the
    // phase.
    LastTime = CounterNow();
    Phase = 0;
}

void TBTFktGenerator::Calculate()
{
    // Phase counts seconds within the current period, not a fraction of it. When f changes, the
    // same seconds give another x: 0.5 s is x = 0.5 at 1 Hz and 0.75 at 1.5 Hz.
    Phase += StepSeconds(LastTime);
    double f = double(ReadInputAnalog(0));
    // Zero and negative frequencies are raised too, which keeps the division below valid and
    // limits the period to 1000 s.
    if (f < 0.001)
        f = 0.001;
    const Extended a = ReadInputAnalog(1);
    const double period = 1 / f;
    if (Phase > period)
        Phase -= period; // one period per step: a late step leaves x above 1 for a while
    const double x = Phase / period;
    // The waves swing between -a and a. With a = 2 and x = 0.25, r is 0.5 and the outputs are SIN
    // 2, REC 2, TRI 0, RUP -1 and DWN 1.
    const Extended r = a * x;
    const Extended sine = a * std::sin(kTwoPi * x);
    WriteOutputAnalog(kSin, sine);
    WriteOutputAnalog(kRec, sine >= 0 ? a : -a);
    // For a positive a the sign of the sine tells the half of the period: in the first the
    // triangle climbs from -a to a, in the second it falls back, and both formulas give a at x =
    // 0.5.
    WriteOutputAnalog(kTri, sine >= 0 ? 4 * r - a : 4 * (a - r) - a);
    WriteOutputAnalog(kRup, 2 * r - a);
    WriteOutputAnalog(kDwn, a - 2 * r);
}

void TBTFktGenerator::LoadFromStream(TReader& reader, int version)
{
    inherited::LoadFromStream(reader, version);
    RequireFittingPins(*this, 2, 5);
}

// ---- TBTPulse
// ------------------------------------------------------------------------------------------------------

void TBTPulse::Create()
{
    inherited::Create();
    SetInputCount(2);
    SetOutputCount(1);
    ShortName = "PG";
    HelpContext = 18296;
}

AnsiString TBTPulse::GetDisplayName() const
{
    return Lang3("Pulsgenerator", "Pulse generator", "Générateur\rde impulsion");
}

void TBTPulse::NameInputs()
{
    SetInputNames({"TH", "TL"});
}

void TBTPulse::NameOutputs()
{
    SetOutputNames({"CLK"});
}

void TBTPulse::PaintSymbol(QPainter& canvas)
{
    inherited::PaintSymbol(canvas);
    DrawPolyline(canvas, *this, MarkInk(*this),
                 {{-25, 10}, {-20, 10}, {-20, -10}, {-10, -10}, {-10, 10}, {0, 10}, {0, -10}, {10, -10},
                  {10, 10}, {20, 10}, {20, -10}, {25, -10}});
}

// A run begins LOW, so the first pulse comes after a full "TL".
void TBTPulse::ResetRun()
{
    WriteOutputLogic(0, false);
    LastTime = CounterNow();
    Elapsed = 0;
    High = false;
}

void TBTPulse::Calculate()
{
    // Elapsed is the time spent at the present level, which High records.
    Elapsed += StepSeconds(LastTime);
    double th = double(ReadInputAnalog(0));
    double tl = double(ReadInputAnalog(1));
    // A negative time counts as 0. Left negative, it would make the subtraction below add time to
    // Elapsed.
    if (th < 0)
        th = 0;
    if (tl < 0)
        tl = 0;
    if (High) {
        if (Elapsed > th) {
            // The time is subtracted instead of clearing Elapsed, so that a late step does not
            // lengthen the period: with "TH" at 0.1 s and a switch at 0.103 s, 0.003 s already
            // count towards the LOW time. A step switches at most once, so times shorter than a
            // step give at most one change per step.
            Elapsed -= th;
            High = false;
            WriteOutputLogic(0, false);
        }
    } else if (Elapsed > tl) {
        Elapsed -= tl;
        High = true;
        WriteOutputLogic(0, true);
    }
}

void TBTPulse::LoadFromStream(TReader& reader, int version)
{
    inherited::LoadFromStream(reader, version);
    RequireFittingPins(*this, 2, 1);
}

// ---- TBTRampenGenerator
// --------------------------------------------------------------------------------------------

void TBTRampenGenerator::Create()
{
    inherited::Create();
    SetInputCount(5);
    SetOutputCount(3);
    ShortName = "RG";
    HelpContext = 18446;
}

AnsiString TBTRampenGenerator::GetDisplayName() const
{
    return Lang3("Rampengenerator", "Ramp generator", "Rampe");
}

void TBTRampenGenerator::NameInputs()
{
    SetInputNames({"Y1", "Y2", "T", "Y0", "|RUN"});
}

void TBTRampenGenerator::NameOutputs()
{
    SetOutputNames({"RUN", "T", "Y"});
}

void TBTRampenGenerator::PaintSymbol(QPainter& canvas)
{
    inherited::PaintSymbol(canvas);
    DrawPolyline(canvas, *this, MarkInk(*this), {{-25, 15}, {-12, 15}, {12, -15}, {25, -15}});
}

void TBTRampenGenerator::ResetRun()
{
    // The order of the outputs is "RUN", "T", "Y", as in RampOutput.
    WriteOutputAnalog(kRampRun, 0);
    StartTime = CounterNow();
    Elapsed = 0;
    RampRunning = false;
    // With LastRun false, an input that is HIGH at the start counts as a rising edge. One that is
    // LOW at the start is no edge, so a ramp then needs HIGH first and LOW after it.
    LastRun = false;
}

void TBTRampenGenerator::Calculate()
{
    const bool run = ReadInputLogic(4);
    // A change of "|RUN" takes up the whole step; a ramp writes its first "Y" in the step after
    // the falling edge.
    if (run != LastRun) {
        LastRun = run;
        if (run) { // a rising edge stops a ramp (and confirms idle in the first step of a run)
            RampRunning = false;
            WriteOutputLogic(kRampRun, false);
        } else {
            StartTime = CounterNow();
            RampRunning = true;
            WriteOutputLogic(kRampRun, true);
            // Start, end and duration are held from the edge on, so changes at "Y1", "Y2" and "T"
            // do not bend a ramp under way.
            RampStart = ReadInputAnalog(0);
            RampEnd = ReadInputAnalog(1);
            RampTime = ReadInputAnalog(2);
        }
        return;
    }
    if (RampRunning) {
        // Measured from the start of the ramp and not summed from steps, so no rounding error
        // builds up.
        const Extended t = CountsToSeconds(CounterNow() - StartTime);
        Elapsed = double(t);
        // With "Y1" = 2, "Y2" = 10 and "T" = 4, one second gives 2 + 1 / 4 * 8 = 4. A duration of
        // 0 can pass this test when t is 0 as well; the end value is then used directly, as the
        // quotient would be 0 / 0.
        if (RampTime >= t) {
            WriteOutputAnalog(kRampY, RampTime == 0 ? RampEnd : RampStart + t / RampTime * (RampEnd - RampStart));
            WriteOutputAnalog(kRampT, t);
        } else {
            // The duration is over: "RUN" goes LOW and "T" shows the full duration, not the
            // slightly later t. "Y" keeps its last value for this step and follows "Y0" from the
            // next one on.
            WriteOutputLogic(kRampRun, false);
            RampRunning = false;
            WriteOutputAnalog(kRampT, RampTime);
        }
        return;
    }
    // Idle: "Y" follows "Y0".
    WriteOutputAnalog(kRampY, ReadInputAnalog(3));
}

void TBTRampenGenerator::LoadFromStream(TReader& reader, int version)
{
    inherited::LoadFromStream(reader, version);
    RequireFittingPins(*this, 5, 3);
}

// ---- TBTRandom
// -----------------------------------------------------------------------------------------------------

void TBTRandom::Create()
{
    inherited::Create();
    SetInputCount(0);
    SetOutputCount(1);
    ShortName = "RND";
    HasPropertyPage = true;
    HelpContext = 18545;
    Digital = false;
    RangeMin = 0;
    RangeMax = 1;
}

AnsiString TBTRandom::GetDisplayName() const
{
    return Lang3("Random\rZufallswert", "Random", "Aléatoire");
}

void TBTRandom::NameOutputs()
{
    if (!Digital) {
        SetOutputNames({"A"});
        return;
    }
    // "B0" at the top, which is the last output of the list.
    const int k = OutputCount;
    NameOutputPins(*this, [k](int i) { return "B" + std::to_string(k - 1 - i); });
}

void TBTRandom::PaintSymbol(QPainter& canvas)
{
    inherited::PaintSymbol(canvas);
    DrawMarkText(canvas, *this, QStringLiteral("?"), 40, QPointF(-10, -34));
}

void TBTRandom::ResetRun()
{
    // The seed is the low 32 bits of the counter, so runs started at different times normally give
    // different sequences.
    m_random.seed(std::uint32_t(CounterNow()));
    StepCount = 0;
}

void TBTRandom::Calculate()
{
    // A new value comes with every fifth step, the first one in the fifth step of a run; in
    // between the outputs keep theirs.
    if (++StepCount < 5)
        return;
    StepCount = 0;
    if (Digital) {
        // The number of integers from RangeMin to RangeMax, both included: 0..7 gives 8. Widened
        // to 64 bits before subtracting, so that distant bounds do not overflow. It is 0 when
        // RangeMax is one below RangeMin; n - 1 would then wrap to a huge unsigned bound, so r is
        // set to 0 without drawing.
        const std::int64_t n = std::llabs(std::int64_t(RangeMax) - RangeMin + 1);
        const std::int64_t r =
            n == 0 ? 0 : std::int64_t(std::uniform_int_distribution<std::uint64_t>(0, std::uint64_t(n - 1))(m_random));
        // A negative value turns into its two's complement, of which the outputs show the low
        // bits: -3 on four outputs is 1101. The bit < 32 test keeps the shift within the width of
        // v, beyond which it is undefined.
        const std::uint32_t v = std::uint32_t(r + RangeMin);
        const int k = OutputCount;
        for (int bit = 0; bit < k; ++bit)
            WriteOutputLogic(k - 1 - bit, bit < 32 && ((v >> bit) & 1u));
    } else {
        // u lies from 0 up to but not including 1. With the range -2..3 the width is 5, and u =
        // 0.5 gives 0.5.
        const double u = std::generate_canonical<double, 53>(m_random);
        const double width = std::fabs(double(RangeMax) - double(RangeMin));
        WriteOutputAnalog(0, Extended(u * width + RangeMin));
    }
}

// Counts the halvings down to 1: 5 goes to 2 and 1, which makes 3 bits, while 255 gives 8 and 256
// gives 9. For 1, 0 and negative maxima the loop does not run and the result is 1 bit.
int TBTRandom::BitCount(int rangeMax)
{
    int k = 1;
    for (int b = rangeMax; b > 1; b /= 2)
        ++k;
    return k;
}

int TBTRandom::EditProperties()
{
    TPropPage page;
    page.Caption = GetDisplayName();
    page.HelpContext = HelpContext;
    int output = Digital ? 1 : 0;
    // The output's form and bit count lay out the pins: kept while a run holds them (a page of a compiled
    // program too), so a digital range changed then gives as many bits of its value as there are outputs, and
    // is stored so.
    const bool structural = !mx::RunActive() && !IsRuntimeMode();
    if (structural)
        page.AddComboRow(TranslateU("Ausgang"), output, {TranslateU("Analog"), TranslateU("Digital")}, 90);
    // Kept because the row below edits RangeMax itself; the comparison after the page needs the
    // former value.
    const int shownMax = RangeMax;
    page.AddSpinRow(TranslateU("Bereich") + " [min]", RangeMin, -99999, 99999, 64);
    page.AddSpinRow(TranslateU("Bereich") + " [max]", RangeMax, -99999, 99999, 64);
    const int result = page.ShowModal();
    // Laid out anew only when the form or the maximum was changed here: a count a run left stays with its wires
    // through a page left unchanged.
    if (!structural || result != kPropOk || ((output == 1) == Digital && RangeMax == shownMax))
        return result;
    Digital = output == 1;
    SetOutputCount(Digital ? BitCount(RangeMax) : 1);
    NameOutputs(); // the count may stay while the form changes
    DoLayout();
    return result;
}

void TBTRandom::SaveToStream(TWriter& writer)
{
    inherited::SaveToStream(writer);
    writer.WriteBoolean(Digital);
    writer.WriteInteger(std::int32_t(RangeMin));
    writer.WriteInteger(std::int32_t(RangeMax));
}

void TBTRandom::LoadFromStream(TReader& reader, int version)
{
    inherited::LoadFromStream(reader, version);
    // Read in the order SaveToStream writes, and before the pin check, which depends on Digital.
    Digital = reader.ReadBoolean();
    RangeMin = reader.ReadInteger();
    RangeMax = reader.ReadInteger();
    // A digital count need not be the range's: the range may have been changed during a run, which keeps the
    // pins. Any count of bits of the value is one the step can write.
    RequireFittingPins(*this, InputCount == 0,
                       Digital ? OutputCount >= 1 && OutputCount <= kMaxBits : OutputCount == 1);
    // The names depend on Digital, which is known just now, so they are set again after the
    // inherited loading and before the layout.
    NameOutputs();
    DoLayout();
}

AnsiString TBTRandom::GetInfoText() const
{
    if (Digital)
        return inherited::GetInfoText() + "\rdigital";
    return inherited::GetInfoText() + "\r" + std::to_string(RangeMin) + "..." + std::to_string(RangeMax);
}

} // namespace mx
