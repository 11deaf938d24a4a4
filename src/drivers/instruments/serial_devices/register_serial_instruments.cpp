/*
 * Registers the general serial devices first, then each instrument's device class. Port classes
 * are not listed, as a device such as TLCR4080 adds its own port in Create. A new instrument needs
 * its line here.
 */
#include "drivers/instruments/serial_devices/register_serial_instruments.h"

#include "core/registry.h"
#include "drivers/instruments/serial_devices/hygrosens.h"
#include "drivers/instruments/serial_devices/lcr4080.h"
#include "drivers/instruments/serial_devices/single_port_instruments.h"
#include "drivers/instruments/serial_devices/weather_sensor.h"

namespace mx {

void RegisterSerialInstrumentDevices()
{
    RegisterSerialDevices();
    RegisterClass<TLCR4080>();
    RegisterClass<TAN80>();
    RegisterClass<TIR365RF>();
    RegisterClass<TP500>();
    RegisterClass<TVoltcraft_MXG9810A>();
    RegisterClass<TWettersensor>();
    RegisterClass<THT_Temp16>();
    RegisterClass<THT_Feuchte>();
    RegisterClass<THT_Wetter>();
}

} // namespace mx
