/*
 * Makes six device classes known to the class registry after RegisterSerialDevices has run, so one
 * call covers the serial devices as well as these.
 */
#include "drivers/instruments/supplies/register_supplies.h"

#include "core/registry.h"
#include "drivers/instruments/supplies/elv_usb_bat.h"
#include "drivers/instruments/supplies/ibp_bk1856d.h"
#include "drivers/instruments/supplies/lab_supplies.h"
#include "drivers/instruments/supplies/psp_supply.h"

namespace mx {

void RegisterSupplyDevices()
{
    RegisterSerialDevices();
    RegisterClass<TMotech_LPS305>();
    RegisterClass<TVoltcraft_Digi35CPU>();
    RegisterClass<TPSVC>();
    RegisterClass<TIBP>();
    RegisterClass<TBK1856D>();
    RegisterClass<TELV_BAT>();
}

} // namespace mx
