/*
 * Builds benchmark circuits on a sheet: components are created, positioned and laid out, then
 * joined by segments drawn between pin positions. Both register builders first register the
 * component classes they create by name, then place gates and flip-flops and close each feedback
 * loop last, once its end stages exist. The caller supplies a clock that is already placed, since
 * its output position is read for every flip-flop.
 */
#include "bench_sheets.h"

#include "components/logic/register_logic.h"
#include "components/sequential/register_sequential.h"
#include "core/registry.h"
#include "core/segment.h"

namespace mx::bench {

MX_CLASS_IMPL(BenchClock)

void BenchClock::Create()
{
    inherited::Create();
    SetInputCount(0);
    SetOutputCount(1);
    ShortName = "T";
}

void BenchClock::Calculate()
{
    // The level starts false, so the first step outputs true and a full clock cycle takes two
    // steps.
    m_level = !m_level;
    WriteOutputLogic(0, m_level);
    if (OnStep)
        OnStep();
}

TIOBauteil* Place(TPlatine& sheet, std::unique_ptr<TIOBauteil> made, int x, int y)
{
    made->X = x;
    made->Y = y;
    // Layout follows the coordinates because Wire later reads the pin positions.
    made->DoLayout();
    // The sheet takes ownership; callers get a non-owning pointer.
    return static_cast<TIOBauteil*>(sheet.Add(std::move(made)));
}

TIOBauteil* Place(TPlatine& sheet, const char* className, int x, int y)
{
    std::unique_ptr<TPersistent> made = CreateObjectByName(className);
    auto* c = dynamic_cast<TIOBauteil*>(made.get());
    if (!c)
        return nullptr;
    // Released only after the cast succeeded; on a failed cast the first pointer still destroys
    // the object.
    made.release();
    return Place(sheet, std::unique_ptr<TIOBauteil>(c), x, y);
}

void Wire(TPlatine& sheet, const TIOBauteil* from, int output, const TIOBauteil* to, int input)
{
    sheet.AddSegment(from->Outputs[std::size_t(output)]->Position, to->Inputs[std::size_t(input)]->Position);
}

int AddShiftRegisters(TPlatine& sheet, const TIOBauteil* clock, int registers)
{
    RegisterLogicComponents();
    RegisterSequentialComponents();
    for (int r = 0; r < registers; ++r) {
        const int y = 400 + r * 600;
        TIOBauteil* feedback = Place(sheet, "TBTExor", 200, y);
        TIOBauteil* prev = nullptr;
        TIOBauteil* stages[kShiftStages];
        for (int s = 0; s < kShiftStages; ++s) {
            TIOBauteil* ff = Place(sheet, "TBTDFFF", 600 + s * 400, y);
            stages[s] = ff;
            // Inputs "/S", "1D", "|C1", "/R"; outputs "/Q", "Q". Set and reset stay open (inactive).
            Wire(sheet, prev ? prev : feedback, prev ? 1 : 0, ff, 1);
            Wire(sheet, clock, 0, ff, 2);
            prev = ff;
        }
        // From all zeros the gate sees 0 and 1, so a 1 is shifted in.
        Wire(sheet, stages[10], 1, feedback, 0);
        Wire(sheet, stages[15], 0, feedback, 1); // /Q: the register never locks up at all zeros
    }
    return registers * (1 + kShiftStages);
}

int AddLfsrs(TPlatine& sheet, const TIOBauteil* clock, int count)
{
    RegisterLogicComponents();
    RegisterSequentialComponents();
    constexpr int kPitch = 400, kPerRow = 4, kRowHeight = 600;
    constexpr int kWidth = (4 + kShiftStages) * kPitch + 400;
    for (int r = 0; r < count; ++r) {
        // Register 5 lands in column 1, row 1: x = 8400, y = 1000.
        const int x = (r % kPerRow) * kWidth, y = 400 + (r / kPerRow) * kRowHeight;
        TIOBauteil* gates[3];
        for (int g = 0; g < 3; ++g)
            gates[g] = Place(sheet, "TBTExor", x + g * kPitch, y);
        TIOBauteil* invert = Place(sheet, "TBTInverter", x + 3 * kPitch, y);
        TIOBauteil* stages[kShiftStages];
        for (int s = 0; s < kShiftStages; ++s) {
            stages[s] = Place(sheet, "TBTDFFF", x + (4 + s) * kPitch, y);
            // Inputs "/S", "1D", "|C1", "/R"; outputs "/Q", "Q". Set and reset stay open (inactive).
            Wire(sheet, s ? stages[s - 1] : invert, s ? 1 : 0, stages[s], 1);
            Wire(sheet, clock, 0, stages[s], 2);
        }
        // Stage indexes are the tap numbers minus one. The gates chain the four taps into one
        // parity bit, which the inverter turns from 0 to 1 when all stages are zero.
        Wire(sheet, stages[15], 1, gates[0], 0);
        Wire(sheet, stages[13], 1, gates[0], 1);
        Wire(sheet, gates[0], 0, gates[1], 0);
        Wire(sheet, stages[12], 1, gates[1], 1);
        Wire(sheet, gates[1], 0, gates[2], 0);
        Wire(sheet, stages[10], 1, gates[2], 1);
        Wire(sheet, gates[2], 0, invert, 0);
    }
    return count * (4 + kShiftStages);
}

} // namespace mx::bench
