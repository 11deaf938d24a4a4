#pragma once
// The ELV M232: 8 digital lines whose direction the user chooses line by line and 6 analogue inputs, at
// 2400 baud 8N1. Commands are SOH … CR; the module answers each with ACK, preceded by hexadecimal digits when
// it returns data. The device runs outputs, digital inputs and one analogue channel in turn; a phase ends
// only when its ACK arrived.

#include <array>
#include <cstdint>
#include <string>
#include <vector>

#include "io/serial/serial_interface.h"

namespace mx {

class TComboProp;

constexpr int kM232Lines = 8;
constexpr int kM232Channels = 6;
constexpr std::size_t kM232ReplyLimit = 10;

// true = the line is an input.
using M232Directions = std::array<bool, kM232Lines>;

// The command frame SOH, body, CR.
std::string M232Command(const std::string& body);

class TM232DOutPort : public TSerialDOutPort {
    MX_CLASS(TM232DOutPort, TSerialDOutPort)
public:
    void Create() override;
    void MachEsJetzt() override;
    // The output byte: input lines 1, each output line from its pin in line order.
    std::uint8_t OutputByte() const;
    M232Directions Directions{};
    bool Waiting = false;
};

class TM232DInPort : public TSerialDInPort {
    MX_CLASS(TM232DInPort, TSerialDInPort)
public:
    void Create() override;
    void MachEsJetzt() override;
    M232Directions Directions{};
    bool Waiting = false;
    std::string Reply;
};

class TM232AInPort : public TSerialPort {
    MX_CLASS(TM232AInPort, TSerialPort)
public:
    void Create() override;
    void MachEsJetzt() override;
    void SimStart() override; // channel 0 and the analogue start command
    bool Waiting = false;
    int Channel = 0;
    std::string Reply;
};

class TM232 : public TSerialInterface {
    MX_CLASS(TM232, TSerialInterface)
public:
    void Create() override;
    void MachEsJetzt() override;
    void ClearPins() override; // phase 0 and no ACK awaited
    void getKonfigData() override;
    void ApplyConfig() override;
    void SimStart() override;
    void writeToStream(TWriter& writer) override;
    void readFromStream(TReader& reader) override;
    void ConfigurePort() override;
    AnsiString Praefix() const override { return "M232-"; }
    AnsiString BiboName() const override { return "ELV - M232"; }
    AnsiString Beschriftung() const override { return "ELV - M232"; }

    // Puts each line's pin into the port of its direction, in line order.
    void SetDirections(const M232Directions& directions);
    // From the direction rows of the open page (their current items, before OK).
    void RebuildDirectionPins();

    M232Directions Directions;
    std::int32_t Phase = 1; // 0 outputs, 1 digital inputs, 2 analogue input
    // Page state: 0 = input, 1 = output.
    std::array<int, kM232Lines> DialogChoices{};
    std::array<TComboProp*, kM232Lines> DirectionRows{};

private:
    bool m_editedDirections = false;
    std::vector<AnsiString> m_directionItems;
};

void RegisterElvSerialDevices();

} // namespace mx
