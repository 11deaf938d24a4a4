#pragma once
// The RedLab temperature boxes (thermocouple or resistance channels read once a second, cold-junction
// channels from 128 on, eight digital lines; the TEMP/TC-AI also four voltage inputs and a counter) and the
// RedLab PMD 31xx analogue output box (16 outputs with a range each, the same digital lines, the PMD
// counter).

#include <cstdint>

#include "drivers/makers/ul/pmd_ports.h"
#include "drivers/makers/ul/ul_device.h"

namespace mx {

// Pin cells: setting integer 2 the scale (0 Celsius, 1 Fahrenheit, 2 Kelvin), setting integer 3 the option
// word (0, or 1024 for the filter).
class TPMD_Temp_Temp : public TIOPort {
    MX_CLASS(TPMD_Temp_Temp, TIOPort)
public:
    void Create() override;
    void readFromStream(TReader& reader) override;
    void SimStart() override;
    void MachEsJetzt() override;
    void AddTemperaturePins(int count);
    int CjcCount = 2;           // cold-junction pins at the end
    std::uint32_t LastTick = 0; // of the last reading

protected:
    void addCjcPin(const AnsiString& suffix);
};

// Four temperatures and one cold-junction pin.
class TPMD_Temp_Temp4 : public TPMD_Temp_Temp {
    MX_CLASS(TPMD_Temp_Temp4, TPMD_Temp_Temp)
public:
    void Create() override;
};

class TPMD_Temp_AIN : public TIOPort {
    MX_CLASS(TPMD_Temp_AIN, TIOPort)
public:
    void Create() override;
    void SimStart() override;
    void MachEsJetzt() override;
    std::uint32_t LastTick = 0;
};

// Eight lines, each with its pin's direction. An output is written when its level differs from the level last
// written, also across runs.
class TPMD_Temp_PortA : public TIOPort {
    MX_CLASS(TPMD_Temp_PortA, TIOPort)
public:
    void Create() override;
    void MachEsJetzt() override;
    void ConfigureBits();

protected:
    void build(const AnsiString& name, const char* label);
};

// Count and reset (on each HIGH-to-LOW change). The port never runs, so its pause after a read ends at once.
class TPMD_Temp_Counter : public TIOPort {
    MX_CLASS(TPMD_Temp_Counter, TIOPort)
public:
    void Create() override;
    void SimStart() override { Reset.Reset(); }
    void MachEsJetzt() override;
    RunEdge Reset; // |RST within the run
};

// The RedLab boxes' shared behaviour (implementation base without a class name of its own): board row and pin
// pages, the line directions sent at every dialog OK and run start.
class RedLabBox : public ULDevice {
public:
    void getKonfigData() override;
    void ApplyConfig() override;
    void readFromStream(TReader& reader) override;
    void SimStart() override;
    void Reconfigure();
    AnsiString BiboName() const override { return "Meilhaus\r" + Name; }
    AnsiString Beschriftung() const override { return Name; }
    TPMD_Temp_PortA* Lines = nullptr;

protected:
    void (*m_pinPage)(TPin& pin) = nullptr;
};

class TPMD_Temp : public RedLabBox {
    MX_CLASS(TPMD_Temp, RedLabBox)
public:
    void Create() override;
    static void EditPinRange(TPin& pin);
    AnsiString Praefix() const override { return "RLTEMP-"; }
    TPMD_Temp_Counter* Counter = nullptr;
};

class TPMD_RL5201 : public TPMD_Temp {
    MX_CLASS(TPMD_RL5201, TPMD_Temp)
public:
    void Create() override;
};

class TPMD_RL5203 : public TPMD_Temp {
    MX_CLASS(TPMD_RL5203, TPMD_Temp)
public:
    void Create() override;
};

class TPMD_RLTempAI : public TPMD_Temp {
    MX_CLASS(TPMD_RLTempAI, TPMD_Temp)
public:
    void Create() override;
};

// Pin cells: setting integer 3 the range index (0: 0..10 V, 1: +/-10 V, 2: 0..20 mA); the spare value holds
// the value last written, kept across runs.
class TPMD_UOutPort : public TIOPort {
    MX_CLASS(TPMD_UOutPort, TIOPort)
public:
    void Create() override;
    void MachEsJetzt() override;
    void SetChannelCount(int n);
};

class TPMD_DIOPort : public TPMD_Temp_PortA {
    MX_CLASS(TPMD_DIOPort, TPMD_Temp_PortA)
public:
    void Create() override;
};

class TPMD_31xx : public RedLabBox {
    MX_CLASS(TPMD_31xx, RedLabBox)
public:
    void Create() override;
    static void EditPinRange(TPin& pin);
    AnsiString Praefix() const override { return "PMD31xx-"; }
    TPMD_UOutPort* Outputs = nullptr;
};

} // namespace mx
