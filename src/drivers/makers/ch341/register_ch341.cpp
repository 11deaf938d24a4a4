/*
 * Registers seven device classes with the class registry in one call. Port classes such as
 * TUSBVanta9Port are left out, because the device's own Create adds them with AddPort.
 */
#include "drivers/makers/ch341/register_ch341.h"

#include "core/registry.h"
#include "drivers/makers/ch341/ch341a.h"
#include "drivers/makers/ch341/vanta9.h"
#include "drivers/makers/ch341/zetrix_adc.h"
#include "drivers/makers/ch341/zetrix_outputs.h"
#include "drivers/makers/ch341/zetrix_relay.h"

namespace mx {

void RegisterCH341Devices()
{
    RegisterClass<TCH341A>();
    RegisterClass<TUSBVanta9>();
    RegisterClass<TZetrix_DAC>();
    RegisterClass<TZetrix_ADC>();
    RegisterClass<TZetrix_ADC_PT100>();
    RegisterClass<TZetrix_Tresk>();
    RegisterClass<TZetrixRelais>();
}

} // namespace mx
