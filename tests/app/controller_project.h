#pragma once
// The example project "Controller.prj": a PI controller holds a PT1 lag on a set point of 3. Two D/A
// converters with open inputs (which read HIGH) serve as constants: the set point (range 0..3) and the gain 1
// for KP, KI, P and 1/T1 (range 0..1). The PT1 output goes back to the controller's "X-" and into a mean
// value. The loop is critically damped (time constant 1 s) and settles within ten seconds; the controller's
// integral and the lag's state carry over to the next run through the run-state file. The front panel draws
// the lag's output on a Y(t) recorder (started by a power-on reset) and shows its mean in numbers.

#include <QString>
#include <vector>

#include "app/sheet_builder.h"
#include "core/translation.h"

namespace mx {
class TPlatine;
}

namespace mx::test {

inline constexpr Extended kControllerSetPoint = 3;

std::vector<ExpectedLink> BuildControllerCircuit(TPlatine& sheet, int language = kGerman);
void WriteControllerProject(const QString& path, int language = kGerman);

} // namespace mx::test
