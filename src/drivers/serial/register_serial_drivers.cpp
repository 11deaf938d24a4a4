/*
 * Hands the twelve concrete device classes to the class registry, one call each. Their shared
 * bases and the port classes are not registered here. Another device in this group needs its
 * header and its own call.
 */
#include "drivers/serial/register_serial_drivers.h"

#include "core/registry.h"
#include "drivers/serial/com_direct.h"
#include "drivers/serial/com_interface.h"
#include "drivers/serial/serial_relay.h"
#include "drivers/serial/user_interface.h"

namespace mx {

void RegisterGenericSerialDevices()
{
    RegisterClass<TComByteSenden>();
    RegisterClass<TComBytefolgeSenden>();
    RegisterClass<TComZahlSenden>();
    RegisterClass<TComStringSenden>();
    RegisterClass<TComStringEmpfangen>();
    RegisterClass<TComByteEmpfangen>();
    RegisterClass<TComZahlEmpfangen>();
    RegisterClass<TComControl>();
    RegisterClass<TComRequestResponse>();
    RegisterClass<TSerRelais>();
    RegisterClass<TCOM_D>();
    RegisterClass<TUserInterface>();
}

} // namespace mx
