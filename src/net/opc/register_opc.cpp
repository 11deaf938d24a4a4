/*
 * Registers the two concrete clients; their common base class is left out.
 */
#include "net/opc/register_opc.h"

#include "core/registry.h"
#include "net/opc/opc_client_device.h"

namespace mx {

void RegisterOpcDevices()
{
    RegisterClass<TOPC_DA2_ReadClient>();
    RegisterClass<TOPC_DA2_WriteClient>();
}

} // namespace mx
