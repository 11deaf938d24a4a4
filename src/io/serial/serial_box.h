#pragma once
// Pieces shared by the small serial boxes whose line settings the driver fixes: the line set-up and the box
// record (the device part, then the COM number's low byte as one raw byte).

#include <cstdint>

#include "io/serial/serial_interface.h"

namespace mx {

class TWriter;
class TReader;

struct FixedLine {
    TBaudRate baud = TBaudRate::br9600;
    TParity parity = TParity::None;
    TDataBits dataBits = TDataBits::_8;
    TStopBits stopBits = TStopBits::_1;
};

// Closes the device's shared port and stores the box's line settings (Multimeter off); a port that refuses
// them stays closed.
void ConfigureFixedLine(TSerialInterface& device, const FixedLine& line);
// Puts the line settings (Multimeter off) on the port and leaves it open or closed as it is; an open port
// that refuses them keeps its old ones.
void ApplyFixedLine(TCate& port, const FixedLine& line);
void WriteBoxRecord(TSerialInterface& device, TWriter& writer);
void ReadBoxRecord(TSerialInterface& device, TReader& reader);
// The same with the COM number as a typed integer.
void WriteComNumberRecord(TSerialInterface& device, TWriter& writer);
void ReadComNumberRecord(TSerialInterface& device, TReader& reader);

// Writes one byte to the port (nothing when there is none); true once it went to the driver (false when there
// is no port, it is closed or the write timed out).
bool SendByte(TCate* port, std::uint8_t byte);
// One queued byte, or -1 when nothing is queued or there is no port.
int ReceiveByte(TCate* port);

} // namespace mx
