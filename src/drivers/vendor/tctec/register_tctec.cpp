/*
 * Enters TSuper4Rel and TTop16 in the class registry through one call.
 */
#include "drivers/vendor/tctec/register_tctec.h"

#include "core/registry.h"
#include "drivers/vendor/tctec/tctec.h"

namespace mx {

void RegisterTctecDevices()
{
    RegisterClass<TSuper4Rel>();
    RegisterClass<TTop16>();
}

} // namespace mx
