#pragma once
// ChromoFlex RGB controllers take USP3 frames (9600 8N1): 202, a 3-byte address, the data length (2 bytes),
// the command, the data and a CRC-16 (Modbus polynomial, high byte first). After the start byte, 202 and 203
// are escaped as 203, 0 and 203, 1. One frame goes out on each falling Clock.

#include <cstdint>
#include <optional>
#include <string>

#include "io/output_record.h"
#include "io/serial/serial_interface.h"

namespace mx {

// The largest data string a frame carries; a longer one is refused rather than cut.
constexpr std::size_t kUsp3MaxData = 992;

// The frame as it goes on the line (escaped), or nothing when the data is too long.
std::optional<std::string> Usp3Frame(std::uint32_t address, std::uint8_t command, const std::string& data);

class TChromoFlexOutPort : public TSerialPort {
    MX_CLASS(TChromoFlexOutPort, TSerialPort)
public:
    void Create() override;
    void SimStart() override;
    void MachEsJetzt() override;
    RunEdge Clock;
};

class TChromoFlex : public TSerialInterface {
    MX_CLASS(TChromoFlex, TSerialInterface)
public:
    void Create() override;
    void writeToStream(TWriter& writer) override;
    void readFromStream(TReader& reader) override;
    void ConfigurePort() override;
    AnsiString Praefix() const override { return "USP3-"; }
    AnsiString BiboName() const override { return "ChromoFlex"; }
    AnsiString Beschriftung() const override { return "ChromoFlex"; }
};

void RegisterChromoFlexDevices();

} // namespace mx
