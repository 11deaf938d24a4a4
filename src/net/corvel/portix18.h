#pragma once
// The Portix18 I/O module: lines B0..B5, C0..C5 and D2..D7 with a direction each, and six 10-bit analogue
// inputs. Both devices send the same 7-byte request (reference code; complemented direction registers of B,
// C, D; output registers) and read the 15-byte reply (inputs of B, C, D; six readings, high byte first):
//   TZetrix_Multi         "Pondra / Portix18", the USB module on its virtual COM port (57600 8N1); the reply
//                         is gathered one byte per step.
//   TZetrix_Portix18_NET  "Corvel / Portix18", the network module over UDP ("TXDATA" transfer). The first
//                         request of a run writes every line; later ones write the lines whose output or
//                         direction the module has not confirmed yet (its reply counts), or read only (byte 0
//                         bit 7, 24-byte reply that also gives the module's directions) when there is none or
//                         writing is prohibited. The reply is read in the step after the request. A failed
//                         exchange waits 20 s more, and the next request writes every line again.

#include <array>
#include <string>

#include "io/output_record.h"
#include "io/serial/serial_interface.h"
#include "net/corvel/corvel_link.h"

namespace mx {

// Port indexes of both devices.
enum PortixPort : int { kPortixReadB = 0, kPortixWriteB = 3, kPortixDirB = 6, kPortixAdc = 9 };

// Builds a digital port from its code letter: 'B', 'C', 'D' read ports; 'H', 'I', 'J' write ports; 'K', 'L',
// 'M' direction ports of B, C, D.
void BuildPortixCodePort(TIOPort& port, char code);
// The six analogue inputs "ADC 0".."ADC 5" (raw 0..1023, 0..max V).
void BuildPortixAdcPort(TIOPort& port, Extended max);
// Six readings, high byte first from `data` on (or low byte first), as value = reading / 1023 × refMv / 1000.
void ApplyAdcReadings(TIOPort& port, const std::uint8_t* data, bool highFirst, std::int32_t refMv);
// Input lines B, C and D (D at bits 2..7) into three read ports.
void ApplyPortixInputs(TIOPort& b, TIOPort& c, TIOPort& d, const std::uint8_t* bytes);

class TZetrix_MultiDigitalPort : public TSerialPort {
    MX_CLASS(TZetrix_MultiDigitalPort, TSerialPort)
};
class TZetrix_MultiAInPort : public TSerialPort {
    MX_CLASS(TZetrix_MultiAInPort, TSerialPort)
};
class TZetrix_Portix18_NET_DIO : public TIOPort {
    MX_CLASS(TZetrix_Portix18_NET_DIO, TIOPort)
};
class TZetrix_Portix18_NET_AIN : public TIOPort {
    MX_CLASS(TZetrix_Portix18_NET_AIN, TIOPort)
};

class TZetrix_Multi : public TSerialInterface {
    MX_CLASS(TZetrix_Multi, TSerialInterface)
public:
    static constexpr int kReplySize = 15;
    // A reply still incomplete after this long is given up: the port is purged and the next request sent.
    static constexpr std::uint32_t kReplyTimeoutMs = 3000;

    void Create() override;
    void ConfigurePort() override;
    void getKonfigData() override;
    void writeToStream(TWriter& writer) override;
    void readFromStream(TReader& reader) override;
    void SimStart() override;
    void MachEsJetzt() override;
    AnsiString Praefix() const override { return "Pondra"; }
    AnsiString BiboName() const override { return "Pondra / Portix18"; }
    AnsiString Beschriftung() const override { return "Pondra / Portix18"; }

    // The request from the pins.
    std::array<std::uint8_t, 7> BuildRequest();
    void ApplyReply(const std::uint8_t* reply);

    std::string Received;
    bool Waiting = false;
    std::int32_t RequestDelay = 0;
    std::uint32_t LastRequest = 0;
    std::int32_t RefSource = 2;
    std::int32_t RefVoltage = 1100;

private:
    std::uint32_t m_sentTick = 0;
};

class TZetrix_Portix18_NET : public TIOInterface {
    MX_CLASS(TZetrix_Portix18_NET, TIOInterface)
public:
    static constexpr int kReplySize = 15;
    static constexpr int kReadOnlyReplySize = 24;

    void Create() override;
    void getKonfigData() override;
    void ApplyConfig() override;
    void writeToStream(TWriter& writer) override;
    void readFromStream(TReader& reader) override;
    void SimStart() override;
    void MachEsJetzt() override;
    AnsiString Praefix() const override { return "Corvel"; }
    AnsiString BiboName() const override { return "Corvel / Portix18"; }
    AnsiString Beschriftung() const override { return "Corvel / Portix18"; }

    // The next request from the pins and the bookkeeping (sets ReadOnly and NoChange).
    std::array<std::uint8_t, 7> BuildRequest();
    void ApplyReply(const std::uint8_t* reply, int size);

    CorvelNetLink Link;
    bool Waiting = false;
    std::int32_t RequestDelay = 200;
    std::uint32_t LastRequest = 0;
    std::int32_t RefSource = 2;
    std::int32_t RefVoltage = 1100;
    std::int32_t BackOff = 0;
    bool ProhibitWrite = true;
    bool NoChange = false;
    bool ReadOnly = false;
    // The module's directions as last reported (a set bit is an input, module bit positions: D at 2..7).
    std::array<std::uint8_t, 3> KnownDirections{};
    bool Known = false;
    // What the module confirmed per group (module bit positions): output bits and directions (a set bit is
    // an input). Unknown at run start and after an exchange that failed.
    std::array<SentRecord<std::uint8_t>, 3> SentOutputs, SentDirections;

private:
    // The pins' output and direction bits the last write request carried, taken when its reply comes.
    std::array<std::uint8_t, 3> m_requestOutputs{}, m_requestDirections{};
    void forgetModule();
};

} // namespace mx
