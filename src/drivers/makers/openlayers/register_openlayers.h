#pragma once
// Registers the Open Layers subsystem device classes by name (the shared base is not a device). Idempotent.

namespace mx {

void RegisterOpenLayersDevices();

} // namespace mx
