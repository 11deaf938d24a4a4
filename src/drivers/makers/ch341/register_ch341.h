#pragma once
// Registers the CH341 device classes and the maker's CH341-based and USB modules by name. Idempotent.

namespace mx {

void RegisterCH341Devices();

} // namespace mx
