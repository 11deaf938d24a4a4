#pragma once
// The example project "Demo.prj", a small measuring panel that runs until it is stopped: a clock drives a
// 4-bit counter whose bits show on four LEDs; a switch lets the clock through an AND gate to a blinking LED;
// a push button lights a lamp; two slower clocks are drawn by a Y(t) recorder, which the power-on reset
// starts at the beginning of each run.

#include <QString>
#include <vector>

#include "app/sheet_builder.h"
#include "core/translation.h"

namespace mx {
class TPlatine;
}

namespace mx::test {

class PanelProject;

// Fills an empty sheet with the example circuit (every class registered beforehand); answers the links.
std::vector<ExpectedLink> BuildDemoCircuit(TPlatine& sheet, int language = kGerman);
// Places the panel elements of the circuit built in `project`.
void LayoutDemoPanel(PanelProject& project);
void WriteDemoProject(const QString& path, int language = kGerman);

} // namespace mx::test
