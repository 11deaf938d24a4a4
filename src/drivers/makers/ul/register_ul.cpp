/*
 * Adds the PMD and RedLab boxes and the generic device to the class registry. RedLabBox is left
 * out because it is only a shared base, and the port classes are not registered here.
 */
#include "drivers/makers/ul/register_ul.h"

#include "core/registry.h"
#include "drivers/makers/ul/pmd1008.h"
#include "drivers/makers/ul/pmd_boxes.h"
#include "drivers/makers/ul/redlab.h"
#include "drivers/makers/ul/ul_interface.h"

namespace mx {

void RegisterUniversalLibraryDevices()
{
    RegisterClass<TPMD1008>();
    RegisterClass<TPMD1208LS>();
    RegisterClass<TPMD1208FS>();
    RegisterClass<TPMD1408FS>();
    RegisterClass<TPMD1608>();
    RegisterClass<TPMD_Temp>();
    RegisterClass<TPMD_RLTempAI>();
    RegisterClass<TPMD_RL5201>();
    RegisterClass<TPMD_RL5203>();
    RegisterClass<TPMD_31xx>();
    RegisterClass<TPMD1024>();
    RegisterClass<TULInterface>();
}

} // namespace mx
