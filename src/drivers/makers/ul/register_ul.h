#pragma once
// Registers the Universal Library device classes (PMD and RedLab boxes, the generic device) by name.
// Idempotent.

namespace mx {

void RegisterUniversalLibraryDevices();

} // namespace mx
