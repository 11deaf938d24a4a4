#pragma once
// Registers the ELV device classes by name. Idempotent.

namespace mx {

void RegisterElvDevices();

} // namespace mx
