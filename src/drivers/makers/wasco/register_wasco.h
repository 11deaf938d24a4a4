#pragma once
// Registers the WASCO device classes by name. Idempotent.

namespace mx {

void RegisterWascoDevices();

} // namespace mx
