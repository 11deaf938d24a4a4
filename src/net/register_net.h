#pragma once
// Registers the network device classes by name (TCP link, raw TCP). Idempotent.

namespace mx {

void RegisterNetClasses();

} // namespace mx
