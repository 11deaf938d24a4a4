#pragma once
// The Conrad 8-channel 12-bit A/D interface on a COM port's modem lines: DTR clocks, RTS carries a 12-clock
// command (1, channel bits 0, 2, 1, then 1 1 1 0 1 1 1 1), CTS brings the result back inverted, most
// significant bit first. A conversion's result belongs to the channel addressed by the one before it.
// The register variant writes every control change ten times as its delay.

#include <cstdint>
#include <string>

#include "drivers/cards/ports/uart_lines.h"
#include "io/serial/serial_interface.h"

namespace mx {

// The channel's command as "1"/"0" characters, one per clock.
std::string Conrad8Command(int channel);
// The pin a conversion at counter c stores into.
inline int Conrad8Pin(int counter)
{
    return counter == 0 ? 7 : counter - 1;
}

class T8KanalInterfaceAInPort : public TAInPort, public UartLines {
    MX_CLASS(T8KanalInterfaceAInPort, TAInPort)
public:
    void Create() override;
    void MachEsJetzt() override;
    std::uint8_t Counter = 0;
    std::uint32_t LastTick = 0;

private:
    void setMcrBit(std::uint8_t bit, bool on) const;
};

class T8KanalInterface : public TTVicInterface {
    MX_CLASS(T8KanalInterface, TTVicInterface)
public:
    void Create() override;
    void getKonfigData() override;
    void ApplyConfig() override;
    void UpdatePorts() override;
    std::pair<int, int> PortRange() const override { return {BaseAddress, BaseAddress + 6}; }
    AnsiString Praefix() const override { return "C8K"; }
    AnsiString BiboName() const override;
    AnsiString Beschriftung() const override { return "Conrad-8"; }
};

class T8KanalInterface_APIAInPort : public TSerialPort {
    MX_CLASS(T8KanalInterface_APIAInPort, TSerialPort)
public:
    void Create() override;
    void MachEsJetzt() override;
    std::uint8_t Counter = 0;
    std::uint32_t LastTick = 0;
};

class T8KanalInterface_API : public TSerialInterface {
    MX_CLASS(T8KanalInterface_API, TSerialInterface)
public:
    void Create() override;
    void writeToStream(TWriter& writer) override;
    void readFromStream(TReader& reader) override;
    AnsiString Praefix() const override { return "C8K"; }
    AnsiString BiboName() const override;
    AnsiString Beschriftung() const override { return "Conrad-8"; }
};

void RegisterConradDevices();

} // namespace mx
