#pragma once
// Registers the Toradex Oak device classes by name. Idempotent.

namespace mx {

void RegisterToradexDevices();

} // namespace mx
