// The run's pin table against the pin objects: random sheets of real components (gates, flip-flops,
// counters, shift registers, multiplexers, adders), shared outputs, inverted pins, text pins and macros are
// stepped twice, once through the table and once through the pins as outside a run, and every output must
// hold the same 80-bit value and text after every step. Gates and flip-flops step from their records in the
// table there, every other class through its Calculate; the run states must agree as well.

#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include <QTemporaryDir>

#include "core/grundbt.h"
#include "components/logic/bt_gates.h"
#include "core/macro.h"
#include "core/pin_store.h"
#include "core/registry.h"
#include "core/segment.h"
#include "core/sheet.h"
#include "platform/clock.h"
#include "platform/ini_file.h"
#include "shell/main_window.h"

using namespace mx;

namespace {

// Writes random values through every kind of write: logic, analog (with edge values), level and text.
class EquivSource : public TGrundBT {
    MX_CLASS(EquivSource, TGrundBT)
public:
    EquivSource() = default;
    void Create() override
    {
        inherited::Create();
        SetInputCount(1);
        SetOutputCount(4);
        SetOutputNames({"A0", "A1", "A2", "$T"});
        ShortName = "EQS";
    }
    void ResetRun() override { rng.seed(seed); }
    void Calculate() override
    {
        static const Extended kValues[] = {0, 5, 2.5L, 2.4999L, -3, 7.25L, 1e300L, -0.0L, 65535.5L, 1.0L / 3};
        static const char* const kTexts[] = {"12.5", "0", "", "abc", "2.5", "-4", "1e3"};
        // The input feeds back into the choice, so what the source writes depends on the circuit.
        const unsigned r = unsigned(rng()) ^ (ReadInputLogic(0) ? 1u : 0u);
        WriteOutputLogic(0, r & 2);
        WriteOutputAnalog(1, kValues[(r >> 2) % std::size(kValues)] + ReadInputAnalog(0) / 8);
        WriteOutputLevel(2, kValues[(r >> 8) % std::size(kValues)]);
        if ((r >> 12) % 3 == 0)
            WriteOutputString(3, kTexts[(r >> 14) % std::size(kTexts)]);
    }
    std::mt19937 rng;
    unsigned seed = 1;
};
MX_CLASS_IMPL(EquivSource)

const char* const kClasses[] = {"TBTAnd",  "TBTOr",  "TBTNand", "TBTNor",  "TBTExor", "TBTInverter",
                                "TBTRSFF", "TBTRSFFZ", "TBTDFFZ", "TBTJKFF", "TBTDFFF", "TBTCNT4",
                                "TBTSREG", "TBTMUX4", "TBTADD4", "EquivSource"};

TIOBauteil* place(TPlatine& sheet, std::unique_ptr<TPersistent> made, int x, int y)
{
    auto* c = dynamic_cast<TIOBauteil*>(made.get());
    if (!c)
        return nullptr;
    made.release();
    c->X = x;
    c->Y = y;
    c->DoLayout();
    sheet.Add(std::unique_ptr<TBauteil>(c));
    sheet.RecreatePinStubs(c);
    return c;
}

// Random components of one sheet, their inputs wired to random outputs (some left open), some outputs wired to
// each other, random pins inverted. `seed` makes the same sheet every time.
std::vector<TIOBauteil*> fillSheet(TPlatine& sheet, std::mt19937& rng, int count, int y0)
{
    std::vector<TIOBauteil*> placed;
    for (int i = 0; i < count; ++i) {
        const char* cls = kClasses[rng() % std::size(kClasses)];
        TIOBauteil* c = place(sheet, CreateObjectByName(cls), (i % 10) * 600, y0 + (i / 10) * 900);
        if (auto* s = dynamic_cast<EquivSource*>(c))
            s->seed = unsigned(rng());
        if (dynamic_cast<TBTGateBase*>(c) && c->InputCount > 1 && rng() % 3 == 0)
            c->SetInputCount(int(3 + rng() % 14));
        placed.push_back(c);
    }
    std::vector<TBauteilPin*> outputs;
    for (TIOBauteil* c : placed)
        for (auto& out : c->Outputs)
            outputs.push_back(out);
    for (TIOBauteil* c : placed) {
        for (auto& in : c->Inputs) {
            in->Inverted = rng() % 5 == 0;
            if (!outputs.empty() && rng() % 10 != 0)
                sheet.AddSegment(outputs[rng() % outputs.size()]->Position, in->Position);
        }
        for (auto& out : c->Outputs)
            out->Inverted = rng() % 6 == 0;
    }
    for (std::size_t k = 0; k < outputs.size() / 8; ++k) // shared nets
        sheet.AddSegment(outputs[rng() % outputs.size()]->Position, outputs[rng() % outputs.size()]->Position);
    return placed;
}

void buildRandomSheet(TPlatine& top, unsigned seed)
{
    std::mt19937 rng(seed);
    std::vector<TIOBauteil*> outer = fillSheet(top, rng, 40, 0);
    // Two macros: pin 1 (input) and pin 2 (output) around a random inner circuit, wired into the top sheet.
    for (int m = 0; m < 2; ++m) {
        TIOBauteil* macroComponent = place(top, NewObject<TMakro>(), 7000, m * 1200);
        auto* macro = static_cast<TMakro*>(macroComponent);
        TPlatine& in = *macro->InnerSheet();
        TIOBauteil* pin1 = place(in, NewObject<TBTPin>(), 0, 0);
        std::vector<TIOBauteil*> inner = fillSheet(in, rng, 12, 400);
        TIOBauteil* pin2 = place(in, NewObject<TBTPin>(), 6000, 0);
        in.AddSegment(pin1->Inputs[0]->Position, inner[0]->Inputs.empty() ? pin2->Inputs[0]->Position
                                                                          : inner[0]->Inputs[0]->Position);
        in.AddSegment(inner.back()->Outputs[0]->Position, pin2->Inputs[0]->Position);
        top.RecreatePinStubs(macroComponent);
        TIOBauteil* from = outer[rng() % outer.size()];
        if (!from->Outputs.empty() && !macro->Inputs.empty())
            top.AddSegment(from->Outputs[0]->Position, macro->Inputs[0]->Position);
        TIOBauteil* to = outer[rng() % outer.size()];
        if (!to->Inputs.empty() && !macro->Outputs.empty())
            top.AddSegment(macro->Outputs[0]->Position, to->Inputs[0]->Position);
    }
}

// Every component of the hierarchy in object order, macro sheets at the macro's place.
void collect(TPlatine& sheet, std::vector<TIOBauteil*>& out)
{
    for (const auto& obj : sheet.Objects()) {
        if (auto* c = dynamic_cast<TIOBauteil*>(obj.get()))
            out.push_back(c);
        if (auto* macro = dynamic_cast<TMakro*>(obj.get()))
            collect(*macro->InnerSheet(), out);
    }
}

bool sameBits(Extended a, Extended b) { return std::memcmp(&a, &b, 10) == 0; }

class StepEquivalence : public ::testing::TestWithParam<unsigned> {
protected:
    void SetUp() override
    {
        RegisterComponentClasses();
        RegisterClass<EquivSource>();
    }
};

} // namespace

TEST_P(StepEquivalence, TableAndPinsGiveTheSameValuesAfterEveryStep)
{
    FakeClock clock;
    ScopedClock scoped(&clock);
    TPlatine table, pins;
    buildRandomSheet(table, GetParam());
    buildRandomSheet(pins, GetParam());
    table.PrepareSimulation();
    pins.PrepareSimulation();
    pins.ReleasePinStore(); // the general path through the pin objects, as before the table existed

    std::vector<TIOBauteil*> a, b;
    collect(table, a);
    collect(pins, b);
    ASSERT_EQ(a.size(), b.size());
    int shared = 0, texts = 0, open = 0;
    for (TIOBauteil* c : a) {
        for (auto& out : c->Outputs) {
            shared += out->Shorted.size() > 1;
            texts += out->IsTextPin();
        }
        for (auto& in : c->Inputs)
            open += !in->Source;
    }
    // The sheets exercise what they are meant to.
    EXPECT_GT(shared, 0);
    EXPECT_GT(texts, 0);
    EXPECT_GT(open, 0);
    ASSERT_NE(table.RunPinStore(), nullptr);
    EXPECT_GT(table.RunPinStore()->TableStepCount(), a.size() / 4);
    // A gate that changes its input count during the run leaves the table and steps by its Calculate.
    TIOBauteil* changing[2] = {nullptr, nullptr};
    for (std::size_t k = 0; k < a.size() && !changing[0]; ++k)
        if (dynamic_cast<TBTGateBase*>(a[k]) && a[k]->InputCount == 2) {
            changing[0] = a[k];
            changing[1] = b[k];
        }
    ASSERT_NE(changing[0], nullptr);

    for (int step = 0; step < 3000; ++step) {
        if (step == 1500)
            for (TIOBauteil* c : changing)
                c->SetInputCount(4);
        table.StepSheet();
        pins.StepSheet();
        clock.AdvanceUs(100);
        for (std::size_t k = 0; k < a.size(); ++k) {
            ASSERT_EQ(a[k]->ClassName(), b[k]->ClassName());
            for (std::size_t o = 0; o < a[k]->Outputs.size(); ++o) {
                const TBauteilPin& x = *a[k]->Outputs[o];
                const TBauteilPin& y = *b[k]->Outputs[o];
                ASSERT_TRUE(sameBits(x.Value, y.Value))
                    << "step " << step << ", " << a[k]->ClassName() << " " << a[k]->Designator() << " output "
                    << o << ": " << double(x.Value) << " vs " << double(y.Value);
                ASSERT_EQ(x.Text, y.Text) << "step " << step << ", " << a[k]->Designator();
            }
        }
    }
    // The states kept in the records are the components' states.
    QTemporaryDir dir;
    IniFile tableStates(dir.filePath(QStringLiteral("table.set"))), pinStates(dir.filePath(QStringLiteral("pins.set")));
    table.SaveStates(tableStates);
    pins.SaveStates(pinStates);
    EXPECT_FALSE(tableStates.ToBytes().isEmpty());
    EXPECT_EQ(tableStates.ToBytes(), pinStates.ToBytes());

    // Stopping gives the values back to the pins unchanged.
    std::vector<Extended> before;
    for (TIOBauteil* c : a)
        for (auto& out : c->Outputs)
            before.push_back(out->Value);
    table.ReleasePinStore();
    std::size_t n = 0;
    for (TIOBauteil* c : a)
        for (auto& out : c->Outputs)
            EXPECT_TRUE(sameBits(out->Value, before[n++]));
    // ... and the states back to the components.
    IniFile released(dir.filePath(QStringLiteral("released.set")));
    table.SaveStates(released);
    EXPECT_EQ(released.ToBytes(), pinStates.ToBytes());
}

INSTANTIATE_TEST_SUITE_P(Seeds, StepEquivalence, ::testing::Values(1u, 2u, 5u, 6u, 7u, 8u, 9u, 10u));
