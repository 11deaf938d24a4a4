#pragma once
// The example project "Counter.prj": a slow clock (200 ms period) drives a 4-bit counter whose bits show on a
// 7-segment decoder. A second, loadable 4-bit counter on the same clock does not keep its count across runs;
// its bit "Q1" falls after four counts and ends the run through the stop component. Each run therefore adds
// exactly four to the first counter, which continues from the run-state file. The segments show on panel
// LEDs too.

#include <QString>
#include <vector>

#include "app/sheet_builder.h"

namespace mx {
class TPlatine;
}

namespace mx::test {

// Counts that one run adds to the kept counter.
inline constexpr int kCounterStepsPerRun = 4;
// Designator of the counter that keeps its count ("Z" in its run-state section).
inline constexpr const char* kCounterDesignator = "ZBIN1";

// Fills an empty sheet with the example circuit (every class registered beforehand); answers the links.
std::vector<ExpectedLink> BuildCounterCircuit(TPlatine& sheet);
void WriteCounterProject(const QString& path);

} // namespace mx::test
