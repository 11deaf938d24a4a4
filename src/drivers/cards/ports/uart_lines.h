#pragma once
// The modem lines of a PC UART reached through its registers by port I/O, for converters that hang on a COM
// port's lines. A base below 0x100 leaves the lines idle (nothing read or written), as the port cards do.

#include <cstdint>

#include "drivers/cards/ports/port_io_device.h"

namespace mx {

constexpr int kUartLcr = 3;
constexpr int kUartMcr = 4;
constexpr int kUartMsr = 6;
constexpr std::uint8_t kMcrDtr = 0x01;
constexpr std::uint8_t kMcrRts = 0x02;
constexpr std::uint8_t kLcrBreak = 0x40;
constexpr std::uint8_t kMsrCts = 0x10;
constexpr std::uint8_t kMsrDsr = 0x20;
constexpr int kLowestUartBase = 0x100;

// True when at least gapMs milliseconds of the tick count passed since `last`, which then moves on.
bool TickGapPassed(std::uint32_t& last, std::uint32_t gapMs);

// The "COM1=03F8 …" heading and the address row of a UART converter's page, and their apply.
void AddUartAddressRows(TTVicInterface& device);
void ApplyUartAddress(TTVicInterface& device);

class UartLines : public PortIoUser {
public:
    bool Usable(int base) const { return Owner && base >= kLowestUartBase; }
    std::uint8_t Read(int port) const { return InByte(port); }
    void Write(int port, std::uint8_t value) const { OutByte(port, value); }
    // Read-modify-write of bits of a register.
    void SetBits(int port, std::uint8_t bits, bool on) const
    {
        const std::uint8_t v = InByte(port);
        OutByte(port, on ? std::uint8_t(v | bits) : std::uint8_t(v & ~bits));
    }
    // Reads of the receive buffer serve as the delay between line changes.
    void Delay(int base, int reads) const
    {
        for (int i = 0; i < reads; ++i)
            InByte(base);
    }
};

} // namespace mx
