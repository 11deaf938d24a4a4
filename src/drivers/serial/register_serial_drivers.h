#pragma once

namespace mx {

// Registers the generic COM components, the serial relay cards, the modem-line device and the user-configured
// serial device (idempotent).
void RegisterGenericSerialDevices();

} // namespace mx
