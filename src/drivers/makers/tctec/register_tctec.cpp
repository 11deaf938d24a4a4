/*
 * Enters the two device classes in the registry, without their port classes.
 */
#include "drivers/makers/tctec/register_tctec.h"

#include "core/registry.h"
#include "drivers/makers/tctec/tctec.h"

namespace mx {

void RegisterTctecDevices()
{
    RegisterClass<TSuper4Rel>();
    RegisterClass<TTop16>();
}

} // namespace mx
