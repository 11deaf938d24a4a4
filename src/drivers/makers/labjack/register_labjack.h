#pragma once
// Registers the LabJack device classes by name. Idempotent.

namespace mx {

void RegisterLabJackDevices();

} // namespace mx
