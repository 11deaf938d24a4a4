#pragma once
// Boards on the PC's parallel port driven register by register through port I/O: the Hygrosens relay card
// with watchdog (eight relays latched by a strobe pulse, four mains inputs on the status lines), the ELV
// analyser (12 latched outputs, 12 inputs behind a multiplexer) and the ELV-CSI 7001 (eight relays on the data
// lines, eight opto inputs read through a shift register clocked by the control lines). Registers: data =
// base, status = base + 1, control = base + 2; bases below 255 keep the boards idle.

#include <cstdint>

#include "drivers/cards/ports/lpt.h"
#include "drivers/cards/ports/port_io_device.h"
#include "io/io_port.h"

namespace mx {

// ---- Hygrosens relay card with watchdog

class TWatchdogRelOutPort : public TDOutPort, public PortIoUser {
    MX_CLASS(TWatchdogRelOutPort, TDOutPort)
public:
    void Create() override;
    void SimStart() override;
    // Rewrites the relays with a 2 ms strobe pulse, at most every 5 ms (the watchdog wants them refreshed).
    void MachEsJetzt() override;
    std::uint32_t LastWrite = 0;
};

class TWatchdogRelInPort : public TDInPort, public PortIoUser {
    MX_CLASS(TWatchdogRelInPort, TDInPort)
public:
    void Create() override;
    void MachEsJetzt() override;
};

class TWatchdogRel : public TTVicInterface {
    MX_CLASS(TWatchdogRel, TTVicInterface)
public:
    void Create() override;
    void getKonfigData() override;
    void ApplyConfig() override;
    AnsiString Praefix() const override { return "Rel-"; }
    AnsiString BiboName() const override;
    AnsiString Beschriftung() const override;
};

// ---- ELV analyser

class TELVAnalyserDOutPort : public TDOutPort, public PortIoUser {
    MX_CLASS(TELVAnalyserDOutPort, TDOutPort)
public:
    void Create() override;
    void MachEsJetzt() override;
};

class TELVAnalyserDInPort : public TDInPort, public PortIoUser {
    MX_CLASS(TELVAnalyserDInPort, TDInPort)
public:
    void Create() override;
    void MachEsJetzt() override;
};

// The multiplexer's select byte of input k (0..11): 0x80 + k for the first eight, then 0x08, 0x18, 0x28, 0x38.
std::uint8_t AnalyserSelectByte(int k);

class TELVAnalyser : public TLPTInterface {
    MX_CLASS(TELVAnalyser, TLPTInterface)
public:
    void Create() override;
    // Serves the input and the output port on alternate steps, the inputs first.
    void MachEsJetzt() override;
    // Outside a run the pins are cleared between a run start and stop of the device.
    void ClearPins() override;
    // Writes the control lines' rest pattern 4 before port access ends.
    void SimStop() override;
    AnsiString Praefix() const override { return "Analyzer"; }
    AnsiString BiboName() const override { return "ELV-Analyzer"; }
    AnsiString Beschriftung() const override { return "ELV-Analyzer"; }
    bool Turn = false; // true: the output port's turn
};

// ---- ELV-CSI 7001

class TCSI7001DOutPort : public TDOutPort, public PortIoUser {
    MX_CLASS(TCSI7001DOutPort, TDOutPort)
public:
    void Create() override;
    void MachEsJetzt() override;
    // Records of older versions carried a strobe pin "STR", which is dropped.
    void readFromStream(TReader& reader) override;
};

class TCSI7001DInPort : public TDInPort, public PortIoUser {
    MX_CLASS(TCSI7001DInPort, TDInPort)
public:
    void Create() override;
    void MachEsJetzt() override;
};

class TCSI7001 : public TLPTInterface {
    MX_CLASS(TCSI7001, TLPTInterface)
public:
    void Create() override;
    AnsiString Praefix() const override { return "CSI"; }
    AnsiString BiboName() const override { return "ELV-CSI-7001"; }
    AnsiString Beschriftung() const override { return "ELV-CSI-7001"; }
};

void RegisterLptBoards();

} // namespace mx
