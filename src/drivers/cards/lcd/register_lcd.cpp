/*
 * Makes the character-LCD device class known to the class registry.
 */
#include "drivers/cards/lcd/register_lcd.h"

#include "core/registry.h"
#include "drivers/cards/lcd/lcd_device.h"

namespace mx {

void RegisterLcdDevices()
{
    RegisterClass<TLCD>();
}

} // namespace mx
