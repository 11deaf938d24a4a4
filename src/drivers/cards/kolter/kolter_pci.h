/*
 * Declares, card by card, the ports that carry the pins and the device class that owns them. Ports
 * combine a pin port type with PortIoUser and override MachEsJetzt, the per-step call; devices
 * hold the base address, the settings and the dialog rows. On the analogue, digital and counter
 * cards a stored code has an int index beside it with the same start value, one for the card and
 * one for the dialog. PortRange is worked out from BaseAddress on every call, so it follows an
 * address change at once.
 */
#pragma once
// Kolter's PCI cards on port I/O: the analogue cards (PCI-AD, PCI-AD/DA, PCI-DA, PCI-ADGVT in one class whose
// card type decides the ports), the digital cards (five variants), the PCI-COUNTER and the PCI-DAC 416/412.
// The analogue and digital cards store their type in front of the device block, because the ports must exist
// before their blocks are read; a type the class does not know is refused.

#include <cstdint>
#include <vector>

#include "drivers/cards/kolter/kolter_isa.h"

namespace mx {

// ---- analogue cards

class TADInPort : public TAInPort, public PortIoUser {
    MX_CLASS(TADInPort, TAInPort)
public:
    void Create() override;
    void MachEsJetzt() override;
    void SetRange(std::uint8_t code);

    // A double because the wait is a fraction of a millisecond: 0.05 ms is 50 microseconds.
    double SettlingMs = 0.05;
    std::uint8_t Channel = 0;
    bool Selected = false;
    bool Started = false;
};

namespace io_pci_a {

// The namespace keeps this port apart from the TDAOutPort in io_dac416, which also has range
// fields and its own stream block. Code outside both namespaces must qualify the name.
class TDAOutPort : public TAOutPort, public PortIoUser {
    MX_CLASS(TDAOutPort, TAOutPort)
public:
    void Create() override;
    void MachEsJetzt() override;
};

class TDigitalOutPort : public TDOutPort, public PortIoUser {
    MX_CLASS(TDigitalOutPort, TDOutPort)
public:
    void Create() override;
    void MachEsJetzt() override;
};

} // namespace io_pci_a

// Stands outside io_pci_a; io_dac416 has no class of this name to clash with.
class TDigitalInPort : public TDInPort, public PortIoUser {
    MX_CLASS(TDigitalInPort, TDInPort)
public:
    void Create() override;
    void MachEsJetzt() override;
};

class TPCIAnalogkarte : public TKolterPortInterface {
    MX_CLASS(TPCIAnalogkarte, TKolterPortInterface)
public:
    std::uint8_t CardType = 1; // 0 PCI-AD, 1 PCI-AD/DA, 2 PCI-DA, 3 PCI-ADGVT
    std::uint8_t RangeCode = 0;
    // Starts on the same value as CardType, so a new card's dialog index and stored type agree.
    int TypeIndex = 1;
    int RangeIndex = 0;

    void Create() override;
    void ApplyConfig() override;
    void RestoreConfig() override;
    void getKonfigData() override;
    void writeToStream(TWriter& writer) override;
    void readFromStream(TReader& reader) override;
    // The span does not depend on CardType: a base of 768 gives the pair 768 and 828 for each of
    // the four types.
    std::pair<int, int> PortRange() const override { return {BaseAddress, BaseAddress + 60}; }
    AnsiString Praefix() const override { return "PCI-A-"; }
    AnsiString BiboName() const override;
    AnsiString Beschriftung() const override;

    // Takes the type as an argument, so ports can be built for a type that is not yet in CardType.
    void BuildPorts(int type);
    void TypeChanged();
    void RangeChanged();

private:
    void applyRange();
    std::vector<AnsiString> m_typeItems, m_rangeItems;
    // Both row pointers are null on a new card, so code that touches a row has to allow for a
    // dialog that was never built.
    TComboProp* m_typeRow = nullptr;
    TComboProp* m_rangeRow = nullptr;
};

// ---- digital cards

class TRel16Port : public TDOutPort, public PortIoUser {
    MX_CLASS(TRel16Port, TDOutPort)
public:
    void Create() override;
    void MachEsJetzt() override;
};

class TRel8Port : public TDOutPort, public PortIoUser {
    MX_CLASS(TRel8Port, TDOutPort)
public:
    void Create() override;
    void MachEsJetzt() override;
};

// Overrides Create alone, so its output goes through TRel16Port::MachEsJetzt; a change to that
// transfer changes this port as well.
class TTTL16OutPort : public TRel16Port {
    MX_CLASS(TTTL16OutPort, TRel16Port)
public:
    void Create() override;
};

// Shares the transfer of TRel16Port in the same way as TTTL16OutPort.
class TOpto16OutPort : public TRel16Port {
    MX_CLASS(TOpto16OutPort, TRel16Port)
public:
    void Create() override;
};

class TOpto16InPort : public TDInPort, public PortIoUser {
    MX_CLASS(TOpto16InPort, TDInPort)
public:
    void Create() override;
    void MachEsJetzt() override;

protected:
    // The polarity is a parameter, so a derived port can reuse the read with the opposite sense.
    void read(bool activeLow);
};

// Unlike the 16-bit output ports derived from TRel16Port, this one overrides MachEsJetzt as well
// as Create.
class TTTL16InPort : public TOpto16InPort {
    MX_CLASS(TTTL16InPort, TOpto16InPort)
public:
    void Create() override;
    void MachEsJetzt() override;
};

class TPCIDigitalkarte : public TKolterPortInterface {
    MX_CLASS(TPCIDigitalkarte, TKolterPortInterface)
public:
    // A new card starts as variant 4, and VariantIndex starts on the same value; change the two
    // defaults together.
    std::uint8_t Variant = 4;
    int VariantIndex = 4;

    void Create() override;
    void ApplyConfig() override;
    void RestoreConfig() override;
    void getKonfigData() override;
    void writeToStream(TWriter& writer) override;
    void readFromStream(TReader& reader) override;
    // A far smaller span than the analogue card's: base 768 gives 768 and 773.
    std::pair<int, int> PortRange() const override { return {BaseAddress, BaseAddress + 5}; }
    AnsiString Praefix() const override { return "PCI-D-"; }
    AnsiString BiboName() const override;
    AnsiString Beschriftung() const override { return "Kolter PCI-Digital"; }

    void BuildPorts(int variant);
    void TypeChanged();

private:
    std::vector<AnsiString> m_variantItems;
    TComboProp* m_variantRow = nullptr;
};

// ---- PCI-COUNTER

class TCounter1CounterPort : public TDInPort, public PortIoUser {
    MX_CLASS(TCounter1CounterPort, TDInPort)
public:
    void Create() override;
    void MachEsJetzt() override;
};

class TCounter1DigitalPort : public TDOutPort, public PortIoUser {
    MX_CLASS(TCounter1DigitalPort, TDOutPort)
public:
    void Create() override;
    void MachEsJetzt() override;
};

// Has no RestoreConfig of its own, unlike the other three cards here, so that step is left to the
// base class.
class TCounter1 : public TKolterPortInterface {
    MX_CLASS(TCounter1, TKolterPortInterface)
public:
    std::uint8_t Oscillator = 2; // 0 external, 1 4 MHz, 2 20 MHz
    int OscillatorIndex = 2;

    void Create() override;
    void ClearPins() override;
    void ApplyConfig() override;
    void getKonfigData() override;
    void writeToStream(TWriter& writer) override;
    void readFromStream(TReader& reader) override;
    void SimStart() override;
    // Base 768 gives 768 and 1023, the widest span of the cards in this header.
    std::pair<int, int> PortRange() const override { return {BaseAddress, BaseAddress + 255}; }
    AnsiString Praefix() const override { return "CNT"; }
    AnsiString BiboName() const override { return "Kolter\rPCI-Counter"; }
    AnsiString Beschriftung() const override { return "CNT"; }

private:
    std::vector<AnsiString> m_oscillatorItems;
};

// ---- PCI-DAC 416/412

namespace io_dac416 {

// Range and polarity belong to the port and travel in its own stream block; TDAC416 declares no
// stream methods for them.
class TDAOutPort : public TAOutPort, public PortIoUser {
    MX_CLASS(TDAOutPort, TAOutPort)
public:
    void Create() override;
    void MachEsJetzt() override;
    void writeToStream(TWriter& writer) override;
    void readFromStream(TReader& reader) override;
    void SetRange(std::uint8_t code);

    std::uint8_t RangeCode = 0;
    bool Unipolar = false;
};

class TDigitalOutPort : public TDOutPort, public PortIoUser {
    MX_CLASS(TDigitalOutPort, TDOutPort)
public:
    void Create() override;
    void MachEsJetzt() override;
};

} // namespace io_dac416

class TDAC416 : public TKolterPortInterface {
    MX_CLASS(TDAC416, TKolterPortInterface)
public:
    int RangeIndex = 0;
    // A list index, not a flag: it starts at 1 while the port's Unipolar starts false, so neither
    // value can simply be copied to the other.
    int ModeIndex = 1;

    void Create() override;
    void ApplyConfig() override;
    void RestoreConfig() override;
    void getKonfigData() override;
    std::pair<int, int> PortRange() const override { return {BaseAddress, BaseAddress + 80}; }
    AnsiString Praefix() const override { return "DA"; }
    AnsiString BiboName() const override { return "Kolter\rPCI-DAC 416/412"; }
    AnsiString Beschriftung() const override { return "PCI-DAC 416/412"; }

    // The cast is unchecked: Ports must not be empty and its first entry must be the analogue
    // port, so the order in which ports are added matters.
    io_dac416::TDAOutPort& Analog() { return static_cast<io_dac416::TDAOutPort&>(*Ports[0]); }
    void SettingsChanged();

private:
    std::vector<AnsiString> m_rangeItems, m_modeItems;
    TComboProp* m_rangeRow = nullptr;
    TComboProp* m_modeRow = nullptr;
};

} // namespace mx
