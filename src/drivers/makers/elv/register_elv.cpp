/*
 * Hands the five ELV device classes to the class registry in one call; their port classes are not
 * registered here.
 */
#include "drivers/makers/elv/register_elv.h"

#include "core/registry.h"
#include "drivers/makers/elv/csi8.h"
#include "drivers/makers/elv/io88.h"
#include "drivers/makers/elv/uad8.h"
#include "drivers/makers/elv/uda7.h"

namespace mx {

void RegisterElvDevices()
{
    RegisterClass<TIO88>();
    RegisterClass<TUIO88>();
    RegisterClass<TUAD8>();
    RegisterClass<TUDA7>();
    RegisterClass<TELV_CSI8>();
}

} // namespace mx
