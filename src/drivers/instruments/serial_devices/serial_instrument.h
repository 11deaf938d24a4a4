#pragma once
// Pieces shared by the instruments that sit on one COM port and are read by their input port's step: the
// line settings, the COM number behind the device record, reading what is queued, and cutting CR lines.

#include <vector>

#include "io/serial/serial_interface.h"

namespace mx {

class TWriter;
class TReader;

// Puts line settings on the device's shared port object (closed first when open). A port that refuses them
// stays closed, as one that does not open.
void ConfigureInstrumentLine(TSerialInterface& device, TBaudRate baud, TDataBits bits, TParity parity,
                             TStopBits stop, bool multimeter);

// The device's ports for the pins-and-ports dialog's list.
std::vector<TIOPort*> PortsOf(TIOInterface& device);

// The COM number after the device record: one byte.
void WriteComByte(TWriter& writer, int comNumber);
int ReadComByte(TReader& reader);

// Everything queued at the port, read in parts of at most `part` bytes so no buffer is overrun; at most
// `limit` bytes in one call. Empty when the port is missing or closed.
AnsiString ReadQueued(TCate* port, int limit = 4096, int part = 100);
// The text of a read as the instruments take it: up to the first zero byte.
AnsiString TextUpToZero(const AnsiString& bytes);

// Lines ended by CR, at most one taken per step: the text before the first CR (at most 50 characters).
class CrLineBuffer {
public:
    void Append(const AnsiString& text);
    // The next line, removed with its CR; false while no CR is there.
    bool TakeLine(AnsiString& line);
    void Clear() { m_text.clear(); }
    const AnsiString& Text() const { return m_text; }

private:
    AnsiString m_text;
};

} // namespace mx
