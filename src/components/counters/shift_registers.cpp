/*
 * Runs shift registers of 4, 8 and 16 bits, with or without parallel load, through one base class
 * and a description per class. Calculate keeps sampling the serial and parallel inputs between
 * falling clock edges, and at the edge shifts State using those samples. The result is written to
 * the outputs only if it differs from State. LoadState and ResetRun therefore set the outputs
 * along with State.
 */
#include "components/counters/shift_registers.h"

#include "components/counters/bit_pins.h"
#include "core/translation.h"
#include "platform/ini_file.h"
#include "platform/text.h"

namespace mx {

MX_CLASS_IMPL(TBTSREG)
MX_CLASS_IMPL(TBTSREG8)
MX_CLASS_IMPL(TBTSREG16)
MX_CLASS_IMPL(TBTSREGL)
MX_CLASS_IMPL(TBTSREGL8)
MX_CLASS_IMPL(TBTSREGL16)

// clang-format off
const ShiftRegisterDesc TBTSREG::kDesc{"SR-", 4, false,
    {"Schieberegister\r(4 bit)", "Shift register\r(4 bit)", "Reg. à décalage\r(4)"}, "Shift (4)"};
const ShiftRegisterDesc TBTSREG8::kDesc{"SR8-", 8, false,
    {"Schieberegister\r(8 bit)", "Shift register\r(8 bit)", "Reg. à décalage\r(8)"}, "Shift (8)"};
const ShiftRegisterDesc TBTSREG16::kDesc{"SR16-", 16, false,
    {"Schieberegister\r(16 bit)", "Shift register\r(16 bit)", "Reg. à décalage\r(16)"}, "Shift (16)"};
const ShiftRegisterDesc TBTSREGL::kDesc{"SRL-", 4, true,
    {"Schieberegister\r(4 bit, ladbar)", "Shift register\rwith load (4 bit)", "Reg. à décalage\ravec charg. (4)"},
    "Shift (4)"};
const ShiftRegisterDesc TBTSREGL8::kDesc{"SRL8-", 8, true,
    {"Schieberegister\r(8 bit, ladbar)", "Shift register\rwith load (8 bit)", "Reg. à décalage\ravec charg.(8)"},
    "Shift (8)"};
const ShiftRegisterDesc TBTSREGL16::kDesc{"SRL16-", 16, true,
    {"Schieberegister\r(16 Bit, ladbar)", "Shift register\rwith load (16 bit)",
     "Reg. à décalage\ravec charg. (16)"},
    "Shift (16)"};
// clang-format on

void TBTShiftRegisterBase::Create()
{
    // The base class has no MX_CLASS of its own, so `inherited` would skip TGrundBT here.
    TGrundBT::Create();
    // Input positions are fixed, so a plain register simply ends before "/LD" with 5 inputs, and a
    // loadable 4-bit one has 6 + 4 = 10.
    SetInputCount(m_desc->loadable ? kData0 + m_desc->width : kLoad);
    SetOutputCount(m_desc->width);
    ShortName = m_desc->shortName;
    HasPropertyPage = false;
    WantsTick = false;
    HelpContext = 26000;
    PreviousClock = SampledDL = SampledDR = false;
    State = LoadValue = 0;
}

AnsiString TBTShiftRegisterBase::GetDisplayName() const
{
    return Lang3(m_desc->name[0], m_desc->name[1], m_desc->name[2]);
}

void TBTShiftRegisterBase::NameInputs()
{
    SetInputNames({"|CK", "/RST", "L/R", "DL", "DR", "/LD"});
    if (m_desc->loadable && InputCount == kData0 + m_desc->width)
        bits::NameData(*this, kData0, m_desc->width);
}

void TBTShiftRegisterBase::NameOutputs()
{
    if (OutputCount == m_desc->width)
        bits::NameQ(*this, 0, m_desc->width);
}

void TBTShiftRegisterBase::PaintSymbol(QPainter& canvas)
{
    TGrundBT::PaintSymbol(canvas);
    PaintClockMark(canvas, kClock);
    // One caption serves every language, so no index check is needed.
    DrawVerticalCaption(canvas, *this, m_desc->caption, SymbolColor);
}

void TBTShiftRegisterBase::SaveState(IniFile& file, const AnsiString& sheetPath)
{
    // Only State is stored; the input samples are taken again in the next step that is neither a
    // reset nor a falling edge.
    file.WriteInteger(AnsiToQ(sheetPath + "." + Designator()), QStringLiteral("State"), State);
}

void TBTShiftRegisterBase::LoadState(IniFile& file, const AnsiString& sheetPath, int)
{
    State = file.ReadInteger(AnsiToQ(sheetPath + "." + Designator()), QStringLiteral("State"), 0);
    bits::WriteQ(*this, 0, m_desc->width, std::uint32_t(State));
}

void TBTShiftRegisterBase::Calculate()
{
    const bool clock = ReadInputLogic(kClock);
    const bool reset = ReadInputLogic(kReset);
    const bool toHigh = ReadInputLogic(kLeftRight);
    const bool dl = ReadInputLogic(kDL);
    const bool dr = ReadInputLogic(kDR);
    // Without a load pin this stays HIGH, so LoadValue is not used.
    const bool load = m_desc->loadable ? ReadInputLogic(kLoad) : true;

    const int w = m_desc->width;
    // Width 4 gives 15. The widths in use stay below 32, where this shift would be undefined.
    const std::uint32_t mask = (std::uint32_t(1) << w) - 1;
    const bool falling = !clock && PreviousClock;

    std::int32_t next;
    if (!reset) {
        next = 0;
    } else if (!falling) {
        // Sample now; the edge step shifts with what was seen before it.
        next = State;
        // Taken in each step without reset or falling edge, whatever the clock level. An input
        // that changes in the same step as the falling edge does not count for that shift.
        SampledDL = dl;
        SampledDR = dr;
        if (m_desc->loadable)
            LoadValue = bits::ReadData(*this, kData0, w);
    } else {
        // Unsigned, so that shifting a stored negative State brings in zeros and not copies of the
        // sign.
        const std::uint32_t s = std::uint32_t(State);
        // With width 4 and State 9 (1001), "L/R" HIGH gives 18, masked to 2, and a HIGH DL sample
        // makes it 3. LOW gives 4, and a HIGH DR sample sets the top bit for 12. The mask on the
        // right shift drops bits above the width that a stored State may hold.
        const std::uint32_t shifted = toHigh ? ((s << 1) & mask) | (SampledDL ? 1u : 0u)
                                             : ((s >> 1) & mask) | (SampledDR ? 1u << (w - 1) : 0u);
        next = std::int32_t(shifted);
    }
    // Load wins over reset and over the shift.
    if (!load)
        next = LoadValue;

    // By now a LOW "/LD" has replaced the result with LoadValue. That is the current data in a
    // sampling step, but the earlier sample in a reset or falling-edge step.
    if (next != State) {
        bits::WriteQ(*this, 0, w, std::uint32_t(next));
        State = next;
    }
    // Kept up to date during reset and load too, so an edge passing then is not shifted later.
    PreviousClock = clock;
}

void TBTShiftRegisterBase::CheckStoredPins() const
{
    RequireFittingPins(*this, InputCount == (m_desc->loadable ? kData0 + m_desc->width : kLoad), OutputCount == m_desc->width);
}

void TBTShiftRegisterBase::ResetRun()
{
    // The previous clock stays: the first step of a run can be a falling edge.
    for (int i = 0; i < OutputCount; ++i)
        WriteOutputLogic(i, false);
    // The samples are cleared with State, since a falling edge in the first step would shift in or
    // load values left from the previous run.
    State = LoadValue = 0;
    SampledDL = SampledDR = false;
}

} // namespace mx
