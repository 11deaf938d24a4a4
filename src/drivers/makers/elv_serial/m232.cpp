/*
 * Runs an eight-line digital and six-channel analogue module by request and acknowledge over a
 * serial line. TM232 calls one of its three ports per step, chosen by Phase; the port sends its
 * command, sets Waiting and in later steps takes in the answer until the ACK clears the flag,
 * which lets the device go on to the next phase. The device owns the direction table: it sorts the
 * pins into the two digital ports by it and hands each of them a copy at run start.
 */
#include "drivers/makers/elv_serial/m232.h"

#include <cstdio>

#include "core/byteseq.h"
#include "core/property_page.h"
#include "core/registry.h"
#include "core/stream.h"
#include "core/translation.h"
#include "drivers/cards/ports/port_io_device.h"
#include "drivers/makers/elv_serial/frame_box.h"
#include "drivers/makers/elv_serial/line_adc.h"
#include "drivers/makers/elv_serial/sla1.h"
#include "io/pin_edit.h"
#include "io/pin_layout.h"
#include "io/serial/serial_box.h"

namespace mx {

MX_CLASS_IMPL(TM232DOutPort)
MX_CLASS_IMPL(TM232DInPort)
MX_CLASS_IMPL(TM232AInPort)
MX_CLASS_IMPL(TM232)

namespace {

constexpr std::uint8_t kAck = 0x06;
constexpr FixedLine kLine{TBaudRate::br2400, TParity::None, TDataBits::_8, TStopBits::_1};

// True once the command went to the driver; a command that did not leave is not waited for.
bool Send(TCate* port, const std::string& body)
{
    const std::string frame = M232Command(body);
    return port && port->Write(frame) == int(frame.size());
}

// Collects one reply character (the text is bounded; a module talking on without ACK loses the rest);
// true when the ACK arrived.
bool Collect(TCate* port, std::string& reply)
{
    const int b = ReceiveByte(port);
    if (b < 0)
        return false;
    if (reply.size() < kM232ReplyLimit)
        reply += char(b);
    return b == kAck;
}

} // namespace

std::string M232Command(const std::string& body)
{
    return char(0x01) + body + char(0x0D);
}

// ---- ports -------------------------------------------------------------------------------------------------

void TM232DOutPort::Create()
{
    inherited::Create();
    Name = LangText("Digitalausgänge", "Digital outputs", "Sorties digitales");
    FreePins();
    SetIsInput(false);
    Directions.fill(true);
}

std::uint8_t TM232DOutPort::OutputByte() const
{
    std::uint8_t byte = 0xFF;
    int next = 0;
    for (int n = 0; n < kM232Lines; ++n) {
        if (Directions[std::size_t(n)])
            continue;
        if (next < GetPinCount() && Pin(next).GetValue() <= kThreshold)
            byte = std::uint8_t(byte & ~(1u << n));
        ++next;
    }
    return byte;
}

void TM232DOutPort::MachEsJetzt()
{
    // While waiting, a step takes one byte and drops it unless it is the ACK. No new command goes
    // out before that.
    if (Waiting) {
        if (ReceiveByte(comm.get()) == kAck)
            Waiting = false;
        return;
    }
    // Room for two digits and the closing zero; a byte 0xF7 is sent as "WF7". The command goes out
    // in each output phase, whether or not the byte has changed.
    char hex[3];
    std::snprintf(hex, sizeof hex, "%02X", OutputByte());
    Waiting = Send(comm.get(), std::string("W") + hex);
}

void TM232DInPort::Create()
{
    inherited::Create();
    Name = LangText("Digitaleingänge", "Digital inputs", "Entrées digitales");
    FreePins();
    SetIsInput(true);
    Directions.fill(true);
}

void TM232DInPort::MachEsJetzt()
{
    if (!Waiting) {
        Waiting = Send(comm.get(), "w");
        Reply.clear();
        return;
    }
    if (!Collect(comm.get(), Reply))
        return;
    const std::uint8_t value = HexByteToInt(Reply);
    int next = 0;
    for (int n = 0; n < kM232Lines; ++n) {
        if (!Directions[std::size_t(n)])
            continue;
        if (next < GetPinCount())
            Pin(next).SetValue((value >> n) & 1 ? kHigh : kLow);
        ++next;
    }
    Waiting = false;
}

void TM232AInPort::Create()
{
    inherited::Create();
    Name = LangText("Analogeingänge", "Analogue inputs", "Entrées analogiques");
    FreePins();
    for (int n = 0; n < kM232Channels; ++n) {
        const std::string tail = std::to_string(n) + "-Pin " + std::to_string(n + 1);
        TPin& pin = AddPin(LangText(("Analog " + tail).c_str(), ("Analogue " + tail).c_str(),
                                    ("Analogique " + tail).c_str()),
                           "AN" + std::to_string(n), 0, 5.0L, true);
        pin.RawMin = 0;
        pin.RawMax = 1024;
    }
    SetIsInput(true);
}

void TM232AInPort::SimStart()
{
    TIOPort::SimStart();
    Channel = 0;
    Waiting = false;
    Send(comm.get(), "M0");
}

void TM232AInPort::MachEsJetzt()
{
    if (!Waiting) {
        // The channel is sent as a single digit, which holds for 0 to 5.
        Waiting = Send(comm.get(), std::string("a") + char('0' + Channel));
        Reply.clear();
        return;
    }
    if (!Collect(comm.get(), Reply))
        return;
    Waiting = false;
    // The first character is the high digit and the next two are the low byte, so "2FF" gives 2 *
    // 256 + 255 = 767. The start is capped at the reply's length because substr throws beyond it.
    const int low = HexByteToInt(Reply.substr(std::min<std::size_t>(1, Reply.size()), 2));
    const int high = HexByteToInt(Reply.substr(0, 1));
    if (Channel < GetPinCount())
        Pin(Channel).SetRawValue(std::uint16_t(high * 256 + low));
    // One channel is read per analogue phase, so a pin is refreshed once in six rounds of the
    // device. The channel moves on even if it has no pin.
    Channel = (Channel + 1) % kM232Channels;
}

// ---- the device --------------------------------------------------------------------------------------------

void TM232::Create()
{
    inherited::Create();
    Name = "M232-Interface";
    GeneralHelpTopic = true;
    FreePorts();
    // The order of the ports is fixed: Phase is used as an index into Ports, and the casts
    // elsewhere expect outputs at 0, digital inputs at 1 and analogue inputs at 2.
    AddPort<TM232DOutPort>();
    AddPort<TM232DInPort>();
    AddPort<TM232AInPort>();
    Directions.fill(true);
    SetDirections(Directions);
    Phase = 1;
}

// Adding the pins in line order makes a port's first pin the lowest line of its direction;
// OutputByte and the input port count on this when they match pins to bits. The copies of the
// table inside the ports are not changed here but in SimStart.
void TM232::SetDirections(const M232Directions& directions)
{
    Directions = directions;
    TIOPort& in = *Ports[1];
    TIOPort& out = *Ports[0];
    // A line that changes its direction moves to the other port with what the user gave it.
    RebuildPins({&in, &out}, [&] {
        for (int n = 0; n < kM232Lines; ++n) {
            TIOPort& port = Directions[std::size_t(n)] ? in : out;
            port.AddPin("Digital I/O " + std::to_string(n), "I0" + std::to_string(n), 0, kHigh, false);
        }
        in.SetIsInput(true);
        out.SetIsInput(false);
    });
    BuildFlatPinList();
}

void TM232::RebuildDirectionPins()
{
    // Starting from the current table keeps the direction of a line that has no row.
    M232Directions directions = Directions;
    for (int n = 0; n < kM232Lines; ++n)
        if (DirectionRows[std::size_t(n)])
            directions[std::size_t(n)] = DirectionRows[std::size_t(n)]->ItemIndex == 0;
    SetDirections(directions);
    SetPortliste(PortList(*this));
}

void TM232::getKonfigData()
{
    inherited::getKonfigData(); // snapshot, pins panel, "COM" row
    DirectionRows.fill(nullptr);
    m_editedDirections = false;
    // The order gives the index its meaning: 0 is input and 1 is output, both here and where the
    // rows are read back.
    if (m_directionItems.empty())
        m_directionItems = {Translate("Eingang"), Translate("Ausgang")};
    SetPortliste(PortList(*this));
    // Direction rows are offered only while the device is neither compiled nor running. The flag
    // tells ApplyConfig whether DialogChoices belongs to this page.
    if (Dialog && !EditCompiled && !EditRunning) {
        m_editedDirections = true;
        Dialog->AddCaptionRow("I/O (" + Translate("Digital") + ")");
        for (int n = 0; n < kM232Lines; ++n) {
            DialogChoices[std::size_t(n)] = Directions[std::size_t(n)] ? 0 : 1;
            TComboProp* row = Dialog->AddComboRow(Translate("Digital") + " " + std::to_string(n),
                                                  DialogChoices[std::size_t(n)], m_directionItems, 130);
            row->OnChange = [this](TProp&) { RebuildDirectionPins(); };
            DirectionRows[std::size_t(n)] = row;
        }
    }
    SetPortliste(PortList(*this));
}

void TM232::ApplyConfig()
{
    inherited::ApplyConfig();
    // The row pointers belong to the page, so they are cleared along with its end.
    DirectionRows.fill(nullptr);
    if (m_editedDirections) {
        M232Directions directions;
        for (int n = 0; n < kM232Lines; ++n)
            directions[std::size_t(n)] = DialogChoices[std::size_t(n)] == 0;
        // The rows' change events already rebuilt the pins the same way; this keeps them in step when
        // the page was applied without them.
        if (directions != Directions || Ports[1]->GetPinCount() + Ports[0]->GetPinCount() != kM232Lines)
            SetDirections(directions);
    }
    m_editedDirections = false;
    BuildFlatPinList();
}

void TM232::SimStart()
{
    inherited::SimStart();
    // The digital ports start with all lines as inputs, so without these copies OutputByte would
    // stay at 0xFF. They must be in place before the first step.
    static_cast<TM232DOutPort&>(*Ports[0]).Directions = Directions;
    static_cast<TM232DInPort&>(*Ports[1]).Directions = Directions;
    ClearPins();
}

// Forgets an ACK still being awaited, so that the next step sends a fresh output command. The
// reply texts can stay, as each new request clears its own.
void TM232::ClearPins()
{
    Phase = 0;
    static_cast<TM232DOutPort&>(*Ports[0]).Waiting = false;
    static_cast<TM232DInPort&>(*Ports[1]).Waiting = false;
    static_cast<TM232AInPort&>(*Ports[2]).Waiting = false;
}

void TM232::MachEsJetzt()
{
    if (SharedComPort()->Port() == 0)
        return;
    Ports[std::size_t(Phase)]->MachEsJetzt();
    bool waiting = false;
    switch (Phase) {
    case 0:
        waiting = static_cast<TM232DOutPort&>(*Ports[0]).Waiting;
        break;
    case 1:
        waiting = static_cast<TM232DInPort&>(*Ports[1]).Waiting;
        break;
    default:
        waiting = static_cast<TM232AInPort&>(*Ports[2]).Waiting;
        break;
    }
    // A command that could not be sent leaves Waiting false, so the turn passes on instead of
    // stalling. A missing ACK holds the phase where it is.
    if (!waiting)
        Phase = (Phase + 1) % 3;
}

void TM232::writeToStream(TWriter& w)
{
    WriteBoxRecord(*this, w);
    // Eight booleans follow the box record, in line order; readFromStream must take them in the
    // same order.
    for (bool input : Directions)
        w.WriteBoolean(input);
}

void TM232::readFromStream(TReader& r)
{
    ReadBoxRecord(*this, r);
    for (auto& input : Directions)
        input = r.ReadBoolean();
    // Ports whose stored pins do not fit the direction table get the table's pins.
    int inputs = 0;
    for (bool input : Directions)
        inputs += input ? 1 : 0;
    // Three inputs in the table, for example, call for three pins in port 1 and five in port 0.
    if (Ports[1]->GetPinCount() != inputs || Ports[0]->GetPinCount() != kM232Lines - inputs)
        SetDirections(Directions);
}

void TM232::ConfigurePort()
{
    ConfigureFixedLine(*this, kLine);
}

void RegisterElvSerialDevices()
{
    RegisterClass<TELVInterface>();
    RegisterClass<TCSI7002>();
    RegisterClass<TM232>();
    RegisterClass<TADS12>();
    RegisterClass<TADS12_API>();
    RegisterClass<TLTC2400>();
    RegisterElvSla1();
}

} // namespace mx
