/*
 * Enters the seven port devices in the class registry with one call; a further device of this
 * folder needs its own line here.
 */
#include "drivers/cards/ports/register_ports.h"

#include "core/registry.h"
#include "drivers/cards/ports/chip8255.h"
#include "drivers/cards/ports/lpt.h"
#include "drivers/cards/ports/raw_ports.h"

namespace mx {

void RegisterPortDevices()
{
    RegisterClass<TLPTInterface>();
    RegisterClass<TRelaiskarte>();
    RegisterClass<TwPort>();
    RegisterClass<TrPort>();
    RegisterClass<TwPort16>();
    RegisterClass<TrPort16>();
    RegisterClass<T8255Interface>();
}

} // namespace mx
