#pragma once
// Devices that reach their hardware with I/O instructions at a base address (parallel port, raw ports, ISA
// cards). Each device asks the port-I/O backend for its own address range at its run start and uses port I/O
// only when that range was granted: without access reads answer 3 and writes do nothing, and the user is told
// once per run.

#include <cstdint>
#include <utility>

#include "io/io_interface.h"

namespace mx {

class TTVicInterface : public TIOInterface {
    MX_CLASS(TTVicInterface, TIOInterface)
public:
    void SimStart() override;
    void SimStop() override;
    // Asks the backend for PortRange(); 0 when granted.
    int RequestPortAccess() override;
    // The ports this device uses: base to base + 3 unless a device says otherwise.
    virtual std::pair<int, int> PortRange() const { return {BaseAddress, BaseAddress + 3}; }

    // Port I/O of this device; addresses outside the 16-bit I/O space are never touched.
    std::uint8_t PortReadByte(int port) const;
    std::uint16_t PortReadWord(int port) const;
    void PortWriteByte(int port, std::uint8_t value) const;
    void PortWriteWord(int port, std::uint16_t value) const;
};

// The failure message was shown in the current run (reset by every device's run stop).
bool PortFailureShown();

// A port of a port-I/O device: reaches the registers through its device's grant.
class PortIoUser {
public:
    const TTVicInterface* Owner = nullptr;

protected:
    std::uint8_t InByte(int port) const { return Owner ? Owner->PortReadByte(port) : 3; }
    std::uint16_t InWord(int port) const { return Owner ? Owner->PortReadWord(port) : 3; }
    void OutByte(int port, std::uint8_t v) const
    {
        if (Owner)
            Owner->PortWriteByte(port, v);
    }
    void OutWord(int port, std::uint16_t v) const
    {
        if (Owner)
            Owner->PortWriteWord(port, v);
    }
};

// Ports list for the pins dialog.
std::vector<TIOPort*> PortList(TIOInterface& device);

} // namespace mx
