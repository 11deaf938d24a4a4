#pragma once
// Sheets the benchmarks step: placing and wiring components by their pins, and shift registers of D
// flip-flops driven by one clock.

#include <memory>

#include "core/component.h"
#include "core/grundbt.h"
#include "core/sheet.h"

namespace mx::bench {

// Toggles its output every step: the clock of the flip-flop sheets. `OnStep`, when set, runs after each step.
class BenchClock : public TGrundBT {
    MX_CLASS(BenchClock, TGrundBT)
public:
    BenchClock() = default;
    void Create() override;
    void Calculate() override;
    void (*OnStep)() = nullptr;

private:
    bool m_level = false;
};

TIOBauteil* Place(TPlatine& sheet, std::unique_ptr<TIOBauteil> made, int x, int y);
// A registered class by name; nullptr when the name is unknown.
TIOBauteil* Place(TPlatine& sheet, const char* className, int x, int y);
void Wire(TPlatine& sheet, const TIOBauteil* from, int output, const TIOBauteil* to, int input);

constexpr int kShiftStages = 16;
// `registers` shift registers of 16 edge-triggered D flip-flops each, clocked by the clock's first output; the
// first flip-flop of each register takes the exclusive-or of two later stages, so the registers keep changing.
// Returns the number of components added.
int AddShiftRegisters(TPlatine& sheet, const TIOBauteil* clock, int registers);

// `count` 16-bit linear feedback shift registers (taps 16, 14, 13, 11) of edge-triggered D flip-flops,
// clocked by the clock's first output and laid out four to a row; the feedback goes through three
// exclusive-or gates and an inverter, so the all-zero state of a run's start moves on. Only registered
// classes: a project file of it runs in the program. Returns the number of components added (20 per
// register).
int AddLfsrs(TPlatine& sheet, const TIOBauteil* clock, int count);

} // namespace mx::bench
