#pragma once
// Registers the DEDITEC and ETDL device classes by name. Idempotent.

namespace mx {

void RegisterDeditecDevices();

} // namespace mx
