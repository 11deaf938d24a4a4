/*
 * Drives two serial boxes, TELVInterface and TCSI7002, through one framed protocol whose
 * differences sit in a FrameDialect. Each device alternates between an output phase and an input
 * phase kept in Phase. In a phase its port calls FrameOutput::Step or FrameInput::Step, which
 * sends a frame and then takes one byte per step until the EOT arrives. Waiting tells the device
 * whether the phase is still open; once it is false, Phase switches. No step blocks for an answer,
 * so a box that stays silent holds its phase.
 */
#include "drivers/makers/elv_serial/frame_box.h"

#include "core/translation.h"
#include "io/serial/serial_box.h"

namespace mx {

MX_CLASS_IMPL(TELVInterfaceDOutPort)
MX_CLASS_IMPL(TELVInterfaceDInPort)
MX_CLASS_IMPL(TELVInterface)
MX_CLASS_IMPL(TCSI7002DOutPort)
MX_CLASS_IMPL(TCSI7002DInPort)
MX_CLASS_IMPL(TCSI7002)

const FrameDialect kPcIoDialect{'C', "FG", true, 2};
// Carries one data byte and escapes by adding 0x10, where kPcIoDialect carries two and escapes by
// setting the top bit.
const FrameDialect kCsiDialect{'A', "DE", false, 1};

namespace {

constexpr std::uint8_t kSoh = 0x01;
constexpr std::uint8_t kEot = 0x04;
constexpr std::uint8_t kDle = 0x10;
// 38400 baud, odd parity, two stop bits.
constexpr FixedLine kLine{TBaudRate::br38400, TParity::Odd, TDataBits::_8, TStopBits::_2};

bool NeedsEscape(std::uint8_t b)
{
    return b == kSoh || b == kEot || b == kDle;
}

// Puts a DLE before a byte that would otherwise read as a control byte: 04 becomes 10 84 with
// orEscape and 10 14 without.
void AppendEscaped(std::string& out, const FrameDialect& d, std::uint8_t b)
{
    if (!NeedsEscape(b)) {
        out += char(b);
        return;
    }
    out += char(kDle);
    out += char(d.orEscape ? (b | 0x80) : (b + 0x10));
}

// Reverses AppendEscaped for the byte after a DLE: 84 with orEscape, or 14 without, gives 04. Any
// other second byte yields the DLE value itself.
std::uint8_t Unescape(const FrameDialect& d, std::uint8_t next)
{
    const std::uint8_t b = d.orEscape ? std::uint8_t(next & 0x7F) : std::uint8_t(next - 0x10);
    const bool known = d.orEscape ? (next & 0x80) != 0 && NeedsEscape(b) : next >= 0x10 && NeedsEscape(b);
    return known ? b : kDle;
}

// Each byte of a frame goes out with its own write; true once every byte went to the driver.
bool SendFrame(TCate* port, const std::string& frame)
{
    for (char c : frame)
        if (!SendByte(port, std::uint8_t(c)))
            return false;
    return true;
}

std::string RequestFrame(const FrameDialect& d)
{
    return std::string{char(kSoh), d.request[0], d.request[1], char(kEot)};
}

// Numbers the pins from first. A pinOffset of zero or more also adds the connector pin to the
// name: offset 15 makes B0 end in " - Pin 15"; a negative one leaves it out.
void AddPins(TIOPort& port, const AnsiString& stem, const char* label, int first, int count, int pinOffset)
{
    for (int n = 0; n < count; ++n) {
        const int k = first + n;
        AnsiString name = stem + std::to_string(k);
        if (pinOffset >= 0)
            name += " - Pin " + std::to_string(k + pinOffset);
        port.AddPin(name, label + std::to_string(k), 0, kHigh, false);
    }
}

void BuildPcIoPins(TIOPort& port, const AnsiString& word, char prefix)
{
    port.FreePins();
    AddPins(port, Translate(word) + " A", (std::string(1, prefix) + "A").c_str(), 0, 8, 2);
    AddPins(port, Translate(word) + " B", (std::string(1, prefix) + "B").c_str(), 0, 8, 15);
}

} // namespace

// Sends the low data byte first. The check byte is the XOR of SOH, command and data before
// escaping, and is escaped itself: kCsiDialect with word 4 gives 01 41 10 14 44 04.
std::string SetOutputsFrame(const FrameDialect& d, std::uint16_t word)
{
    std::string frame{char(kSoh), d.setCommand};
    std::uint8_t check = kSoh ^ std::uint8_t(d.setCommand);
    for (int k = 0; k < d.dataBytes; ++k) {
        const auto b = std::uint8_t(word >> (8 * k));
        check ^= b;
        AppendEscaped(frame, d, b);
    }
    AppendEscaped(frame, d, check);
    frame += char(kEot);
    return frame;
}

std::vector<std::uint8_t> DecodeReply(const FrameDialect& d, const std::string& reply)
{
    std::vector<std::uint8_t> bytes;
    // Starts behind the first byte of the reply and stops after d.dataBytes values; what follows
    // them is not looked at.
    std::size_t pos = 1;
    while (int(bytes.size()) < d.dataBytes && pos < reply.size()) {
        const auto c = std::uint8_t(reply[pos]);
        if (c != kDle) {
            bytes.push_back(c);
            pos += 1;
            continue;
        }
        if (pos + 1 >= reply.size())
            break; // the escape lost its second character
        bytes.push_back(Unescape(d, std::uint8_t(reply[pos + 1])));
        pos += 2;
    }
    return bytes;
}

// Sends the word if it is due, and in later steps waits for the EOT. With nothing to send Waiting
// stays false, so the device can go on to its inputs in the same step.
void FrameOutput::Step(TCate* port, const FrameDialect& d, std::uint16_t word)
{
    if (!Waiting) {
        // A frame that did not leave is not waited for: the next output phase sends it again.
        Sent.Update(word, [&](std::uint16_t w) {
            Waiting = SendFrame(port, SetOutputsFrame(d, w));
            return Waiting;
        });
        return;
    }
    // Takes one byte per step; a byte other than EOT is dropped and the wait goes on.
    if (ReceiveByte(port) == kEot)
        Waiting = false;
}

void FrameInput::Step(TCate* port, const FrameDialect& d, TIOPort& pins)
{
    if (!Waiting) {
        // A request that did not leave is not waited for: the next input phase asks again.
        Waiting = SendFrame(port, RequestFrame(d));
        return;
    }
    const int b = ReceiveByte(port);
    // A negative result means that no byte was there, so the next step looks again.
    if (b < 0)
        return;
    if (b != kEot) {
        // A box talking on without its EOT fills the bounded text; the rest waits for the EOT.
        if (Reply.size() < kFrameReplyLimit)
            Reply += char(b);
        return;
    }
    // Data bytes the reply did not carry leave their inputs as they were.
    const std::vector<std::uint8_t> bytes = DecodeReply(d, Reply);
    for (std::size_t k = 0; k < bytes.size(); ++k)
        for (int bit = 0; bit < 8; ++bit) {
            // Byte 0 fills pins 0 to 7 and byte 1 pins 8 to 15: bit 3 of byte 1 sets pin 11.
            const int i = int(k) * 8 + bit;
            if (i < pins.GetPinCount())
                pins.Pin(i).SetValue((bytes[k] >> bit) & 1 ? kHigh : kLow);
        }
    Waiting = false;
    Reply.clear();
}

// ---- PC-IO 16 ----------------------------------------------------------------------------------------------

void TELVInterfaceDOutPort::Create()
{
    inherited::Create();
    Name = LangText("Digitalausgänge", "Digital outputs", "Sorties digitales");
    BuildPcIoPins(*this, "Ausgang", 'O');
    SetIsInput(false);
}

void TELVInterfaceDOutPort::MachEsJetzt()
{
    Link.Step(comm.get(), kPcIoDialect, ReadWord16());
}

void TELVInterfaceDOutPort::SimStart()
{
    // Calls TIOPort directly, past the start code of the immediate base class.
    TIOPort::SimStart();
    // The box's EOT to the reset ends the first output phase; a reset that did not leave is not waited for.
    Link.Waiting = SendFrame(comm.get(), std::string{char(kSoh), 'S', 'R', char(kEot)});
}

void TELVInterfaceDInPort::Create()
{
    inherited::Create();
    Name = LangText("Digitaleingänge", "Digital inputs", "Entrées digitales");
    BuildPcIoPins(*this, "Eingang", 'I');
    SetIsInput(true);
}

void TELVInterfaceDInPort::MachEsJetzt()
{
    Link.Step(comm.get(), kPcIoDialect, *this);
}

void TELVInterface::Create()
{
    inherited::Create();
    Name = "ELV PC-IO Interface";
    GeneralHelpTopic = true;
    // Drops ports made by the base class, so that the outputs get index 0 and the inputs index 1,
    // which the casts in SimStart and MachEsJetzt rely on.
    FreePorts();
    AddPort<TELVInterfaceDOutPort>();
    AddPort<TELVInterfaceDInPort>();
    BuildFlatPinList();
    Phase = 1;
}

void TELVInterface::SimStart()
{
    Phase = 0;
    static_cast<TELVInterfaceDInPort&>(*Ports[1]).Link.Waiting = false;
    // Makes the current word go out again in the new run. The output link's Waiting is not touched
    // here, because the port's own SimStart sets it when it sends the reset.
    static_cast<TELVInterfaceDOutPort&>(*Ports[0]).Link.Sent.Forget();
    inherited::SimStart();
}

void TELVInterface::MachEsJetzt()
{
    if (SharedComPort()->Port() == 0)
        return;
    if (Phase == 0) {
        auto& out = static_cast<TELVInterfaceDOutPort&>(*Ports[0]);
        out.MachEsJetzt();
        // Phase changes only when the link is done; a frame still waiting for its EOT keeps the
        // outputs in turn.
        if (!out.Link.Waiting)
            Phase = 1;
    } else {
        auto& in = static_cast<TELVInterfaceDInPort&>(*Ports[1]);
        in.MachEsJetzt();
        if (!in.Link.Waiting)
            Phase = 0;
    }
}

void TELVInterface::writeToStream(TWriter& w)
{
    WriteBoxRecord(*this, w);
}

void TELVInterface::readFromStream(TReader& r)
{
    ReadBoxRecord(*this, r);
}

void TELVInterface::ConfigurePort()
{
    ConfigureFixedLine(*this, kLine);
}

// ---- CSI 7002 ----------------------------------------------------------------------------------------------

void TCSI7002DOutPort::Create()
{
    inherited::Create();
    Name = Translate("Relais") + " 1-8";
    FreePins();
    for (int n = 1; n <= 8; ++n)
        AddPin(Translate("Relais") + " " + std::to_string(n), "R" + std::to_string(n), 0, kHigh, false);
    SetIsInput(false);
}

void TCSI7002DOutPort::MachEsJetzt()
{
    // Only eight relays exist, so the upper byte is masked off before the word is compared and
    // sent.
    Link.Step(comm.get(), kCsiDialect, ReadWord16() & 0xFF);
}

void TCSI7002DInPort::Create()
{
    inherited::Create();
    Name = Translate("Eingang") + " 1-8";
    FreePins();
    for (int n = 1; n <= 8; ++n)
        AddPin(Translate("Eingang") + " " + std::to_string(n), "IN" + std::to_string(n), 0, kHigh, false);
    SetIsInput(true);
}

void TCSI7002DInPort::MachEsJetzt()
{
    Link.Step(comm.get(), kCsiDialect, *this);
}

void TCSI7002::Create()
{
    inherited::Create();
    Name = "ELV-CSI 7002";
    FreePorts();
    AddPort<TCSI7002DOutPort>();
    AddPort<TCSI7002DInPort>();
    BuildFlatPinList();
    Phase = 0;
}

// Touches no pin: it resets both links to idle, forgets the word last sent and starts with the
// output phase.
void TCSI7002::ClearPins()
{
    auto& out = static_cast<TCSI7002DOutPort&>(*Ports[0]);
    out.Link.Waiting = false;
    out.Link.Sent.Forget();
    static_cast<TCSI7002DInPort&>(*Ports[1]).Link.Waiting = false;
    Phase = 0;
}

void TCSI7002::SimStart()
{
    inherited::SimStart();
    // Runs after the base start, so the first step of the run finds both links idle and sends the
    // relay byte.
    ClearPins();
}

void TCSI7002::MachEsJetzt()
{
    // No COM test: without a port the writes and reads do nothing.
    if (Phase == 0) {
        auto& out = static_cast<TCSI7002DOutPort&>(*Ports[0]);
        out.MachEsJetzt();
        if (!out.Link.Waiting)
            Phase = 1;
    } else {
        auto& in = static_cast<TCSI7002DInPort&>(*Ports[1]);
        in.MachEsJetzt();
        // Also false when the request could not be sent, so the outputs get their turn before the
        // inputs are asked again.
        if (!in.Link.Waiting)
            Phase = 0;
    }
}

void TCSI7002::writeToStream(TWriter& w)
{
    WriteBoxRecord(*this, w);
}

void TCSI7002::readFromStream(TReader& r)
{
    ReadBoxRecord(*this, r);
}

void TCSI7002::ConfigurePort()
{
    ConfigureFixedLine(*this, kLine);
}

} // namespace mx
