#pragma once
// The PMD-1608FS (eight 16-bit inputs with four ranges each, eight digital lines with a direction per line)
// and the PMD-1024 (digital ports A, B and C), both with the PMD family's event counter.

#include <vector>

#include "drivers/makers/ul/pmd_ports.h"
#include "drivers/makers/ul/ul_device.h"

namespace mx {

class TPMD1608Port : public TIOPort {
    MX_CLASS(TPMD1608Port, TIOPort)
};

// Setting integer 2 is the range index (+/-10, 5, 2, 1 V).
class TPMD1608_AInPort : public TPMD1608Port {
    MX_CLASS(TPMD1608_AInPort, TPMD1608Port)
public:
    void Create() override;
    void MachEsJetzt() override;
};

// Every line's direction is its pin's; an output is written every step.
class TPMD1608_DPort : public TPMD1608Port {
    MX_CLASS(TPMD1608_DPort, TPMD1608Port)
public:
    void Create() override;
    void MachEsJetzt() override;
    // Sends every line's direction (nothing while the library is unbound).
    void SetConfig();
};

class TPMD1608 : public ULDevice {
    MX_CLASS(TPMD1608, ULDevice)
public:
    void Create() override;
    void getKonfigData() override;
    void ApplyConfig() override;
    void readFromStream(TReader& reader) override;
    void SimStart() override;
    void MachEsJetzt() override;
    void Reconfigure();
    static void EditPinRange(TPin& pin);
    AnsiString Praefix() const override { return "1608FS-"; }
    AnsiString BiboName() const override { return "Meilhaus\r" + Name; }
    AnsiString Beschriftung() const override { return Name; }
};

class TPMD1024 : public ULDevice {
    MX_CLASS(TPMD1024, ULDevice)
public:
    void Create() override;
    void getKonfigData() override;
    void ApplyConfig() override;
    void readFromStream(TReader& reader) override;
    void SimStart() override;
    void MachEsJetzt() override;
    void Reconfigure();
    AnsiString Praefix() const override { return "1024-"; }
    AnsiString BiboName() const override { return "Meilhaus\r" + Name; }
    AnsiString Beschriftung() const override { return Name; }
    std::vector<int> PortRows;

private:
    std::vector<TPMD1008_PortA*> m_digital;
};

} // namespace mx
