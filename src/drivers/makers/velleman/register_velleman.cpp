/*
 * Adds the five Velleman device classes to the class registry in one call, among them both K8000
 * variants, TK8000 and TK8000N.
 */
#include "drivers/makers/velleman/register_velleman.h"

#include "core/registry.h"
#include "drivers/makers/velleman/k8000.h"
#include "drivers/makers/velleman/k8055.h"
#include "drivers/makers/velleman/k8056.h"
#include "drivers/makers/velleman/k8061.h"

namespace mx {

void RegisterVellemanDevices()
{
    RegisterClass<TK8055>();
    RegisterClass<TK8056>();
    RegisterClass<TK8000>();
    RegisterClass<TK8000N>();
    RegisterClass<TK8061>();
}

} // namespace mx
