#pragma once
// The example project "Counter.prj", which runs until it is stopped: a slow clock (200 ms period) drives a
// 4-bit decade counter whose bits go through a 7-segment decoder to a seven-segment digit on the front panel,
// so the digit counts 0..9 and over again while the run goes on. The counter keeps its count in the run-state
// file, so each run continues where the last one was stopped.

#include <QString>
#include <vector>

#include "app/sheet_builder.h"
#include "core/translation.h"

namespace mx {
class TPlatine;
}

namespace mx::test {

// Designator of the counter that keeps its count ("Z" in its run-state section).
inline constexpr const char* kCounterDesignator = "ZDEK1";

// Fills an empty sheet with the example circuit (every class registered beforehand); answers the links.
std::vector<ExpectedLink> BuildCounterCircuit(TPlatine& sheet, int language = kGerman);
void WriteCounterProject(const QString& path, int language = kGerman);

} // namespace mx::test
