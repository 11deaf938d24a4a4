#pragma once
// Registers the character-LCD device by name. Idempotent.

namespace mx {

void RegisterLcdDevices();

} // namespace mx
