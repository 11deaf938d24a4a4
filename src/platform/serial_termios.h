#pragma once
// Thin wrappers around the Linux tty ioctls. They live in a translation unit of their own because the
// kernel's termios2 (needed for arbitrary baud rates) cannot be declared beside glibc's <termios.h>.

#include <cstdint>

namespace mx::serial_sys {

enum class Parity { None, Odd, Even, Mark, Space };

// Line settings as the tty understands them; dataBits 5..8, stopBits 1 or 2.
struct LineConfig {
    std::uint32_t baud = 9600;
    int dataBits = 8;
    Parity parity = Parity::None;
    int stopBits = 1;
    bool rtsCts = false; // hardware handshake (CRTSCTS)
};

// Raw mode (no echo, no line editing, no translation, no software flow control, RTS/CTS only when asked,
// receiver on, modem status lines ignored for opening) with the given settings; standard rates use their Bxxx code, all others BOTHER.
// Returns 0 or errno.
int ApplyLine(int fd, const LineConfig& config);
// Reads back what the tty holds; 0 or errno. (A pty keeps baud and stop bits but always reports 8 data bits
// and no parity.)
int ReadLine(int fd, LineConfig& config);

// The control-flag bits (CSIZE, PARENB, PARODD, CMSPAR, CSTOPB, CRTSCTS, CBAUD) that ApplyLine gives the tty, and the
// settings that such bits stand for; speed is the BOTHER rate.
unsigned LineFlags(const LineConfig& config);
LineConfig LineOfFlags(unsigned cflag, std::uint32_t speed);

// Bits of TIOCMGET / TIOCMSET in a portable form.
constexpr unsigned kLineDtr = 0x01;
constexpr unsigned kLineRts = 0x02;
constexpr unsigned kLineCts = 0x04;
constexpr unsigned kLineDsr = 0x08;
constexpr unsigned kLineRi = 0x10;
constexpr unsigned kLineDcd = 0x20;

int GetModemBits(int fd, unsigned& bits);
int SetModemBit(int fd, unsigned bit, bool on);
int SetBreak(int fd, bool on);
int SetExclusive(int fd, bool on);
// Bytes waiting in the driver's receive / transmit queue; -1 on failure.
int InQueue(int fd);
int OutQueue(int fd);
// which: 0 receive, 1 transmit, 2 both.
int Flush(int fd, int which);

} // namespace mx::serial_sys
