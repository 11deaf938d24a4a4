/*
 * Makes the five LabJack device classes known to the class registry, one RegisterClass call each;
 * a new device needs its line here.
 */
#include "drivers/makers/labjack/register_labjack.h"

#include "core/registry.h"
#include "drivers/makers/labjack/labjack_flexible.h"
#include "drivers/makers/labjack/labjack_u12.h"
#include "drivers/makers/labjack/labjack_ue9.h"

namespace mx {

void RegisterLabJackDevices()
{
    RegisterClass<TLabJack_UE9>();
    RegisterClass<TLabJack_UE9_Timer_Counter>();
    RegisterClass<TLabJack_U3>();
    RegisterClass<TLabJack_U6>();
    RegisterClass<TLabJack_U12>();
}

} // namespace mx
