#pragma once
// Registers the fixed-function Modbus TCP and RTU device classes by name. Idempotent.

namespace mx {

void RegisterModbusDevices();

} // namespace mx
