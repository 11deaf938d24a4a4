#pragma once
// "Modbus/TCP": one fixed Modbus function against one slave. Each falling edge of "Send Clock" sends one
// request built from the data pins (writes) or fills the data pins from the reply (reads); "Error" shows the
// status (0, 256 + exception code, 512 nothing usable read, 768 not connected, 5.0 reply time-out). All
// Modbus TCP devices share one transaction counter and keep one request on the wire at a time. The client
// connection is the raw-TCP one of host and port.
//
// The reply is awaited across steps (the step never blocks): frames are reassembled by their MBAP length,
// frames with another transaction id are skipped, and a response time-out of 0 counts as 1 ms.

#include "net/modbus/modbus_device_common.h"
#include "net/raw_tcp_device.h"

namespace mx {

class TModbusTCP : public TPureTCP {
    MX_CLASS(TModbusTCP, TPureTCP)
public:
    ~TModbusTCP() override;
    void Create() override;
    void MachEsJetzt() override;
    void ApplyConfig() override;
    void getKonfigData() override;
    void writeToStream(TWriter& writer) override;
    void readFromStream(TReader& reader) override;
    void SimStart() override;
    void SimStop() override;
    AnsiString Praefix() const override { return "MBTCP-"; }
    AnsiString BiboName() const override { return ModbusBiboName(FunctionCode); }
    AnsiString Beschriftung() const override { return ModbusFunctionCaption(FunctionCode); }

    void SetFunction(int code);
    AnsiString FunctionText() const { return ModbusFunctionText(FunctionCode); }
    TPureTCPPort& ControlPort() { return TransmitPort(); }
    TIOPort& StatusPort() { return *Ports.at(1); }
    TModbusTCPDataPort& DataPort() { return static_cast<TModbusTCPDataPort&>(*Ports.at(2)); }

    // The full request frame with the next transaction id.
    QByteArray BuildRequest();
    // Sends the request; false (status 768) when the write failed.
    bool SendRequest();
    // Takes the reply of the request in flight out of the received bytes: true when it was there.
    bool ReadReply();

    std::int32_t UnitId = 1;
    std::int32_t StartAddress = 1;
    std::int32_t FunctionCode = 3;
    std::int32_t ChannelCount = 1;
    bool SendRequested = false;
    std::int32_t WaitCount = 0;
    std::uint16_t Transaction = 0;

private:
    void setStatus(Extended code);
    void release();
    void timeOut();
    QByteArray m_rx;
    std::uint32_t m_sendTick = 0;
};

// The device with a request in flight (nullptr when none) and the shared transaction counter.
TModbusTCP* ModbusTcpActive();
std::int32_t& ModbusTcpTransactionCounter();

#define MX_MODBUS_TCP_CLASS(Cls, code)                                                                       \
    class Cls : public TModbusTCP {                                                                          \
        MX_CLASS(Cls, TModbusTCP)                                                                            \
    public:                                                                                                  \
        void Create() override                                                                               \
        {                                                                                                    \
            inherited::Create();                                                                             \
            SetFunction(code);                                                                               \
        }                                                                                                    \
    };

MX_MODBUS_TCP_CLASS(TModbus_ReadCoils, 1)
MX_MODBUS_TCP_CLASS(TModbus_ReadDiscreteInputs, 2)
MX_MODBUS_TCP_CLASS(TModbus_ReadRegs, 3)
MX_MODBUS_TCP_CLASS(TModbus_ReadInputRegs, 4)
MX_MODBUS_TCP_CLASS(TModbus_WriteSingleCoil, 5)
MX_MODBUS_TCP_CLASS(TModbus_WriteSingleReg, 6)
MX_MODBUS_TCP_CLASS(TModbus_WriteCoils, 15)
MX_MODBUS_TCP_CLASS(TModbus_WriteRegs, 16)

} // namespace mx
