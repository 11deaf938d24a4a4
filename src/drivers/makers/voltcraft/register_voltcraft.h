#pragma once
// Registers the Voltcraft device classes by name. Idempotent.

namespace mx {

void RegisterVoltcraftDevices();

} // namespace mx
