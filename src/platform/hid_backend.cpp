/*
 * Reaches HID devices through the kernel's hidraw nodes, or through an in-memory fake that replays
 * queued reports and records what is sent. Callers fetch the active backend, list the devices,
 * open one by path and pass the returned handle to the other calls. The hidraw backend finds out
 * while opening whether a device numbers its reports; its reads rely on that and on the
 * non-blocking descriptor. The fake maps handles to paths and looks the device up again on each
 * call. One global pointer selects the backend and is used without locking.
 */
#include "platform/hid_backend.h"

#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <linux/hidraw.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <QDir>
#include <QFile>

namespace mx {

namespace {

// Not owned: whoever installs a backend must keep it alive until another replaces it. Null selects
// the hidraw one.
HidBackend* g_hid = nullptr;

// An unreadable file gives an empty array, which List() treats as a device without ids or a
// product name.
QByteArray ReadSmallFile(const QString& path, qint64 limit)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return f.read(limit);
}

constexpr std::size_t kMaxReport = 4096;

} // namespace

HidBackend& GetHidBackend()
{
    // Built on the first call and kept until exit, even while another backend is installed, so
    // what it recorded about open handles survives a swap.
    static HidrawBackend native;
    return g_hid ? *g_hid : native;
}

HidBackend* SetHidBackend(HidBackend* backend)
{
    HidBackend* previous = g_hid;
    g_hid = backend;
    return previous;
}

bool DescriptorHasReportIds(const std::string& d)
{
    // Short items: a prefix byte (size in bits 0-1: 0, 1, 2 or 4 data bytes); 0xFE starts a long item.
    std::size_t i = 0;
    // Walks item by item, since a data byte may happen to equal the wanted prefix. For 05 01 09 04
    // A1 01 85 01 the index goes 0, 2, 4, 6 and the walk ends at 0x85 with true.
    while (i < d.size()) {
        const auto prefix = static_cast<unsigned char>(d[i]);
        if (prefix == 0xFE) {
            if (i + 1 >= d.size())
                return false;
            // A long item is the prefix, a size byte, a tag byte and then the data, hence 3 plus
            // the size.
            i += 3 + static_cast<unsigned char>(d[i + 1]);
            continue;
        }
        // The mask drops the size bits, so the item is found whatever its data length.
        if ((prefix & 0xFC) == 0x84)
            return true;
        const unsigned size = prefix & 3u;
        // Size code 3 means four data bytes: prefix 0x27 moves the index by 5.
        i += 1 + (size == 3 ? 4 : size);
    }
    return false;
}

// ---- hidraw -----------------------------------------------------------------------------------------------

std::vector<HidDeviceEntry> HidrawBackend::List()
{
    std::vector<std::pair<int, HidDeviceEntry>> found;
    const QDir dir(classFolder);
    for (const QString& name : dir.entryList({QStringLiteral("hidraw*")}, QDir::Dirs | QDir::System)) {
        bool ok = false;
        const int number = name.mid(6).toInt(&ok);
        if (!ok)
            continue;
        HidDeviceEntry e;
        e.path = (deviceFolder + QLatin1Char('/') + name).toStdString();
        e.description = name;
        const QString uevent = QString::fromUtf8(ReadSmallFile(dir.filePath(name + QStringLiteral("/device/uevent")), 8192));
        for (const QString& line : uevent.split(QLatin1Char('\n'))) {
            if (line.startsWith(QStringLiteral("HID_ID="))) {
                // bus:vendor:product, each in hexadecimal
                const QStringList parts = line.mid(7).split(QLatin1Char(':'));
                if (parts.size() == 3) {
                    // HID_ID=0003:00001234:0000ABCD gives vendor 0x1234 and product 0xABCD; a
                    // value without exactly three parts leaves both at 0.
                    e.vendorId = std::uint16_t(parts[1].toUInt(nullptr, 16) & 0xFFFF);
                    e.productId = std::uint16_t(parts[2].toUInt(nullptr, 16) & 0xFFFF);
                }
            } else if (line.startsWith(QStringLiteral("HID_NAME="))) {
                e.product = line.mid(9);
            }
        }
        found.emplace_back(number, std::move(e));
    }
    // Numeric order puts hidraw2 before hidraw10, which sorting by name would not.
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<HidDeviceEntry> list;
    for (auto& f : found)
        list.push_back(std::move(f.second));
    return list;
}

// The second parameter has no effect here. If the descriptor cannot be read, the device counts as
// one without report ids and the open still succeeds.
int HidrawBackend::Open(const std::string& path, bool)
{
    // O_NONBLOCK lets ReadQueued() and FlushQueue() end when the queue is empty; without it they
    // would wait for the next report.
    const int fd = ::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0)
        return kInvalid;
    bool numbered = false;
    int size = 0;
    if (::ioctl(fd, HIDIOCGRDESCSIZE, &size) == 0 && size > 0) {
        hidraw_report_descriptor desc{};
        desc.size = std::uint32_t(std::min(size, HID_MAX_DESCRIPTOR_SIZE));
        if (::ioctl(fd, HIDIOCGRDESC, &desc) == 0)
            numbered = DescriptorHasReportIds(std::string(reinterpret_cast<const char*>(desc.value), desc.size));
    }
    m_numbered[fd] = numbered;
    return fd;
}

void HidrawBackend::Close(int handle)
{
    if (handle < 0)
        return;
    // The kernel may hand the same number to a later open, so the entry must not outlive the
    // descriptor.
    m_numbered.erase(handle);
    ::close(handle);
}

bool HidrawBackend::SetFeature(int handle, const std::string& report)
{
    if (handle < 0 || report.empty())
        return false;
    std::string buffer = report;
    return ::ioctl(handle, HIDIOCSFEATURE(buffer.size()), buffer.data()) >= 0;
}

bool HidrawBackend::Write(int handle, const std::string& report)
{
    if (handle < 0 || report.empty())
        return false;
    // Without report ids the kernel expects the number 0 in front as well and strips it.
    const ssize_t n = ::write(handle, report.data(), report.size());
    return n == ssize_t(report.size());
}

std::string HidrawBackend::ReadQueued(int handle, std::size_t maxBytes)
{
    std::string out;
    if (handle < 0)
        return out;
    const auto it = m_numbered.find(handle);
    const bool numbered = it != m_numbered.end() && it->second;
    const std::size_t prefix = numbered ? 0 : 1;
    char buffer[kMaxReport];
    // The condition leaves room for at least one byte after the prefix, so the subtraction below
    // cannot wrap. With maxBytes 9 and unnumbered 8-byte reports, the first read has room for 8,
    // the result reaches 9 bytes and the loop ends.
    while (out.size() + prefix < maxBytes) {
        // A report longer than the room left is cut, as a read into a short buffer cuts it.
        const std::size_t room = std::min(sizeof buffer, maxBytes - out.size() - prefix);
        const ssize_t n = ::read(handle, buffer, room);
        if (n <= 0)
            break; // EAGAIN: nothing queued; an error ends the read as well
        out.append(prefix, '\0');
        out.append(buffer, std::size_t(n));
    }
    return out;
}

void HidrawBackend::FlushQueue(int handle)
{
    if (handle < 0)
        return;
    char buffer[kMaxReport];
    while (::read(handle, buffer, sizeof buffer) > 0) {
    }
}

// ---- fake -------------------------------------------------------------------------------------------------

FakeHid::Device& FakeHid::Add(std::uint16_t vendor, std::uint16_t product, const std::string& path,
                              const QString& name)
{
    Device d;
    d.entry.vendorId = vendor;
    d.entry.productId = product;
    d.entry.path = path;
    d.entry.description = QStringLiteral("USB-Eingabegerät");
    d.entry.product = name;
    devices.push_back(std::move(d));
    // The reference points into the vector, so a further Add() may leave it dangling.
    return devices.back();
}

FakeHid::Device* FakeHid::Find(const std::string& path)
{
    for (auto& d : devices)
        if (d.entry.path == path)
            return &d;
    return nullptr;
}

std::string FakeHid::PathOf(int handle) const
{
    const auto it = m_open.find(handle);
    return it == m_open.end() ? std::string() : it->second;
}

FakeHid::Device* FakeHid::deviceOf(int handle)
{
    const auto it = m_open.find(handle);
    return it == m_open.end() ? nullptr : Find(it->second);
}

std::vector<HidDeviceEntry> FakeHid::List()
{
    std::vector<HidDeviceEntry> list;
    for (const auto& d : devices)
        list.push_back(d.entry);
    return list;
}

int FakeHid::Open(const std::string& path, bool)
{
    Device* d = Find(path);
    if (!d)
        return kInvalid;
    ++d->opens;
    // Stores the path instead of a Device pointer, because the vector may move its elements.
    // Handles count up and are not reused; several handles on one path share one input queue.
    m_open[m_next] = path;
    return m_next++;
}

void FakeHid::Close(int handle)
{
    m_open.erase(handle);
}

void FakeHid::SetNumInputBuffers(int handle, int count)
{
    if (Device* d = deviceOf(handle))
        d->numInputBuffers = count;
}

bool FakeHid::SetFeature(int handle, const std::string& report)
{
    Device* d = deviceOf(handle);
    if (!d)
        return false;
    d->features.push_back(report);
    return true;
}

bool FakeHid::Write(int handle, const std::string& report)
{
    Device* d = deviceOf(handle);
    // failWrites affects output reports only; SetFeature() still accepts its reports.
    if (!d || d->failWrites)
        return false;
    d->writes.push_back(report);
    return true;
}

std::string FakeHid::ReadQueued(int handle, std::size_t maxBytes)
{
    std::string out;
    Device* d = deviceOf(handle);
    if (!d)
        return out;
    // Takes whole reports only. With three 9-byte reports and maxBytes 20, two are returned as 18
    // bytes and the third stays queued.
    while (!d->input.empty() && out.size() + d->input.front().size() <= maxBytes) {
        out += d->input.front();
        d->input.pop_front();
    }
    return out;
}

void FakeHid::FlushQueue(int handle)
{
    if (Device* d = deviceOf(handle)) {
        ++d->flushes;
        d->input.clear();
    }
}

} // namespace mx
