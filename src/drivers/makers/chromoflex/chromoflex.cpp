/*
 * Turns four input pins into one USP3 frame per falling clock and sends it byte by byte on the
 * shared serial port. The port's step watches the clock, limits the numbers to their field widths
 * and hands them to Usp3Frame, which builds, checksums and escapes the bytes. The device class
 * sets up the port, the line and the stored COM number.
 */
#include "drivers/makers/chromoflex/chromoflex.h"

#include "core/registry.h"
#include "core/stream.h"
#include "io/device_helpers.h"
#include "io/serial/serial_box.h"
#include "platform/rounding.h"

namespace mx {

MX_CLASS_IMPL(TChromoFlexOutPort)
MX_CLASS_IMPL(TChromoFlex)

namespace {

constexpr std::uint8_t kStart = 202;
constexpr std::uint8_t kEscape = 203;
// Pin indices: Create has to add the pins in this order.
enum { kAddress, kCommand, kData, kClock };

// Limits before converting, so a value past its field does not wrap: a command of 300 gives 255,
// where a plain cast to a byte would give 44.
std::int64_t Clamped(Extended value, std::int64_t top)
{
    if (value < 0)
        return 0;
    if (value > Extended(top))
        return top;
    return RoundEven(value);
}

} // namespace

std::optional<std::string> Usp3Frame(std::uint32_t address, std::uint8_t command, const std::string& data)
{
    if (data.size() > kUsp3MaxData)
        return std::nullopt;
    std::string frame;
    frame += char(kStart);
    frame += char(address >> 16);
    frame += char(address >> 8);
    frame += char(address);
    frame += char(data.size() >> 8);
    frame += char(data.size());
    frame += char(command);
    frame += data;
    // The CRC covers the unescaped bytes, start byte and length included, so it is taken before
    // the escaping below.
    std::uint16_t crc = 0xFFFF;
    for (char c : frame)
        Crc16Step(std::uint8_t(c), crc);
    frame += char(crc >> 8);
    frame += char(crc);
    std::string line(1, char(kStart));
    // Starts at 1 to leave the start byte bare; length and CRC bytes are escaped like the rest. A
    // bare 202 on the line is therefore a frame start and nothing else.
    for (std::size_t i = 1; i < frame.size(); ++i) {
        const auto b = std::uint8_t(frame[i]);
        if (b == kStart || b == kEscape) {
            line += char(kEscape);
            line += char(b - kStart);
        } else {
            line += char(b);
        }
    }
    return line;
}

void TChromoFlexOutPort::Create()
{
    inherited::Create();
    Name = "USP3 frame";
    FreePins();
    AddPin("Address", "ADR", 0, 16777215, false);
    AddPin("Command", "CMD", 0, 255, false);
    AddPin("Data string", "$DTA", 0, 0, false);
    AddPin("Clock", "CLK", 0, kHigh, false);
    SetIsInput(false);
}

void TChromoFlexOutPort::SimStart()
{
    inherited::SimStart();
    Clock.Reset();
}

void TChromoFlexOutPort::MachEsJetzt()
{
    if (!comm || comm->Port() == 0)
        return;
    // A fall within this run sends a frame; the level the run starts with is only remembered.
    if (Clock.Feed(Pin(kClock).IsHigh()) != RunEdge::Falling)
        return;
    const auto frame = Usp3Frame(std::uint32_t(Clamped(Pin(kAddress).GetValue(), 16777215)),
                                 std::uint8_t(Clamped(Pin(kCommand).GetValue(), 255)), getStringInput(kData));
    // The clock edge is used up by now, so refused data is not tried again before the next fall.
    if (!frame)
        return;
    for (char c : *frame)
        SendByte(comm.get(), std::uint8_t(c));
}

void TChromoFlex::Create()
{
    inherited::Create();
    Name = "ChromoFlex";
    FreePorts();
    AddPort<TChromoFlexOutPort>();
    BuildFlatPinList();
}

void TChromoFlex::ConfigurePort()
{
    ConfigureFixedLine(*this, FixedLine{});
    SharedComPort()->SetDozavIZI(false);
}

void TChromoFlex::writeToStream(TWriter& w)
{
    WriteComNumberRecord(*this, w);
}

void TChromoFlex::readFromStream(TReader& r)
{
    ReadComNumberRecord(*this, r);
}

void RegisterChromoFlexDevices()
{
    RegisterClass<TChromoFlex>();
}

} // namespace mx
