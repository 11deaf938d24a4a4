/*
 * Gives the control components a common clock, sampling schedule, input filter, record format and
 * set of drawing helpers. A component takes one counter reading per step and passes it with its
 * own time reference to GridUpdate or MeasuredDue, which compare in counts and hand back dt in
 * seconds. The filter reads the counter itself and keeps its own reference, so it can run in steps
 * where no update is due. Save and Load pairs are purely positional and must change together.
 * Property rows are bound to the live fields through getters and setters, and drawing works in
 * offsets from the body centre.
 */
#include "components/control/control_common.h"

#include <cmath>
#include <numbers>

#include <QFontMetricsF>
#include <QPainter>
#include <QPolygonF>

#include "core/colors.h"
#include "core/folders.h"
#include "core/numtext.h"
#include "core/run_state.h"
#include "core/stream.h"
#include "core/translation.h"
#include "platform/clock.h"
#include "platform/real48.h"
#include "platform/rounding.h"
#include "platform/text.h"

namespace mx::control {

// ---- time base

std::int64_t CounterNow()
{
    return GetClock().PerformanceCounter();
}

// Both operands become Extended before the division, so fractions of a second survive. With a
// frequency of 1,000,000, 2,500 counts give 0.0025 s.
Extended CountsToSeconds(std::int64_t counts)
{
    return Extended(counts) / Extended(PerfFrequency());
}

std::int64_t SecondsToCounts(Extended seconds)
{
    return RoundEven(seconds * Extended(PerfFrequency()));
}

// ---- sample rate

namespace {

struct RateItem {
    const char* text;
    Extended seconds;
};

// The position in this table is what records store as the index, so inserting or reordering items
// would change the meaning of saved projects. The -1 of "Max" is not a duration: GridUpdate and
// MeasuredDue treat any value not above zero as "update in every step".
const RateItem kRates[kSampleRateCount] = {
    {"Max", -1},      {"1 ms", 0.001L}, {"2 ms", 0.002L}, {"5 ms", 0.005L}, {"10 ms", 0.01L},
    {"20 ms", 0.02L}, {"50 ms", 0.05L}, {"100 ms", 0.1L}, {"200 ms", 0.2L}, {"500 ms", 0.5L},
    {"1 s", 1},       {"2 s", 2},       {"5 s", 5},       {"10 s", 10},     {"30 s", 30},
    {"1 min", 60},    {"2 min", 120},   {"5 min", 300},   {"10 min", 600},  {"20 min", 1200},
    {"30 min", 1800},
};

} // namespace

const std::vector<AnsiString>& SampleRateTexts()
{
    // Built on the first call and kept for the life of the program, so the returned reference
    // stays valid for callers that hold on to it.
    static const std::vector<AnsiString> texts = [] {
        std::vector<AnsiString> t;
        for (const auto& r : kRates)
            t.emplace_back(r.text);
        return t;
    }();
    return texts;
}

Extended SampleRateSeconds(int index)
{
    if (index < 0 || index >= kSampleRateCount)
        return -1;
    // The table values as the 6-byte real holds them, so that a page choice and a stored value agree.
    return DecodeReal48(EncodeReal48(kRates[index].seconds));
}

// Sets index and Ts together so that they agree. An index outside the table falls back to 0, which
// makes Ts -1, before it is narrowed to 16 bits.
void TSampleRate::Select(int index)
{
    if (index < 0 || index >= kSampleRateCount)
        index = 0;
    Index = std::int16_t(index);
    Ts = SampleRateSeconds(index);
}

void TSampleRate::Save(TWriter& writer) const
{
    WriteReal48Raw(writer, Ts);
    WriteInt16Raw(writer, Index);
}

// Ts is taken from the record and not looked up again from the index, so the stored rate governs
// the run even if the index points elsewhere.
void TSampleRate::Load(TReader& reader, int version, bool shiftOld)
{
    Ts = ReadReal48Raw(reader);
    Index = ReadInt16Raw(reader);
    // Only the index moves, since Ts needs no conversion. An old index of 1 becomes 8, which is
    // "200 ms" in the present table.
    if (shiftOld && version < 3)
        Index = std::int16_t(Index + 7);
}

TComboProp* TSampleRate::AddRow(TPropPage& page)
{
    // A stored index outside the table is shown as item 0, because the combo needs a valid
    // position. The setter goes through Select, so a choice also replaces Ts.
    return page.AddComboRow(
        TranslateU("Abtastrate"),
        VarRef<int>([this] { return Index >= 0 && Index < kSampleRateCount ? int(Index) : 0; },
                    [this](const int& index) { Select(index); }),
        SampleRateTexts(), 64);
}

bool GridUpdate(std::int64_t now, std::int64_t& ref, Extended ts, Extended& dt)
{
    // The reference moves by one whole step and not to now, so lateness does not add up. With a
    // step of 1,000 counts, ref 5,000 and now 6,300, ref becomes 6,000 and the next update is due
    // at 7,000, not 7,300. After a long pause each call makes up one step only.
    if (ts > 0) {
        // Compared in whole counts, the unit the reference advances by: the stored Ts lies a hair off the
        // table value (0.1 s is a little above it), and the grid must not slip by a step for that.
        const std::int64_t step = SecondsToCounts(ts);
        if (now - ref < step)
            return false;
        dt = ts;
        ref += step;
        return true;
    }
    dt = CountsToSeconds(now - ref);
    ref = now;
    return true;
}

// Writes dt even when it answers false, and leaves ref alone, so the caller must move its
// reference after acting on a true result. Otherwise the next dt would count the same time again.
bool MeasuredDue(std::int64_t now, std::int64_t ref, Extended ts, Extended& dt)
{
    dt = CountsToSeconds(now - ref);
    if (ts <= 0)
        return true; // "Max": every step
    return now - ref >= SecondsToCounts(ts);
}

// ---- raw values

void WriteReal48Raw(TWriter& writer, Extended value)
{
    const Real48Bytes b = EncodeReal48(value);
    writer.Write(b.data(), b.size());
}

Extended ReadReal48Raw(TReader& reader)
{
    Real48Bytes b{};
    reader.Read(b.data(), b.size());
    return DecodeReal48(b);
}

// The bytes are split by hand, low byte first, so the record does not depend on the machine's byte
// order. Going through the unsigned type keeps negative values defined: -2 is 0xFFFE and is
// written as FE FF.
void WriteInt16Raw(TWriter& writer, std::int16_t value)
{
    const std::uint8_t b[2] = {std::uint8_t(std::uint16_t(value) & 0xFF), std::uint8_t(std::uint16_t(value) >> 8)};
    writer.Write(b, 2);
}

std::int16_t ReadInt16Raw(TReader& reader)
{
    std::uint8_t b[2] = {};
    reader.Read(b, 2);
    return std::int16_t(std::uint16_t(b[0] | (b[1] << 8)));
}

// ---- filter

namespace {
constexpr Extended kTwoPi = 2 * std::numbers::pi_v<long double>;
constexpr Extended kStageLimit = 1e20L;
} // namespace

// A new filter has a corner frequency of 10 Hz, held as about 62.8 1/s.
TFilter::TFilter() : Omega(kTwoPi * 10) {}

// Each stage moves towards its input by the fraction k = dt · Omega, and stage i takes the value
// stage i - 1 has just received. At 10 Hz and 1 ms, k is about 0.063, so a jump from 0 to 1 puts
// 0.063 in the first stage and 0.004 in the second. When disabled, x passes through and neither
// the stages nor TimeRef change.
Extended TFilter::FilterSample(Extended x)
{
    if (!Enabled)
        return x;
    const std::int64_t now = CounterNow();
    const Extended k = CountsToSeconds(now - TimeRef) * Omega;
    TimeRef = now;
    for (int i = 0; i < 4; ++i) {
        const Extended u = i == 0 ? x : Stages[i - 1];
        Extended s = Stages[i] + k * (u - Stages[i]);
        // When k exceeds 1 a stage overshoots its input, and beyond 2 the deviation grows from
        // step to step. The limit on both sides keeps the stored values finite.
        if (s > kStageLimit)
            s = kStageLimit;
        if (s < -kStageLimit)
            s = -kStageLimit;
        Stages[i] = s;
    }
    return Stages[3];
}

void TFilter::Reset()
{
    // Without a fresh reference the first sample after a reset would see all the time since the
    // last one as its dt, and so a huge k.
    TimeRef = CounterNow();
    for (int i = 0; i < StageCount && i < kSlots; ++i)
        Stages[i] = 0;
}

// Only the settings are stored. Stages and TimeRef belong to a run and are set up by Reset.
void TFilter::Save(TWriter& writer) const
{
    writer.WriteInteger(std::int32_t(Mode));
    writer.WriteBoolean(Enabled);
    writer.WriteFloat(Omega);
    writer.WriteInteger(std::int32_t(Reserved));
    writer.WriteInteger(std::int32_t(StageCount));
}

void TFilter::Load(TReader& reader)
{
    Mode = reader.ReadInteger();
    Enabled = reader.ReadBoolean();
    Omega = reader.ReadFloat();
    Reserved = std::uint8_t(reader.ReadInteger());
    const int stages = reader.ReadInteger();
    // Files of the program always hold 4; anything else must not let Reset reach beyond the slots.
    StageCount = stages < 1 ? 1 : (stages > kSlots ? kSlots : stages);
}

void TFilter::AddRows(TPropPage& page)
{
    page.AddCaptionRow(TranslateU("Filter"));
    page.AddCheckRow(TranslateU("Aktivieren"), Enabled);
    // The row shows hertz while the field holds 1/s, so both directions convert by 2π: 62.83 is
    // shown as 10.
    page.AddEditRow(TranslateU("Filter") + " fo [Hz]",
                    EditedNumber(VarRef<Extended>([this] { return Omega / kTwoPi; },
                                                [this](const Extended& fo) { Omega = fo * kTwoPi; })),
                    0, 64);
}

// ---- pages

int EditDynamicElement(TIOBauteil& c, TSampleRate& rate, TFilter* filter,
                       const std::function<void(TPropPage&)>& ownRows)
{
    // The rows hold references to the element, its rate and its filter. The page is local and
    // modal, so these references are not used after the call returns.
    TPropPage page;
    page.Caption = c.GetLabel();
    page.HelpContext = c.HelpContext;
    rate.AddRow(page);
    if (ownRows)
        ownRows(page);
    if (filter)
        filter->AddRows(page);
    AddComponentOptions(page, c);
    return page.ShowModal();
}

// The label goes through GetLabel and SetLabel, whereas the run-time flag is bound to the field
// directly. The two conditions are passed as functions, so the page can ask for the state when it
// needs it.
void AddComponentOptions(TPropPage& page, TIOBauteil& c)
{
    page.AddOptionsSection(
        VarRef<AnsiString>([&c] { return c.GetLabel(); }, [&c](const AnsiString& s) { c.SetLabel(s); }),
        VarRef<bool>(c.AdjustableAtRunTime), [] { return RunActive(); }, [] { return IsRuntimeMode(); });
}

// ---- records

void RequirePinRange(const TIOBauteil& c, int minInputs, int maxInputs, int minOutputs, int maxOutputs)
{
    // Both ends of each range are allowed. Inputs and outputs are passed as separate results, so
    // that a refusal can tell which side does not fit.
    RequireFittingPins(c, c.InputCount >= minInputs && c.InputCount <= maxInputs,
                       c.OutputCount >= minOutputs && c.OutputCount <= maxOutputs);
}

void NameInputPins(TIOBauteil& c, const std::function<AnsiString(int)>& name)
{
    for (int i = 0; i < c.InputCount; ++i)
        c.Inputs[i]->Name = name(i);
}

void NameOutputPins(TIOBauteil& c, const std::function<AnsiString(int)>& name)
{
    for (int i = 0; i < c.OutputCount; ++i)
        c.Outputs[i]->Name = name(i);
}

QString StateSection(const TIOBauteil& c, const AnsiString& sheetPath)
{
    return AnsiToQ(sheetPath + "." + c.Designator());
}

// ---- symbols

TColor MarkInk(const TIOBauteil& c)
{
    // Monochrome is tested first, so a selected component is still drawn black in a black and
    // white print.
    if (c.Monochrome)
        return kClBlack;
    return c.Selected ? kClRed : c.SymbolColor;
}

QPointF BodyCentre(const TIOBauteil& c)
{
    return QPointF((c.Body.Left + c.Body.Right) / 2.0, (c.Body.Top + c.Body.Bottom) / 2.0);
}

void DrawPolyline(QPainter& canvas, const TIOBauteil& c, TColor color, const std::vector<QPointF>& points)
{
    const QPointF o = BodyCentre(c);
    QPolygonF line;
    for (const QPointF& p : points)
        line << o + p;
    // Pen and brush are restored afterwards, so that a mark does not affect what the caller draws
    // next.
    canvas.save();
    canvas.setPen(QPen(WinColor(c.Monochrome ? kClBlack : color), 2));
    canvas.setBrush(Qt::NoBrush);
    canvas.drawPolyline(line);
    canvas.restore();
}

void DrawPolyline(QPainter& canvas, const TIOBauteil& c, TColor color, std::initializer_list<QPointF> points)
{
    // Naming the vector type selects the other overload; passing the list on as it is would call
    // this function again.
    DrawPolyline(canvas, c, color, std::vector<QPointF>(points));
}

void DrawFrame(QPainter& canvas, const TIOBauteil& c, TColor color, QPointF topLeft, QPointF bottomRight)
{
    const QPointF o = BodyCentre(c);
    canvas.save();
    canvas.setPen(QPen(WinColor(c.Monochrome ? kClBlack : color), 2));
    canvas.setBrush(Qt::NoBrush);
    canvas.drawRect(QRectF(o + topLeft, o + bottomRight));
    canvas.restore();
}

void DrawMarkText(QPainter& canvas, const TIOBauteil& c, const QString& text, int height, QPointF offset,
                  bool italic)
{
    canvas.save();
    canvas.setFont(SymbolFont(height, italic));
    canvas.setPen(WinColor(MarkInk(c)));
    canvas.setBrush(Qt::NoBrush);
    // The font must be set before it is measured. drawText takes the baseline, so the ascent is
    // added to make the offset mean the top of the text.
    const QFontMetricsF fm(canvas.font());
    const QPointF p = BodyCentre(c) + offset;
    canvas.drawText(QPointF(p.x(), p.y() + fm.ascent()), text);
    canvas.restore();
}

void DrawSketch(QPainter& canvas, const TIOBauteil& c, std::initializer_list<QPointF> points)
{
    // The points must lie within the frame to look right. It is 80 by 80 units, centred 14 above
    // the body centre, as y grows downwards.
    DrawPolyline(canvas, c, kSketchRed, points);
    DrawFrame(canvas, c, kClBlack, QPointF(-40, -54), QPointF(40, 26));
}

AnsiString NumberText(Extended value)
{
    return ValueToStr(value);
}

} // namespace mx::control
