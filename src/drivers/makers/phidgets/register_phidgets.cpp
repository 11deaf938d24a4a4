/*
 * Puts the eight concrete board classes into the class registry; the common base and the port
 * classes are left out, since boards make their own ports.
 */
#include "drivers/makers/phidgets/register_phidgets.h"

#include "core/registry.h"
#include "drivers/makers/phidgets/phidgets.h"

namespace mx {

void RegisterPhidgetsDevices()
{
    RegisterClass<TPhidgets_IFK>();
    RegisterClass<TPhidgets_ACCEL>();
    RegisterClass<TPhidgets_TEMP>();
    RegisterClass<TPhidgets_Servo>();
    RegisterClass<TPhidgets_AdvancedServo>();
    RegisterClass<TPhidgets_Encoder>();
    RegisterClass<TPhidgets_Spatial>();
    RegisterClass<TPhidgets_Motor>();
}

} // namespace mx
