#pragma once

namespace mx {

// Registers the laboratory supplies, the PSP supply, the IBP device and the BK 1856D counter (idempotent).
void RegisterSupplyDevices();

} // namespace mx
