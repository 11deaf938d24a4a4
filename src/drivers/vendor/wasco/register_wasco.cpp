/*
 * Enters TWasco in the class registry when its function is called.
 */
#include "drivers/vendor/wasco/register_wasco.h"

#include "core/registry.h"
#include "drivers/vendor/wasco/wasco.h"

namespace mx {

void RegisterWascoDevices()
{
    RegisterClass<TWasco>();
}

} // namespace mx
