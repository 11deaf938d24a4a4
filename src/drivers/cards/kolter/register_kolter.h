#pragma once
// Registers the Kolter cards, boxes and mini modules by name. Idempotent.

namespace mx {

void RegisterKolterDevices();

} // namespace mx
