/*
 * Puts a check in front of the port I/O of a device: an access reaches the backend when PortAccess
 * is set and the whole access fits the I/O space. RequestPortAccess asks for the range, and
 * SimStart reports a missing grant.
 */
#include "drivers/cards/ports/port_io_device.h"

#include "core/run_state.h"
#include "platform/hw_backends.h"
#include "platform/message.h"
#include "platform/text.h"

namespace mx {

MX_CLASS_IMPL(TTVicInterface)

namespace {
// Shared by all devices, so several refused cards in one run bring up one message.
bool g_failureShown = false;

// The width is in bits: at 0xFFFF a byte still fits, a word would need 0x10000 and is refused.
bool inIoSpace(int port, int width)
{
    return port >= 0 && port + width / 8 - 1 <= 0xFFFF;
}
} // namespace

bool PortFailureShown()
{
    return g_failureShown;
}

int TTVicInterface::RequestPortAccess()
{
    const auto [first, last] = PortRange();
    // Checked before the casts to 16 bits, which would turn 0x10000 into 0.
    if (first < 0 || last > 0xFFFF || last < first)
        return kPortIoRefused;
    return GetPortIoBackend().GrantRange(std::uint16_t(first), std::uint16_t(last));
}

void TTVicInterface::SimStart()
{
    inherited::SimStart();
    // Base 0 means that no address was chosen, so nothing is reported.
    if (BaseAddress == 0 || PortAccess || g_failureShown)
        return;
    g_failureShown = true;
    ShowRunMessage(QStringLiteral("Port access failed!"), AnsiToQ(Name), MB_ICONWARNING);
}

void TTVicInterface::SimStop()
{
    inherited::SimStop();
    g_failureShown = false;
}

std::uint8_t TTVicInterface::PortReadByte(int port) const
{
    if (!PortAccess || !inIoSpace(port, 8))
        return 3;
    return GetPortIoBackend().InByte(std::uint16_t(port)).value_or(3);
}

std::uint16_t TTVicInterface::PortReadWord(int port) const
{
    if (!PortAccess || !inIoSpace(port, 16))
        return 3;
    return GetPortIoBackend().InWord(std::uint16_t(port)).value_or(3);
}

void TTVicInterface::PortWriteByte(int port, std::uint8_t value) const
{
    if (PortAccess && inIoSpace(port, 8))
        GetPortIoBackend().OutByte(std::uint16_t(port), value);
}

void TTVicInterface::PortWriteWord(int port, std::uint16_t value) const
{
    if (PortAccess && inIoSpace(port, 16))
        GetPortIoBackend().OutWord(std::uint16_t(port), value);
}

std::vector<TIOPort*> PortList(TIOInterface& device)
{
    std::vector<TIOPort*> ports;
    for (auto& port : device.Ports)
        ports.push_back(port.get());
    return ports;
}

} // namespace mx
