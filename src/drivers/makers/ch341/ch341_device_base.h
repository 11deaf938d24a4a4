#pragma once
// What every device on a CH341 bridge shares: the device index is the base address (the CH341 number), the
// driver check names the device when the maker's library is missing, and the page offers the index.

#include "io/io_interface.h"

namespace mx {

// Binds through `load`; when the library is still missing shows the driver message with `caption` and
// answers false.
bool CheckCH341Driver(bool (*load)(), const AnsiString& caption);
// The pins panel gets the device's ports; the page (when open) the "Gerät" row for the index 0..maxIndex.
void AddCH341DeviceRows(TIOInterface& device, int maxIndex);
// After the base's ApplyConfig: the edited index becomes the base address, pins and ports follow.
void ApplyCH341DeviceIndex(TIOInterface& device);

// Run start's first part for the devices on "CH341DLL.dll": the driver check (the device is inert for the run
// when it fails), then the bridge is opened. Answers whether the device runs.
bool OpenCH341Device(TIOInterface& device, const AnsiString& caption);
// Run stop of those devices: the framework's stop, then the bridge is closed (nothing while unbound).
void CloseCH341Device(TIOInterface& device);

} // namespace mx
