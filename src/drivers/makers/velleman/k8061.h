#pragma once
// Velleman K8061 USB board through its maker's library: eight 10-bit analogue inputs, eight digital inputs,
// eight 8-bit analogue outputs, eight digital outputs and one PWM output; up to eight boards told apart by
// the card address 0..7, the device's base address. The library is bound at each run start (which opens the
// boards) and freed at each run stop. Inputs are read in every step; outputs are written when they changed,
// the analogue outputs all eight at once; a 2 ms pause follows each access.

#include <cstdint>

#include "io/io_interface.h"
#include "io/output_record.h"

namespace mx {

class TK8061_AInPort : public TIOPort {
    MX_CLASS(TK8061_AInPort, TIOPort)
public:
    void Create() override;
    void MachEsJetzt() override;
};

class TK8061_DInPort : public TIOPort {
    MX_CLASS(TK8061_DInPort, TIOPort)
public:
    void Create() override;
    void MachEsJetzt() override;
};

// The write caches of the analogue and PWM outputs are the pins' sent records, unknown at run start, so the
// first step writes.
class TK8061_AOutPort : public TIOPort {
    MX_CLASS(TK8061_AOutPort, TIOPort)
public:
    void Create() override;
    void MachEsJetzt() override;
};

class TK8061_DOutPort : public TIOPort {
    MX_CLASS(TK8061_DOutPort, TIOPort)
public:
    void Create() override;
    void MachEsJetzt() override;
    void SimStart() override;
    SentRecord<std::uint16_t> Sent; // the pattern last written; unknown after run start
};

class TK8061_PWMPort : public TIOPort {
    MX_CLASS(TK8061_PWMPort, TIOPort)
public:
    void Create() override;
    void MachEsJetzt() override;
};

class TK8061 : public TIOInterface {
    MX_CLASS(TK8061, TIOInterface)
public:
    void Create() override;
    void UpdatePorts() override;
    void getKonfigData() override;
    void ApplyConfig() override;
    void SimStart() override;
    void SimStop() override;
    void SaveConnection(IniFile& file, const QString& section) override;
    void LoadConnection(IniFile& file, const QString& section) override;
    AnsiString Praefix() const override { return "K8061-"; }
    AnsiString BiboName() const override { return "Velleman K8061\rUSB-Interface"; }
    AnsiString Beschriftung() const override { return "Velleman K8061"; }
};

} // namespace mx
