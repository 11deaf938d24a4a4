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
    m_level = !m_level;
    WriteOutputLogic(0, m_level);
    if (OnStep)
        OnStep();
}

TIOBauteil* Place(TPlatine& sheet, std::unique_ptr<TIOBauteil> made, int x, int y)
{
    made->X = x;
    made->Y = y;
    made->DoLayout();
    return static_cast<TIOBauteil*>(sheet.Add(std::move(made)));
}

TIOBauteil* Place(TPlatine& sheet, const char* className, int x, int y)
{
    std::unique_ptr<TPersistent> made = CreateObjectByName(className);
    auto* c = dynamic_cast<TIOBauteil*>(made.get());
    if (!c)
        return nullptr;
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
        Wire(sheet, stages[10], 1, feedback, 0);
        Wire(sheet, stages[15], 0, feedback, 1); // /Q: the register never locks up at all zeros
    }
    return registers * (1 + kShiftStages);
}

} // namespace mx::bench
