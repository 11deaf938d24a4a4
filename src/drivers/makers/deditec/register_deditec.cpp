/*
 * Enters seven DEDITEC and three ETDL block classes in the class registry.
 */
#include "drivers/makers/deditec/register_deditec.h"

#include "core/registry.h"
#include "drivers/makers/deditec/deditec.h"
#include "drivers/makers/deditec/etdl.h"

namespace mx {

void RegisterDeditecDevices()
{
    RegisterClass<TDEDITEC_ReadDI>();
    RegisterClass<TDEDITEC_WriteDO>();
    RegisterClass<TDEDITEC_WriteDA>();
    RegisterClass<TDEDITEC_ReadAD>();
    RegisterClass<TDEDITEC_Timeout>();
    RegisterClass<TDEDITEC_SpecialCmd>();
    RegisterClass<TDEDITEC_GetCounter>();
    // Only the concrete ETDL blocks are entered here, not their common base TETDLInterface or the
    // port classes.
    RegisterClass<TETDL_ReadDI>();
    RegisterClass<TETDL_WriteDO>();
    RegisterClass<TETDL_ReadAI>();
}

} // namespace mx
