#pragma once
// Pieces the Meilhaus device dialogs share.

#include <vector>

#include "io/io_interface.h"

namespace mx {

// Translate("Karte") + " #" + n for n = 1..32: list index = board number.
std::vector<AnsiString> MeBoardList();
// Translate("Eingang"), Translate("Ausgang"): index 1 = output.
std::vector<AnsiString> MeDirectionList();
// The device's ports for the pins-and-ports panel.
void MeShowPorts(TIOInterface& device);

} // namespace mx
