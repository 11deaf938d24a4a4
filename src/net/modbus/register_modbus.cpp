/*
 * Makes the Modbus devices known to the class registry: the generic TCP and RTU devices, the eight
 * fixed-function classes of each, and the list device.
 */
#include "net/modbus/register_modbus.h"

#include "core/registry.h"
#include "net/modbus/modbus_list_device.h"
#include "net/modbus/modbus_rtu_device.h"
#include "net/modbus/modbus_tcp_device.h"

namespace mx {

// A new fixed function needs a macro line in the device header, an MX_CLASS_IMPL line in its
// source and a line here.
void RegisterModbusDevices()
{
    RegisterClass<TModbusTCP>();
    RegisterClass<TModbus_ReadCoils>();
    RegisterClass<TModbus_ReadDiscreteInputs>();
    RegisterClass<TModbus_ReadRegs>();
    RegisterClass<TModbus_ReadInputRegs>();
    RegisterClass<TModbus_WriteSingleCoil>();
    RegisterClass<TModbus_WriteSingleReg>();
    RegisterClass<TModbus_WriteCoils>();
    RegisterClass<TModbus_WriteRegs>();
    RegisterClass<TModbusRTU>();
    RegisterClass<TModbusRTU_ReadCoils>();
    RegisterClass<TModbusRTU_ReadDiscreteInputs>();
    RegisterClass<TModbusRTU_ReadRegs>();
    RegisterClass<TModbusRTU_ReadInputRegs>();
    RegisterClass<TModbusRTU_WriteSingleCoil>();
    RegisterClass<TModbusRTU_WriteSingleReg>();
    RegisterClass<TModbusRTU_WriteCoils>();
    RegisterClass<TModbusRTU_WriteRegs>();
    RegisterClass<TModbusList>();
}

} // namespace mx
