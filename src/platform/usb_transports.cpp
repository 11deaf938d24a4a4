/*
 * Reaches the memory of EZ-USB boxes through libusb control transfers and keeps the currently
 * installed bus of each box kind. Opening a box gives a link that owns its own libusb context and
 * device handle until it is destroyed. Callers get a bus through the getters, which fall back to a
 * built-in default while none is installed.
 */
#include "platform/usb_transports.h"

#include <algorithm>

#include <libusb.h>

namespace mx {

namespace {

constexpr std::uint8_t kFirmwareLoad = 0xA0; // the chip's own loader request
// The limit holds for each piece, not for a whole read or write.
constexpr unsigned kTimeoutMs = 1000;
constexpr std::size_t kPiece = 64;

class LinuxEzUsbLink : public EzUsbLink {
public:
    LinuxEzUsbLink(libusb_context* context, libusb_device_handle* handle) : m_context(context), m_handle(handle) {}
    ~LinuxEzUsbLink() override
    {
        // The handle belongs to the context, so it must be closed before the context ends.
        libusb_close(m_handle);
        libusb_exit(m_context);
    }
    bool WriteMemory(std::uint16_t address, const std::uint8_t* data, std::size_t count) override
    {
        // libusb takes one non-const buffer type for both directions; an OUT transfer only reads
        // from it.
        return transfer(LIBUSB_ENDPOINT_OUT, address, const_cast<std::uint8_t*>(data), count);
    }
    bool ReadMemory(std::uint16_t address, std::uint8_t* data, std::size_t count) override
    {
        return transfer(LIBUSB_ENDPOINT_IN, address, data, count);
    }

private:
    // Splits the request into pieces: 150 bytes at 0x0000 go as 64, 64 and 22 bytes at 0x0000,
    // 0x0040 and 0x0080. A count of 0 succeeds without a transfer. After a failure the earlier
    // pieces have already taken effect.
    bool transfer(std::uint8_t direction, std::uint16_t address, std::uint8_t* data, std::size_t count)
    {
        const std::uint8_t type = direction | LIBUSB_REQUEST_TYPE_VENDOR | LIBUSB_RECIPIENT_DEVICE;
        for (std::size_t done = 0; done < count;) {
            const std::size_t n = std::min(kPiece, count - done);
            // Without this check the cast below would wrap a piece's start address round to 0.
            if (address + done > 0xFFFF)
                return false;
            const int rc = libusb_control_transfer(m_handle, type, kFirmwareLoad, std::uint16_t(address + done), 0,
                                                   data + done, std::uint16_t(n), kTimeoutMs);
            if (rc != int(n))
                return false;
            done += n;
        }
        return true;
    }
    libusb_context* m_context;
    libusb_device_handle* m_handle;
};

EzUsbBus* g_ezUsb = nullptr;
CompuLabUsbBus* g_compuLab = nullptr;

} // namespace

std::unique_ptr<EzUsbLink> LinuxEzUsbBus::Open(int index)
{
    if (index < 0)
        return nullptr;
    libusb_context* context = nullptr;
    if (libusb_init(&context) != 0)
        return nullptr;
    libusb_device** list = nullptr;
    const ssize_t count = libusb_get_device_list(context, &list);
    libusb_device_handle* handle = nullptr;
    int seen = 0;
    for (ssize_t i = 0; i < count && !handle; ++i) {
        libusb_device_descriptor descriptor{};
        if (libusb_get_device_descriptor(list[i], &descriptor) != 0)
            continue;
        if (descriptor.idVendor != kEzUsbVendorId || descriptor.idProduct != kEzUsbProductId)
            continue;
        // seen counts the matching boxes, whether they open or not. If the wanted one fails to
        // open, the search ends below rather than handing out the next box under its index.
        if (seen++ == index && libusb_open(list[i], &handle) != 0)
            handle = nullptr;
        if (seen > index)
            break;
    }
    // Drops the list's device references too; an open handle holds its own. After an error there
    // is no list to free.
    if (count >= 0)
        libusb_free_device_list(list, 1);
    if (!handle) {
        libusb_exit(context);
        return nullptr;
    }
    // From here the link owns the context and the handle.
    return std::make_unique<LinuxEzUsbLink>(context, handle);
}

EzUsbBus& GetEzUsbBus()
{
    static LinuxEzUsbBus shipped;
    return g_ezUsb ? *g_ezUsb : shipped;
}

// The bus is not owned and must outlive its installation. The result is nullptr when the default
// was in use, so passing it back restores the default; ScopedEzUsbBus relies on this.
EzUsbBus* SetEzUsbBus(EzUsbBus* bus)
{
    EzUsbBus* previous = g_ezUsb;
    g_ezUsb = bus;
    return previous;
}

CompuLabUsbBus& GetCompuLabUsbBus()
{
    static NoCompuLabUsbBus none;
    return g_compuLab ? *g_compuLab : none;
}

// Same contract as SetEzUsbBus; nullptr brings back the bus that finds no box.
CompuLabUsbBus* SetCompuLabUsbBus(CompuLabUsbBus* bus)
{
    CompuLabUsbBus* previous = g_compuLab;
    g_compuLab = bus;
    return previous;
}

} // namespace mx
