#pragma once
// Registers the SNMP device classes by name (the Teracom models). Idempotent.

namespace mx {

void RegisterSnmpDevices();

} // namespace mx
