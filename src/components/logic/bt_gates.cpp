#include "components/logic/bt_gates.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

#include <QPainter>

#include "components/logic/logic_common.h"
#include "core/property_page.h"
#include "core/translation.h"

namespace mx {

MX_CLASS_IMPL(TBTInverter)
MX_CLASS_IMPL(TBTAnd)
MX_CLASS_IMPL(TBTNand)
MX_CLASS_IMPL(TBTOr)
MX_CLASS_IMPL(TBTNor)
MX_CLASS_IMPL(TBTExor)

// ---- shared gate behaviour
// ------------------------------------------------------------------------------------

void TBTGateBase::SetupGate(Kind kind, const char* shortName, int helpContext)
{
    m_kind = kind;
    SetInputCount(kind == Kind::Not ? 1 : kMinInputs);
    SetOutputCount(1);
    ShortName = shortName;
    HasPropertyPage = kind != Kind::Not;
    HelpContext = helpContext;
}

void TBTGateBase::NameInputs()
{
    for (auto& pin : Inputs)
        pin->Name.clear();
}

void TBTGateBase::NameOutputs()
{
    for (auto& pin : Outputs)
        pin->Name.clear();
}

void TBTGateBase::LoadFromStream(TReader& reader, int version)
{
    inherited::LoadFromStream(reader, version);
    // The counts the page offers.
    const bool inputsFit =
        m_kind == Kind::Not ? InputCount == 1 : InputCount >= kMinInputs && InputCount <= kMaxInputs;
    RequireFittingPins(*this, inputsFit, OutputCount == 1);
}

namespace {

using Kind = TBTGateBase::Kind;

// The output of a gate on its pins (the component, or its record in the run's table). Reads have no side
// effects, so AND and OR stop at the first input that decides; the branches this gives let the processor
// run ahead of a chain of gates whose levels rarely change.
template <Kind K, class Pins> bool gateOutput(const Pins& pins, int n)
{
    switch (K) {
    case Kind::And:
    case Kind::Nand:
        for (int i = 0; i < n; ++i)
            if (!pins.ReadInputLogic(i))
                return K == Kind::Nand;
        return K == Kind::And;
    case Kind::Or:
    case Kind::Nor:
    case Kind::Not: // one input: NOR of one
        for (int i = 0; i < n; ++i)
            if (pins.ReadInputLogic(i))
                return K == Kind::Or;
        return K != Kind::Or;
    case Kind::Exor:
        break;
    }
    bool odd = false;
    for (int i = 0; i < n; ++i)
        if (pins.ReadInputLogic(i))
            odd = !odd;
    return odd;
}

// The output is written in every step.
template <Kind K, class Pins> void stepGate(Pins& pins, int n) { pins.WriteOutputLogic(0, gateOutput<K>(pins, n)); }

// The output on a record whose entries are all in the table: every input is read (no branch on levels, which
// a processor cannot predict in a circuit that keeps changing), the count fixed by the step chosen.
template <Kind K, int N> bool tableGateOutput(const StepRecord& r)
{
    std::uintptr_t any = 0, all = 1, odd = 0;
    for (int i = 0; i < N; ++i) {
        const std::uintptr_t level = hot::LogicBit(r.Pins[i]);
        any |= level;
        all &= level;
        odd ^= level;
    }
    switch (K) {
    case Kind::And:
        return all;
    case Kind::Nand:
        return !all;
    case Kind::Or:
        return any;
    case Kind::Nor:
    case Kind::Not:
        return !any;
    case Kind::Exor:
        break;
    }
    return odd;
}

// The output's entry follows the N inputs' entries.
template <Kind K, int N> void tableStepGate(StepRecord& r)
{
    StepRecord::WriteEntryLogic(r.Pins[N], tableGateOutput<K, N>(r));
}

template <Kind K, int... N> TableStep tableStepOf(int inputs, std::integer_sequence<int, N...>)
{
    TableStep step = nullptr;
    ((inputs == N ? (step = &tableStepGate<K, N>) : step), ...);
    return step;
}

// One step per input count that fits the record.
template <Kind K> TableStep tableStepOf(int inputs)
{
    return tableStepOf<K>(inputs, std::make_integer_sequence<int, StepRecord::kPins>());
}

} // namespace

void TBTGateBase::Calculate()
{
    const int n = int(Inputs.size());
    switch (m_kind) {
    case Kind::Not:
        return stepGate<Kind::Not>(*this, n);
    case Kind::And:
        return stepGate<Kind::And>(*this, n);
    case Kind::Nand:
        return stepGate<Kind::Nand>(*this, n);
    case Kind::Or:
        return stepGate<Kind::Or>(*this, n);
    case Kind::Nor:
        return stepGate<Kind::Nor>(*this, n);
    case Kind::Exor:
        return stepGate<Kind::Exor>(*this, n);
    }
}

TableStep TBTGateBase::BindTableStep(StepRecord&)
{
    if (Outputs.size() != 1)
        return nullptr;
    const int n = int(Inputs.size());
    switch (m_kind) {
    case Kind::Not:
        return tableStepOf<Kind::Not>(n);
    case Kind::And:
        return tableStepOf<Kind::And>(n);
    case Kind::Nand:
        return tableStepOf<Kind::Nand>(n);
    case Kind::Or:
        return tableStepOf<Kind::Or>(n);
    case Kind::Nor:
        return tableStepOf<Kind::Nor>(n);
    case Kind::Exor:
        return tableStepOf<Kind::Exor>(n);
    }
    return nullptr;
}

int TBTGateBase::EditInputCount()
{
    std::vector<AnsiString> items;
    for (int i = kMinInputs; i <= kMaxInputs; ++i)
        items.push_back(std::to_string(i));
    int index = std::clamp(InputCount - kMinInputs, 0, kMaxInputs - kMinInputs);
    TPropPage page;
    page.Caption = GetDisplayName();
    page.HelpContext = HelpContext;
    if (!logic::PageRunActive() && !logic::PageRuntimeMode())
        page.AddComboRow(TranslateU("Eingänge"), index, items, 64);
    const int result = page.ShowModal();
    // A cancelled page leaves the index, and so the count and the wiring, as they were.
    SetInputCount(std::clamp(index, 0, kMaxInputs - kMinInputs) + kMinInputs);
    return result;
}

void TBTGateBase::PaintSymbol(QPainter& canvas)
{
    inherited::PaintSymbol(canvas);
    const TColor ink = logic::MarkInk(*this);
    const double cx = (Body.Left + Body.Right) / 2.0;
    const double cy = (Body.Top + Body.Bottom) / 2.0;
    switch (m_kind) {
    case Kind::Not:
        logic::DrawCenteredText(canvas, cx, cy, QStringLiteral("1"), 48, ink);
        logic::DrawNegationStroke(canvas, *this, ink);
        break;
    case Kind::And:
    case Kind::Nand:
        logic::DrawCenteredText(canvas, cx, cy, QStringLiteral("&"), 60, ink);
        if (m_kind == Kind::Nand)
            logic::DrawNegationStroke(canvas, *this, ink);
        break;
    case Kind::Or:
    case Kind::Nor:
        // "≥1": a ">" over a "=" to the left of the "1".
        logic::DrawCenteredText(canvas, cx + 8, cy, QStringLiteral("1"), 60, ink);
        logic::DrawCenteredText(canvas, cx - 14, cy - 7, QStringLiteral(">"), 40, ink);
        logic::DrawCenteredText(canvas, cx - 14, cy + 7, QStringLiteral("="), 40, ink);
        if (m_kind == Kind::Nor)
            logic::DrawNegationStroke(canvas, *this, ink);
        break;
    case Kind::Exor:
        logic::DrawCenteredText(canvas, cx + 8, cy, QStringLiteral("1"), 60, ink);
        logic::DrawCenteredText(canvas, cx - 14, cy, QStringLiteral("="), 40, ink);
        break;
    }
}

// ---- the six classes
// ----------------------------------------------------------------------------------------

void TBTInverter::Create()
{
    inherited::Create();
    SetupGate(Kind::Not, "INV", 18230);
}

AnsiString TBTInverter::GetDisplayName() const
{
    return Lang3("Inverter", "Inverter", "Inverseur");
}

void TBTAnd::Create()
{
    inherited::Create();
    SetupGate(Kind::And, "AND", 18235);
}

void TBTNand::Create()
{
    inherited::Create();
    SetupGate(Kind::Nand, "NAND", 18240);
}

void TBTOr::Create()
{
    inherited::Create();
    SetupGate(Kind::Or, "OR", 18245);
}

void TBTNor::Create()
{
    inherited::Create();
    SetupGate(Kind::Nor, "NOR", 18250);
}

void TBTExor::Create()
{
    inherited::Create();
    SetupGate(Kind::Exor, "EXOR", 18255);
}

} // namespace mx
