#pragma once
// The example project "Gates.prj", built with the real component classes: supply and ground feed an EXOR
// whose output enables a 16-bit counter through an AND; an inverter wired to its own input toggles every step
// and clocks the counter; the counter's top bit falls after 65536 counts and its falling edge reaches the
// stop component, which ends the run. Three of the counter's bits show on panel LEDs.

#include <QString>

namespace mx {
class TPlatine;
}

namespace mx::test {

// Fills an empty sheet with the example circuit (every class registered beforehand).
void BuildGatesCircuit(TPlatine& sheet);
// Writes the example project file.
void WriteGatesProject(const QString& path);

} // namespace mx::test
