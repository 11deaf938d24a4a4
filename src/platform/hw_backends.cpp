/*
 * Gives drivers access to I/O ports and lists attached joysticks and MIDI nodes, on the real
 * machine or through simulated chips. A port backend is opened and then granted ranges before
 * reads and writes succeed; closing it ends the access. The Linux backend serves ports up to 0x3FF
 * by direct instructions and higher ones through /dev/port. The fake checks a permission map and
 * passes allowed accesses to a chip model or a plain register table. Both refuse the same system
 * ports. Global pointers, changed without locking, choose the active backend and inventory.
 */
#include "platform/hw_backends.h"

#include <algorithm>
#include <atomic>

#include <QDir>
#include <QFile>
#include <QRegularExpression>

#include <fcntl.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
// Direct port instructions exist on x86 only; elsewhere LinuxPortIo never opens and its reads and
// writes fail.
#define MX_HAVE_IOPERM 1
#endif

namespace mx {

namespace {

// Looked at when a backend opens, so clearing it does not shut one that is already open.
std::atomic<bool> g_portIoEnabled{false};

// Neither pointer owns its object; null selects the Linux implementation.
PortIoBackend* g_portIo = nullptr;
DeviceInventory* g_inventory = nullptr;

constexpr std::uint16_t kFirstGrantable = 0x100;
constexpr std::uint16_t kLastGrantable = 0x3FF; // ioperm() covers the first 0x400 ports only

// Ports no device may have: the machine's own chips below 0x100 and the PCI configuration ports.
bool systemPort(std::uint16_t first, std::uint16_t last)
{
    // The second part is an overlap test: 0xCF0..0xCF9 is refused although it starts below 0xCF8.
    // It needs first <= last, which both callers check beforehand.
    return first < kFirstGrantable || (first <= 0xCFF && last >= 0xCF8);
}

} // namespace

// ---- selection
// ------------------------------------------------------------------------------------------------

PortIoBackend& GetPortIoBackend()
{
    static LinuxPortIo native;
    return g_portIo ? *g_portIo : native;
}

PortIoBackend* SetPortIoBackend(PortIoBackend* backend)
{
    PortIoBackend* previous = g_portIo;
    g_portIo = backend;
    return previous;
}

DeviceInventory& GetDeviceInventory()
{
    static LinuxDeviceInventory native;
    return g_inventory ? *g_inventory : native;
}

DeviceInventory* SetDeviceInventory(DeviceInventory* inventory)
{
    DeviceInventory* previous = g_inventory;
    g_inventory = inventory;
    return previous;
}

// Granting 0x3FE..0x401 on a map full of ones touches two bytes: byte 127 loses bits 6 and 7 and
// becomes 0x3F, byte 128 loses bits 0 and 1 and becomes 0xFC. When a call fails midway, bytes
// already written stay changed.
int GrantPortRange(std::uint16_t first, std::uint16_t last, bool grant,
                   const std::function<int(std::uint16_t, std::uint8_t&)>& readMapByte,
                   const std::function<int(std::uint16_t, std::uint8_t)>& writeMapByte)
{
    if (last < first)
        return 0;
    std::uint8_t m = 255;
    // The counter is wider than 16 bits because with last = 0xFFFF a 16-bit one would wrap to 0
    // and never end the loop.
    for (unsigned a = first; a <= last; ++a) {
        const auto offset = std::uint16_t(a / 8);
        // Loads a byte on entering it, so bits of neighbouring ports outside the range are kept;
        // the write follows after the last bit wanted in that byte.
        if (a == first || a % 8 == 0)
            if (const int rc = readMapByte(offset, m); rc != 0)
                return rc;
        const auto bit = std::uint8_t(1u << (a % 8));
        m = grant ? std::uint8_t(m & ~bit) : std::uint8_t(m | bit);
        if (a == last || a % 8 == 7)
            if (const int rc = writeMapByte(offset, m); rc != 0)
                return rc;
    }
    return 0;
}

// ---- LinuxPortIo
// ----------------------------------------------------------------------------------------------

void LinuxPortIo::SetEnabled(bool enabled)
{
    g_portIoEnabled = enabled;
}
bool LinuxPortIo::Enabled()
{
    return g_portIoEnabled;
}

bool LinuxPortIo::ProcessHoldsRawIo()
{
    constexpr int kCapSysRawIo = 17;
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    while (!status.atEnd()) {
        const QByteArray line = status.readLine();
        if (!line.startsWith("CapEff:"))
            continue;
        bool ok = false;
        const qulonglong caps = line.mid(7).trimmed().toULongLong(&ok, 16);
        // The mask is hexadecimal with one bit per capability: 20000 has only bit 17 set and gives
        // true.
        return ok && (caps >> kCapSysRawIo & 1u) != 0;
    }
    return false;
}

void LinuxPortIo::EnableWhenPermitted()
{
    // Also switches port I/O off when the capability is not found.
    SetEnabled(ProcessHoldsRawIo());
}

bool LinuxPortIo::Open()
{
#ifdef MX_HAVE_IOPERM
    m_open = g_portIoEnabled.load();
#else
    m_open = false;
#endif
    return m_open;
}

void LinuxPortIo::Close()
{
#ifdef MX_HAVE_IOPERM
    // Takes back what GrantRange() gave, clamped to the ports ioperm() can reach. ioperm() acts on
    // the calling thread only, so this belongs on the thread that made the grants.
    for (const auto& [first, last] : m_ranges)
        if (first <= kLastGrantable)
            ioperm(first, unsigned(std::min<int>(last, kLastGrantable) - first + 1), 0);
#endif
    if (m_devPort >= 0)
        ::close(m_devPort);
    m_devPort = -1;
    m_ranges.clear();
    m_open = false;
}

// An empty range succeeds even on a closed backend. A range across the limit is split:
// 0x3F8..0x401 takes eight ports from ioperm() and leaves 0x400 and 0x401 to /dev/port.
int LinuxPortIo::GrantRange(std::uint16_t first, std::uint16_t last)
{
    if (last < first)
        return 0;
    if (!m_open)
        return kPortIoNotOpen;
    if (systemPort(first, last))
        return kPortIoRefused;
#ifdef MX_HAVE_IOPERM
    // ioperm() reaches the first 0x400 ports; the ports above go through /dev/port.
    if (first <= kLastGrantable) {
        const int top = std::min<int>(last, kLastGrantable);
        if (ioperm(first, unsigned(top - first + 1), 1) != 0)
            return kPortIoRefused;
    }
    // One descriptor serves all high ranges and stays open until Close().
    if (last > kLastGrantable && m_devPort < 0) {
        m_devPort = ::open("/dev/port", O_RDWR | O_CLOEXEC);
        if (m_devPort < 0) {
            // Undoes the low part granted above, since a refused call records no range for Close()
            // to take back.
            if (first <= kLastGrantable)
                ioperm(first, unsigned(std::min<int>(last, kLastGrantable) - first + 1), 0);
            return kPortIoRefused;
        }
    }
    m_ranges.emplace_back(first, last);
    return 0;
#else
    return kPortIoRefused;
#endif
}

bool LinuxPortIo::granted(std::uint16_t port, int width) const
{
    // Kept as int so that a word at port 0xFFFF ends at 0x10000 instead of wrapping to 0. The
    // whole access must lie in one granted range; two adjoining single-port grants do not permit a
    // word across them.
    const int lastPort = port + width / 8 - 1;
    return std::any_of(m_ranges.begin(), m_ranges.end(),
                       [&](const auto& r) { return port >= r.first && lastPort <= r.second; });
}

std::optional<std::uint8_t> LinuxPortIo::InByte(std::uint16_t port)
{
#ifdef MX_HAVE_IOPERM
    // This check must come before inb(), which faults on a port the thread has no permission for.
    // It also ensures that m_devPort is open for a high port, since such a grant needs it.
    if (!m_open || !granted(port, 8))
        return std::nullopt;
    if (port <= kLastGrantable)
        return inb(port);
    std::uint8_t b = 0;
    // The file offset in /dev/port is the port number.
    if (::pread(m_devPort, &b, 1, off_t(port)) == 1)
        return b;
#endif
    return std::nullopt;
}

std::optional<std::uint16_t> LinuxPortIo::InWord(std::uint16_t port)
{
#ifdef MX_HAVE_IOPERM
    if (!m_open || !granted(port, 16))
        return std::nullopt;
    // Strictly below the limit, because a word at 0x3FF also touches 0x400, which ioperm() does
    // not cover. That word is put together from two byte reads.
    if (port < kLastGrantable)
        return inw(port);
    // /dev/port moves bytes only.
    const auto lo = InByte(port), hi = InByte(std::uint16_t(port + 1));
    // The lower port holds the low byte: 0x34 and then 0x12 give 0x1234.
    if (lo && hi)
        return std::uint16_t(*lo | (*hi << 8));
#endif
    return std::nullopt;
}

bool LinuxPortIo::OutByte(std::uint16_t port, std::uint8_t value)
{
#ifdef MX_HAVE_IOPERM
    if (!m_open || !granted(port, 8))
        return false;
    if (port <= kLastGrantable) {
        outb(value, port);
        return true;
    }
    return ::pwrite(m_devPort, &value, 1, off_t(port)) == 1;
#else
    return false;
#endif
}

bool LinuxPortIo::OutWord(std::uint16_t port, std::uint16_t value)
{
#ifdef MX_HAVE_IOPERM
    if (!m_open || !granted(port, 16))
        return false;
    if (port < kLastGrantable) {
        outw(value, port);
        return true;
    }
    // Low byte first; if it fails the high byte is not sent, but a failure of the high byte leaves
    // the low one written.
    return OutByte(port, std::uint8_t(value & 0xFF)) && OutByte(std::uint16_t(port + 1), std::uint8_t(value >> 8));
#else
    return false;
#endif
}

// ---- simulated chips
// ------------------------------------------------------------------------------------------

std::uint8_t LptRegisterModel::Read(std::uint16_t port)
{
    if (port == base)
        return data;
    if (port == base + 1)
        return status;
    // Covers() admits three ports, so the one left is base + 2.
    return control;
}

void LptRegisterModel::Write(std::uint16_t port, std::uint8_t value)
{
    if (port == base) {
        data = value;
        dataWrites.push_back(value);
    } else if (port == base + 2) {
        // The upper four bits keep their state: writing 0x1B over 0xC4 gives 0xCB, while the log
        // holds the full 0x1B.
        control = std::uint8_t((control & 0xF0) | (value & 0x0F));
        controlWrites.push_back(value);
    }
}

std::uint8_t Chip8255Model::Read(std::uint16_t port)
{
    switch (port - base) {
    case 0:
        // A set direction bit means input. Port A follows bit 4 and port B bit 1; the halves of
        // port C have a bit each.
        return (control & 0x10) ? inputA : latchA;
    case 1:
        return (control & 0x02) ? inputB : latchB;
    case 2: {
        const std::uint8_t low = (control & 0x01) ? inputC : latchC;
        const std::uint8_t high = (control & 0x08) ? inputC : latchC;
        // With the low half as input and the high half as output, inputC 0x3C and latchC 0xA5 read
        // as 0xAC.
        return std::uint8_t((low & 0x0F) | (high & 0xF0));
    }
    default:
        return 0xFF; // the control register cannot be read back
    }
}

void Chip8255Model::Write(std::uint16_t port, std::uint8_t value)
{
    switch (port - base) {
    case 0:
        latchA = value;
        break;
    case 1:
        latchB = value;
        break;
    case 2:
        latchC = value;
        break;
    default:
        controlWrites.push_back(value);
        if (value & 0x80) {
            // A mode-set word clears every output latch.
            control = value;
            latchA = latchB = latchC = 0;
        } else {
            // Bits 1-3 select the bit of port C and bit 0 is its new value: 0x0D sets bit 6.
            const auto bit = std::uint8_t(1u << ((value >> 1) & 7));
            latchC = (value & 1) ? std::uint8_t(latchC | bit) : std::uint8_t(latchC & ~bit);
        }
    }
}

// ---- FakePortIo
// -----------------------------------------------------------------------------------------------

std::array<std::uint8_t, 8192> FakePortIo::filledMap()
{
    // 8192 bytes of 8 bits cover all 65536 ports, so any 16-bit port number has a place in the
    // map.
    std::array<std::uint8_t, 8192> map{};
    map.fill(0xFF);
    return map;
}

bool FakePortIo::Open()
{
    ++openCount;
    // A new run starts from a map that denies every port.
    if (!m_open)
        permissionMap = filledMap();
    m_open = !failOpen;
    return m_open;
}

int FakePortIo::GrantRange(std::uint16_t first, std::uint16_t last)
{
    if (last < first)
        return 0;
    if (!m_open)
        return kPortIoNotOpen;
    // The checks come in the same order as in LinuxPortIo, so both answer the same code for an
    // empty range, a closed backend or a system port.
    if (refuseGrant || systemPort(first, last))
        return kPortIoRefused;
    const int rc = GrantPortRange(
        first, last, true,
        [this](std::uint16_t offset, std::uint8_t& value) {
            value = permissionMap[offset];
            mapLog.push_back({false, offset, value});
            return 0;
        },
        [this](std::uint16_t offset, std::uint8_t value) {
            permissionMap[offset] = value;
            mapLog.push_back({true, offset, value});
            return 0;
        });
    // A record for inspection only; access is decided by the map.
    if (rc == 0)
        granted.emplace_back(first, last);
    return rc;
}

bool FakePortIo::allowed(std::uint16_t port) const
{
    return m_open && (permissionMap[port / 8] >> (port % 8) & 1u) == 0;
}

std::uint8_t FakePortIo::readRegister(std::uint16_t port)
{
    // The first model that covers the port answers, so the order of the list matters when models
    // overlap.
    for (PortRegisterModel* model : models)
        if (model->Covers(port))
            return model->Read(port);
    auto it = registers.find(port);
    return it == registers.end() ? 0xFF : it->second;
}

void FakePortIo::writeRegister(std::uint16_t port, std::uint8_t value)
{
    for (PortRegisterModel* model : models)
        if (model->Covers(port)) {
            model->Write(port, value);
            return;
        }
    registers[port] = value;
}

std::optional<std::uint8_t> FakePortIo::InByte(std::uint16_t port)
{
    if (!allowed(port))
        return std::nullopt;
    const std::uint8_t v = readRegister(port);
    log.push_back({false, 8, port, v});
    return v;
}

std::optional<std::uint16_t> FakePortIo::InWord(std::uint16_t port)
{
    // At 0xFFFF the second port wraps to 0, which GrantRange() never opens.
    if (!allowed(port) || !allowed(std::uint16_t(port + 1)))
        return std::nullopt;
    const std::uint16_t v = std::uint16_t(readRegister(port) | (readRegister(std::uint16_t(port + 1)) << 8));
    log.push_back({false, 16, port, v});
    return v;
}

bool FakePortIo::OutByte(std::uint16_t port, std::uint8_t value)
{
    if (!allowed(port))
        return false;
    writeRegister(port, value);
    log.push_back({true, 8, port, value});
    return true;
}

bool FakePortIo::OutWord(std::uint16_t port, std::uint16_t value)
{
    if (!allowed(port) || !allowed(std::uint16_t(port + 1)))
        return false;
    writeRegister(port, std::uint8_t(value & 0xFF));
    writeRegister(std::uint16_t(port + 1), std::uint8_t(value >> 8));
    // Logged as one 16-bit access, although a model sees two byte writes. Denied accesses are not
    // logged.
    log.push_back({true, 16, port, value});
    return true;
}

std::uint8_t Uart16550Model::Read(std::uint16_t port)
{
    // Bit 7 of LCR redirects the first two registers. Setting it, writing 12 and 0 to them and
    // clearing it gives Divisor() 12; data written before it is cleared lands in the divisor
    // instead of `sent`.
    const bool dlab = (lcr & 0x80) != 0;
    switch (port - base) {
    case 0: {
        if (dlab)
            return dll;
        if (received.empty())
            return 0;
        const std::uint8_t b = received.front();
        // Reading takes the byte out of the queue, so a second read gives the next one.
        received.erase(received.begin());
        return b;
    }
    case 1:
        return dlab ? dlm : ier;
    case 2:
        // Depends on waiting data alone; the interrupt enable bits are not consulted.
        return std::uint8_t(received.empty() ? 0x01 : 0x04); // no interrupt pending / data available
    case 3:
        return lcr;
    case 4:
        return mcr;
    case 5:
        return std::uint8_t(0x60 | (received.empty() ? 0 : 0x01));
    case 6:
        return msr;
    default:
        return scr;
    }
}

void Uart16550Model::Write(std::uint16_t port, std::uint8_t value)
{
    const bool dlab = (lcr & 0x80) != 0;
    switch (port - base) {
    case 0:
        if (dlab)
            dll = value;
        else
            sent.push_back(value);
        break;
    case 1:
        (dlab ? dlm : ier) = value;
        break;
    case 2:
        fcr = value;
        // Bit 1 of the FIFO control register empties the receive queue.
        if (value & 0x02)
            received.clear();
        break;
    case 3:
        lcr = value;
        break;
    case 4:
        mcr = value;
        break;
    case 7:
        scr = value;
        break;
    default:
        break; // LSR and MSR are read-only
    }
}

// ---- LinuxDeviceInventory ---------------------------------------------------------------------------------

std::vector<int> LinuxDeviceInventory::Joysticks()
{
    std::vector<int> out;
    // QDir::System is needed because device nodes are not regular files.
    const QStringList names =
        QDir(inputFolder).entryList({QStringLiteral("js*")}, QDir::System | QDir::Files);
    static const QRegularExpression re(QStringLiteral("^js(\\d+)$"));
    for (const QString& name : names) {
        const auto m = re.match(name);
        if (!m.hasMatch())
            continue;
        // A joystick counts when its node can be opened for reading, as a position query would.
        const QByteArray path = QDir(inputFolder).filePath(name).toLocal8Bit();
        const int fd = ::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0)
            continue;
        ::close(fd);
        // js0 is joystick 1. Numbers keep their gaps: readable js0 and js2 give 1 and 3.
        out.push_back(m.captured(1).toInt() + 1);
    }
    // Names arrive in text order, with js10 before js2, so the numbers are sorted here.
    std::sort(out.begin(), out.end());
    return out;
}

namespace {
std::vector<QString> midiNodes(const QString& folder)
{
    std::vector<QString> out;
    QStringList names = QDir(folder).entryList({QStringLiteral("midiC*D*")}, QDir::System | QDir::Files);
    // Sorts as text, so midiC10D0 comes before midiC2D0. Unlike the joysticks, the nodes are
    // listed without trying to open them.
    names.sort();
    for (const QString& n : names)
        out.push_back(n);
    return out;
}
} // namespace

std::vector<QString> LinuxDeviceInventory::MidiInputs()
{
    return midiNodes(soundFolder);
}
std::vector<QString> LinuxDeviceInventory::MidiOutputs()
{
    return midiNodes(soundFolder);
}

} // namespace mx
