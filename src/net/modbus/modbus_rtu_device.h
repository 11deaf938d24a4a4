#pragma once
// "Modbus/RTU": the serial twin of "Modbus/TCP": one fixed function against the slave whose unit id is on the
// "Unit-ID" pin (0 is a broadcast without reply), an RTU frame (CRC-16 low byte first) per falling edge of
// "Send Clock". All RTU devices of the program keep one request in flight at a time, whatever their port.
//
// A serial device: it shares the port object of its COM number with every other serial device on that number,
// and the line settings are those of that object. "Error" shows 0, 256 + exception code, 512 for no valid
// reply (time-out, short, bad CRC) and 768 when the port is not open or the write timed out; "Connected" is
// high after a valid reply and low when one is overdue.

#include <memory>

#include "io/serial/serial_interface.h"
#include "net/modbus/modbus_device_common.h"

namespace mx {

class TRTUPort : public TSerialPort {
    MX_CLASS(TRTUPort, TSerialPort)
public:
    RunEdge SendClock; // reset at run start
};

class TRTUOutPort : public TRTUPort {
    MX_CLASS(TRTUOutPort, TRTUPort)
public:
    void Create() override;
};

class TRTUInPort : public TRTUPort {
    MX_CLASS(TRTUInPort, TRTUPort)
public:
    void Create() override;
};

class TModbusRTU : public TSerialInterface {
    MX_CLASS(TModbusRTU, TSerialInterface)
public:
    ~TModbusRTU() override;
    void Create() override;
    void MachEsJetzt() override;
    void ApplyConfig() override;
    void getKonfigData() override;
    void writeToStream(TWriter& writer) override;
    void readFromStream(TReader& reader) override;
    void SimStart() override;
    void SimStop() override;
    AnsiString Praefix() const override { return "MBRTU-"; }
    AnsiString BiboName() const override { return ModbusBiboName(FunctionCode); }
    AnsiString Beschriftung() const override { return ModbusFunctionCaption(FunctionCode); }

    void SetFunction(int code);
    AnsiString FunctionText() const { return ModbusFunctionText(FunctionCode); }
    TRTUOutPort& ControlPort() { return static_cast<TRTUOutPort&>(*Ports.at(0)); }
    TRTUInPort& StatusPort() { return static_cast<TRTUInPort&>(*Ports.at(1)); }
    TModbusRTUDataPort& DataPort() { return static_cast<TModbusRTUDataPort&>(*Ports.at(2)); }
    bool PortOpen() const;

    QByteArray BuildRequest() const;
    // False (status 768) when the port is closed or the write did not go through.
    bool SendRequest();
    // Reads the reply (waiting up to the response time-out for missing bytes) and sets the status.
    void ApplyReply();

    // The unit id of the step's requests: the "Unit-ID" pin's, taken in every step.
    std::int32_t UnitId = 255;
    // The unit id the record holds (255 for a new device, else as read): what a run took from the pin is no
    // change of the project.
    std::int32_t StoredUnitId = 255;
    std::int32_t StartAddress = 1;
    std::int32_t FunctionCode = 3;
    std::int32_t ChannelCount = 1;
    bool SendRequested = false;
    bool Waiting = false;
    std::uint32_t SendTime = 0;
    std::int32_t ResponseTimeout = 2000;
    // The unit id of the request in flight: its reply is checked against it, whatever the pin says meanwhile.
    std::int32_t SentUnitId = 255;

private:
    void setStatus(Extended code);
    void release();
    // Waits up to waitMs for count bytes and reads them; false when they did not all come.
    bool readWait(TCate& port, char* buffer, int count, int waitMs);
};

TModbusRTU* ModbusRtuActive();

#define MX_MODBUS_RTU_CLASS(Cls, code)                                                                       \
    class Cls : public TModbusRTU {                                                                          \
        MX_CLASS(Cls, TModbusRTU)                                                                            \
    public:                                                                                                  \
        void Create() override                                                                               \
        {                                                                                                    \
            inherited::Create();                                                                             \
            SetFunction(code);                                                                               \
        }                                                                                                    \
    };

MX_MODBUS_RTU_CLASS(TModbusRTU_ReadCoils, 1)
MX_MODBUS_RTU_CLASS(TModbusRTU_ReadDiscreteInputs, 2)
MX_MODBUS_RTU_CLASS(TModbusRTU_ReadRegs, 3)
MX_MODBUS_RTU_CLASS(TModbusRTU_ReadInputRegs, 4)
MX_MODBUS_RTU_CLASS(TModbusRTU_WriteSingleCoil, 5)
MX_MODBUS_RTU_CLASS(TModbusRTU_WriteSingleReg, 6)
MX_MODBUS_RTU_CLASS(TModbusRTU_WriteCoils, 15)
MX_MODBUS_RTU_CLASS(TModbusRTU_WriteRegs, 16)

} // namespace mx
