#pragma once
// What the BMC cards on the maker's controls share: the control made with its errors switched off, the
// periodic call of the cards that need one, and the card number as a hexadecimal text on the page.

#include <cstdint>
#include <memory>

#include "io/io_interface.h"
#include "platform/control_provider.h"

namespace mx {

// Makes the control; when `disableErrors` is a dispatch id, that Boolean property is set to true, and a
// failure of that call leaves no control either.
std::unique_ptr<ControlObject> CreateBmcControl(const char* name, const char* classId, int disableErrors);

// True (and the stamp renewed) when more than 50 ms of the tick count passed since the stamp; a count below
// the stamp (the counter wrapped) restarts it.
bool PeriodicCallDue(std::uint32_t& stamp);

// The page's row Translate("Gerät") + " [hex]" on the device's address text (4 characters, 50 pixels).
void AddHexCardRow(TIOInterface& device);

} // namespace mx
