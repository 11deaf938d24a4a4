#pragma once
// Registers the IO-Warrior device classes by name. Idempotent.

namespace mx {

void RegisterIoWarriorDevices();

} // namespace mx
