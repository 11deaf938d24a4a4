#pragma once
// Registers the fischertechnik device classes by name. Idempotent.

namespace mx {

void RegisterFischertechnikDevices();

} // namespace mx
