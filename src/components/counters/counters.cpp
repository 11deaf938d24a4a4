/*
 * Runs the up/down counters through one shared base class, with a constant description per class
 * giving width, highest count, load pins and whether the count is stored. Calculate is one
 * simulation step: it reads the pins, works out the next count, writes the Q outputs if it changed
 * and then handles the carry. Count, Carry and PreviousClock link one step to the next. Create,
 * LoadState and ResetRun set up the count from which the following step goes on.
 */
#include "components/counters/counters.h"

#include "components/counters/bit_pins.h"
#include "core/translation.h"
#include "platform/ini_file.h"
#include "platform/text.h"

namespace mx {

MX_CLASS_IMPL(TBTCNT4)
MX_CLASS_IMPL(TBTCNT8)
MX_CLASS_IMPL(TBTCNT16)
MX_CLASS_IMPL(TBTCNT4D)
MX_CLASS_IMPL(TBTCNTLD)
MX_CLASS_IMPL(TBTCNTL)
MX_CLASS_IMPL(TBTCNTL8)
MX_CLASS_IMPL(TBTCNTL16)

// clang-format off
const CounterDesc TBTCNT4::kDesc{"ZBIN", 4, 15, false, true,
    {"4-bit Zähler", "Counter\r(4 bit)", "Compteur\r4 bits"},
    {"Zähler (4)", "Counter (4)", "Compteur (4)"}};
const CounterDesc TBTCNT8::kDesc{"Z8BIN", 8, 255, false, true,
    {"8-bit Zähler", "Counter\r(8 bit)", "Compteur\r8 bits"},
    {"Zähler (8)", "Counter (8)", "Compteur (8)"}};
const CounterDesc TBTCNT16::kDesc{"Z16BIN", 16, 65535, false, true,
    {"16-bit Zähler", "Counter\r(16 bit)", "Compteur\r16 bits"},
    {"Zähler (16)", "Counter (16)", "Compteur (16)"}};
// Four Q outputs could show 15, but the highest count of 9 decides where counting wraps.
const CounterDesc TBTCNT4D::kDesc{"ZDEK", 4, 9, false, true,
    {"4-bit Zähler\r(dekade)", "Decade counter\r(4 bit)", "Compteur décade\r4 bits"},
    {"Zähler (Dez)", "D-counter", "Compteur-D"}};
const CounterDesc TBTCNTLD::kDesc{"ZDEKL", 4, 9, true, true,
    {"4-bit Zähler\r(dekade, ladbar)", "Decade counter\rwith load", "Compteur décade\ravec chargement"},
    {"Zähler, ladbar (Dez)", "Decade counter", "Compteur décade"}};
// The last flag is false only here, so SaveState and LoadState do nothing for this class.
const CounterDesc TBTCNTL::kDesc{"ZBINL", 4, 15, true, false,
    {"4-bit Zähler\r(ladbar)", "Counter\rwith load (4 bit)", "Compteur avec\rchargement 4 bits"},
    {"Zähler, ladbar (4)", "Counter (4)", "Compteur (4)"}};
const CounterDesc TBTCNTL8::kDesc{"Z8BINL", 8, 255, true, true,
    {"8-bit Zähler\r(ladbar)", "Counter (8 bit)\rwith load", "Compteur avec\rchargement 8 bits"},
    {"Zähler, ladbar (8)", "Counter (8)", "Compteur (8)"}};
const CounterDesc TBTCNTL16::kDesc{"Z16BINL", 16, 65535, true, true,
    {"16-bit Zähler\r(ladbar)", "Counter (16 bit)\rwith load", "Coumpteur 16 bits\ravec chargement"},
    {"Zähler, ladbar (16)", "Counter (16)", "Compteur (16)"}};
// clang-format on

namespace {

// The sheet path in the section name keeps equal designators on different sheets apart.
QString Section(const AnsiString& sheetPath, const TIOBauteil& c)
{
    return AnsiToQ(sheetPath + "." + c.Designator());
}

} // namespace

void TBTCounterBase::Create()
{
    // The base class has no MX_CLASS of its own, so `inherited` would skip TGrundBT here.
    TGrundBT::Create();
    // Without load pins the inputs end before "/LD", which leaves 5; a loadable 8-bit counter has
    // 6 + 8 = 14.
    SetInputCount(m_desc->loadable ? kData0 + m_desc->width : kLoad);
    SetOutputCount(1 + m_desc->width);
    ShortName = m_desc->shortName;
    HasPropertyPage = false;
    WantsTick = false;
    HelpContext = 24000;
    PreviousClock = false;
    Carry = false;
    Count = 0;
}

AnsiString TBTCounterBase::GetDisplayName() const
{
    return Lang3(m_desc->name[0], m_desc->name[1], m_desc->name[2]);
}

void TBTCounterBase::NameInputs()
{
    // The D names follow only if the pin count fits, because NameData indexes the inputs without a
    // check of its own.
    SetInputNames({"|CK", "/RST", "U/D", "/ENT", "/ENP", "/LD"});
    if (m_desc->loadable && InputCount == kData0 + m_desc->width)
        bits::NameData(*this, kData0, m_desc->width);
}

void TBTCounterBase::NameOutputs()
{
    SetOutputNames({"/RCO"});
    if (OutputCount == kQTop + m_desc->width)
        bits::NameQ(*this, kQTop, m_desc->width);
}

void TBTCounterBase::PaintSymbol(QPainter& canvas)
{
    TGrundBT::PaintSymbol(canvas);
    PaintClockMark(canvas, kClock);
    // The caption array has three entries, so another language index draws no caption.
    const int lang = LanguageIndex();
    if (lang >= 0 && lang <= 2)
        DrawVerticalCaption(canvas, *this, Utf8ToAnsi(m_desc->caption[lang]), SymbolColor);
}

void TBTCounterBase::SaveState(IniFile& file, const AnsiString& sheetPath)
{
    if (m_desc->keepsCount)
        file.WriteInteger(Section(sheetPath, *this), QStringLiteral("Z"), Count);
}

void TBTCounterBase::LoadState(IniFile& file, const AnsiString& sheetPath, int)
{
    if (!m_desc->keepsCount)
        return;
    // Taken as stored, without a range check: the outputs show its low bits and the next count wraps.
    Count = file.ReadInteger(Section(sheetPath, *this), QStringLiteral("Z"), 0);
    // Written without comparing, because Calculate touches the Q outputs only when the count
    // changes and would leave them stale after a load.
    bits::WriteQ(*this, kQTop, m_desc->width, std::uint32_t(Count));
}

void TBTCounterBase::Calculate()
{
    const bool clock = ReadInputLogic(kClock);
    const bool reset = ReadInputLogic(kReset);
    const bool up = ReadInputLogic(kUpDown);
    const bool enT = ReadInputLogic(kEnT);
    const bool enP = ReadInputLogic(kEnP);
    // A counter without "/LD" acts as if the pin were HIGH, so the load branch below is not
    // entered.
    const bool load = m_desc->loadable ? ReadInputLogic(kLoad) : true;
    const std::int32_t data = m_desc->loadable ? bits::ReadData(*this, kData0, m_desc->width) : 0;

    std::int32_t next;
    if (!reset) {
        next = 0;
    } else {
        next = Count;
        // "/LD" LOW also blocks counting, and both enables must be HIGH in the very step that sees
        // the falling edge.
        if (!clock && PreviousClock && enP && enT && load) {
            // 64-bit so that an edited run state near the integer limits cannot overflow.
            std::int64_t n = std::int64_t(Count) + (up ? 1 : -1);
            // With a highest count of 9, counting up from 9 gives 10 and wraps to 0, and counting
            // down from 0 gives -1 and wraps to 9. A loaded 12 goes to 0 in either direction,
            // since both 13 and 11 exceed 9.
            if (n > m_desc->terminal)
                n = 0;
            else if (n < 0)
                n = m_desc->terminal;
            next = std::int32_t(n);
        }
        // Level-triggered; a decade counter keeps a loaded 10..15.
        if (!load)
            next = data;
    }

    // Skipping unchanged counts relies on the Q outputs already showing Count, so code that sets
    // Count elsewhere must write the outputs too.
    if (next != Count) {
        bits::WriteQ(*this, kQTop, m_desc->width, std::uint32_t(next));
        Count = next;
    }
    // The old carry goes out before the new one is computed; swapping these lines would remove the
    // one-step delay. Counting up from 14 to 15 sets Carry in that step, and "/RCO" turns HIGH in
    // the next. "/ENP" has no part in it.
    WriteOutputLogic(kRco, Carry);
    Carry = enT && (up ? Count == m_desc->terminal : Count == 0);
    // Updated during reset as well, so an edge that passes while "/RST" is LOW is not counted
    // after release.
    PreviousClock = clock;
}

void TBTCounterBase::CheckStoredPins() const
{
    // The step and the state index "/LD", the data inputs and every Q output by position.
    RequireFittingPins(*this, InputCount == (m_desc->loadable ? kData0 + m_desc->width : kLoad), OutputCount == kQTop + m_desc->width);
}

void TBTCounterBase::ResetRun()
{
    // The previous clock stays: the first step of a run can be a falling edge.
    for (int i = 0; i < OutputCount; ++i)
        WriteOutputLogic(i, false);
    // Must match the outputs just set LOW, or the change test in Calculate would compare against
    // the wrong count.
    Count = 0;
    Carry = false;
}

} // namespace mx
