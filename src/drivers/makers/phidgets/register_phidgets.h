#pragma once
// Registers the Phidgets device classes by name. Idempotent.

namespace mx {

void RegisterPhidgetsDevices();

} // namespace mx
