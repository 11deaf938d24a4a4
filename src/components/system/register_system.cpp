/*
 * Makes the I2C master known to the class registry.
 */
#include "components/system/register_system.h"

#include "components/system/bt_i2c_master.h"
#include "core/registry.h"

namespace mx {

void RegisterSystemComponents()
{
    RegisterClass<TBT_I2C_Master>();
}

} // namespace mx
