#pragma once
// An EZ-USB bus for the SERAI USB tests: one box whose 8051 memory the loader and the steps read and write, with
// a log of the requests; and the Intel-HEX records of a small firmware of our own.

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <QByteArray>

#include "platform/usb_transports.h"

namespace mx::test {

// One box: 64 KB of 8051 memory, a log of the loader requests, and the CPU's reset line.
struct FakeEzUsbBox {
    std::vector<std::uint8_t> memory = std::vector<std::uint8_t>(0x10000, 0);
    std::vector<std::string> log;
    std::vector<std::uint8_t> cpuControl; // values written to CPUCS, in order
    bool failReads = false;
    bool failImage = false;  // writes of more than one byte fail
    bool failWrites = false; // every write fails
    bool absent = false;     // the box is not plugged in: it does not open
    int opened = 0;
};

class FakeEzUsbBus : public EzUsbBus {
public:
    std::unique_ptr<EzUsbLink> Open(int index) override
    {
        opens.push_back(index);
        if (index < 0 || index >= int(boxes.size()) || boxes[std::size_t(index)].absent)
            return nullptr;
        boxes[std::size_t(index)].opened++;
        return std::make_unique<Link>(boxes[std::size_t(index)]);
    }
    std::vector<FakeEzUsbBox> boxes = std::vector<FakeEzUsbBox>(1);
    std::vector<int> opens;

private:
    struct Link : EzUsbLink {
        explicit Link(FakeEzUsbBox& box) : box(box) {}
        bool WriteMemory(std::uint16_t address, const std::uint8_t* data, std::size_t count) override
        {
            char line[48];
            std::snprintf(line, sizeof line, "W %04X %zu", address, count);
            box.log.push_back(line);
            if (box.failWrites || (box.failImage && count > 1))
                return false;
            if (address == kEzUsbCpuControl && count == 1)
                box.cpuControl.push_back(data[0]);
            std::copy(data, data + count, box.memory.begin() + address);
            return true;
        }
        bool ReadMemory(std::uint16_t address, std::uint8_t* data, std::size_t count) override
        {
            char line[48];
            std::snprintf(line, sizeof line, "R %04X %zu", address, count);
            box.log.push_back(line);
            if (box.failReads)
                return false;
            std::copy(box.memory.begin() + address, box.memory.begin() + address + std::ptrdiff_t(count), data);
            return true;
        }
        FakeEzUsbBox& box;
    };
};

// A record of our own: count, address, type, data and the checksum that makes the bytes sum to 0.
inline QByteArray record(int address, int type, std::vector<std::uint8_t> data, int checksumDelta = 0)
{
    std::vector<std::uint8_t> bytes{std::uint8_t(data.size()), std::uint8_t(address >> 8), std::uint8_t(address),
                                    std::uint8_t(type)};
    bytes.insert(bytes.end(), data.begin(), data.end());
    std::uint8_t sum = 0;
    for (auto b : bytes)
        sum = std::uint8_t(sum + b);
    bytes.push_back(std::uint8_t(-sum + checksumDelta));
    QByteArray line(":");
    for (auto b : bytes)
        line += QByteArray::number(b, 16).rightJustified(2, '0').toUpper();
    return line + "\r\n";
}

inline const QByteArray kEnd = ":00000001FF\r\n";

inline QByteArray image(std::uint8_t portCEnable)
{
    return record(0x0000, 0, {0x02, 0x00, 0x30, 0x90, 0x7F, 0x9C, 0x74, portCEnable}) +
           record(0x00F0, 0, {0x90, 0x02, 0x10, 0xE0, 0xF5, 0xA0, 0x80, 0xF8, 0x00, 0x00}) + kEnd;
}

} // namespace mx::test
