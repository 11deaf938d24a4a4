#pragma once

namespace mx {

// Registers the Corvel network drivers and the Pondra USB drivers of the same modules (idempotent).
void RegisterCorvelDevices();

} // namespace mx
