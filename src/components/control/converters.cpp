/*
 * Converts between analog values and bit codes on logic pins, and steps two clocked analog
 * components, an accumulator and a delay line. ResetRun prepares what Calculate relies on: the
 * converters derive their span or step width there from the stored range, and the clocked
 * components clear their value or cells. Calculate then performs one step, reading inputs by fixed
 * index and finding a falling clock edge by comparing the level with LastClock. Loading runs the
 * inherited part first, then checks the pin counts, then reads the component's own data in the
 * order it was saved.
 */
#include "components/control/converters.h"

#include <algorithm>
#include <cstdio>
#include <string>

#include <QFontMetricsF>
#include <QPainter>

#include "core/folders.h"
#include "core/numtext.h"
#include "core/run_state.h"
#include "core/stream.h"
#include "core/translation.h"
#include "platform/ini_file.h"
#include "platform/rounding.h"

namespace mx {

using namespace control;

MX_CLASS_IMPL(TBTADC)
MX_CLASS_IMPL(TBTDAC)
MX_CLASS_IMPL(TBT_Inkretment)
MX_CLASS_IMPL(TBT_AnalogDelay)

namespace {

constexpr int kDefaultBits = 8;
constexpr int kMaxBits = 16;

// The range is divided by the number of steps between codes, one less than the number of codes, so
// that the top code lands on Maximum: 0..5 at 8 bits gives 5 / 255, about 0.0196. bits must be at
// least 1, as 0 would make the divisor 0.
Extended StepWidth(const TConverterRange& r, int bits)
{
    return (r.Maximum - r.Minimum) / Extended((1 << bits) - 1);
}

// "A/D" or "D/A" ("A/N", "N/A" in French), centred by the width of the German text, top 30 above the centre.
void PaintConverterMark(QPainter& canvas, const TIOBauteil& c, const char* german, const char* french)
{
    const int lang = LanguageIndex();
    // In other languages the symbol stays without a mark.
    if (lang != kGerman && lang != kEnglish && lang != kFrench)
        return;
    // The font is set just to measure the text at the size it is drawn in below; save and restore
    // keep that change from the caller's canvas.
    canvas.save();
    canvas.setFont(SymbolFont(50));
    const double width = QFontMetricsF(canvas.font()).horizontalAdvance(QString::fromLatin1(german));
    canvas.restore();
    DrawMarkText(canvas, c, QString::fromLatin1(lang == kFrench ? french : german), 50, QPointF(-width / 2, -30));
}

AnsiString RangeInfo(const AnsiString& inherited, const TConverterRange& r, int bits)
{
    char top[16];
    // The highest code with leading zeros: 8 bits give 00FF, 16 bits give FFFF.
    std::snprintf(top, sizeof top, "%04X", unsigned((1u << bits) - 1));
    return inherited + "\r" + ValueToStr(r.Minimum) + " ... " + ValueToStr(r.Maximum) + "\r0000h ... " + top + "h";
}

// The converter page: the resolution (outside runs and runtime mode), the range, the options. Everything
// applies on OK (the resolution through `bits`); a bound only when its text was edited. Returns the modal
// result.
int EditConverter(TIOBauteil& c, TConverterRange& range, int& bits)
{
    TPropPage page;
    page.Caption = c.GetLabel();
    page.HelpContext = c.HelpContext;
    // Without this row bits keeps the count the caller passed in, so the caller may set its pin
    // count from it whatever the page returns.
    if (!RunActive() && !IsRuntimeMode())
        page.AddSpinRow(TranslateU("Auflösung") + " [bit]", bits, 2, kMaxBits, 64);
    page.AddRangeRow(TranslateU("Bereich") + " [min/max]", EditedNumber(range.Minimum), EditedNumber(range.Maximum));
    AddComponentOptions(page, c);
    return page.ShowModal();
}

// Minimum goes first, although the struct declares Maximum first. LoadRange must read in the same
// order, or the bounds of stored components would be swapped.
void SaveRange(TWriter& writer, const TConverterRange& r)
{
    writer.WriteExtendedRaw(r.Minimum);
    writer.WriteExtendedRaw(r.Maximum);
}

void LoadRange(TReader& reader, TConverterRange& r)
{
    r.Minimum = reader.ReadExtendedRaw();
    r.Maximum = reader.ReadExtendedRaw();
}

} // namespace

// ---- TBTADC
// --------------------------------------------------------------------------------------------------------

void TBTADC::Create()
{
    inherited::Create();
    SetInputCount(1);
    SetOutputCount(kDefaultBits);
    ShortName = "ADC";
    HasPropertyPage = true;
    HelpContext = 18395;
}

AnsiString TBTADC::GetDisplayName() const
{
    return Lang3("A/D-Wandler", "ADC", "Convertisseur\rA/N");
}

void TBTADC::NameInputs()
{
    SetInputNames({"E"});
}

void TBTADC::NameOutputs()
{
    const int n = OutputCount;
    // Output 0 carries the highest bit: with 8 outputs it is D7, and output 7 is D0. Calculate
    // uses the same reversed order, so the two must change together.
    NameOutputPins(*this, [n](int i) { return "D" + std::to_string(n - 1 - i); });
}

void TBTADC::PaintSymbol(QPainter& canvas)
{
    inherited::PaintSymbol(canvas);
    PaintConverterMark(canvas, *this, "A/D", "A/N");
}

void TBTADC::ResetRun()
{
    // Calculate divides by Span, which is 0 until this has run and would make the code 0 for
    // whatever input.
    Range.Step = StepWidth(Range, OutputCount);
    Range.Span = Range.Maximum - Range.Minimum;
}

void TBTADC::Calculate()
{
    Extended x = ReadInputAnalog(0);
    if (x < Range.Minimum)
        x = Range.Minimum;
    // The negated comparison also catches NaN, for which x <= Maximum is false: it becomes Maximum
    // and does not reach the conversion to an integer.
    if (!(x <= Range.Maximum))
        x = Range.Maximum;
    // (x − minimum) / step width, multiplied out so that a value halfway between two codes stays exactly
    // halfway (2.5 in 0..5 at 8 bits is 127.5, which the rounded step width would turn into 127.49..).
    // An empty range has no step width: its code is 0.
    const Extended levels = Extended((1 << std::min(OutputCount, 16)) - 1);
    // The input 2.5 in 0..5 at 8 bits gives 127.5, halfway between two codes, and goes to the even
    // one, 128 (80h).
    const std::uint16_t code =
        Range.Span == 0 ? 0 : std::uint16_t(RoundEven((x - Range.Minimum) * levels / Range.Span) & 0xFFFF);
    // Bit b goes to output n - 1 - b. With 8 outputs code 80h sets output 0 and clears the other
    // seven. Outputs for bits past 15 would be written LOW, as the code has 16 bits.
    const int n = OutputCount;
    for (int b = 0; b < n; ++b)
        WriteOutputLogic(n - 1 - b, b < 16 && ((code >> b) & 1));
}

int TBTADC::EditProperties()
{
    int bits = OutputCount;
    const int result = EditConverter(*this, Range, bits);
    SetOutputCount(bits);
    return result;
}

void TBTADC::SaveToStream(TWriter& writer)
{
    inherited::SaveToStream(writer);
    SaveRange(writer, Range);
}

void TBTADC::LoadFromStream(TReader& reader, int version)
{
    inherited::LoadFromStream(reader, version);
    // Checked before the range is read: at least one output keeps the divisor in StepWidth above
    // 0, and at most 16 keep the code within its 16 bits.
    RequirePinRange(*this, 1, 1, 1, kMaxBits);
    LoadRange(reader, Range);
}

AnsiString TBTADC::GetInfoText() const
{
    return RangeInfo(inherited::GetInfoText(), Range, OutputCount);
}

// ---- TBTDAC
// --------------------------------------------------------------------------------------------------------

void TBTDAC::Create()
{
    inherited::Create();
    SetInputCount(kDefaultBits);
    SetOutputCount(1);
    ShortName = "DAC";
    HasPropertyPage = true;
    HelpContext = 18400;
}

AnsiString TBTDAC::GetDisplayName() const
{
    return Lang3("D/A-Wandler", "DAC", "Convertisseur\rN/A");
}

void TBTDAC::NameInputs()
{
    // Here input 0 is D0, the opposite of the output order of TBTADC.
    NameInputPins(*this, [](int i) { return "D" + std::to_string(i); });
}

void TBTDAC::NameOutputs()
{
    SetOutputNames({"A"});
}

void TBTDAC::PaintSymbol(QPainter& canvas)
{
    inherited::PaintSymbol(canvas);
    PaintConverterMark(canvas, *this, "D/A", "N/A");
}

void TBTDAC::ResetRun()
{
    // Calculate multiplies by Step, so a changed bit count takes effect through this call; with
    // Step still 0 the output would stay at Minimum.
    Range.Step = StepWidth(Range, InputCount);
}

void TBTDAC::Calculate()
{
    // Input i weighs 2 to the power of i. With inputs 0 and 7 HIGH the code is 1 + 128 = 129,
    // which in 0..5 at 8 bits gives 129 * 5 / 255, about 2.53. All inputs LOW give Minimum.
    std::uint16_t code = 0;
    for (int i = 0; i < InputCount && i < 16; ++i)
        if (ReadInputLogic(i))
            code = std::uint16_t(code + (1u << i));
    WriteOutputAnalog(0, code * Range.Step + Range.Minimum);
}

int TBTDAC::EditProperties()
{
    int bits = InputCount;
    const int result = EditConverter(*this, Range, bits);
    SetInputCount(bits);
    return result;
}

void TBTDAC::SaveToStream(TWriter& writer)
{
    inherited::SaveToStream(writer);
    SaveRange(writer, Range);
}

void TBTDAC::LoadFromStream(TReader& reader, int version)
{
    inherited::LoadFromStream(reader, version);
    RequirePinRange(*this, 1, kMaxBits, 1, 1);
    LoadRange(reader, Range);
}

AnsiString TBTDAC::GetInfoText() const
{
    return RangeInfo(inherited::GetInfoText(), Range, InputCount);
}

// ---- TBT_Inkretment
// ------------------------------------------------------------------------------------------------

namespace {
// The order must match the list in NameInputs, as Calculate reads the pins by these indices.
enum IncrementInput { kInc, kUpDown, kClock, kReset, kResetValue };
}

void TBT_Inkretment::Create()
{
    inherited::Create();
    SetInputCount(5);
    SetOutputCount(1);
    ShortName = "INC";
    HelpContext = 18426;
}

AnsiString TBT_Inkretment::GetDisplayName() const
{
    return Lang3("Inkrementation", "Incrementation", "Incrémentation");
}

void TBT_Inkretment::NameInputs()
{
    SetInputNames({"INC", "U/D", "|CLK", "/RST", "RES"});
}

void TBT_Inkretment::NameOutputs()
{
    SetOutputNames({"Z"});
}

void TBT_Inkretment::PaintSymbol(QPainter& canvas)
{
    inherited::PaintSymbol(canvas);
    DrawVerticalCaption(canvas, *this, "INC", MarkInk(*this));
}

void TBT_Inkretment::ResetRun()
{
    Z = 0; // the run-state file brings the last value back
}

void TBT_Inkretment::Calculate()
{
    const Extended a = ReadInputAnalog(kInc);
    const bool up = ReadInputLogic(kUpDown);
    const bool clock = ReadInputLogic(kClock);
    // Reset works by level and comes before the clock: while "/RST" is LOW, Z follows "RES" in
    // each step and clock edges do not count. With Z at 10 and "INC" at 2.5, a falling edge gives
    // 12.5 when "U/D" is HIGH and 7.5 when it is LOW.
    if (!ReadInputLogic(kReset))
        Z = ReadInputAnalog(kResetValue);
    else if (!clock && LastClock)
        Z = up ? Z + a : Z - a;
    // Written in each step, not just on an edge, so that a value brought back by LoadState shows
    // at the output before the first clock.
    WriteOutputAnalog(0, Z);
    // Updated during a reset too, so an edge that falls while "/RST" is LOW is used up and not
    // counted afterwards.
    LastClock = clock;
}

void TBT_Inkretment::LoadFromStream(TReader& reader, int version)
{
    inherited::LoadFromStream(reader, version);
    RequireFittingPins(*this, 5, 1);
}

void TBT_Inkretment::SaveState(IniFile& file, const AnsiString& sheetPath)
{
    file.WriteFloat(StateSection(*this, sheetPath), QStringLiteral("Z"), double(Z));
}

void TBT_Inkretment::LoadState(IniFile& file, const AnsiString& sheetPath, int)
{
    // A missing entry gives 0. This has to follow ResetRun, which would otherwise clear the value
    // just read.
    Z = file.ReadFloat(StateSection(*this, sheetPath), QStringLiteral("Z"), 0);
}

// ---- TBT_AnalogDelay
// -----------------------------------------------------------------------------------------------

void TBT_AnalogDelay::Create()
{
    inherited::Create();
    SetInputCount(2);
    SetOutputCount(1);
    ShortName = "ADL";
    HasPropertyPage = true;
    HelpContext = 18427;
    // Allocates the cells, so that Calculate has a valid line even if neither the page nor a
    // stream sets a length.
    SetLength(100);
}

AnsiString TBT_AnalogDelay::GetDisplayName() const
{
    return Lang3("Analogverzögerung", "Analogue delay", "Délai analogique");
}

void TBT_AnalogDelay::NameInputs()
{
    SetInputNames({"IN", "|CLK"});
}

void TBT_AnalogDelay::NameOutputs()
{
    SetOutputNames({"OUT"});
}

void TBT_AnalogDelay::PaintSymbol(QPainter& canvas)
{
    inherited::PaintSymbol(canvas);
    DrawVerticalCaption(canvas, *this, "ADL", MarkInk(*this));
}

// Cells, Length and WritePosition change together: Calculate indexes Cells by WritePosition and
// wraps at Length, so a larger Length set alone would lead past the end of Cells. n must be at
// least 1.
void TBT_AnalogDelay::SetLength(int n)
{
    Cells.assign(std::size_t(n) + 1, Extended(0));
    Length = n;
    WritePosition = 0;
}

void TBT_AnalogDelay::ResetRun()
{
    for (int i = 0; i < Length; ++i)
        Cells[std::size_t(i)] = 0;
    WritePosition = 0; // the output keeps its value until the first edge
}

void TBT_AnalogDelay::Calculate()
{
    const bool clock = ReadInputLogic(1);
    if (!clock && LastClock) {
        // The cell is read before it is overwritten; the other way round the input would pass
        // through without delay. With Length 3, edges 1 to 3 fill cells 0 to 2 and put out the
        // initial zeros, and edge 4 puts out what edge 1 stored.
        WriteOutputAnalog(0, Cells[std::size_t(WritePosition)]);
        Cells[std::size_t(WritePosition)] = ReadInputAnalog(0);
        if (++WritePosition >= Length)
            WritePosition = 0;
    }
    LastClock = clock;
}

int TBT_AnalogDelay::EditProperties()
{
    TPropPage page;
    page.Caption = GetLabel();
    page.HelpContext = HelpContext;
    int n = Length;
    page.AddSpinRow(TranslateU("Verzögerung") + " [x CLK]", n, 1, kMaxLength, 64);
    AddComponentOptions(page, *this);
    const int result = page.ShowModal();
    // Any other result leaves the line and its contents as they are, while OK empties it even if
    // the length is the same.
    if (result == kPropOk)
        SetLength(n); // the line starts empty again
    return result;
}

void TBT_AnalogDelay::SaveToStream(TWriter& writer)
{
    inherited::SaveToStream(writer);
    // The length is stored but not the cells, so a loaded line starts with zeros.
    writer.WriteInteger(std::int32_t(Length));
}

void TBT_AnalogDelay::LoadFromStream(TReader& reader, int version)
{
    inherited::LoadFromStream(reader, version);
    RequireFittingPins(*this, 2, 1);
    // The line holds one cell per clock of delay: a length the page cannot give is refused.
    const int n = ReadChoice(reader, 1, kMaxLength, UnknownChoice::Refuse, TranslateU("Verzögerung") + " [x CLK]");
    SetLength(n);
}

} // namespace mx
