/*
 * Enters TK8055 in the class registry when its function is called.
 */
#include "drivers/vendor/velleman/register_velleman.h"

#include "core/registry.h"
#include "drivers/vendor/velleman/k8055.h"

namespace mx {

void RegisterVellemanDevices()
{
    RegisterClass<TK8055>();
}

} // namespace mx
