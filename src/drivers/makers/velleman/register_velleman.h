#pragma once
// Registers the Velleman device classes by name. Idempotent.

namespace mx {

void RegisterVellemanDevices();

} // namespace mx
