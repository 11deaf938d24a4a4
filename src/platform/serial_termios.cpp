/*
 * Translates between LineConfig and the kernel's termios2 flags, and wraps the other tty requests.
 * LineFlags and LineOfFlags are pure conversions; ApplyLine and ReadLine use them around TCGETS2
 * and TCSETS2 on a descriptor the caller has opened. Nothing is remembered between calls. The two
 * queue counts answer -1 on failure, the calls that read or change the tty a positive errno value.
 */
#include "platform/serial_termios.h"

#include <cerrno>

#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <sys/ioctl.h>

namespace mx::serial_sys {

namespace {

struct StandardRate {
    std::uint32_t baud;
    unsigned code;
};

// Rates the tty layer knows by code. Everything else (14400, 56000, 128000, 256000, ...) goes through BOTHER.
constexpr StandardRate kStandardRates[] = {
    {50, B50},         {75, B75},         {110, B110},        {134, B134},       {150, B150},
    {200, B200},       {300, B300},       {600, B600},        {1200, B1200},     {1800, B1800},
    {2400, B2400},     {4800, B4800},     {9600, B9600},      {19200, B19200},   {38400, B38400},
    {57600, B57600},   {115200, B115200}, {230400, B230400},  {460800, B460800}, {500000, B500000},
    {576000, B576000}, {921600, B921600}, {1000000, B1000000}};

// BOTHER tells the kernel to take the rate from the speed fields: 9600 gives B9600, 14400 gives
// BOTHER.
unsigned CodeOf(std::uint32_t baud)
{
    for (const auto& r : kStandardRates)
        if (r.baud == baud)
            return r.code;
    return BOTHER;
}

// A code outside the table gives 0, a rate that ApplyLine refuses.
std::uint32_t BaudOfCode(unsigned code)
{
    for (const auto& r : kStandardRates)
        if (r.code == code)
            return r.baud;
    return 0;
}

// A call interrupted by a signal is repeated, so callers never see EINTR.
int Ioctl(int fd, unsigned long request, void* arg)
{
    int rc;
    do {
        rc = ::ioctl(fd, request, arg);
    } while (rc < 0 && errno == EINTR);
    return rc < 0 ? errno : 0;
}

} // namespace

// 14400 baud with 7 data bits, even parity and 2 stop bits gives CS7 | PARENB | CSTOPB | BOTHER.
// BOTHER does not carry the rate itself, so ApplyLine fills the speed fields too.
unsigned LineFlags(const LineConfig& config)
{
    unsigned cflag = 0;
    switch (config.dataBits) {
    case 5:
        cflag |= CS5;
        break;
    case 6:
        cflag |= CS6;
        break;
    case 7:
        cflag |= CS7;
        break;
    default:
        cflag |= CS8;
        break;
    }
    switch (config.parity) {
    case Parity::None:
        break;
    case Parity::Odd:
        cflag |= PARENB | PARODD;
        break;
    case Parity::Even:
        cflag |= PARENB;
        break;
    // CMSPAR makes the parity bit constant; PARODD then picks 1 (mark) or 0 (space).
    case Parity::Mark:
        cflag |= PARENB | CMSPAR | PARODD;
        break;
    case Parity::Space:
        cflag |= PARENB | CMSPAR;
        break;
    }
    if (config.stopBits >= 2)
        cflag |= CSTOPB;
    if (config.rtsCts)
        cflag |= CRTSCTS;
    return cflag | CodeOf(config.baud);
}

LineConfig LineOfFlags(unsigned cflag, std::uint32_t speed)
{
    LineConfig config;
    const unsigned code = cflag & CBAUD;
    config.baud = code == BOTHER ? speed : BaudOfCode(code);
    switch (cflag & CSIZE) {
    case CS5:
        config.dataBits = 5;
        break;
    case CS6:
        config.dataBits = 6;
        break;
    case CS7:
        config.dataBits = 7;
        break;
    default:
        config.dataBits = 8;
        break;
    }
    // PARENB is tested first because the other two parity bits mean nothing without it.
    if (!(cflag & PARENB))
        config.parity = Parity::None;
    else if (cflag & CMSPAR)
        config.parity = (cflag & PARODD) ? Parity::Mark : Parity::Space;
    else
        config.parity = (cflag & PARODD) ? Parity::Odd : Parity::Even;
    config.stopBits = (cflag & CSTOPB) ? 2 : 1;
    config.rtsCts = (cflag & CRTSCTS) != 0;
    return config;
}

int ApplyLine(int fd, const LineConfig& config)
{
    // A zero speed means hang up in termios, so it is refused before the tty is touched.
    if (config.baud == 0)
        return EINVAL;
    struct termios2 t {};
    if (int err = Ioctl(fd, TCGETS2, &t))
        return err;

    // Bits not named here keep their current values. With IXON off, bytes 0x11 and 0x13 arrive as
    // data; with ICRNL off, 0x0D does not become 0x0A.
    t.c_iflag &= ~(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY | INPCK);
    t.c_oflag &= ~OPOST;
    t.c_lflag &= ~(ECHO | ECHONL | ICANON | ISIG | IEXTEN);
    // CSIZE and CBAUD are fields of several bits and must be emptied first: CS7 ORed onto an old
    // CS8 would still read as CS8.
    t.c_cflag &= ~(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS | CBAUD | (CBAUD << IBSHIFT));
    t.c_cflag |= CREAD | CLOCAL;
    const unsigned flags = LineFlags(config);
    // The input rate has its own field, IBSHIFT bits higher; the same code in both keeps the two
    // directions at one speed.
    t.c_cflag |= flags | ((flags & CBAUD) << IBSHIFT);
    t.c_ispeed = config.baud;
    t.c_ospeed = config.baud;
    // With MIN 0 a non-blocking read of an empty tty returns 0 like end of file; MIN 1 makes it EAGAIN, so 0
    // keeps meaning that the other side has gone.
    t.c_cc[VMIN] = 1;
    t.c_cc[VTIME] = 0;
    return Ioctl(fd, TCSETS2, &t);
}

int ReadLine(int fd, LineConfig& config)
{
    struct termios2 t {};
    if (int err = Ioctl(fd, TCGETS2, &t))
        return err;
    config = LineOfFlags(t.c_cflag, t.c_ospeed);
    return 0;
}

int GetModemBits(int fd, unsigned& bits)
{
    int raw = 0;
    if (int err = Ioctl(fd, TIOCMGET, &raw))
        return err;
    bits = 0;
    if (raw & TIOCM_DTR)
        bits |= kLineDtr;
    if (raw & TIOCM_RTS)
        bits |= kLineRts;
    if (raw & TIOCM_CTS)
        bits |= kLineCts;
    if (raw & TIOCM_DSR)
        bits |= kLineDsr;
    if (raw & TIOCM_RI)
        bits |= kLineRi;
    if (raw & TIOCM_CD)
        bits |= kLineDcd;
    return 0;
}

int SetModemBit(int fd, unsigned bit, bool on)
{
    // Other bits in `bit` are ignored, since DTR and RTS are the outputs. TIOCMBIS and TIOCMBIC
    // change just the bits in the mask.
    int raw = 0;
    if (bit & kLineDtr)
        raw |= TIOCM_DTR;
    if (bit & kLineRts)
        raw |= TIOCM_RTS;
    return Ioctl(fd, on ? TIOCMBIS : TIOCMBIC, &raw);
}

int SetBreak(int fd, bool on)
{
    return Ioctl(fd, on ? TIOCSBRK : TIOCCBRK, nullptr);
}

int SetExclusive(int fd, bool on)
{
    return Ioctl(fd, on ? TIOCEXCL : TIOCNXCL, nullptr);
}

int InQueue(int fd)
{
    int n = 0;
    return Ioctl(fd, FIONREAD, &n) == 0 ? n : -1;
}

int OutQueue(int fd)
{
    int n = 0;
    return Ioctl(fd, TIOCOUTQ, &n) == 0 ? n : -1;
}

int Flush(int fd, int which)
{
    // TCFLSH takes its selector by value where Ioctl passes a pointer, hence the separate retry
    // loop. Values other than 0 and 1 flush both queues.
    const long arg = which == 0 ? TCIFLUSH : which == 1 ? TCOFLUSH : TCIOFLUSH;
    int rc;
    do {
        rc = ::ioctl(fd, TCFLSH, arg);
    } while (rc < 0 && errno == EINTR);
    return rc < 0 ? errno : 0;
}

} // namespace mx::serial_sys
