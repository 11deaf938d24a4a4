#pragma once
// ELV CSI8: eight digital outputs and eight digital inputs on an FTDI chip, spoken to with short byte frames
// (01 starts, 04 ends, 10 escapes 01, 04 and 10 as 10 followed by the byte + 16). The device alternates an
// output phase (the output byte, only when it changed, answered by 04) and an input phase (a request answered
// by the input byte and 04), moving one answer byte per step, at most every 10 ms.

#include <string>

#include "drivers/makers/ftdi/ftdi_device.h"
#include "io/output_record.h"

namespace mx {

class TELV_CSI8_DOUT_Port : public TFTDIPort {
    MX_CLASS(TELV_CSI8_DOUT_Port, TFTDIPort)
public:
    void Create() override;
    SentRecord<std::uint8_t> Sent; // unknown after run start: the first output phase sends
    bool Waiting = false;
};

class TELV_CSI8_DIN_Port : public TFTDIPort {
    MX_CLASS(TELV_CSI8_DIN_Port, TFTDIPort)
public:
    void Create() override;
    bool Waiting = false;
};

// The longest input answer kept while waiting for its closing 4 (an answer is at most 16, x, 4).
constexpr std::size_t kCsi8AnswerBound = 64;

class TELV_CSI8 : public TFTDIDevice {
    MX_CLASS(TELV_CSI8, TFTDIDevice)
public:
    void Create() override;
    void SimStart() override;
    void MachEsJetzt() override;
    AnsiString Praefix() const override { return "CSI8"; }
    AnsiString BiboName() const override { return "ELV-CSI 8"; }
    AnsiString Beschriftung() const override { return "ELV-CSI 8"; }

    // The output-state frame of a byte.
    static std::string OutputFrame(std::uint8_t b);

    std::uint8_t Phase = 1; // 0 output phase, 1 input phase
    std::string Received;

private:
    TELV_CSI8_DOUT_Port& outPort() const;
    TELV_CSI8_DIN_Port& inPort() const;
    // True once every byte went to the box.
    bool sendBytes(const std::string& bytes);
    void receiveByte();
};

} // namespace mx
