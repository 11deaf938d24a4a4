/*
 * Makes both IO-Warrior classes known to the class registry in a single call.
 */
#include "drivers/makers/iowarrior/register_iowarrior.h"

#include "core/registry.h"
#include "drivers/makers/iowarrior/iowarrior.h"

namespace mx {

void RegisterIoWarriorDevices()
{
    RegisterClass<TWarrior>();
    RegisterClass<TWarrior56>();
}

} // namespace mx
