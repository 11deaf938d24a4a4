/*
 * Helpers for the path from COM port to text: a device sets its line, ReadQueued fetches what has
 * arrived without waiting for more, and CrLineBuffer keeps unfinished lines between steps. The COM
 * number travels as one byte after the device record.
 */
#include "drivers/instruments/serial_devices/serial_instrument.h"

#include <algorithm>
#include <vector>

#include "core/stream.h"

namespace mx {

void ConfigureInstrumentLine(TSerialInterface& device, TBaudRate baud, TDataBits bits, TParity parity,
                             TStopBits stop, bool multimeter)
{
    const auto port = device.SharedComPort();
    if (!port)
        return;
    try {
        // The first setter that throws ends the sequence, so the settings after it are not
        // applied.
        if (port->Port() != 0)
            port->SetPort(0);
        port->SetBaudRate(baud);
        port->SetDatabits(bits);
        port->SetParity(parity);
        port->SetStopbits(stop);
        port->SetDozavIZI(false);
        port->SetMultimeter(multimeter);
    } catch (const std::exception&) {
        // Left closed, as a port that does not open.
    }
}

// The pointers stay owned by the device and are valid only while it keeps its ports.
std::vector<TIOPort*> PortsOf(TIOInterface& device)
{
    std::vector<TIOPort*> ports;
    for (auto& p : device.Ports)
        ports.push_back(p.get());
    return ports;
}

void WriteComByte(TWriter& writer, int comNumber)
{
    // Only 0 to 255 survive the byte; 256 would be stored as 0.
    const std::uint8_t b = std::uint8_t(comNumber);
    writer.Write(&b, 1);
}

int ReadComByte(TReader& reader)
{
    std::uint8_t b = 0;
    reader.Read(&b, 1);
    return b;
}

AnsiString ReadQueued(TCate* port, int limit, int part)
{
    AnsiString text;
    if (!port || !port->IsOpen())
        return text;
    std::vector<char> buffer(static_cast<std::size_t>(part));
    while (int(text.size()) < limit) {
        const int queued = port->InQueCount();
        if (queued <= 0)
            break;
        // With 250 bytes queued and the default part, the reads take 100, 100 and 50 bytes.
        const int got = port->Read(buffer.data(), std::min({queued, part, limit - int(text.size())}));
        if (got <= 0)
            break;
        text.append(buffer.data(), std::size_t(got));
    }
    return text;
}

AnsiString TextUpToZero(const AnsiString& bytes)
{
    const auto zero = bytes.find('\0');
    return zero == AnsiString::npos ? bytes : bytes.substr(0, zero);
}

void CrLineBuffer::Append(const AnsiString& text)
{
    m_text += text;
    // A sender that never ends a line is noise; what is kept stays bounded.
    constexpr std::size_t kMax = 4096;
    // Only text without a CR is trimmed, keeping the newest 4096 characters; complete lines are
    // never cut here.
    if (m_text.size() > kMax && m_text.find('\r') == AnsiString::npos)
        m_text.erase(0, m_text.size() - kMax);
}

bool CrLineBuffer::TakeLine(AnsiString& line)
{
    const auto cr = m_text.find('\r');
    if (cr == AnsiString::npos)
        return false;
    // A line of 80 characters yields its first 50, and the other 30 are erased with the CR. An LF
    // after the CR stays and begins the next line.
    line = m_text.substr(0, std::min<std::size_t>(cr, 50));
    m_text.erase(0, cr + 1);
    return true;
}

} // namespace mx
