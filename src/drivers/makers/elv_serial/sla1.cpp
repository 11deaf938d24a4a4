/*
 * Takes in measurement frames that the device sends unasked and shows their values on four pins.
 * Sla1Frames is fed byte by byte and keeps its state between calls, so a frame may be spread over
 * several steps; the port sets a pin when a frame is complete.
 */
#include "drivers/makers/elv_serial/sla1.h"

#include "core/property_page.h"
#include "core/registry.h"
#include "io/serial/serial_box.h"

namespace mx {

MX_CLASS_IMPL(TELV_SLA1DInPort)
MX_CLASS_IMPL(TELV_SLA1)

namespace {

constexpr std::uint8_t kStart = 2;
constexpr std::uint8_t kEnd = 3;
constexpr std::uint8_t kEscape = 16;
constexpr std::size_t kFrameLength = 8;
// Start, channel, two spare bytes, four value bytes and the end: a buffer this long without its end is noise.
constexpr std::size_t kLongestFrame = 9;

} // namespace

std::optional<std::pair<int, Extended>> Sla1Frames::Feed(std::uint8_t byte)
{
    std::optional<std::pair<int, Extended>> result;
    // A byte after an escape is stored whatever its value, so a 3 there does not end the frame.
    const bool escaped = m_previous == kEscape;
    if (byte != kEscape || escaped)
        m_frame += char(byte);
    // A proper frame has its end as the ninth byte. Nine bytes without one are dropped and
    // counted, which also keeps the buffer bounded.
    if ((byte != kEnd || escaped) && m_frame.size() >= kLongestFrame) {
        m_frame.clear();
        ++m_dropped;
    }
    if (byte == kEnd && !escaped) {
        // Index 7 is read below, hence the minimum length. Stray bytes ahead of the start make the
        // frame fail here, and clearing at the end byte lines up the next one.
        if (m_frame.size() >= kFrameLength && std::uint8_t(m_frame[0]) == kStart) {
            const int channel = std::uint8_t(m_frame[1]);
            const auto at = [&](std::size_t i) { return std::uint32_t(std::uint8_t(m_frame[i])); };
            // Bytes D2 04 00 00 give 1234, shown as 12.34; four FF give -1, shown as -0.01.
            const auto value = std::int32_t(at(4) | (at(5) << 8) | (at(6) << 16) | (at(7) << 24));
            if (channel <= 3)
                result = std::pair{channel, Extended(value) / 100};
        }
        m_frame.clear();
    }
    m_previous = byte;
    return result;
}

void TELV_SLA1DInPort::Create()
{
    inherited::Create();
    Name = LangText("Digitaleingänge", "Digital inputs", "Entrées digitales");
    FreePins();
    for (int n = 1; n <= 4; ++n) {
        const std::string k = std::to_string(n);
        AddPin(LangText(("Eingang " + k).c_str(), ("Input " + k).c_str(), ("Entrée " + k).c_str()), "SL" + k, 0,
               kHigh, false);
    }
    SetIsInput(true);
}

void TELV_SLA1DInPort::MachEsJetzt()
{
    // Empties the receive queue in one step; if a channel comes more than once, its last value
    // stays.
    for (int byte = ReceiveByte(comm.get()); byte >= 0; byte = ReceiveByte(comm.get()))
        if (const auto value = Frames.Feed(std::uint8_t(byte)))
            Pin(value->first).SetValue(value->second);
    ReceiveDrops += Frames.TakeDropped();
}

void TELV_SLA1::Create()
{
    inherited::Create();
    Name = "ELV SLA1";
    FreePorts();
    AddPort<TELV_SLA1DInPort>();
    BuildFlatPinList();
}

void TELV_SLA1::ConfigurePort()
{
    ConfigureFixedLine(*this, FixedLine{});
    SharedComPort()->SetMultimeter(true);
}

void TELV_SLA1::getKonfigData()
{
    // Calls the TIOInterface version directly, so the caption comes ahead of the serial rows.
    TIOInterface::getKonfigData();
    if (Dialog)
        Dialog->AddCaptionRow("BAUDRATE => 9600");
    addSerialRows();
}

void TELV_SLA1::writeToStream(TWriter& w)
{
    WriteBoxRecord(*this, w);
}

void TELV_SLA1::readFromStream(TReader& r)
{
    ReadBoxRecord(*this, r);
}

void RegisterElvSla1()
{
    RegisterClass<TELV_SLA1>();
}

} // namespace mx
