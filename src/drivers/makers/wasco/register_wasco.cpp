/*
 * Adds the single WASCO device class to the class registry.
 */
#include "drivers/makers/wasco/register_wasco.h"

#include "core/registry.h"
#include "drivers/makers/wasco/wasco.h"

namespace mx {

void RegisterWascoDevices()
{
    RegisterClass<TWasco>();
}

} // namespace mx
