/*
 * Enters the thirteen Oak device classes from oak.h in the class registry, one RegisterClass call
 * per class. The port classes declared in the same header are not registered here.
 */
#include "drivers/makers/toradex/register_toradex.h"

#include "core/registry.h"
#include "drivers/makers/toradex/oak.h"

namespace mx {

void RegisterToradexDevices()
{
    RegisterClass<TOak_Feuchte>();
    RegisterClass<TOak_Pressure>();
    RegisterClass<TOak_Lux>();
    RegisterClass<TOak_Distance>();
    RegisterClass<TOak_Motion>();
    RegisterClass<TOak_420mA>();
    RegisterClass<TOak_Tilt>();
    RegisterClass<TOak_MagR>();
    RegisterClass<TOak_Relais>();
    RegisterClass<TOak_10V>();
    RegisterClass<TOak_OptoIn>();
    RegisterClass<TOak_DIO>();
    RegisterClass<TOak_Acc>();
}

} // namespace mx
