#pragma once
// What the fixed-function Modbus devices over TCP and RTU share: the data port whose pins follow the function
// code, the function texts, and the request data and reply parsing of one function.

#include <cstdint>

#include <QByteArray>

#include "io/io_port.h"
#include "io/output_record.h"

namespace mx {

// Status codes on the "Error" pin.
constexpr int kModbusStatusOk = 0;
constexpr int kModbusStatusException = 256; // + exception code
constexpr int kModbusStatusNothingRead = 512;
constexpr int kModbusStatusNotConnected = 768;

// The data pins: inputs for functions 1 to 4, outputs for 5, 6, 15 and 16.
class TModbusTCPDataPort : public TIOPort {
    MX_CLASS(TModbusTCPDataPort, TIOPort)
public:
    void Create() override;
    // The pins of the function, `count` of them (1..64) where the function takes a count; pins that stay keep
    // what they had.
    void BuildPins(int functionCode, int count);

private:
    void addPins(int functionCode, int count);
};

class TModbusRTUDataPort : public TModbusTCPDataPort {
    MX_CLASS(TModbusRTUDataPort, TModbusTCPDataPort)
};

// "01 Read Coils" …, "Unsupported function " + n.
AnsiString ModbusFunctionText(int functionCode);
// The text from its fourth character ("Read Coils").
AnsiString ModbusFunctionCaption(int functionCode);
// Translate("Funktion") + " " + two digits + CR + caption.
AnsiString ModbusBiboName(int functionCode);

// Wire address of a 1-based start address (modulo 65536).
std::uint16_t ModbusWireAddress(std::int32_t startAddress);
// Function code, wire address and the data the pins give (count for reads, values for writes).
QByteArray ModbusPinPdu(int functionCode, std::int32_t startAddress, const TIOPort& data);
// Applies a reply PDU (function byte first, checksum removed) to the data pins: the status code (0, 256 +
// exception code, or 512 for a reply that is short, of another function or has too few data bytes; the data
// pins keep their values then).
int ModbusApplyPinReply(int functionCode, const QByteArray& pdu, TIOPort& data);

// A falling edge of a clock pin within the run `clock` watches (reset at run start).
bool ModbusFallingEdge(const TPin& pin, RunEdge& clock);

} // namespace mx
