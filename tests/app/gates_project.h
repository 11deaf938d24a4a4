#pragma once
// The example project "Gates.prj", which runs until it is stopped: supply and ground feed an EXOR whose
// output enables a 16-bit counter through an AND; an inverter wired to its own input toggles every step and
// clocks the counter, which counts on and on (wrapping after 65536 counts). The front panel shows the outputs
// of the EXOR and the AND and three of the counter's bits on LEDs.

#include <QString>
#include <vector>

#include "app/sheet_builder.h"
#include "core/translation.h"

namespace mx {
class TPlatine;
}

namespace mx::test {

// Fills an empty sheet with the example circuit (every class registered beforehand); answers the links.
std::vector<ExpectedLink> BuildGatesCircuit(TPlatine& sheet, int language = kGerman);
// Writes the example project file.
void WriteGatesProject(const QString& path, int language = kGerman);
// Beside the circuit, for a program that ends by itself: a step count that ends the run at its 20th step
// through the stop component, and a byte writer with its default file "DATA\BYTES.TXT" that the count's
// comparison clocks once, as the run starts (its unwired data inputs make the byte 255).
void AddStopAndByteWriter(TPlatine& sheet);

} // namespace mx::test
