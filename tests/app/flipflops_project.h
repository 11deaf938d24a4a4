#pragma once
// The example project "FlipFlops.prj", which runs until it is stopped. A slow clock (100 ms period) toggles a
// JK flip-flop and clocks a 4-bit shift register and a 4-bit counter. The flip-flop's "Q" feeds the shift
// register, a monoflop and a switch-on delay; a power-on reset clears the shift register at the start of each
// run. An adder and a comparator take the counter and the shift register as binary words; an address decoder
// watches the counter for 4..7 and its "CS" travels across the sheet by the jump "CS" to a LED. Test points
// show the monoflop, the delay, the adder's carry and the comparator's "A>B"; the front panel shows "CS", the
// flip-flop's "Q" and two bits of the sum on LEDs.

#include <QString>
#include <vector>

#include "app/sheet_builder.h"
#include "core/translation.h"

namespace mx {
class TPlatine;
}

namespace mx::test {

inline constexpr const char* kFlipFlopsJumpName = "CS";

std::vector<ExpectedLink> BuildFlipFlopsCircuit(TPlatine& sheet, int language = kGerman);
void WriteFlipFlopsProject(const QString& path, int language = kGerman);

} // namespace mx::test
