/*
 * Makes ten device classes known to the class registry in one call; a driver class of this family
 * that has no line here stays unregistered by it, and the port classes are not listed.
 */
#include "net/corvel/register_corvel.h"

#include "core/registry.h"
#include "net/corvel/corvel_aux.h"
#include "net/corvel/dravo18_driver.h"
#include "net/corvel/freq.h"
#include "net/corvel/kelvo12.h"
#include "net/corvel/portix18.h"
#include "net/corvel/rotan3.h"

namespace mx {

void RegisterCorvelDevices()
{
    RegisterClass<TZetrixFreq>();
    RegisterClass<TZetrixFreqNet>();
    RegisterClass<TZetrix_Multi>();
    RegisterClass<TZetrix_Portix18_NET>();
    RegisterClass<TZetrix_Rotan>();
    RegisterClass<TZetrix_Rotan3_NET>();
    RegisterClass<TZetrix_AUX_NET>();
    RegisterClass<TZetrix_Kelvo12>();
    RegisterClass<TZetrix_Kelvo12NET>();
    RegisterClass<TZetrix_Dravo18>();
}

} // namespace mx
