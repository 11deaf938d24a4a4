#pragma once
// The Voltcraft PSP laboratory supply: three-byte frames (command, 16-bit value high byte first) at 2400 baud.
// Each step asks for the supply's type, voltage, current and status and sends the limits, the setting, the key
// lock and the output switch; the type the supply reports selects the scaling. A supply that has not answered
// for 10 steps counts as silent: "ERROR" rises and only its type is asked for.

#include <cstdint>
#include <string>

#include "io/output_record.h"
#include "io/serial/serial_interface.h"

namespace mx {

// The frame of a command and a 16-bit value.
std::string PspFrame(std::uint8_t command, std::uint16_t value);

// Scaling and limits of a supply type (0 until the supply reported one).
struct PspScaling {
    Extended voltageClamp, currentClamp;
    Extended voltageLimitFactor, currentLimitFactor, voltageSetFactor;
    Extended voltageReadDivisor, currentReadDivisor;
};
const PspScaling& PspScalingOf(int type);

constexpr int kPspReplySteps = 10;

class TPSVCGetPort : public TSerialPort {
    MX_CLASS(TPSVCGetPort, TSerialPort)
public:
    void Create() override;
    void MachEsJetzt() override;
    void SimStart() override;
    std::uint8_t SupplyType = 0;
    int ReplyCounter = 0;
};

class TPSVCSetPort : public TSerialPort {
    MX_CLASS(TPSVCSetPort, TSerialPort)
public:
    void Create() override;
    void MachEsJetzt() override;
    void SimStart() override;
    TPSVCGetPort* ReadBack = nullptr;
    // The output switch as the supply got it; unknown at run start and after a run stop, so the first step
    // with an answering supply sends it.
    SentRecord<bool> Output;

private:
    // Sends a frame and waits; false when the run stopped meanwhile. `reached` tells whether the frame went to
    // the port (not closed, not timed out).
    bool send(std::uint8_t command, std::uint16_t value, bool* reached = nullptr);
    // The pin limited to 0..max (written back), scaled and rounded.
    std::uint16_t limitedValue(int pin, Extended max, Extended factor);
};

class TPSVC : public TSerialInterface {
    MX_CLASS(TPSVC, TSerialInterface)
public:
    void Create() override;
    void getKonfigData() override;
    void writeToStream(TWriter& writer) override;
    void readFromStream(TReader& reader) override;
    void SimStart() override;
    // Switches the supply's keys back (and the output off with "Auto OFF") on a port of its own.
    void SimStop() override;
    AnsiString Praefix() const override { return "PSP-"; }
    AnsiString BiboName() const override { return "Voltcraft\rPSP Power Supply"; }
    AnsiString Beschriftung() const override { return "PSP"; }
    void ConfigurePort() override;
    TPSVCSetPort& SetPort() const { return static_cast<TPSVCSetPort&>(*Ports.at(0)); }
    TPSVCGetPort& GetPort() const { return static_cast<TPSVCGetPort&>(*Ports.at(1)); }
    bool AutoOff = false;
};

} // namespace mx
