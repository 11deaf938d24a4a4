/*
 * Adds the two Intelligent Interface devices and the ROBO Interface to the class registry; their
 * port classes are not registered here.
 */
#include "drivers/makers/fischertechnik/register_fischertechnik.h"

#include "core/registry.h"
#include "drivers/makers/fischertechnik/ft_intelligent.h"
#include "drivers/makers/fischertechnik/robo_interface.h"

namespace mx {

void RegisterFischertechnikDevices()
{
    RegisterClass<TFT_Intelligent>();
    RegisterClass<TFT_IntelligentExtension>();
    RegisterClass<TRoboInterface>();
}

} // namespace mx
