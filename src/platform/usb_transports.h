#pragma once
// Seams to the USB boxes whose makers' kernel drivers have no Linux counterpart. Each bus opens the n-th box
// of its kind and hands out a link to it; the program installs the Linux buses at start (the defaults),
// tests install fakes for their lifetime.
//
//  - EZ-USB boxes (an 8051 whose RAM the host loads): memory reads and writes through the vendor request
//    0xA0, over libusb control transfers.
//  - The CompuLAB USB box: the driver's control codes with a 4-byte request and an 8-byte reply. No Linux
//    driver for it exists, so the shipped bus finds no box.

#include <cstddef>
#include <cstdint>
#include <memory>

namespace mx {

// ---- EZ-USB

class EzUsbLink {
public:
    virtual ~EzUsbLink() = default;
    // 8051 memory from `address` on; false when the transfer failed or was short.
    virtual bool WriteMemory(std::uint16_t address, const std::uint8_t* data, std::size_t count) = 0;
    virtual bool ReadMemory(std::uint16_t address, std::uint8_t* data, std::size_t count) = 0;
};

class EzUsbBus {
public:
    virtual ~EzUsbBus() = default;
    // The index-th box (from 0), or null when there is none or it cannot be opened.
    virtual std::unique_ptr<EzUsbLink> Open(int index) = 0;
};

// Unprogrammed EZ-USB chips answer with the chip maker's ids.
constexpr std::uint16_t kEzUsbVendorId = 0x0547;
constexpr std::uint16_t kEzUsbProductId = 0x2131;

// Boxes with the ids above, in the order libusb lists them; transfers in pieces of 64 bytes with a 1 s limit.
class LinuxEzUsbBus : public EzUsbBus {
public:
    std::unique_ptr<EzUsbLink> Open(int index) override;
};

EzUsbBus& GetEzUsbBus();
// Installs a bus (nullptr restores the Linux one) and returns the previous one.
EzUsbBus* SetEzUsbBus(EzUsbBus* bus);

class ScopedEzUsbBus {
public:
    explicit ScopedEzUsbBus(EzUsbBus* bus) : m_previous(SetEzUsbBus(bus)) {}
    ~ScopedEzUsbBus() { SetEzUsbBus(m_previous); }
    ScopedEzUsbBus(const ScopedEzUsbBus&) = delete;
    ScopedEzUsbBus& operator=(const ScopedEzUsbBus&) = delete;

private:
    EzUsbBus* m_previous;
};

// ---- CompuLAB USB

class CompuLabUsbLink {
public:
    virtual ~CompuLabUsbLink() = default;
    // Sends control code `code` with its 4-byte request; a reply of `replySize` bytes goes to `reply`. False
    // when the call failed.
    virtual bool Control(std::uint32_t code, const std::uint8_t* request, std::uint8_t* reply,
                         std::size_t replySize) = 0;
};

class CompuLabUsbBus {
public:
    virtual ~CompuLabUsbBus() = default;
    virtual std::unique_ptr<CompuLabUsbLink> Open(int index) = 0;
};

// No Linux driver for the box exists: no box is ever found.
class NoCompuLabUsbBus : public CompuLabUsbBus {
public:
    std::unique_ptr<CompuLabUsbLink> Open(int) override { return nullptr; }
};

CompuLabUsbBus& GetCompuLabUsbBus();
CompuLabUsbBus* SetCompuLabUsbBus(CompuLabUsbBus* bus);

class ScopedCompuLabUsbBus {
public:
    explicit ScopedCompuLabUsbBus(CompuLabUsbBus* bus) : m_previous(SetCompuLabUsbBus(bus)) {}
    ~ScopedCompuLabUsbBus() { SetCompuLabUsbBus(m_previous); }
    ScopedCompuLabUsbBus(const ScopedCompuLabUsbBus&) = delete;
    ScopedCompuLabUsbBus& operator=(const ScopedCompuLabUsbBus&) = delete;

private:
    CompuLabUsbBus* m_previous;
};

} // namespace mx
