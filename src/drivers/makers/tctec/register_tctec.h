#pragma once
// Registers the TCTEC device classes by name. Idempotent.

namespace mx {

void RegisterTctecDevices();

} // namespace mx
