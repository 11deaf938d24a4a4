#pragma once
// Registers the port-I/O devices (parallel port, relay card, raw ports, 8255 card) by name. Idempotent.

namespace mx {

void RegisterPortDevices();

} // namespace mx
