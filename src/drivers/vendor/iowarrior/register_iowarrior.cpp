/*
 * Enters TWarrior and TWarrior56 in the class registry through one call.
 */
#include "drivers/vendor/iowarrior/register_iowarrior.h"

#include "core/registry.h"
#include "drivers/vendor/iowarrior/iowarrior.h"

namespace mx {

void RegisterIoWarriorDevices()
{
    RegisterClass<TWarrior>();
    RegisterClass<TWarrior56>();
}

} // namespace mx
