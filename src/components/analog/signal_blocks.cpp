/*
 * Implements the analog blocks that compare, hold, switch, limit, scale and route signals. Create
 * fixes pin counts and defaults, the Save and Load methods put a block's own value behind the
 * inherited data, and Calculate turns the present inputs into outputs. Most blocks compute from
 * their inputs and settings alone; the sample block and the demultiplexer also keep run state,
 * which their ResetRun clears together with the outputs. In the multiplexer and demultiplexer the
 * pin counts themselves are the setting: the number of select lines is derived from them, so
 * counts and names have to change together.
 */
#include "components/analog/signal_blocks.h"

#include <algorithm>
#include <vector>

#include "components/analog/analog_common.h"
#include "core/colors.h"
#include "core/numtext.h"
#include "core/property_page.h"
#include "core/stream.h"
#include "core/translation.h"
#include "platform/ini_file.h"

namespace mx {

MX_CLASS_IMPL(TBTAnalogVgl)
MX_CLASS_IMPL(TBTSample)
MX_CLASS_IMPL(TBTRelais)
MX_CLASS_IMPL(TBTRelais_2)
MX_CLASS_IMPL(TBTTrigger)
MX_CLASS_IMPL(TBTLimiter)
MX_CLASS_IMPL(TBTRangeCheck)
MX_CLASS_IMPL(TBTVerstaerker)
MX_CLASS_IMPL(TBTGain)
MX_CLASS_IMPL(TBTOffset)
MX_CLASS_IMPL(TBTAnalogMux)
MX_CLASS_IMPL(TBTAnalogDemux)

namespace {

// TColor keeps blue in the high byte and red in the low one, so 0xFF0000 is blue here, the reverse
// of the usual RGB notation.
constexpr TColor kClBlue = 0xFF0000;
constexpr TColor kClGreen = 0x008000;

// Item index of a channel count among "2", "4", "8", "16"; any other count gives "8".
int ChannelIndex(int k)
{
    switch (k) {
    case 2:
        return 0;
    case 4:
        return 1;
    case 16:
        return 3;
    default:
        return 2;
    }
}

// The channel count the page offers: a selection row "Kanäle"; whatever the result, the row's item.
int EditChannels(TIOBauteil& c, int current, int& result)
{
    // The index starts from the current count, so when the structural rows are hidden and the page
    // has no row to change it, the same count comes back: 16 gives index 3, and 2 << 3 is 16
    // again.
    int index = ChannelIndex(current);
    TPropPage page;
    page.Caption = c.ShortName;
    page.HelpContext = c.HelpContext;
    if (analog::StructuralRowsShown())
        page.AddComboRow(TranslateU("Kanäle"), index, {"2", "4", "8", "16"}, 64);
    result = page.ShowModal();
    // An index outside the four items, such as a row without a selection, falls back to 8
    // channels; it also keeps the shift below from running with a negative count.
    if (index < 0 || index > 3)
        index = 2;
    return 2 << index;
}

// The select number on `lines` logic inputs from `first` on ("S0" the lowest bit).
int ReadSelect(const TIOBauteil& c, int first, int lines)
{
    // Line b contributes 2^b, so with three lines where the first and third are on the result is 1
    // + 4 = 5. The result stays below 2^lines, which the callers rely on when they use it as a
    // channel number.
    int s = 0;
    for (int b = 0; b < lines; ++b)
        if (c.ReadInputLogic(first + b))
            s |= 1 << b;
    return s;
}

// The smallest m with 2^m >= k, that is the select lines needed to address k channels: 2, 4, 8 and
// 16 give 1, 2, 3 and 4.
int LinesOf(int k)
{
    int m = 0;
    while ((1 << m) < k)
        ++m;
    return m;
}

// Limits v to the range from -limit to limit, so the limit has to be given as a positive number. A
// NaN fails both comparisons and comes back unchanged.
Extended Clamp(Extended v, Extended limit)
{
    return v < -limit ? -limit : v > limit ? limit : v;
}

// A triangle pointing to the output side, `half` units high above and below the centre.
void PaintTriangle(QPainter& canvas, const TIOBauteil& c, double half, double dy)
{
    // The first corner is repeated at the end to close the outline. With half = 12 and dy = -2 the
    // corners are (-12, -14), (12, -2) and (-12, 10).
    analog::DrawMarkLine(canvas, c, {{-half, dy - half}, {half, dy}, {-half, dy + half}, {-half, dy - half}}, 2,
                         analog::MarkInk(c));
}

// Zero counts as positive here and gets a "+" as well; a negative value keeps the text as
// ShortNumberText returns it.
QString SignedShortText(Extended v)
{
    const QString s = analog::ShortNumberText(v, 3);
    return v >= 0 ? QStringLiteral("+") + s : s;
}

} // namespace

// ---- comparator
// -----------------------------------------------------------------------------------------------

void TBTAnalogVgl::Create()
{
    inherited::Create();
    SetInputCount(2);
    SetOutputCount(3);
    ShortName = Lang3("AVG", "ACP", "CPA");
    HasPropertyPage = false;
    HelpContext = 18430;
}
AnsiString TBTAnalogVgl::GetDisplayName() const
{
    return Lang3("Analog-\rVergleicher", "Analogue\rcomparator", "Comparateur\ranalogique");
}
void TBTAnalogVgl::NameInputs()
{
    SetInputNames({"A", "B"});
}
void TBTAnalogVgl::NameOutputs()
{
    SetOutputNames({"A<B", "A=B", "A>B"});
}
void TBTAnalogVgl::PaintSymbol(QPainter& canvas)
{
    inherited::PaintSymbol(canvas);
    DrawVerticalCaption(canvas, *this, LanguageIndex() == kGerman ? "Vergl." : "Comp.", analog::MarkInk(*this));
}
void TBTAnalogVgl::LoadFromStream(TReader& reader, int version)
{
    inherited::LoadFromStream(reader, version);
    RequireFittingPins(*this, 2, 3);
}
void TBTAnalogVgl::ResetRun()
{
    for (int j = 0; j < 3; ++j)
        WriteOutputAnalog(j, 0);
}
// The comparison is exact, without a tolerance, so two computed values that differ in the last bit
// are not equal. For ordinary numbers exactly one output is on; if an input is NaN, all three are
// off.
void TBTAnalogVgl::Calculate()
{
    const Extended a = ReadInputAnalog(0), b = ReadInputAnalog(1);
    WriteOutputLogic(kLess, a < b);
    WriteOutputLogic(kEqual, a == b);
    WriteOutputLogic(kGreater, a > b);
}

// ---- sample and hold
// ------------------------------------------------------------------------------------------

void TBTSample::Create()
{
    inherited::Create();
    SetInputCount(2);
    SetOutputCount(1);
    ShortName = "S&H";
    HasPropertyPage = false;
    HelpContext = 18425;
    HeldValue = 0;
}
AnsiString TBTSample::GetDisplayName() const
{
    return Lang3("Sample & Hold", "Sample & Hold", "Echantilloneur\rbloqueur");
}
void TBTSample::NameInputs()
{
    SetInputNames({"E", "/Hld"});
}
void TBTSample::NameOutputs()
{
    SetOutputNames({"A"});
}
void TBTSample::PaintSymbol(QPainter& canvas)
{
    inherited::PaintSymbol(canvas);
    analog::DrawMarkAt(canvas, *this, QStringLiteral("S&H"), 40, -35, -32);
}
void TBTSample::LoadFromStream(TReader& reader, int version)
{
    inherited::LoadFromStream(reader, version);
    RequireFittingPins(*this, 2, 1);
}
void TBTSample::ResetRun()
{
    WriteOutputAnalog(0, 0);
    HeldValue = 0;
}
// While input 1 is on, the block is transparent: the value is taken first and written afterwards,
// so the output follows within the same call. Once input 1 goes off, the last value taken stays.
// For example, 3 read with the input on remains at the output when the signal then moves to 7 with
// it off.
void TBTSample::Calculate()
{
    if (ReadInputLogic(1))
        HeldValue = ReadInputAnalog(0);
    WriteOutputAnalog(0, HeldValue);
}
// The held value cannot be recomputed from the inputs while the block is holding, so it is part of
// the saved state. It goes through a double, which may drop digits of an Extended.
void TBTSample::SaveState(IniFile& file, const AnsiString& sheetPath)
{
    file.WriteFloat(analog::StateSection(*this, sheetPath), QStringLiteral("Hold"), double(HeldValue));
}
// A file without the entry gives 0, the same as after ResetRun. The output is written here as
// well, so that it agrees with HeldValue before the next Calculate.
void TBTSample::LoadState(IniFile& file, const AnsiString& sheetPath, int)
{
    HeldValue = file.ReadFloat(analog::StateSection(*this, sheetPath), QStringLiteral("Hold"), 0);
    WriteOutputAnalog(0, HeldValue);
}

// ---- relays
// -----------------------------------------------------------------------------------------------------

namespace {

// A switch: the contact box and the lever.
void PaintSwitch(QPainter& canvas, const TIOBauteil& c)
{
    const TColor ink = analog::MarkInk(c);
    analog::DrawMarkLine(canvas, c, {{-20, -30}, {20, -30}, {20, 10}, {-20, 10}, {-20, -30}}, 3, ink);
    analog::DrawMarkLine(canvas, c, {{-14, -4}, {14, -22}}, 2, ink);
}

} // namespace

void TBTRelais::Create()
{
    inherited::Create();
    SetInputCount(3);
    SetOutputCount(1);
    ShortName = "REL";
    HasPropertyPage = false;
    HelpContext = 18420;
}
AnsiString TBTRelais::GetDisplayName() const
{
    return Lang3("Relais\r2 Eingänge", "Relay\r2 Inputs", "Relais\r2 entrées");
}
void TBTRelais::NameInputs()
{
    SetInputNames({"E0", "E1", "SEL"});
}
void TBTRelais::NameOutputs()
{
    SetOutputNames({"A"});
}
void TBTRelais::PaintSymbol(QPainter& canvas)
{
    inherited::PaintSymbol(canvas);
    PaintSwitch(canvas, *this);
}
void TBTRelais::LoadFromStream(TReader& reader, int version)
{
    inherited::LoadFromStream(reader, version);
    RequireFittingPins(*this, 3, 1);
}
// Only the selected signal input is read: "SEL" on passes "E1", off passes "E0". The block keeps
// no state, so the output switches in the same call as the select input.
void TBTRelais::Calculate()
{
    WriteOutputAnalog(0, ReadInputLogic(2) ? ReadInputAnalog(1) : ReadInputAnalog(0));
}

void TBTRelais_2::Create()
{
    inherited::Create();
    SetInputCount(2);
    SetOutputCount(2);
    ShortName = "REL";
    HasPropertyPage = false;
    HelpContext = 18422;
}
AnsiString TBTRelais_2::GetDisplayName() const
{
    return Lang3("Relais\r2 Ausgänge", "Relay\r2 Outputs", "Relais\r2 sorties");
}
void TBTRelais_2::NameInputs()
{
    SetInputNames({"E", "SEL"});
}
void TBTRelais_2::NameOutputs()
{
    SetOutputNames({"A1", "A0"});
}
void TBTRelais_2::PaintSymbol(QPainter& canvas)
{
    inherited::PaintSymbol(canvas);
    PaintSwitch(canvas, *this);
}
void TBTRelais_2::LoadFromStream(TReader& reader, int version)
{
    inherited::LoadFromStream(reader, version);
    RequireFittingPins(*this, 2, 2);
}
// The signal goes to "A1" when "SEL" is on and to "A0" when it is off. The other output is set to
// 0 each time; without that it would keep the last signal it carried before the switch.
void TBTRelais_2::Calculate()
{
    const Extended e = ReadInputAnalog(0);
    if (ReadInputLogic(1)) {
        WriteOutputAnalog(kA0, 0);
        WriteOutputAnalog(kA1, e);
    } else {
        WriteOutputAnalog(kA0, e);
        WriteOutputAnalog(kA1, 0);
    }
}

// ---- trigger
// ----------------------------------------------------------------------------------------------------

void TBTTrigger::Create()
{
    inherited::Create();
    SetInputCount(1);
    SetOutputCount(1);
    ShortName = "TRG";
    HasPropertyPage = true;
    HelpContext = 18415;
    Threshold = 0;
}
AnsiString TBTTrigger::GetDisplayName() const
{
    return "Trigger";
}
void TBTTrigger::NameInputs()
{
    SetInputNames({"E"});
}
void TBTTrigger::NameOutputs()
{
    SetOutputNames({"A"});
}
void TBTTrigger::PaintSymbol(QPainter& canvas)
{
    inherited::PaintSymbol(canvas);
    analog::DrawMarkLine(canvas, *this, {{-20, 0}, {0, 0}, {0, -24}, {20, -24}, {20, 0}, {0, 0}}, 1,
                         analog::MarkInk(*this), true);
}
int TBTTrigger::EditProperties()
{
    return analog::EditValuePage(*this, TranslateU("Schwelle"), Threshold);
}
void TBTTrigger::SaveToStream(TWriter& writer)
{
    inherited::SaveToStream(writer);
    writer.WriteExtendedRaw(Threshold);
}
// The read order mirrors SaveToStream: inherited data first, then the raw Extended. The pin check
// can only run once the inherited part has been read. Changing the form of the value on one side
// alone would shift everything read after it.
void TBTTrigger::LoadFromStream(TReader& reader, int version)
{
    inherited::LoadFromStream(reader, version);
    RequireFittingPins(*this, 1, 1);
    Threshold = reader.ReadExtendedRaw();
}
AnsiString TBTTrigger::GetInfoText() const
{
    return inherited::GetInfoText() + "\r= " + ValueToStr(Threshold);
}
void TBTTrigger::ResetRun()
{
    WriteOutputLogic(0, false);
}
// The comparison is strict and has no hysteresis: with a threshold of 2, an input of 2 gives off
// and 2.1 gives on, and a signal wavering around the threshold switches the output each time it
// crosses.
void TBTTrigger::Calculate()
{
    WriteOutputLogic(0, ReadInputAnalog(0) > Threshold);
}

// ---- limiter
// ----------------------------------------------------------------------------------------------------

void TBTLimiter::Create()
{
    inherited::Create();
    SetInputCount(4);
    SetOutputCount(3);
    ShortName = "LIM";
    HasPropertyPage = false;
    HelpContext = 18450;
}
AnsiString TBTLimiter::GetDisplayName() const
{
    return Lang3("Begrenzer\rLimiter", "Limiter", "Limiteur");
}
void TBTLimiter::NameInputs()
{
    SetInputNames({"EN", "IN", "LiH", "LiL"});
}
void TBTLimiter::NameOutputs()
{
    SetOutputNames({"ClpL", "ClpH", "A"});
}
void TBTLimiter::PaintSymbol(QPainter& canvas)
{
    inherited::PaintSymbol(canvas);
    // The axes turn red on selection, but in monochrome they stay black even then. The
    // characteristic drawn over them is red whenever colours are allowed, selected or not.
    const TColor axes = Monochrome ? kClBlack : Selected ? kClRed : kClBlack;
    analog::DrawMarkLine(canvas, *this, {{-24, -10}, {24, -10}}, 1, axes);
    analog::DrawMarkLine(canvas, *this, {{0, -34}, {0, 14}}, 1, axes);
    analog::DrawMarkLine(canvas, *this, {{-24, 4}, {-10, 4}, {10, -24}, {24, -24}}, 2,
                         Monochrome ? kClBlack : kClRed);
}
void TBTLimiter::LoadFromStream(TReader& reader, int version)
{
    inherited::LoadFromStream(reader, version);
    RequireFittingPins(*this, 4, 3);
}
void TBTLimiter::ResetRun()
{
    WriteOutputAnalog(kClipLow, 0);
    WriteOutputLogic(kClipHigh, false);
    WriteOutputLogic(kOut, false);
}
// With the enable input off, the signal passes unlimited and both clip outputs stay off. A signal
// exactly on a limit does not count as clipped, since both comparisons are strict.
void TBTLimiter::Calculate()
{
    const bool enabled = ReadInputLogic(kEnable);
    const Extended x = ReadInputAnalog(kIn);
    const Extended high = ReadInputAnalog(kLimitHigh), low = ReadInputAnalog(kLimitLow);
    const bool under = enabled && x < low;
    const bool over = enabled && x > high;
    Extended a = x;
    // The lower limit is applied last and therefore wins if the limits are crossed. With high = 2,
    // low = 8 and x = 5 both clip flags are on and the output is 8; swapping the two steps would
    // give 2.
    if (over)
        a = high;
    if (under)
        a = low;
    WriteOutputAnalog(kOut, a);
    WriteOutputLogic(kClipHigh, over);
    WriteOutputLogic(kClipLow, under);
}

// ---- range check
// ------------------------------------------------------------------------------------------------

void TBTRangeCheck::Create()
{
    inherited::Create();
    SetInputCount(3);
    SetOutputCount(3);
    ShortName = "RGC";
    HasPropertyPage = false;
    HelpContext = 18416;
}
AnsiString TBTRangeCheck::GetDisplayName() const
{
    return Lang3("Bereichsprüfung", "Range check", "Testeur de limites");
}
void TBTRangeCheck::NameInputs()
{
    SetInputNames({"XH", "X", "XL"});
}
void TBTRangeCheck::NameOutputs()
{
    SetOutputNames({"OL", "OK", "OH"});
}
void TBTRangeCheck::PaintSymbol(QPainter& canvas)
{
    inherited::PaintSymbol(canvas);
    // In monochrome or when selected, the three pieces of the curve share one ink instead of blue,
    // green and red. The bar behind them depends on Monochrome alone and stays silver on
    // selection.
    const bool plain = Monochrome || Selected;
    const TColor ink = analog::MarkInk(*this);
    analog::DrawMarkLine(canvas, *this, {{-24, -16}, {24, -16}, {24, -4}, {-24, -4}}, 1,
                         Monochrome ? kClBlack : kClSilver, true);
    analog::DrawMarkLine(canvas, *this, {{-24, 8}, {-12, 8}}, 2, plain ? ink : kClBlue);
    analog::DrawMarkLine(canvas, *this, {{-12, 8}, {12, -28}}, 2, plain ? ink : kClGreen);
    analog::DrawMarkLine(canvas, *this, {{12, -28}, {24, -28}}, 2, plain ? ink : kClRed);
}
void TBTRangeCheck::LoadFromStream(TReader& reader, int version)
{
    inherited::LoadFromStream(reader, version);
    RequireFittingPins(*this, 3, 3);
}
// The lower bound belongs to the range, the upper one does not. With xl = 2 and xh = 5, x = 2 is
// inside, x = 5 is above and x = 1.9 is below. As long as xl <= xh, exactly one output is on for
// ordinary numbers; with crossed bounds, such as xl = 5 and xh = 2, x = 3 reports above and below
// together.
void TBTRangeCheck::Calculate()
{
    const Extended xh = ReadInputAnalog(0), x = ReadInputAnalog(1), xl = ReadInputAnalog(2);
    WriteOutputLogic(kAbove, x >= xh);
    WriteOutputLogic(kInside, xl <= x && x < xh);
    WriteOutputLogic(kBelow, x < xl);
}

// ---- amplifier, gain, offset
// ------------------------------------------------------------------------------------

void TBTVerstaerker::Create()
{
    inherited::Create();
    SetInputCount(3);
    SetOutputCount(1);
    ShortName = "AMP";
    HasPropertyPage = false;
    HelpContext = 18405;
}
AnsiString TBTVerstaerker::GetDisplayName() const
{
    return Lang3("Verstärker", "Amplifier", "Amplificateur");
}
void TBTVerstaerker::NameInputs()
{
    SetInputNames({"In", "A", "Off"});
}
void TBTVerstaerker::NameOutputs()
{
    SetOutputNames({"Out"});
}
void TBTVerstaerker::PaintSymbol(QPainter& canvas)
{
    inherited::PaintSymbol(canvas);
    PaintTriangle(canvas, *this, 24, -10);
}
void TBTVerstaerker::LoadFromStream(TReader& reader, int version)
{
    inherited::LoadFromStream(reader, version);
    RequireFittingPins(*this, 3, 1);
}
void TBTVerstaerker::ResetRun()
{
    WriteOutputAnalog(0, 0);
}
// Computes offset + in * gain. Limiting each input first bounds the product, and the sum is
// limited once more because it can still exceed the value limit. Within the limits, in = 2, gain =
// 3 and offset = 1 give 7.
void TBTVerstaerker::Calculate()
{
    const Extended in = Clamp(ReadInputAnalog(0), kValueLimit);
    const Extended gain = Clamp(ReadInputAnalog(1), kGainLimit);
    const Extended offset = Clamp(ReadInputAnalog(2), kValueLimit);
    WriteOutputAnalog(0, Clamp(offset + in * gain, kValueLimit));
}

// The common part of Create for blocks with one input, one output and one editable number. The
// derived Create calls inherited::Create first and then this, so the settings made here are the
// ones that remain. `translated` tells EditProperties whether rowKey is looked up with TranslateU
// or shown as it is.
void TBTValueBlock::SetupValue(const char* shortName, int helpContext, Extended start, const char* rowKey,
                               bool translated)
{
    SetInputCount(1);
    SetOutputCount(1);
    ShortName = shortName;
    HasPropertyPage = true;
    HelpContext = helpContext;
    m_value = start;
    m_rowKey = rowKey;
    m_translated = translated;
}
int TBTValueBlock::EditProperties()
{
    return analog::EditValuePage(*this, m_translated ? TranslateU(m_rowKey) : AnsiString(m_rowKey), m_value);
}
void TBTValueBlock::SaveToStream(TWriter& writer)
{
    inherited::SaveToStream(writer);
    writer.WriteFloat(m_value);
}
// The value is stored with WriteFloat and must be read with ReadFloat, unlike the threshold of
// TBTTrigger, which is stored as a raw Extended. Gain and offset share this layout, so a change
// here affects the saved form of both.
void TBTValueBlock::LoadFromStream(TReader& reader, int version)
{
    inherited::LoadFromStream(reader, version);
    RequireFittingPins(*this, 1, 1);
    m_value = reader.ReadFloat();
}
AnsiString TBTValueBlock::GetInfoText() const
{
    return inherited::GetInfoText() + "\r= " + ValueToStr(m_value);
}
void TBTValueBlock::ResetRun()
{
    WriteOutputAnalog(0, 0);
}

void TBTGain::Create()
{
    inherited::Create();
    // The start value 1 leaves the signal unchanged until a factor is set; TBTOffset starts at 0
    // for the same effect.
    SetupValue("GAIN", 18406, 1, "Verstärkung", true);
}
AnsiString TBTGain::GetDisplayName() const
{
    return TranslateU("Verstärkung");
}
void TBTGain::NameInputs()
{
    SetInputNames({""});
}
void TBTGain::NameOutputs()
{
    SetOutputNames({""});
}
void TBTGain::PaintSymbol(QPainter& canvas)
{
    inherited::PaintSymbol(canvas);
    PaintTriangle(canvas, *this, 12, -2);
    // The last argument works out to minus half the body height, which is the top edge measured
    // from the centre: a body from 0 to 80 gives -40.
    analog::DrawMarkTopCentred(canvas, *this, analog::ShortNumberText(Factor, 3), 25,
                               Body.Top - (Body.Top + Body.Bottom) / 2.0);
}
void TBTGain::Calculate()
{
    WriteOutputAnalog(0, ReadInputAnalog(0) * Factor);
}

void TBTOffset::Create()
{
    inherited::Create();
    SetupValue("BIAS", 18407, 0, "Offset", false);
}
AnsiString TBTOffset::GetDisplayName() const
{
    return "Offset";
}
void TBTOffset::NameInputs()
{
    SetInputNames({"x"});
}
void TBTOffset::NameOutputs()
{
    SetOutputNames({"y"});
}
void TBTOffset::PaintSymbol(QPainter& canvas)
{
    inherited::PaintSymbol(canvas);
    const double height = 25;
    // Half the text height is taken off so that the text is centred on -14: a height of 25 puts
    // its top at -26.5.
    analog::DrawMarkTopCentred(canvas, *this, SignedShortText(Offset), int(height), -14 - height / 2);
}
void TBTOffset::Calculate()
{
    WriteOutputAnalog(0, ReadInputAnalog(0) + Offset);
}

// ---- multiplexer and demultiplexer
// ------------------------------------------------------------------------------

void TBTAnalogMux::Create()
{
    inherited::Create();
    SetOutputCount(1);
    // 12 inputs are the enable input, 3 select lines and 8 channels, one of the layouts that
    // SelectLines recognises.
    SetInputCount(12);
    ShortName = "AMUX";
    HasPropertyPage = true;
    HelpContext = 18455;
}
AnsiString TBTAnalogMux::GetDisplayName() const
{
    return Lang3("Multiplexer\ranalog", "Analogue\rMultiplexer", "Multipléxeur\ranalogique");
}
// No two of these layouts have the same total, so the input count alone identifies m: 12 = 1 + 3 +
// 8 gives 3. Any other count gives 0, which marks a layout that does not fit.
int TBTAnalogMux::SelectLines() const
{
    // 4, 7, 12 or 21 inputs: "EN", m select lines and 2^m channels.
    for (int m = 1; m <= 4; ++m)
        if (InputCount == 1 + m + (1 << m))
            return m;
    return 0;
}
void TBTAnalogMux::NameInputs()
{
    const int m = SelectLines();
    std::vector<AnsiString> names{"EN"};
    analog::AppendNumbered(names, "S", m);
    analog::AppendNumbered(names, "I", InputCount - 1 - m);
    analog::NamePins(Inputs, names);
}
void TBTAnalogMux::NameOutputs()
{
    SetOutputNames({"A"});
}
// The counts are set before the names, because NameInputs derives the number of "S" and "I" names
// from InputCount. For k = 4 there are 1 + 2 + 4 = 7 inputs.
void TBTAnalogMux::SetChannelCount(int k)
{
    SetOutputCount(1);
    SetInputCount(1 + LinesOf(k) + k);
    NameInputs();
    NameOutputs();
}
void TBTAnalogMux::PaintSymbol(QPainter& canvas)
{
    inherited::PaintSymbol(canvas);
    DrawVerticalCaption(canvas, *this, "AMUX", analog::MarkInk(*this));
}
// The pins are set again even when the page is cancelled, with the count EditChannels returns.
// `result` is filled in while that argument is evaluated, so it is final before the return.
int TBTAnalogMux::EditProperties()
{
    int result = kPropCancel;
    SetChannelCount(EditChannels(*this, ChannelCount(), result));
    return result;
}
void TBTAnalogMux::LoadFromStream(TReader& reader, int version)
{
    inherited::LoadFromStream(reader, version);
    RequireFittingPins(*this, SelectLines() != 0, OutputCount == 1);
}
void TBTAnalogMux::ResetRun()
{
    WriteOutputAnalog(0, 0);
}
// Channels start behind the enable input and the select lines. With 12 inputs m is 3, so select
// number 5 reads input 1 + 3 + 5 = 9, and the highest, 7, reads input 11, the last one. With
// enable off the output is 0, whatever is selected.
void TBTAnalogMux::Calculate()
{
    const int m = SelectLines();
    const int s = ReadSelect(*this, 1, m);
    WriteOutputAnalog(0, ReadInputLogic(0) ? ReadInputAnalog(1 + m + s) : 0);
}

void TBTAnalogDemux::Create()
{
    inherited::Create();
    SetInputCount(5);
    SetOutputCount(8);
    ShortName = "ADMX";
    HasPropertyPage = true;
    HelpContext = 18460;
    LastSelect = -1;
    LastValue = 0;
}
AnsiString TBTAnalogDemux::GetDisplayName() const
{
    return Lang3("Demultiplexer\ranalog", "Analogue\rDemultiplexer", "Démultiplexeur\ranalogique");
}
void TBTAnalogDemux::NameInputs()
{
    std::vector<AnsiString> names{"EN", "IN"};
    analog::AppendNumbered(names, "S", InputCount - 2);
    analog::NamePins(Inputs, names);
}
void TBTAnalogDemux::NameOutputs()
{
    // "A0" at the top, which is the last output of the list.
    std::vector<AnsiString> names;
    analog::AppendNumbered(names, "A", OutputCount);
    std::reverse(names.begin(), names.end());
    analog::NamePins(Outputs, names);
}
// Channels count up while output indices count down, matching the reversed names: with 8 outputs
// channel 0 is output 7 and channel 7 is output 0. Going through this mapping keeps a value and
// its "A" name together.
int TBTAnalogDemux::OutputOf(int channel) const
{
    return OutputCount - 1 - channel;
}
// Two fixed inputs, enable and signal, come before the select lines, so k = 8 gives 5 inputs and 8
// outputs. The names follow last, as they are built from the new counts.
void TBTAnalogDemux::SetChannelCount(int k)
{
    SetInputCount(2 + LinesOf(k));
    SetOutputCount(k);
    NameInputs();
    NameOutputs();
}
void TBTAnalogDemux::PaintSymbol(QPainter& canvas)
{
    inherited::PaintSymbol(canvas);
    DrawVerticalCaption(canvas, *this, "ADMX", analog::MarkInk(*this));
}
int TBTAnalogDemux::EditProperties()
{
    int result = kPropCancel;
    SetChannelCount(EditChannels(*this, ChannelCount(), result));
    return result;
}
void TBTAnalogDemux::LoadFromStream(TReader& reader, int version)
{
    inherited::LoadFromStream(reader, version);
    // 1 to 4 select lines and 2^lines outputs.
    const int m = InputCount - 2;
    // The range check on m comes before the shift, so a stray input count never shifts by a
    // negative or huge number; it passes -1 instead, which no output count can equal. With 5
    // inputs, m is 3 and 8 outputs are expected.
    analog::RequirePinRange(*this, 3, 6, m >= 1 && m <= 4 ? 1 << m : -1);
}
void TBTAnalogDemux::ResetRun()
{
    for (int n = 0; n < OutputCount; ++n)
        WriteOutputAnalog(n, 0);
    LastValue = 0;
    // -1 means that no channel is selected. It has to go together with the zeroed outputs above:
    // if the block is disabled at the start, Calculate sees no change of selection and writes
    // nothing.
    LastSelect = -1;
}
void TBTAnalogDemux::Calculate()
{
    const Extended v = ReadInputAnalog(1);
    // A disabled block counts as selection -1, so switching enable off is handled like a change of
    // channel.
    const int s = ReadInputLogic(0) ? ReadSelect(*this, 2, SelectLines()) : -1;
    if (s != LastSelect) {
        // On a change of selection every output is rewritten, which clears the channel left
        // behind. For s = -1 no n matches, so all outputs become 0.
        for (int n = 0; n < OutputCount; ++n)
            WriteOutputAnalog(OutputOf(n), n == s ? v : 0);
        LastSelect = s;
    } else if (v != LastValue && s >= 0) {
        LastValue = v;
        WriteOutputAnalog(OutputOf(s), v);
    }
}

} // namespace mx
