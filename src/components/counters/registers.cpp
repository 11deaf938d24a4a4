/*
 * Runs clocked registers and level-controlled latches through one base class, with a description
 * per class choosing the width and the mode. In Calculate a latch passes its data straight to the
 * outputs, while a register moves it in two stages, first into Sampled and then into State. Both
 * modes end in show, which writes the outputs if the value changed. LoadState and ResetRun set
 * State and the outputs together, as show expects.
 */
#include "components/counters/registers.h"

#include "components/counters/bit_pins.h"
#include "core/translation.h"
#include "platform/ini_file.h"
#include "platform/text.h"

namespace mx {

MX_CLASS_IMPL(TBTREG2)
MX_CLASS_IMPL(TBTREG4)
MX_CLASS_IMPL(TBTREG8)
MX_CLASS_IMPL(TBTREG16)
MX_CLASS_IMPL(TBTREG2_T)
MX_CLASS_IMPL(TBTREG4_T)
MX_CLASS_IMPL(TBTREG8_T)
MX_CLASS_IMPL(TBTREG16_T)

// clang-format off
const RegisterDesc TBTREG2::kDesc{"2REG", 2, false,
    {"2-bit Register", "Register (2 bit)", "Registre (2 bits)"},
    {"Regist.(2)", "Regist.(2)", "Regist.(2)"}, true};
const RegisterDesc TBTREG4::kDesc{"4REG", 4, false,
    {"4-bit Register", "Register (4 bit)", "Registre (4 bits)"},
    {"Register (4)", "Register (4)", "Register (4)"}, true};
// The final false, here and in the 16-bit register, means no caption outside the three languages.
const RegisterDesc TBTREG8::kDesc{"8REG", 8, false,
    {"8-bit Register", "Register (8 bit)", "Registre 8 bits"},
    {"Register (8)", "Register (8)", "Registre (8)"}, false};
const RegisterDesc TBTREG16::kDesc{"16REG", 16, false,
    {"16-bit Register", "Register (16 bit)", "Registre 16 bits"},
    {"Register (16)", "Register (16)", "Registre (16)"}, false};
const RegisterDesc TBTREG2_T::kDesc{"2LAT", 2, true,
    {"2-bit Latch", "Latch (2-bit)", "Latch (2 bits)"},
    {"Latch (2)", "Latch (2)", "Latch (2)"}, true};
const RegisterDesc TBTREG4_T::kDesc{"4LAT", 4, true,
    {"4-bit Latch", "Latch (4-bit)", "Latch 4 bits"},
    {"Latch (4)", "Latch (4)", "Latch (4)"}, true};
const RegisterDesc TBTREG8_T::kDesc{"8LAT", 8, true,
    {"8-bit Latch", "Latch (8-bit)", "Latch 8 bits"},
    {"Latch (8)", "Latch (8)", "Latch (8)"}, true};
const RegisterDesc TBTREG16_T::kDesc{"16LAT", 16, true,
    {"16-bit Latch", "Latch (16-bit)", "Latch (16 bits)"},
    {"Latch (16)", "Latch (16)", "Latch (16)"}, true};
// clang-format on

namespace {

QString Section(const AnsiString& sheetPath, const TIOBauteil& c)
{
    return AnsiToQ(sheetPath + "." + c.Designator());
}

} // namespace

void TBTRegisterBase::Create()
{
    // The base class has no MX_CLASS of its own, so `inherited` would skip TGrundBT here.
    TGrundBT::Create();
    SetInputCount(kData0 + m_desc->width);
    SetOutputCount(m_desc->width);
    ShortName = m_desc->shortName;
    HasPropertyPage = false;
    WantsTick = false;
    HelpContext = 25000;
    PreviousClock = false;
    State = 0;
    Sampled = 0;
}

AnsiString TBTRegisterBase::GetDisplayName() const
{
    return Lang3(m_desc->name[0], m_desc->name[1], m_desc->name[2]);
}

void TBTRegisterBase::NameInputs()
{
    // The clock name and the clock mark in PaintSymbol both depend on the latch flag and should
    // change together.
    SetInputNames({"/RST", m_desc->latch ? "CK" : "|CK"});
    if (InputCount == kData0 + m_desc->width)
        bits::NameData(*this, kData0, m_desc->width);
}

void TBTRegisterBase::NameOutputs()
{
    // NameQ indexes the outputs directly, so nothing is named unless the count fits.
    if (OutputCount == m_desc->width)
        bits::NameQ(*this, 0, m_desc->width);
}

void TBTRegisterBase::PaintSymbol(QPainter& canvas)
{
    TGrundBT::PaintSymbol(canvas);
    if (!m_desc->latch)
        PaintClockMark(canvas, kClock);
    const int lang = LanguageIndex();
    if (lang >= 0 && lang <= 2)
        DrawVerticalCaption(canvas, *this, Utf8ToAnsi(m_desc->caption[lang]), SymbolColor);
    else if (m_desc->captionInAnyLanguage)
        DrawVerticalCaption(canvas, *this, Utf8ToAnsi(m_desc->caption[0]), SymbolColor);
}

void TBTRegisterBase::SaveState(IniFile& file, const AnsiString& sheetPath)
{
    const QString section = Section(sheetPath, *this);
    // A register stores both stages, so that data sampled before saving can still appear at a
    // falling edge after loading. PreviousClock is not stored.
    file.WriteInteger(section, QStringLiteral("State"), State);
    if (!m_desc->latch)
        file.WriteInteger(section, QStringLiteral("StateInternal"), Sampled);
}

void TBTRegisterBase::LoadState(IniFile& file, const AnsiString& sheetPath, int)
{
    const QString section = Section(sheetPath, *this);
    State = file.ReadInteger(section, QStringLiteral("State"), 0);
    if (!m_desc->latch)
        Sampled = file.ReadInteger(section, QStringLiteral("StateInternal"), 0);
    // Written directly and not through show, which would find State equal to itself and leave the
    // outputs as they were.
    bits::WriteQ(*this, 0, m_desc->width, std::uint32_t(State));
}

void TBTRegisterBase::show(std::int32_t next)
{
    // The comparison is valid only while the outputs already show State.
    if (next != State)
        bits::WriteQ(*this, 0, m_desc->width, std::uint32_t(next));
    State = next;
}

void TBTRegisterBase::Calculate()
{
    const bool reset = ReadInputLogic(kReset);
    const bool clock = ReadInputLogic(kClock);
    const std::int32_t data = bits::ReadData(*this, kData0, m_desc->width);

    if (m_desc->latch) {
        // Reset comes first, then a HIGH clock lets the data through, otherwise State holds.
        // Sampled and PreviousClock play no part for a latch.
        show(!reset ? 0 : clock ? data : State);
        return;
    }

    // Reset is tested before the edges, so a rising edge during reset samples nothing. If 5 was
    // sampled and "/RST" pulses LOW while the clock stays HIGH, the outputs go to 0, and the next
    // falling edge brings the 5 back.
    std::int32_t next = State;
    if (!reset) {
        next = 0; // the sampled value stays
    } else if (clock && !PreviousClock) {
        // The outputs do not move yet. Data of 5 at this edge that changes to 9 while the clock is
        // HIGH still shows as 5 after the falling edge.
        Sampled = data;
    } else if (!clock && PreviousClock) {
        next = Sampled;
    }
    show(next);
    // Runs in the reset case too, so edges during reset are used up and not acted on later.
    PreviousClock = clock;
}

void TBTRegisterBase::CheckStoredPins() const
{
    // Calculate addresses the pins by position, so the counts must match exactly: a 4-bit register
    // needs 2 + 4 = 6 inputs.
    RequireFittingPins(*this, InputCount == kData0 + m_desc->width, OutputCount == m_desc->width);
}

void TBTRegisterBase::ResetRun()
{
    // The previous clock stays: the first step of a run can be a falling edge.
    for (int i = 0; i < OutputCount; ++i)
        WriteOutputLogic(i, false);
    State = 0;
    // Has to be cleared because PreviousClock is kept: a falling edge in the first step would
    // otherwise show data from the run before.
    Sampled = 0;
}

} // namespace mx
