#pragma once
// The PMD-1008 USB box and the PMD-1208 family through the Universal Library. Both have analogue inputs wired
// single-ended (8) or differentially (4, each with its own range chosen on the pin's page), two analogue
// outputs, digital ports and the event counter; the PMD-1008 adds port C and four auxiliary lines with
// direction lines. The mode row reshapes the analogue inputs while the dialog is open.

#include <array>
#include <vector>

#include "drivers/makers/ul/pmd_ports.h"
#include "drivers/makers/ul/ul_device.h"

namespace mx {

class TComboProp;
class TProp;

class TPMD1008_IO_IN0bis3 : public TPMD1008Port {
    MX_CLASS(TPMD1008_IO_IN0bis3, TPMD1008Port)
public:
    void Create() override;
    void MachEsJetzt() override;
};

class TPMD1008_IO_OUT0bis3 : public TPMD1008Port {
    MX_CLASS(TPMD1008_IO_OUT0bis3, TPMD1008Port)
public:
    void Create() override;
    void MachEsJetzt() override;
};

// A high line is an input, a low one an output; each line is configured at the first step of a run and when its
// direction changes.
class TPMD1008_DIR0bis3 : public TPMD1008Port {
    MX_CLASS(TPMD1008_DIR0bis3, TPMD1008Port)
public:
    void Create() override;
    void SimStart() override;
    void MachEsJetzt() override;
    std::array<SentRecord<bool>, 4> Input; // the direction each line took (true = input)
};

// The differential boxes' shared behaviour (implementation base without a class name of its own).
class PmdDiffBox : public ULDevice {
public:
    bool Differential = false;
    // Row variables: ports (0 input, 1 output) and mode (0 single-ended, 1 differential).
    std::vector<int> PortRows;
    int ModeRow = 0;

    void getKonfigData() override;
    void ApplyConfig() override;
    void writeToStream(TWriter& writer) override;
    void readFromStream(TReader& reader) override;
    void SimStart() override;

    void SetDifferential(bool differential);
    // Input count, configuration item and port directions to the box, then the flat pin list.
    void Reconfigure();
    // The mode row changed while the dialog is open.
    void ModeChanged(int index);
    // The range page of a differential input (setting integer 2, pin range by it).
    static void EditPinRange(TPin& pin);
    TPMD1008_AInPort& AInPort() const { return port<TPMD1008_AInPort>(0); }

protected:
    // The digital ports A, B (and C) in row order.
    std::vector<TPMD1008_PortA*> m_digital;
    TComboProp* m_modeRow = nullptr;
};

class TPMD1008 : public PmdDiffBox {
    MX_CLASS(TPMD1008, PmdDiffBox)
public:
    void Create() override;
    void MachEsJetzt() override;
    AnsiString Praefix() const override;
    AnsiString BiboName() const override { return "Meilhaus\rPMD-1008"; }
    AnsiString Beschriftung() const override { return "PMD-1008"; }
};

// Program-wide: a PMD-1008 step entered while another waits returns at once.
bool PMD1008StepBusy();

class TPMD1208LS : public PmdDiffBox {
    MX_CLASS(TPMD1208LS, PmdDiffBox)
public:
    void Create() override;
    void MachEsJetzt() override;
    AnsiString Praefix() const override { return "1208LS-"; }
    AnsiString BiboName() const override { return "Meilhaus\r" + Name; }
    AnsiString Beschriftung() const override { return Name; }
};

// As the 1208LS; the outputs use range code 114.
class TPMD1208FS : public TPMD1208LS {
    MX_CLASS(TPMD1208FS, TPMD1208LS)
public:
    void Create() override;
    AnsiString Praefix() const override { return "1208FS-"; }
};

class TPMD1408FS : public TPMD1208FS {
    MX_CLASS(TPMD1408FS, TPMD1208FS)
public:
    void Create() override;
    AnsiString Praefix() const override { return "1408FS-"; }
};

} // namespace mx
