#pragma once
// Velleman K8055 USB experiment board through its maker's library: two analogue inputs, five digital inputs,
// two analogue outputs, eight digital outputs, two pulse counters with reset lines. The card address (0..3,
// set by jumpers on the board) is the device's base address. Inputs are read in every step, outputs are
// written only when they changed; every access to the board is followed by a pause.

#include <array>
#include <cstdint>

#include "io/io_interface.h"
#include "io/output_record.h"

namespace mx {

class TK8055_AInPort : public TIOPort {
    MX_CLASS(TK8055_AInPort, TIOPort)
public:
    void Create() override;
    void MachEsJetzt() override;
};

class TK8055_DInPort : public TIOPort {
    MX_CLASS(TK8055_DInPort, TIOPort)
public:
    void Create() override;
    void MachEsJetzt() override;
};

class TK8055_AOutPort : public TIOPort {
    MX_CLASS(TK8055_AOutPort, TIOPort)
public:
    void Create() override;
    void MachEsJetzt() override;
    void SimStart() override;
    // Raw pair last written; unknown after run start, so the first step writes.
    SentRecord<std::array<std::uint16_t, 2>> Sent;
};

class TK8055_DOutPort : public TIOPort {
    MX_CLASS(TK8055_DOutPort, TIOPort)
public:
    void Create() override;
    void MachEsJetzt() override;
    void SimStart() override;
    SentRecord<std::uint16_t> Sent; // the pattern last written; unknown after run start
};

class TK8055_CInPort : public TIOPort {
    MX_CLASS(TK8055_CInPort, TIOPort)
public:
    void Create() override;
    void MachEsJetzt() override;
};

// Counter resets: a counter is reset when its reset pin goes low, and again only after the pin was high in
// between; a pin that is low at the first step of a run resets its counter at once.
class TK8055_CCPort : public TIOPort {
    MX_CLASS(TK8055_CCPort, TIOPort)
public:
    void Create() override;
    void MachEsJetzt() override;
    void SimStart() override;
    std::array<RunEdge, 2> Reset;
};

class TK8055 : public TIOInterface {
    MX_CLASS(TK8055, TIOInterface)
public:
    void Create() override;
    void UpdatePorts() override;
    void getKonfigData() override;
    void ApplyConfig() override;
    // Binds the library (the device stays inert for this run while it is missing) and opens the board.
    void SimStart() override;
    void SimStop() override;
    void SaveConnection(IniFile& file, const QString& section) override;
    void LoadConnection(IniFile& file, const QString& section) override;
    AnsiString Praefix() const override { return "UIO"; }
    AnsiString BiboName() const override { return "Velleman K8055\rUSB-Interface"; }
    AnsiString Beschriftung() const override { return "Velleman K8055"; }
};

} // namespace mx
