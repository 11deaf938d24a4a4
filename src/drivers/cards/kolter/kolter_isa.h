#pragma once
// Kolter's port-I/O cards. Every card sits at a 16-bit base address typed in hexadecimal, touches no register
// while its base is below 255 (an unconfigured card stays inert) and converts analogue inputs over several
// steps with a small state machine per port (select channel, start, wait for ready, read), so that no step
// waits for a converter.
//
// ISA cards: AD12LC (16 inputs of 12 bits and an 8255 port), Opto-3 (16 opto outputs and inputs), ADGVT
// (16 inputs of 16 bits read bit by bit) and DAC-4 (4 outputs of 12 bits at the fixed address $300).

#include <cstdint>
#include <vector>

#include "drivers/cards/ports/chip8255.h"
#include "drivers/cards/ports/port_io_device.h"

namespace mx {

class TComboProp;

// A register base at which the cards touch their hardware.
inline bool KolterBaseUsable(int base)
{
    return base >= 255;
}

// The common base of the Kolter port cards: a failed port access also opens the card maker's page about port
// access, when one is set ("Settings\HardwareLinks.ini", section "TKolterPortInterface", key "Link1").
class TKolterPortInterface : public TTVicInterface {
    MX_CLASS(TKolterPortInterface, TTVicInterface)
public:
    void SimStart() override;

protected:
    // The base-address row: "Basisadresse [hex]", four hexadecimal digits.
    void addBaseRow();
    void applyBaseText();
};

// Sets the pins' raw range to 0..rawMax and their range to min..max.
void SetPinRanges(TIOPort& port, Extended min, Extended max, std::uint16_t rawMax);
// Raw range 0..65535 with the input range of a jumper code, as the Kolter analogue cards and boxes share it:
// 1 0..10 V, 2 ±5 V, 3 0..5 V, 4 0..2.5 V, 5 0..25 mA; 0 and any other code ±10 V.
void SetJumperRange(TIOPort& port, int code);
// The items of the jumper range row, by code.
const std::vector<AnsiString>& JumperRangeItems();
// "text n" in the current language.
AnsiString LangNumbered(const char* de, const char* en, const char* fr, int n);
// Replaces the port's pins by pins "text n" labelled "label n" for n = first..last.
void NumberedPins(TIOPort& port, const char* de, const char* en, const char* fr, const char* label, int first,
                  int last, Extended min = 0, Extended max = kHigh);

// ---- AD12LC

class TAD12AInPort : public TAInPort, public PortIoUser {
    MX_CLASS(TAD12AInPort, TAInPort)
public:
    void Create() override;
    void MachEsJetzt() override;
    void writeToStream(TWriter& writer) override;
    void readFromStream(TReader& reader) override;
    void SetUnipolar(bool unipolar);

    bool Unipolar = true;
    std::uint8_t Channel = 0;
    bool Selected = false;
    bool Started = false;
};

class TAD12DigitalPort : public T8255PortA {
    MX_CLASS(TAD12DigitalPort, T8255PortA)
public:
    void Create() override;
    void SetInputMode() override;
    void SetOutputMode() override;

private:
    void relabel();
};

class TAD12LC : public TKolterPortInterface {
    MX_CLASS(TAD12LC, TKolterPortInterface)
public:
    std::uint8_t ControlWord = 0x98;
    int AnalogIndex = 0;
    int DigitalIndex = 0;

    void Create() override;
    void ClearPins() override;
    void ApplyConfig() override;
    void getKonfigData() override;
    void writeToStream(TWriter& writer) override;
    void readFromStream(TReader& reader) override;
    void SimStart() override;
    std::pair<int, int> PortRange() const override { return {BaseAddress, BaseAddress + 7}; }
    AnsiString Praefix() const override { return "AD12-"; }
    AnsiString BiboName() const override { return "Kolter\rAD12LC"; }
    AnsiString Beschriftung() const override { return "Kolter - AD12LC"; }

    TAD12AInPort& Analog() { return static_cast<TAD12AInPort&>(*Ports[0]); }
    TAD12DigitalPort& Digital() { return static_cast<TAD12DigitalPort&>(*Ports[1]); }

private:
    std::vector<AnsiString> m_analogItems, m_digitalItems;
};

// ---- Opto-3

class TOpto3DOutPort : public TDOutPort, public PortIoUser {
    MX_CLASS(TOpto3DOutPort, TDOutPort)
public:
    void Create() override;
    void MachEsJetzt() override;
};

class TOpto3DInPort : public TDInPort, public PortIoUser {
    MX_CLASS(TOpto3DInPort, TDInPort)
public:
    void Create() override;
    void MachEsJetzt() override;
};

class TOpto3 : public TKolterPortInterface {
    MX_CLASS(TOpto3, TKolterPortInterface)
public:
    void Create() override;
    void ApplyConfig() override;
    void getKonfigData() override;
    std::pair<int, int> PortRange() const override { return {BaseAddress, BaseAddress + 6}; }
    AnsiString Praefix() const override { return "Opto3-"; }
    AnsiString BiboName() const override { return "Kolter\rOpto3"; }
    AnsiString Beschriftung() const override { return "Kolter - Opto3"; }
};

// ---- ADGVT

class TADGVTAInPort : public TAInPort, public PortIoUser {
    MX_CLASS(TADGVTAInPort, TAInPort)
public:
    void Create() override;
    void MachEsJetzt() override;
    void writeToStream(TWriter& writer) override;
    void readFromStream(TReader& reader) override;
    void SetRange(std::uint8_t code);

    std::uint8_t RangeCode = 2;
    std::uint8_t Channel = 0;
    bool Selected = false;
    bool Started = false;

private:
    // Every register write of this card goes out six times.
    void out6(int port, std::uint8_t value) const;
};

class TADGVT : public TKolterPortInterface {
    MX_CLASS(TADGVT, TKolterPortInterface)
public:
    int RangeIndex = 2;

    void Create() override;
    void ClearPins() override;
    void ApplyConfig() override;
    void getKonfigData() override;
    void SimStart() override;
    void UpdatePorts() override;
    int RequestPortAccess() override;
    std::pair<int, int> PortRange() const override { return {BaseAddress, BaseAddress + 1}; }
    AnsiString Praefix() const override { return "ADGVT-"; }
    AnsiString BiboName() const override { return "Kolter\rADGVT 12/16 (ISA)"; }
    AnsiString Beschriftung() const override { return "Kolter - ADGVT 12/16 Bit"; }

    TADGVTAInPort& Analog() { return static_cast<TADGVTAInPort&>(*Ports[0]); }

private:
    std::vector<AnsiString> m_rangeItems;
};

// ---- DAC-4

class TDAC4AOutPort : public TAOutPort, public PortIoUser {
    MX_CLASS(TDAC4AOutPort, TAOutPort)
public:
    void Create() override;
    void MachEsJetzt() override;
};

class TDAC4 : public TKolterPortInterface {
    MX_CLASS(TDAC4, TKolterPortInterface)
public:
    void Create() override;
    void ApplyConfig() override;
    void SimStart() override;
    // No page: a message with the card's fixed data, then OK.
    int ShowConfigDialog() override;
    std::pair<int, int> PortRange() const override { return {BaseAddress, BaseAddress + 8}; }
    AnsiString Praefix() const override { return "DAC4-"; }
    AnsiString BiboName() const override { return "Kolter\rDAC-4"; }
    AnsiString Beschriftung() const override { return "DAC-4"; }
};

} // namespace mx
