#pragma once
// The example project "Analog.prj", which runs until it is stopped: a formula "E0+1" fed back from its own
// output counts up by one in every step; a limiter holds the count at 10 (a constant on "LiH"); a correction
// table through (0, 0) and (10, 100) scales it by ten. An analog comparator checks the table's output against
// the constant 100: its "A<B" lets a sample and hold follow the table and falls when the output reaches 100,
// in step 10, so that the sample and hold keeps 90 from then on (and for the next run). Two numeric displays
// on the front panel show the table's output and the held value while the run goes on.

#include <QString>
#include <vector>

#include "app/sheet_builder.h"
#include "core/translation.h"

namespace mx {
class TPlatine;
}

namespace mx::test {

std::vector<ExpectedLink> BuildAnalogCircuit(TPlatine& sheet, int language = kGerman);
void WriteAnalogProject(const QString& path, int language = kGerman);

} // namespace mx::test
