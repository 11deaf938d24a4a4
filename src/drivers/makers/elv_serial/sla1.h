#pragma once
// The ELV SLA1 (9600 8N1) sends frames by itself: 2, channel 0..3, two bytes, a signed 32-bit value
// (least significant byte first, hundredths) and 3 at the end. A 16 escapes the byte after it; a doubled 16
// stands for one 16, and an escaped 3 is data.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>

#include "io/serial/serial_interface.h"

namespace mx {

// The frame assembler; Feed gives (channel, value) for each complete frame of channel 0..3. A buffer holds at
// most one frame.
class Sla1Frames {
public:
    std::optional<std::pair<int, Extended>> Feed(std::uint8_t byte);
    void Reset()
    {
        m_frame.clear();
        m_previous = 0;
    }
    // Buffers dropped since the last call because they outgrew the longest frame without its end (noise).
    std::uint32_t TakeDropped() { return std::exchange(m_dropped, 0); }

private:
    std::string m_frame;
    std::uint8_t m_previous = 0;
    std::uint32_t m_dropped = 0;
};

class TELV_SLA1DInPort : public TSerialDInPort {
    MX_CLASS(TELV_SLA1DInPort, TSerialDInPort)
public:
    void Create() override;
    void MachEsJetzt() override;
    Sla1Frames Frames;
};

class TELV_SLA1 : public TSerialInterface {
    MX_CLASS(TELV_SLA1, TSerialInterface)
public:
    void Create() override;
    void getKonfigData() override;
    void writeToStream(TWriter& writer) override;
    void readFromStream(TReader& reader) override;
    void ConfigurePort() override;
    AnsiString Praefix() const override { return "SLA1-"; }
    AnsiString BiboName() const override { return "ELV SLA1"; }
    AnsiString Beschriftung() const override { return "ELV SLA1"; }
};

void RegisterElvSla1();

} // namespace mx
