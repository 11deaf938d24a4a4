/*
 * Enters the concrete Meilhaus device classes into the class registry one by one; the shared bases
 * TME9x and TMePortCard are left out, being abstract with pure virtual methods still open.
 */
#include "drivers/makers/meilhaus/register_meilhaus.h"

#include "core/registry.h"
#include "drivers/makers/meilhaus/ids.h"
#include "drivers/makers/meilhaus/me4600.h"
#include "drivers/makers/meilhaus/me8254.h"
#include "drivers/makers/meilhaus/me_digital.h"

namespace mx {

void RegisterMeilhausDevices()
{
    RegisterClass<TME4600>();
    RegisterClass<TME630>();
    RegisterClass<TME94>();
    RegisterClass<TME95>();
    RegisterClass<TME96>();
    RegisterClass<TME1400>();
    RegisterClass<TME8100>();
    RegisterClass<TME1000>();
    RegisterClass<TME8254>();
    RegisterClass<TIDSInterface>();
}

} // namespace mx
