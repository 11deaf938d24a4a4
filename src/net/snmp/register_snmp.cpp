/*
 * Hands eight device classes to the registry, one template call each; RegisterNetClasses covers
 * none of them, so both calls are needed.
 */
#include "net/snmp/register_snmp.h"

#include "core/registry.h"
#include "net/snmp/teracom.h"

namespace mx {

void RegisterSnmpDevices()
{
    RegisterClass<TCW100>();
    RegisterClass<TCW110>();
    RegisterClass<TCW180>();
    RegisterClass<TCW181>();
    RegisterClass<TCW121>();
    RegisterClass<TCW112>();
    RegisterClass<TCW122>();
    RegisterClass<TCW240B>();
}

} // namespace mx
