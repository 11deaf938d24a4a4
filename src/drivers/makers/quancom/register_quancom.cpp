/*
 * Enters the relay and opto module device and the five QLIB blocks in the class registry; their
 * port classes are not registered here.
 */
#include "drivers/makers/quancom/register_quancom.h"

#include "core/registry.h"
#include "drivers/makers/quancom/qlib_blocks.h"
#include "drivers/makers/quancom/quancom_usbrel8.h"

namespace mx {

void RegisterQuancomDevices()
{
    RegisterClass<TQuancom_USBREL8>();
    RegisterClass<TQuancom_ReadDI>();
    RegisterClass<TQuancom_WriteDO>();
    RegisterClass<TQuancom_WriteDA>();
    RegisterClass<TQuancom_ReadAD>();
    RegisterClass<TQuancom_SpecialFunc>();
}

} // namespace mx
