#pragma once

namespace mx {

// Registers the system components (the I2C master) by class name.
void RegisterSystemComponents();

} // namespace mx
