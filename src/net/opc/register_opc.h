#pragma once
// Registers the OPC client device classes by name. Idempotent.

namespace mx {

void RegisterOpcDevices();

} // namespace mx
