/*
 * Enters the nine BMC device classes in the class registry with one call. A new BMC device needs
 * its own line here; port classes such as TBMC_PC20Port are not listed.
 */
#include "drivers/makers/bmc/register_bmc.h"

#include "core/registry.h"
#include "drivers/makers/bmc/bmc_libadx.h"
#include "drivers/makers/bmc/bmc_memx.h"
#include "drivers/makers/bmc/bmc_mempio.h"
#include "drivers/makers/bmc/bmc_pc20.h"

namespace mx {

void RegisterBmcDevices()
{
    RegisterClass<TBMCMEMPIO>();
    RegisterClass<TBMCUSBPIO>();
    RegisterClass<TBMC_PC20>();
    RegisterClass<TBMCMEMADFO>();
    RegisterClass<TBMCMEMADDA>();
    RegisterClass<TBMC_USB_AD12>();
    RegisterClass<TBMC_AD25A>();
    RegisterClass<TBMC_LIBADX>();
    RegisterClass<TAD16f>();
}

} // namespace mx
