#pragma once
// ELV plug-in cards driven through their I/O registers: the PIO32 (32 digital outputs and inputs), the ADA8
// (8 D/A and 8 multiplexed A/D channels of 8 bits) and the ADA16-2 (8 D/A channels of 12 bits, 8 A/D channels
// of selectable resolution with sign and over-range bits). The user types the base address in hexadecimal.

#include <array>
#include <cstdint>

#include "drivers/cards/ports/port_io_device.h"
#include "io/io_port.h"

namespace mx {

// What the three cards share: the base-address row and the register range. No class name of its own, so the
// stored parent stays TTVicInterface.
class ElvIsaCard : public TTVicInterface {
public:
    void getKonfigData() override;
    void ApplyConfig() override;
    std::pair<int, int> PortRange() const override { return {BaseAddress, BaseAddress + RangeLength}; }

protected:
    int RangeLength = 4;
};

// ---- PIO32

class TPIO32DOutPort : public TDOutPort, public PortIoUser {
    MX_CLASS(TPIO32DOutPort, TDOutPort)
public:
    void Create() override;
    void MachEsJetzt() override;
};

class TPIO32DInPort : public TDInPort, public PortIoUser {
    MX_CLASS(TPIO32DInPort, TDInPort)
public:
    void Create() override;
    void MachEsJetzt() override;
};

class TPIO32 : public ElvIsaCard {
    MX_CLASS(TPIO32, ElvIsaCard)
public:
    void Create() override;
    void BuildInfoLines() override;
    AnsiString Praefix() const override { return "PIO-"; }
    AnsiString BiboName() const override { return "ELV-PIO-32"; }
    AnsiString Beschriftung() const override { return "ELV-PIO-32"; }
};

// ---- ADA8: base = A/D data (a write starts a conversion), base + 2 = D/A data, base + 3 = control (bits 0-2
// D/A channel, 3-5 A/D channel, 6 loads the D/A channel).

class TADA8;

class TADA8AOutPort : public TAOutPort, public PortIoUser {
    MX_CLASS(TADA8AOutPort, TAOutPort)
public:
    void Create() override;
    void SimStart() override;
    // Loads one channel per two steps: value and load bit, then the load bit cleared.
    void MachEsJetzt() override;
    TADA8* Card = nullptr;
    int Channel = 0;
    bool Loading = false;
};

class TADA8AInPort : public TAInPort, public PortIoUser {
    MX_CLASS(TADA8AInPort, TAInPort)
public:
    void Create() override;
    void SimStart() override;
    // Converts all eight channels, busy-waiting for the multiplexer and the converter.
    void MachEsJetzt() override;
    TADA8* Card = nullptr;
    int Channel = 0;
};

class TADA8 : public ElvIsaCard {
    MX_CLASS(TADA8, ElvIsaCard)
public:
    void Create() override;
    void SimStart() override;
    AnsiString Praefix() const override { return "ADA8-"; }
    AnsiString BiboName() const override { return "ELV - ADA 8"; }
    AnsiString Beschriftung() const override { return "ELV - ADA 8"; }
    // The control register cannot be read back: this card's copy of what was written last.
    std::uint8_t Control = 0;
    void WriteControl(std::uint8_t value);
};

// ---- ADA16-2: base = A/D start (write) and result low byte, base + 1 = result high byte and D/A low byte,
// base + 2 = D/A channel and high nibble (write) and A/D status (read: bit 0 done, 1 over-range, 2 positive).

class TADA162AOutPort : public TAOutPort, public PortIoUser {
    MX_CLASS(TADA162AOutPort, TAOutPort)
public:
    void Create() override;
    void SimStart() override;
    void MachEsJetzt() override; // one channel per step
    int Channel = 0;
};

// Resolution choices: item text and raw maximum.
struct Ada16Resolution {
    const char* text;
    std::uint16_t rawMax;
};
extern const std::array<Ada16Resolution, 8> kAda16Resolutions;

class TADA162AInPort : public TAInPort, public PortIoUser {
    MX_CLASS(TADA162AInPort, TAInPort)
public:
    void Create() override;
    void SimStart() override;
    // Starts a conversion, then polls its status in later steps; a done conversion moves to the next channel.
    void MachEsJetzt() override;
    void writeToStream(TWriter& writer) override;
    void readFromStream(TReader& reader) override;
    void SetResolution(int index);
    int Resolution = 0;
    int Channel = 0;
    bool Started = false;
    std::uint8_t Status = 0;

private:
    void startConversion();
};

class TADA162 : public ElvIsaCard {
    MX_CLASS(TADA162, ElvIsaCard)
public:
    void Create() override;
    void SimStart() override;
    void getKonfigData() override;
    void ApplyConfig() override;
    AnsiString Praefix() const override { return "ADA16-"; }
    AnsiString BiboName() const override { return "ELV ADA 16-2"; }
    AnsiString Beschriftung() const override { return "ELV ADA 16-2"; }
    TADA162AInPort& Inputs() const { return static_cast<TADA162AInPort&>(*Ports[1]); }
    int ResolutionEdit = 0;
};

void RegisterElvIsaCards();

} // namespace mx
