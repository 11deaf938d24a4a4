#pragma once
// Registers the network device classes by name (TCP link, raw TCP, the AVR-NET-IO board). Idempotent.

namespace mx {

void RegisterNetClasses();

} // namespace mx
