#pragma once
// The FREQ module: a frequency, period and event counter on one input, three pulse generators (a programmable
// clock on D6, high/low pulses on D3, a 72 kHz PWM on B3), six digital outputs, inputs of B, C and D and six
// 10-bit analogue inputs. Each exchange sends the 10-byte command and reads the 33-byte reply; the generators'
// resulting frequency, times and pulse widths are computed from the command itself.
//   TZetrixFreq     "Pondra / FREQ", the USB module on its virtual COM port (57600 8N1).
//   TZetrixFreqNet  "Corvel / FREQ", over UDP; with writing prohibited byte 9 carries bit 7. A failed exchange
//                   waits 20 s more.

#include <array>

#include "io/output_record.h"
#include "io/serial/serial_interface.h"
#include "net/corvel/corvel_link.h"

namespace mx {

enum FreqPort : int {
    kFreqCounter = 0,
    kFreqAdc = 1,
    kFreqReadB = 2,
    kFreqDigitalOut = 5,
    kFreqGen1 = 6,
    kFreqGen2 = 7,
    kFreqGen3 = 8
};
constexpr int kFreqCommandSize = 10;
constexpr int kFreqReplySize = 33;

// Generator 1's frequency from clock source SC1, mode MD1 and compare value CP1.
Extended FreqGeneratorFrequency(int sc1, int md1, int cp1);
// Significant digits of a measured frequency by gate code; 0: given unrounded.
int FreqSignificantDigits(int gate, Extended f);

class TFreqNetPort : public TIOPort {
    MX_CLASS(TFreqNetPort, TIOPort)
};
class TFreqSerialPort : public TSerialPort {
    MX_CLASS(TFreqSerialPort, TSerialPort)
};

// Pins, options and the command and reply logic both devices share.
struct FreqLogic {
    bool optB0Reset = false, optB4Enable = false, optB1Sync = false, optD7Clock = false;
    std::int32_t refSource = 2;
    std::int32_t refVoltage = 1100;
    std::int32_t gateSelect = 0;

    // "Counter Reset" and "Trigger/ Sync" within this run, looked at when a command is built.
    RunEdge resetEdge, triggerEdge;
    // A counter reset or trigger whose command got no answer goes with the next command again.
    bool resetPending = false, triggerPending = false;
    bool resetInFlight = false, triggerInFlight = false;

    // The command from the pins (edges of "Counter Reset" and "Trigger/ Sync" move on), then the generator
    // values it gives.
    std::array<std::uint8_t, kFreqCommandSize> BuildCommand(TIOInterface& device, bool readOnly);
    void ApplyReply(TIOInterface& device, const std::uint8_t* reply) const;
    // The module answered the last command, or did not (its one-shot bits go out again).
    void Answered(bool answered);
    // Run start: no edge of the last run counts, nothing is pending.
    void Restart();
};

class TZetrixFreq : public TSerialInterface {
    MX_CLASS(TZetrixFreq, TSerialInterface)
public:
    static constexpr std::uint32_t kReplyTimeoutMs = 3000;

    void Create() override;
    void ConfigurePort() override;
    void getKonfigData() override;
    void writeToStream(TWriter& writer) override;
    void readFromStream(TReader& reader) override;
    void SimStart() override;
    void MachEsJetzt() override;
    AnsiString Praefix() const override { return "Pondra"; }
    AnsiString BiboName() const override { return "Pondra / FREQ"; }
    AnsiString Beschriftung() const override { return "Pondra / FREQ"; }

    bool Waiting = false;
    std::array<std::uint8_t, kFreqCommandSize> Command{};
    std::uint32_t LastCommand = 0;
    std::int32_t RequestDelay = 0;
    FreqLogic Logic;
    std::int64_t LastPoll = 0;

private:
    std::uint32_t m_sentTick = 0;
};

class TZetrixFreqNet : public TIOInterface {
    MX_CLASS(TZetrixFreqNet, TIOInterface)
public:
    void Create() override;
    void getKonfigData() override;
    void ApplyConfig() override;
    void writeToStream(TWriter& writer) override;
    void readFromStream(TReader& reader) override;
    void SimStart() override;
    void MachEsJetzt() override;
    AnsiString Praefix() const override { return "Corvel"; }
    AnsiString BiboName() const override { return "Corvel / FREQ"; }
    AnsiString Beschriftung() const override { return "Corvel / FREQ"; }

    CorvelNetLink Link;
    bool Waiting = false;
    std::array<std::uint8_t, kFreqCommandSize> Command{};
    std::uint32_t LastCommand = 0;
    std::int32_t RequestDelay = 200;
    FreqLogic Logic;
    std::int32_t BackOff = 0;
    bool ProhibitWrite = true;
    std::int64_t LastPoll = 0;
};

} // namespace mx
