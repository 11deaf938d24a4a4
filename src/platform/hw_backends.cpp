#include "platform/hw_backends.h"

#include <algorithm>
#include <atomic>

#include <QDir>
#include <QRegularExpression>

#include <fcntl.h>
#include <unistd.h>

#if defined(__x86_64__) || defined(__i386__)
#include <sys/io.h>
#define MX_HAVE_IOPERM 1
#endif

namespace mx {

namespace {

std::atomic<bool> g_portIoEnabled{false};

PortIoBackend* g_portIo = nullptr;
DeviceInventory* g_inventory = nullptr;

constexpr std::uint16_t kFirstGrantable = 0x100;
constexpr std::uint16_t kLastGrantable = 0x3FF; // ioperm() covers the first 0x400 ports only

bool systemPort(std::uint16_t first, std::uint16_t last)
{
    return first < kFirstGrantable || last > kLastGrantable || (first <= 0xCFF && last >= 0xCF8);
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
    for (const auto& [first, last] : m_ranges)
        ioperm(first, unsigned(last - first + 1), 0);
#endif
    m_ranges.clear();
    m_open = false;
}

int LinuxPortIo::GrantRange(std::uint16_t first, std::uint16_t last)
{
    if (last < first)
        return 0;
    if (!m_open)
        return kPortIoNotOpen;
    if (systemPort(first, last))
        return kPortIoRefused;
#ifdef MX_HAVE_IOPERM
    if (ioperm(first, unsigned(last - first + 1), 1) != 0)
        return kPortIoRefused;
    m_ranges.emplace_back(first, last);
    return 0;
#else
    return kPortIoRefused;
#endif
}

bool LinuxPortIo::granted(std::uint16_t port, int width) const
{
    const int lastPort = port + width / 8 - 1;
    return std::any_of(m_ranges.begin(), m_ranges.end(),
                       [&](const auto& r) { return port >= r.first && lastPort <= r.second; });
}

std::optional<std::uint8_t> LinuxPortIo::InByte(std::uint16_t port)
{
#ifdef MX_HAVE_IOPERM
    if (m_open && granted(port, 8))
        return inb(port);
#endif
    return std::nullopt;
}

std::optional<std::uint16_t> LinuxPortIo::InWord(std::uint16_t port)
{
#ifdef MX_HAVE_IOPERM
    if (m_open && granted(port, 16))
        return inw(port);
#endif
    return std::nullopt;
}

bool LinuxPortIo::OutByte(std::uint16_t port, std::uint8_t value)
{
#ifdef MX_HAVE_IOPERM
    if (m_open && granted(port, 8)) {
        outb(value, port);
        return true;
    }
#endif
    return false;
}

bool LinuxPortIo::OutWord(std::uint16_t port, std::uint16_t value)
{
#ifdef MX_HAVE_IOPERM
    if (m_open && granted(port, 16)) {
        outw(value, port);
        return true;
    }
#endif
    return false;
}

// ---- FakePortIo
// -----------------------------------------------------------------------------------------------

bool FakePortIo::Open()
{
    ++openCount;
    m_open = !failOpen;
    return m_open;
}

int FakePortIo::GrantRange(std::uint16_t first, std::uint16_t last)
{
    if (last < first)
        return 0;
    if (!m_open)
        return kPortIoNotOpen;
    if (refuseGrant)
        return kPortIoRefused;
    granted.emplace_back(first, last);
    return 0;
}

bool FakePortIo::allowed(std::uint16_t port) const
{
    return m_open && std::any_of(granted.begin(), granted.end(),
                                 [&](const auto& r) { return port >= r.first && port <= r.second; });
}

std::optional<std::uint8_t> FakePortIo::InByte(std::uint16_t port)
{
    if (!allowed(port))
        return std::nullopt;
    auto it = registers.find(port);
    const std::uint8_t v = it == registers.end() ? 0xFF : it->second;
    log.push_back({false, 8, port, v});
    return v;
}

std::optional<std::uint16_t> FakePortIo::InWord(std::uint16_t port)
{
    if (!allowed(port))
        return std::nullopt;
    auto byteAt = [&](std::uint16_t p) -> std::uint16_t {
        auto it = registers.find(p);
        return it == registers.end() ? 0xFF : it->second;
    };
    const std::uint16_t v = std::uint16_t(byteAt(port) | (byteAt(std::uint16_t(port + 1)) << 8));
    log.push_back({false, 16, port, v});
    return v;
}

bool FakePortIo::OutByte(std::uint16_t port, std::uint8_t value)
{
    if (!allowed(port))
        return false;
    registers[port] = value;
    log.push_back({true, 8, port, value});
    return true;
}

bool FakePortIo::OutWord(std::uint16_t port, std::uint16_t value)
{
    if (!allowed(port))
        return false;
    registers[port] = std::uint8_t(value & 0xFF);
    registers[std::uint16_t(port + 1)] = std::uint8_t(value >> 8);
    log.push_back({true, 16, port, value});
    return true;
}

// ---- LinuxDeviceInventory ---------------------------------------------------------------------------------

std::vector<int> LinuxDeviceInventory::Joysticks()
{
    std::vector<int> out;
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
        out.push_back(m.captured(1).toInt() + 1);
    }
    std::sort(out.begin(), out.end());
    return out;
}

namespace {
std::vector<QString> midiNodes(const QString& folder)
{
    std::vector<QString> out;
    QStringList names = QDir(folder).entryList({QStringLiteral("midiC*D*")}, QDir::System | QDir::Files);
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
