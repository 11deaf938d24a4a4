#pragma once
// The Rotan3 counter module: three 32-bit encoder counters CN1..CN3, three 16-bit counters Z1..Z3, inputs of
// B, C and D, and D2..D7 written and direction-switched, plus a frequency output byte. Each exchange carries
// one 5-byte command (letter, 32-bit argument low byte first) and gets the 21-byte reply; the command is the
// first that applies of: a counter reset ('A'..'F'), a counter load ('G'..'L'), D's direction ('Z'), D's
// outputs ('Y'), the frequency byte ('X'), else a poll (0) once the request delay has passed.
//   TZetrix_Rotan       "Pondra / Rotan3", the USB module on its virtual COM port (57600 8N1).
//   TZetrix_Rotan3_NET  "Corvel / Rotan3", over UDP; edges of the reset and load pins are latched in every
//                       step and sent one per exchange; a failed exchange waits 20 s more.

#include <array>
#include <optional>

#include "io/output_record.h"
#include "io/serial/serial_interface.h"
#include "net/corvel/corvel_link.h"

namespace mx {

enum RotanPort : int { kRotanCounter1 = 0, kRotanReadB = 6, kRotanWriteD = 9, kRotanDirD = 10 };
enum RotanCounterPin : int { kCountRead = 0, kCountWrite = 1, kCountLoad = 2, kCountReset = 3 };
constexpr int kRotanCounters = 6;
constexpr int kRotanReplySize = 21;

// The 5-byte command.
std::array<std::uint8_t, 5> RotanCommand(char letter, std::uint32_t argument);

class TZetrix_RotanCounterPort : public TSerialPort {
    MX_CLASS(TZetrix_RotanCounterPort, TSerialPort)
};
class TZetrix_RotanDigitalPort : public TSerialPort {
    MX_CLASS(TZetrix_RotanDigitalPort, TSerialPort)
};
class TZetrix_Rotan3_NETCounterPort : public TIOPort {
    MX_CLASS(TZetrix_Rotan3_NETCounterPort, TIOPort)
};
class TZetrix_Rotan3_NETDigitalPort : public TIOPort {
    MX_CLASS(TZetrix_Rotan3_NETDigitalPort, TIOPort)
};

using RotanCommandBytes = std::array<std::uint8_t, 5>;

// The state both devices share: what the module confirmed, the command in flight, and the edges of the reset
// and load pins within the run.
struct RotanState {
    // The bytes the module answered; unknown at run start and after an exchange without answer.
    SentRecord<std::uint8_t> sentFreq, sentOutput, sentDirection;
    std::array<RunEdge, kRotanCounters> resetEdges, loadEdges;
    // The command of the exchange under way, and a reset or load whose exchange failed (sent first next).
    std::optional<RotanCommandBytes> inFlight, retry;

    // 'Z', 'Y' or 'X' with its argument when that byte is not confirmed at its present value, else nothing.
    std::optional<RotanCommandBytes> ChangedByte(TIOInterface& device) const;
    // A falling edge of counter k's reset (or load) pin within this run.
    bool Fell(TIOInterface& device, int k, bool reset);
    void ApplyReply(TIOInterface& device, const std::uint8_t* reply) const;
    // The module answered the command in flight.
    void Confirmed();
    // The command in flight got no answer: the module may be off or restarted, so its bytes go out again, and
    // a reset or load is sent again.
    void Lost();
    // Run start: nothing is confirmed, no edge of the last run counts, nothing is pending.
    void Restart();
};

class TZetrix_Rotan : public TSerialInterface {
    MX_CLASS(TZetrix_Rotan, TSerialInterface)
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
    AnsiString BiboName() const override { return "Pondra / Rotan3"; }
    AnsiString Beschriftung() const override { return "Pondra / Rotan3"; }

    bool Waiting = false;
    std::int32_t RequestDelay = 0;
    std::uint32_t LastPoll = 0;
    RotanState State;

private:
    std::uint32_t m_sentTick = 0;
};

class TZetrix_Rotan3_NET : public TIOInterface {
    MX_CLASS(TZetrix_Rotan3_NET, TIOInterface)
public:
    void Create() override;
    void getKonfigData() override;
    void ApplyConfig() override;
    void writeToStream(TWriter& writer) override;
    void readFromStream(TReader& reader) override;
    void SimStart() override;
    void MachEsJetzt() override;
    AnsiString Praefix() const override { return "Corvel"; }
    AnsiString BiboName() const override { return "Corvel / Rotan3"; }
    AnsiString Beschriftung() const override { return "Corvel / Rotan3"; }

    // Latches falling edges of the reset and load pins into the pending flags.
    void LatchEdges();
    // The next command: a reset or load to repeat, the first pending reset, the first pending load, a
    // changed byte, or a poll.
    RotanCommandBytes NextCommand();

    CorvelNetLink Link;
    bool Waiting = false;
    std::int32_t RequestDelay = 200;
    std::uint32_t LastRequest = 0;
    RotanState State;
    std::int32_t BackOff = 0;
    std::array<bool, kRotanCounters> PendingReset{};
    std::array<bool, kRotanCounters> PendingLoad{};
};

} // namespace mx
