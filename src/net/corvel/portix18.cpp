/*
 * Presents a module with three groups of six digital lines and six ADC channels as I/O ports, over
 * a COM port or a network link. Both devices share the port builders and reply decoders;
 * MachEsJetzt is their step: it sends a seven-byte request when one is due, and later steps
 * collect the reply and spread it over the pins. The serial device sends the full pin state in
 * each request. The network device remembers what the module confirmed, writes when a line differs
 * and otherwise polls with a longer reply that also reports directions. SimStart must run before
 * stepping, since it resets this exchange state.
 */
#include "net/corvel/portix18.h"

#include <exception>

#include "core/property_page.h"
#include "core/stream.h"
#include "core/translation.h"
#include "io/io_services.h"
#include "io/pin_edit.h"
#include "platform/clock.h"

namespace mx {

MX_CLASS_IMPL(TZetrix_MultiDigitalPort)
MX_CLASS_IMPL(TZetrix_MultiAInPort)
MX_CLASS_IMPL(TZetrix_Portix18_NET_DIO)
MX_CLASS_IMPL(TZetrix_Portix18_NET_AIN)
MX_CLASS_IMPL(TZetrix_Multi)
MX_CLASS_IMPL(TZetrix_Portix18_NET)

namespace {

constexpr int kGroups = 3;
constexpr int kStartDelayMs = 100;

// Group i's six pin bits in the module's bit positions (D at bits 2..7).
int groupShift(int group)
{
    return group == 2 ? 2 : 0;
}

std::uint8_t moduleBits(std::uint16_t pinBits, int group)
{
    return std::uint8_t(((pinBits & 0x3F) << groupShift(group)) & 0xFF);
}

// Ports are created in the order reads B, C, D, then writes, directions and the ADC. The kPortix
// indexes used with Ports.at depend on this order, so a new port must not be inserted between
// them.
template <class Digital, class Analog> void addPortixPorts(TIOInterface& device)
{
    device.FreePorts();
    for (char code : {'B', 'C', 'D', 'H', 'I', 'J', 'K', 'L', 'M'})
        BuildPortixCodePort(*device.AddPort<Digital>(), code);
    BuildPortixAdcPort(*device.AddPort<Analog>(), kHigh);
    device.OutputCount = 0;
    device.BuildFlatPinList();
    device.UpdatePorts();
}

void addAdcRows(TPropPage& page, std::int32_t& source, std::int32_t& voltage)
{
    page.AddCaptionRow("ADC VREF");
    page.AddComboRow("SOURCE", source, CorvelReferenceItems(), 120);
    page.AddSpinRow("VREF [mV] ", voltage, 0, 5300, 120);
}

} // namespace

// The position in the code string selects both properties: the quotient by 3 gives the kind, the
// remainder the letter. 'L' is at 7, so kind 2 and letter C, "Data Direction C". An unknown code
// returns before FreePins and leaves the port as it was.
void BuildPortixCodePort(TIOPort& port, char code)
{
    const AnsiString codes = "BCDHIJKLM";
    const std::size_t at = codes.find(code);
    if (at == AnsiString::npos)
        return;
    const int kind = int(at) / 3; // 0 read, 1 write, 2 direction
    const char letter = char('B' + int(at) % 3);
    const AnsiString x(1, letter);
    port.FreePins();
    if (kind == 0)
        port.Name = "Port " + x + " (read) ";
    else if (kind == 1)
        port.Name = "Port " + x + " (write) ";
    else
        port.Name = "Data Direction " + x;
    for (int i = 0; i < 6; ++i) {
        // Line numbers follow the module, so D's pins are labelled 2 to 7 although their bits in
        // the port word are 0 to 5.
        const std::string line = std::to_string(letter == 'D' ? i + 2 : i);
        TPin& pin = kind == 2 ? port.AddPin(port.Name + line, "DR" + x + line, 0, kHigh, false)
                              : port.AddPin(port.Name + line, x + line, 0, kHigh, false);
        pin.DriverFlags[2] = 1;
    }
    port.SetIsInput(kind == 0);
    // Appended after the pins are built, because their names start with the port name and must not
    // carry this suffix.
    if (kind == 2)
        port.Name += " (HI=INPUT)";
}

void BuildPortixAdcPort(TIOPort& port, Extended max)
{
    port.FreePins();
    port.Name = "ADC";
    for (int i = 0; i < 6; ++i) {
        TPin& pin = port.AddPin("ADC " + std::to_string(i), "ADC" + std::to_string(i), 0, max, false);
        // Readings span 0 to 1023, which maps to 0 up to the pin's Max.
        pin.RawMin = 0;
        pin.RawMax = 1023;
    }
    port.SetIsInput(true);
}

// Expects two bytes per channel, 12 for a full port; highFirst gives their order. With it, bytes
// 0x02 0x00 are reading 512, and a reference of 5000 mV sets the pin's Max to 5.0 V.
void ApplyAdcReadings(TIOPort& port, const std::uint8_t* data, bool highFirst, std::int32_t refMv)
{
    for (int k = 0; k < 6; ++k) {
        TPin* pin = PinAt(port, k);
        if (!pin)
            break;
        const std::uint8_t a = data[2 * k], b = data[2 * k + 1];
        const std::uint16_t reading = highFirst ? std::uint16_t((a << 8) | b) : std::uint16_t((b << 8) | a);
        // Max is renewed with each reading, ahead of the raw value, so a changed reference voltage
        // takes effect at the next reply.
        pin->Max = Extended(refMv) / 1000.0L;
        pin->SetRawValue(reading);
    }
}

void ApplyPortixInputs(TIOPort& b, TIOPort& c, TIOPort& d, const std::uint8_t* bytes)
{
    // B and C arrive in pin order; D's byte has its lines at bits 2 to 7 and is shifted back, so
    // 0x84 becomes pin bits 0x21.
    b.WriteWord16(bytes[0]);
    c.WriteWord16(bytes[1]);
    d.WriteWord16(std::uint16_t(bytes[2] >> 2));
}

// ---- USB ----------------------------------------------------------------------------------------------------

void TZetrix_Multi::Create()
{
    inherited::Create();
    Name = "Pondra / Portix18";
    addPortixPorts<TZetrix_MultiDigitalPort, TZetrix_MultiAInPort>(*this);
}

void TZetrix_Multi::ConfigurePort()
{
    ConfigurePondraLine(*SharedComPort());
}

void TZetrix_Multi::getKonfigData()
{
    inherited::getKonfigData();
    if (!Dialog)
        return;
    addAdcRows(*Dialog, RefSource, RefVoltage);
    Dialog->AddCaptionRow(Translate("Optionen"));
    Dialog->AddSpinRow("Request Delay [ms] ", RequestDelay, 0, 5300, 120);
}

// The field order is the file format and must match readFromStream. The base writer is named
// directly instead of going through inherited, and the reader does the same.
void TZetrix_Multi::writeToStream(TWriter& w)
{
    TIOInterface::writeToStream(w);
    WriteComByte(w, ComNumber());
    w.WriteInteger(std::int32_t(RefSource));
    w.WriteInteger(std::int32_t(RefVoltage));
    w.WriteInteger(std::int32_t(RequestDelay));
}

void TZetrix_Multi::readFromStream(TReader& r)
{
    TIOInterface::readFromStream(r);
    const int com = ReadComByte(r);
    RefSource = ReadCorvelReference(r);
    RefVoltage = r.ReadInteger();
    RequestDelay = r.ReadInteger();
    // The port is selected once the remaining fields have been read, so the COM number read first
    // is held until here.
    SelectComPort(com);
    UpdatePorts();
}

void TZetrix_Multi::SimStart()
{
    Received.clear();
    inherited::SimStart();
    Waiting = false;
    // Every request carries every line: the first step's request writes what the circuit computed in it.
    LastRequest = kCorvelDueNow;
    SettlePondraPort(*SharedComPort());
}

// Byte 0 is the reference code, bytes 1 to 3 the directions of B, C, D, bytes 4 to 6 their
// outputs. A high direction pin means input while the module takes a set bit as output, hence the
// inversion: B with pin 0 high sends 0xFE.
std::array<std::uint8_t, 7> TZetrix_Multi::BuildRequest()
{
    std::array<std::uint8_t, 7> request{};
    request[0] = CorvelReferenceCode(RefSource);
    for (int g = 0; g < kGroups; ++g) {
        const std::uint8_t directions = moduleBits(Ports.at(std::size_t(kPortixDirB + g))->ReadWord16(), g);
        request[std::size_t(1 + g)] = std::uint8_t(~directions);
        request[std::size_t(4 + g)] = moduleBits(Ports.at(std::size_t(kPortixWriteB + g))->ReadWord16(), g);
    }
    return request;
}

// Reads 15 bytes: the three input bytes first, then six ADC values from offset 3, high byte first.
void TZetrix_Multi::ApplyReply(const std::uint8_t* reply)
{
    ApplyAdcReadings(*Ports.at(kPortixAdc), reply + 3, true, RefVoltage);
    ApplyPortixInputs(*Ports.at(kPortixReadB), *Ports.at(kPortixReadB + 1), *Ports.at(kPortixReadB + 2), reply);
}

// A step does one thing: send a request, take one byte, or check the timeout. A reply therefore
// needs at least kReplySize steps after the sending one, and no new request goes out until it is
// complete or given up.
void TZetrix_Multi::MachEsJetzt()
{
    const auto port = SharedComPort();
    if (!Running || !port->IsOpen())
        return;
    const std::uint32_t now = GetClock().TickCount();
    if (!Waiting) {
        if (!CorvelDue(now, LastRequest, RequestDelay, 0))
            return;
        // Set before the write, so a refused write also waits the full request delay before the
        // next attempt.
        LastRequest = now;
        const auto request = BuildRequest();
        // A request the port did not take is built again at the next due step.
        if (port->Write(request.data(), int(request.size())) != int(request.size()))
            return;
        Waiting = true;
        Received.clear();
        m_sentTick = now;
        return;
    }
    if (port->InQueCount() > 0) {
        char byte = 0;
        if (port->Read(&byte, 1) == 1)
            Received += byte;
        if (Received.size() >= std::size_t(kReplySize)) {
            ApplyReply(reinterpret_cast<const std::uint8_t*>(Received.data()));
            Received.clear();
            Waiting = false;
        }
        return;
    }
    // Reached only with an empty input queue. The time counts from sending, not from the last
    // byte. Unsigned subtraction survives the tick counter's wrap: sent at 0xFFFFFFF0 and now 5
    // gives 21 ms. Dropping a partial reply lets the next one start at its first byte.
    if (std::uint32_t(now - m_sentTick) >= kReplyTimeoutMs) {
        port->PurgeIn();
        Received.clear();
        Waiting = false;
    }
}

// ---- network ------------------------------------------------------------------------------------------------

void TZetrix_Portix18_NET::Create()
{
    inherited::Create();
    Name = "Corvel / Portix18";
    addPortixPorts<TZetrix_Portix18_NET_DIO, TZetrix_Portix18_NET_AIN>(*this);
}

void TZetrix_Portix18_NET::getKonfigData()
{
    inherited::getKonfigData();
    // Done before the Dialog check, so the port list is set even when there is no dialog to fill.
    SetPortliste(CorvelPortList(*this));
    if (!Dialog)
        return;
    Link.AddRows(*Dialog, 2);
    addAdcRows(*Dialog, RefSource, RefVoltage);
    Dialog->AddCaptionRow(Translate("Optionen"));
    Dialog->AddSpinRow("Request Delay [ms] ", RequestDelay, 0, 5300, 120);
    Dialog->AddCheckRow(ProhibitWriteCaption(), ProhibitWrite);
}

void TZetrix_Portix18_NET::ApplyConfig()
{
    inherited::ApplyConfig();
    Link.Apply();
}

// The order of these fields is the file format; readFromStream must take them in the same
// sequence.
void TZetrix_Portix18_NET::writeToStream(TWriter& w)
{
    inherited::writeToStream(w);
    Link.Write(w);
    w.WriteInteger(std::int32_t(RefSource));
    w.WriteInteger(std::int32_t(RefVoltage));
    w.WriteInteger(std::int32_t(RequestDelay));
    w.WriteBoolean(ProhibitWrite);
}

void TZetrix_Portix18_NET::readFromStream(TReader& r)
{
    inherited::readFromStream(r);
    Link.Read(r);
    RefSource = ReadCorvelReference(r);
    RefVoltage = r.ReadInteger();
    RequestDelay = r.ReadInteger();
    ProhibitWrite = r.ReadBoolean();
}

void TZetrix_Portix18_NET::SimStart()
{
    Link.PointClient();
    inherited::SimStart();
    Waiting = false;
    // Without confirmed values the first request treats all lines as changed and, unless writing
    // is prohibited, sends the complete pin state.
    forgetModule();
    CorvelRestartPacing(LastRequest, BackOff);
    SleepMs(kStartDelayMs);
}

void TZetrix_Portix18_NET::forgetModule()
{
    for (int g = 0; g < kGroups; ++g) {
        SentOutputs[std::size_t(g)].Forget();
        SentDirections[std::size_t(g)].Forget();
    }
}

// Compares the pins with what the module confirmed and picks a write or a read-only poll. It also
// records the request's values for MachEsJetzt to confirm, so it must run once per exchange.
std::array<std::uint8_t, 7> TZetrix_Portix18_NET::BuildRequest()
{
    std::array<std::uint8_t, 7> request{};
    std::array<std::uint8_t, kGroups> changedDir{}, changedOut{}, pinDir{}, pinOut{};
    NoChange = true;
    for (int g = 0; g < kGroups; ++g) {
        const std::size_t i = std::size_t(g);
        const std::uint8_t lines = moduleBits(0x3F, g);
        pinDir[i] = moduleBits(Ports.at(std::size_t(kPortixDirB + g))->ReadWord16(), g);
        pinOut[i] = moduleBits(Ports.at(std::size_t(kPortixWriteB + g))->ReadWord16(), g);
        // A line the module has not confirmed (first request of a run, after a failed exchange) or whose pin
        // moved since counts as changed.
        std::uint8_t cd = SentDirections[i].Known() ? std::uint8_t((pinDir[i] ^ SentDirections[i].Value()) & lines)
                                                    : lines;
        // After a poll the module's own directions are known too; a line that differs from its pin
        // there is written again, even if the pin never moved.
        if (Known)
            cd |= std::uint8_t((pinDir[i] ^ KnownDirections[i]) & lines);
        const std::uint8_t co =
            SentOutputs[i].Known() ? std::uint8_t((pinOut[i] ^ SentOutputs[i].Value()) & lines) : lines;
        changedDir[i] = cd;
        // A line whose direction changes also sends its output level, even when that level is
        // unchanged.
        changedOut[i] = std::uint8_t(co | cd);
        if (changedOut[i] != 0)
            NoChange = false;
    }
    // A reported direction set serves one comparison; the next poll's reply renews it.
    Known = false;
    ReadOnly = ProhibitWrite || NoChange;
    if (ReadOnly) {
        // Adding 0x80 marks the request as read-only; the remaining six bytes stay zero.
        request[0] = std::uint8_t(CorvelReferenceCode(RefSource) + 0x80);
        return request;
    }
    request[0] = CorvelReferenceCode(RefSource);
    for (int g = 0; g < kGroups; ++g) {
        const std::size_t i = std::size_t(g);
        const std::uint8_t state = moduleBits(Ports.at(std::size_t(kPortixReadB + g))->ReadWord16(), g);
        // Changed lines follow the pins, the others keep the last known direction. With pins 0x03,
        // changed 0x01 and known 0x02 the result is 0x03, sent inverted as 0xFC.
        const std::uint8_t directions =
            std::uint8_t((pinDir[i] & changedDir[i]) | (KnownDirections[i] & ~changedDir[i]));
        KnownDirections[i] = directions;
        request[1 + i] = std::uint8_t(~directions);
        // Lines nobody changed keep their state in the module: they are sent as last reported.
        const std::uint8_t fromPins = std::uint8_t(changedOut[i] | pinDir[i]);
        // Input lines also take the write pin's bit, since their read state need not show it. With
        // pins 0x05, changed 0x01, no inputs and state 0x06, the byte is 0x01 | 0x06 = 0x07.
        request[4 + i] = std::uint8_t((pinOut[i] & fromPins) | (state & ~fromPins));
        // Kept until the reply arrives: pins may move meanwhile, and confirming their newer values
        // would hide that change from the next comparison.
        m_requestOutputs[i] = pinOut[i];
        m_requestDirections[i] = pinDir[i];
    }
    return request;
}

void TZetrix_Portix18_NET::ApplyReply(const std::uint8_t* reply, int size)
{
    ApplyAdcReadings(*Ports.at(kPortixAdc), reply + 3, true, RefVoltage);
    ApplyPortixInputs(*Ports.at(kPortixReadB), *Ports.at(kPortixReadB + 1), *Ports.at(kPortixReadB + 2), reply);
    if (size == kReadOnlyReplySize) {
        Known = true;
        KnownDirections[0] = std::uint8_t(~reply[15] & 0x3F);
        KnownDirections[1] = std::uint8_t(~reply[16] & 0x3F);
        KnownDirections[2] = std::uint8_t(~reply[17] & 0xFC);
    }
}

// Sending and receiving take separate steps. A failure in either forgets the confirmed lines and
// sets the back-off that CorvelDue applies to the next request.
void TZetrix_Portix18_NET::MachEsJetzt()
{
    if (!Running)
        return;
    if (!Waiting) {
        const std::uint32_t now = CorvelMsClock();
        if (!CorvelDue(now, LastRequest, RequestDelay, BackOff))
            return;
        LastRequest = now;
        const auto request = BuildRequest();
        const int replySize = ReadOnly ? kReadOnlyReplySize : kReplySize;
        if (CorvelSendRequest(Link.Client, request.data(), int(request.size()), std::uint8_t(replySize))) {
            Waiting = true;
        } else {
            forgetModule();
            BackOff = kCorvelBackOffMs;
        }
        return;
    }
    std::array<std::uint8_t, kReadOnlyReplySize> reply{};
    // ReadOnly still describes the request under way, because BuildRequest does not run while
    // Waiting is set.
    const int replySize = ReadOnly ? kReadOnlyReplySize : kReplySize;
    if (CorvelReceiveReply(Link.Client, reply.data(), std::uint8_t(replySize))) {
        ApplyReply(reply.data(), replySize);
        // The module answered the write: it holds these lines now.
        if (!ReadOnly)
            for (std::size_t i = 0; i < std::size_t(kGroups); ++i) {
                SentOutputs[i].Took(m_requestOutputs[i]);
                SentDirections[i].Took(m_requestDirections[i]);
            }
        BackOff = 0;
    } else {
        // No answer: the module may be off or may have lost what it held; every line goes out again.
        forgetModule();
        BackOff = kCorvelBackOffMs;
    }
    Waiting = false;
}

} // namespace mx
