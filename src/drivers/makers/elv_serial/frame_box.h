#pragma once
// The ELV PC-IO 16 and CSI 7002 RS-232 boxes: frames SOH … EOT with the control values escaped after DLE,
// an XOR check byte on output frames and EOT as the acknowledge. The device alternates an output phase and
// an input phase; a phase ends only when its waiting flag clears and every step moves at most one byte.
//
//   PC-IO 16  set 01 'C' E(lo) E(hi) E(chk) 04   escape 10, b|0x80   request 01 'F' 'G' 04   reset 01 'S' 'R' 04
//   CSI 7002  set 01 'A' E(d) E(chk) 04          escape 10, b+0x10   request 01 'D' 'E' 04

#include <cstdint>
#include <string>
#include <vector>

#include "io/output_record.h"
#include "io/serial/serial_interface.h"

namespace mx {

// What tells the two boxes apart on the line.
struct FrameDialect {
    char setCommand;      // 'C' or 'A'
    const char* request;  // the two request characters
    bool orEscape;        // true: DLE, b | 0x80; false: DLE, b + 0x10
    int dataBytes;        // data bytes of a set frame and of a reply
};
extern const FrameDialect kPcIoDialect;
extern const FrameDialect kCsiDialect;

// The set-outputs frame of the low dataBytes bytes of word.
std::string SetOutputsFrame(const FrameDialect& dialect, std::uint16_t word);
// The data bytes of a reply (its characters without the closing EOT; the first is not examined). A reply that
// ends early gives fewer bytes.
std::vector<std::uint8_t> DecodeReply(const FrameDialect& dialect, const std::string& reply);

constexpr std::size_t kFrameReplyLimit = 10;

// The output half of a box: sends the outputs at the first output phase of a run and when they changed, and
// waits for the EOT.
struct FrameOutput {
    bool Waiting = false;
    SentRecord<std::uint16_t> Sent; // the word whose frame left; unknown at run start
    // One output-phase step on port for the current output word.
    void Step(TCate* port, const FrameDialect& dialect, std::uint16_t word);
};

// The input half: requests, then collects the reply one byte per step.
struct FrameInput {
    bool Waiting = false;
    std::string Reply;
    // One input-phase step; the decoded bytes go to pins through `apply` once the EOT arrived.
    void Step(TCate* port, const FrameDialect& dialect, TIOPort& pins);
};

class TELVInterfaceDOutPort : public TSerialDOutPort {
    MX_CLASS(TELVInterfaceDOutPort, TSerialDOutPort)
public:
    void Create() override;
    void MachEsJetzt() override;
    void SimStart() override; // sends the reset frame and waits for its EOT
    FrameOutput Link;
};

class TELVInterfaceDInPort : public TSerialDInPort {
    MX_CLASS(TELVInterfaceDInPort, TSerialDInPort)
public:
    void Create() override;
    void MachEsJetzt() override;
    FrameInput Link;
};

class TELVInterface : public TSerialInterface {
    MX_CLASS(TELVInterface, TSerialInterface)
public:
    void Create() override;
    void MachEsJetzt() override;
    void SimStart() override;
    void ClearPins() override {} // the serial device's port reopening is skipped
    void writeToStream(TWriter& writer) override;
    void readFromStream(TReader& reader) override;
    void ConfigurePort() override;
    AnsiString Praefix() const override { return "PC-IO-"; }
    AnsiString BiboName() const override { return "ELV PC-IO 16"; }
    AnsiString Beschriftung() const override { return "ELV PC-IO 16"; }
    std::int32_t Phase = 1; // 0 output phase, 1 input phase
};

class TCSI7002DOutPort : public TSerialDOutPort {
    MX_CLASS(TCSI7002DOutPort, TSerialDOutPort)
public:
    void Create() override;
    void MachEsJetzt() override;
    FrameOutput Link;
};

class TCSI7002DInPort : public TSerialDInPort {
    MX_CLASS(TCSI7002DInPort, TSerialDInPort)
public:
    void Create() override;
    void MachEsJetzt() override;
    FrameInput Link;
};

class TCSI7002 : public TSerialInterface {
    MX_CLASS(TCSI7002, TSerialInterface)
public:
    void Create() override;
    void MachEsJetzt() override;
    void SimStart() override;
    void ClearPins() override;
    void writeToStream(TWriter& writer) override;
    void readFromStream(TReader& reader) override;
    void ConfigurePort() override;
    AnsiString Praefix() const override { return "CSI"; }
    AnsiString BiboName() const override { return "ELV-CSI-7002"; }
    AnsiString Beschriftung() const override { return "ELV-CSI-7002"; }
    std::int32_t Phase = 0;
};

} // namespace mx
