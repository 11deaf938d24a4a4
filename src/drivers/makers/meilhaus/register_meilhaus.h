#pragma once
// Registers the Meilhaus device classes by name. Idempotent.

namespace mx {

void RegisterMeilhausDevices();

} // namespace mx
