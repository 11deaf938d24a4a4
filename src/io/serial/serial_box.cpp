/*
 * Gives fixed-line serial devices their line set-up, two record layouts that differ only in how
 * the COM number is stored, and single-byte transfer that reports failure by return value.
 */
#include "io/serial/serial_box.h"

#include <exception>

#include "core/stream.h"

namespace mx {

void ConfigureFixedLine(TSerialInterface& device, const FixedLine& line)
{
    const auto port = device.SharedComPort();
    try {
        // Closed first, so the setters below only store values instead of reprogramming an open
        // port.
        if (port->Port() != 0)
            port->SetPort(0);
    } catch (const std::exception&) {
    }
    // Left closed, as a port that does not open.
    ApplyFixedLine(*port, line);
}

void ApplyFixedLine(TCate& port, const FixedLine& line)
{
    try {
        port.SetBaudRate(line.baud);
        port.SetDatabits(line.dataBits);
        port.SetMultimeter(false);
        port.SetParity(line.parity);
        port.SetStopbits(line.stopBits);
    } catch (const std::exception&) {
    }
}

void WriteBoxRecord(TSerialInterface& device, TWriter& w)
{
    // The qualified call skips virtual dispatch, so an override may call this function without
    // recursing.
    device.TIOInterface::writeToStream(w);
    WriteComByte(w, device.ComNumber());
}

void ReadBoxRecord(TSerialInterface& device, TReader& r)
{
    device.TIOInterface::readFromStream(r);
    device.SelectComPort(ReadComByte(r));
    // SelectComPort returns early for an unchanged number, such as 0 on a new device, so the ports
    // are bound here.
    device.UpdatePorts();
}

void WriteComNumberRecord(TSerialInterface& device, TWriter& w)
{
    device.TIOInterface::writeToStream(w);
    w.WriteInteger(std::int32_t(device.ComNumber()));
}

void ReadComNumberRecord(TSerialInterface& device, TReader& r)
{
    device.TIOInterface::readFromStream(r);
    device.SelectComPort(ReadComNumber(r));
    device.UpdatePorts();
}

bool SendByte(TCate* port, std::uint8_t byte)
{
    return port && port->Write(&byte, 1) == 1;
}

int ReceiveByte(TCate* port)
{
    std::uint8_t byte = 0;
    // A closed port counts -1, so it ends here too.
    if (!port || port->InQueCount() < 1 || port->Read(&byte, 1) != 1)
        return -1;
    // Byte 0xFF returns 255, distinct from -1.
    return byte;
}

} // namespace mx
