#pragma once
// Registers the hardware component and the device base class by name, and installs the sheet reader's hooks
// that turn legacy hardware class names and device objects into hardware components. Idempotent.

namespace mx {

void RegisterIoClasses();

} // namespace mx
