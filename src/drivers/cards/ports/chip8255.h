#pragma once
// A plug-in card with an 8255 programmable peripheral interface: ports A and B and the two halves of port C,
// each an input or an output group. The mode-set word goes to base + 3 at run start; port C is written only
// with bit set/reset commands, so an output half never disturbs the other half.

#include <array>
#include <cstdint>

#include "drivers/cards/ports/port_io_device.h"

namespace mx {

class TComboProp;

class T8255Port : public TIOPort, public PortIoUser {
    MX_CLASS(T8255Port, TIOPort)
public:
    virtual void SetInputMode() { SetIsInput(true); }
    virtual void SetOutputMode() { SetIsInput(false); }
    void MachEsJetzt() override;

protected:
    // Pins "<prefix>n" labelled "<label>n" for n = first..first + count - 1, then the output name.
    void build(const char* prefix, const char* label, int first, int count);
    // Names the port for its direction and sets every pin's label again.
    void rename(const AnsiString& outputName, const AnsiString& inputName, bool input);
};

class T8255PortA : public T8255Port {
    MX_CLASS(T8255PortA, T8255Port)
public:
    void Create() override;
    void SetInputMode() override;
    void SetOutputMode() override;
};

class T8255PortB : public T8255Port {
    MX_CLASS(T8255PortB, T8255Port)
public:
    void Create() override;
    void SetInputMode() override;
    void SetOutputMode() override;
};

// The halves of port C sit at the control register (base + 3) and read port C at base + 2.
class T8255PortCL : public T8255Port {
    MX_CLASS(T8255PortCL, T8255Port)
public:
    void Create() override;
    void SetInputMode() override;
    void SetOutputMode() override;
    void MachEsJetzt() override;

protected:
    void stepHalf(int firstBit);
};

class T8255PortCH : public T8255PortCL {
    MX_CLASS(T8255PortCH, T8255PortCL)
public:
    void Create() override;
    void SetInputMode() override;
    void SetOutputMode() override;
    void MachEsJetzt() override;
};

class T8255Interface : public TTVicInterface {
    MX_CLASS(T8255Interface, TTVicInterface)
public:
    std::uint8_t ControlWord = 0x8A;
    std::array<int, 4> Directions{}; // per group A, B, CL, CH: 0 input, 1 output (page rows)

    void Create() override;
    void ClearPins() override;
    void ApplyConfig() override;
    void RestoreConfig() override;
    void getKonfigData() override;
    void writeToStream(TWriter& writer) override;
    void readFromStream(TReader& reader) override;
    void SimStart() override;
    void UpdatePorts() override;
    AnsiString Praefix() const override { return "8255-"; }
    AnsiString BiboName() const override;
    AnsiString Beschriftung() const override { return "8255"; }
    // The change handler of the four direction rows: the ports follow the rows at once.
    void DirectionChanged();

    // The control-word bit that marks each group as input.
    static constexpr std::array<std::uint8_t, 4> kInputBits{0x10, 0x02, 0x01, 0x08};

private:
    T8255Port& group(int i) { return static_cast<T8255Port&>(*Ports[std::size_t(i)]); }
    // The port names follow the stored directions.
    void nameByDirection();
    std::vector<AnsiString> m_choices;
    std::array<TComboProp*, 4> m_rows{};
    bool m_rowsShown = false;
};

} // namespace mx
