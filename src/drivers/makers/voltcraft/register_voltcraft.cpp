/*
 * Adds both Voltcraft device classes, AD-USB 3 and AD-USB 4, to the class registry.
 */
#include "drivers/makers/voltcraft/register_voltcraft.h"

#include "core/registry.h"
#include "drivers/makers/voltcraft/voltcraft_ad_usb.h"

namespace mx {

void RegisterVoltcraftDevices()
{
    RegisterClass<TVoltcraft_AD_USB3>();
    RegisterClass<TVoltcraft_AD_USB4>();
}

} // namespace mx
