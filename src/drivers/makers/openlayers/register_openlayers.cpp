/*
 * Adds the five subsystem devices to the class registry; the shared base, analogue and digital
 * classes are left out.
 */
#include "drivers/makers/openlayers/register_openlayers.h"

#include "core/registry.h"
#include "drivers/makers/openlayers/openlayers.h"

namespace mx {

void RegisterOpenLayersDevices()
{
    RegisterClass<TOpenLayer_AD>();
    RegisterClass<TOpenLayer_DA>();
    RegisterClass<TOpenLayer_DOUT>();
    RegisterClass<TOpenLayer_DIN>();
    RegisterClass<TOpenLayer_CT>();
}

} // namespace mx
