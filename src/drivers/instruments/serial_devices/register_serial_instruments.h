#pragma once

namespace mx {

// Registers the instruments on one COM port (LCR 4080, AN-80, IR-365 RF, P500, MXG-9810A, the ELV weather
// sensor and the Hygrosens systems); idempotent.
void RegisterSerialInstrumentDevices();

} // namespace mx
