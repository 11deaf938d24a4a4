/*
 * Adds the device classes of the included Kolter headers to the class registry, one RegisterClass
 * call per type, so a new device needs its own line here.
 */
#include "drivers/cards/kolter/register_kolter.h"

#include "core/registry.h"
#include "drivers/cards/kolter/kolter_isa.h"
#include "drivers/cards/kolter/kolter_pci.h"
#include "drivers/cards/kolter/kolter_usb.h"
#include "drivers/cards/kolter/vmodul.h"

namespace mx {

void RegisterKolterDevices()
{
    // The list names devices, not their ports; the mini modules, for instance, make theirs with
    // AddPort in Create.
    RegisterClass<TAD12LC>();
    RegisterClass<TOpto3>();
    RegisterClass<TADGVT>();
    RegisterClass<TDAC4>();
    RegisterClass<TPCIAnalogkarte>();
    RegisterClass<TPCIDigitalkarte>();
    RegisterClass<TCounter1>();
    RegisterClass<TDAC416>();
    RegisterClass<TVModul>();
    RegisterClass<TVModulUSB>();
    RegisterClass<TxcomUSB>();
    RegisterClass<TVModulAD>();
    RegisterClass<TVModulADUSB>();
    RegisterClass<TMini_AD>();
    RegisterClass<TMini_Counter>();
    RegisterClass<TMini_DAC>();
    RegisterClass<TMini_IO>();
    RegisterClass<TMini_Proto>();
    RegisterClass<TOpto4Out>();
    RegisterClass<TOpto4In>();
}

} // namespace mx
