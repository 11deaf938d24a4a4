#pragma once
// Registers the BMC device classes by name. Idempotent.

namespace mx {

void RegisterBmcDevices();

} // namespace mx
