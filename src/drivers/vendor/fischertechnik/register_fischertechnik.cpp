/*
 * Registers the two TFT_ classes and TRoboInterface with the class registry through one call to
 * RegisterFischertechnikDevices, which takes no arguments.
 */
#include "drivers/vendor/fischertechnik/register_fischertechnik.h"

#include "core/registry.h"
#include "drivers/vendor/fischertechnik/ft_intelligent.h"
#include "drivers/vendor/fischertechnik/robo_interface.h"

namespace mx {

void RegisterFischertechnikDevices()
{
    RegisterClass<TFT_Intelligent>();
    RegisterClass<TFT_IntelligentExtension>();
    RegisterClass<TRoboInterface>();
}

} // namespace mx
