#pragma once
// Registers the Quancom device classes by name. Idempotent.

namespace mx {

void RegisterQuancomDevices();

} // namespace mx
