/*
 * Polls an AVR-NET-IO board with text commands over TCP and moves values between its answers and
 * the pins, one port per visit. TNetAVRTCP::MachEsJetzt paces the visits and lends the client to
 * the port whose turn it is; the port sends through sendCommand and blocks in readAnswer until the
 * matching line is there. An exception from a port ends the connection, and later steps go through
 * the retry branch. The order in which Create adds the ports is relied on by VisitIndex and by the
 * port accessors.
 */
#include "net/avr_net_io.h"

#include <stdexcept>
#include <string>

#include "core/property_page.h"
#include "core/stream.h"
#include "core/translation.h"
#include "io/io_services.h"
#include "io/pin_edit.h"
#include "net/net_helpers.h"
#include "platform/clock.h"

namespace mx {

MX_CLASS_IMPL(TNetAVRPort)
MX_CLASS_IMPL(TNetAVRAINPort)
MX_CLASS_IMPL(TNetAVRDOUTPort)
MX_CLASS_IMPL(TNetAVRDINPort)
MX_CLASS_IMPL(TNetAVRTCP)

// ---- ports
// --------------------------------------------------------------------------------------------------

bool TNetAVRPort::sendCommand(const AnsiString& command)
{
    if (Client->BytesAvailable() > 0)
        (void)Client->Read();
    QByteArray line(command.data(), qsizetype(command.size()));
    line.append("\r\n");
    return Client->Send(line);
}

AnsiString TNetAVRPort::readAnswer()
{
    qsizetype end = -1;
    const bool lineCame = WaitForAnswer(Client->ReadTimeoutMs, [&] {
        // Peek leaves the bytes in place, so a line that arrives in pieces is searched again from
        // its start until its LF is there.
        const QByteArray waiting = Client->Peek();
        end = waiting.indexOf('\n');
        if (end < 0 && waiting.size() >= kMaxRawLine)
            throw std::runtime_error("The board sent a line beyond the longest answer.");
        // A lost connection ends the wait early; a line completed before the loss still counts,
        // because end is already set.
        return end >= 0 || !Client->Connected();
    });
    if (!lineCame || end < 0)
        return {};
    // For "OK\r\n" end is 3: four bytes are taken, LF and CR are chopped and "OK" remains. Bytes
    // behind the LF stay in the client.
    QByteArray line = Client->Read(end + 1);
    line.chop(1);
    if (line.endsWith('\r'))
        line.chop(1);
    return RawBytesToText(line);
}

void TNetAVRAINPort::Create()
{
    inherited::Create();
    Name = Translate("Analog") + " IN";
    SetIsInput(true);
    for (int i = 0; i < 4; ++i)
        AddPin(Translate("Analog") + " In " + std::to_string(i), "AI" + std::to_string(i), 0, 5.0L, false);
    Vref = 5000;
}

void TNetAVRAINPort::MachEsJetzt()
{
    // The board's first conversion after a pause is stale: one dummy read.
    if (connected()) {
        sendCommand("GETADC 1");
        (void)readAnswer();
    }
    for (int i = 0; i < 4; ++i) {
        if (!connected())
            continue;
        sendCommand("GETADC " + std::to_string(i + 1));
        if (!connected())
            continue;
        std::int32_t n = 0;
        // A missing or non-numeric answer leaves the pin at its last value. 1023 is full scale:
        // with Vref 5000, an answer of 512 gives 512 * 5.0 / 1023, about 2.50 V.
        if (ParseIntText(readAnswer(), n))
            Pin(i).SetValue(Extended(n) * (Extended(Vref) / 1000.0L / 1023.0L));
    }
}

void TNetAVRAINPort::writeToStream(TWriter& w)
{
    inherited::writeToStream(w);
    w.WriteInteger(Vref);
}

void TNetAVRAINPort::readFromStream(TReader& r)
{
    inherited::readFromStream(r);
    Vref = r.ReadInteger();
}

void TNetAVRDOUTPort::Create()
{
    inherited::Create();
    Name = "Digital OUT";
    SetIsInput(false);
    for (int i = 0; i < 8; ++i)
        AddPin("Digital Out " + std::to_string(i), "DO" + std::to_string(i), 0, 5.0L, false);
}

void TNetAVRDOUTPort::MachEsJetzt()
{
    for (int i = 0; i < int(Pins.size()); ++i) {
        TPin& pin = Pin(i);
        const std::uint8_t state = pin.IsHigh() ? 1 : 0;
        if (!pin.NeedsSendState(state) || !connected())
            continue;
        // Not answered within the read time-out: the board may not have it, the next visit sends it again.
        if (sendCommand("SETPORT " + std::to_string(i + 1) + "." + (state ? "1" : "0")) && connected() &&
            !readAnswer().empty())
            pin.MarkSentState(state);
    }
}

void TNetAVRDINPort::Create()
{
    inherited::Create();
    Name = "Digital IN";
    SetIsInput(true);
    for (int i = 0; i < 4; ++i)
        AddPin("Digital In " + std::to_string(i), "DI" + std::to_string(i), 0, 5.0L, false);
}

void TNetAVRDINPort::MachEsJetzt()
{
    for (int i = 0; i < int(Pins.size()); ++i) {
        if (!connected())
            continue;
        sendCommand("GETPORT " + std::to_string(i + 1));
        if (!connected())
            continue;
        // An empty answer, or one that starts with neither 0 nor 1, leaves the pin as it was.
        const AnsiString answer = readAnswer();
        if (!answer.empty() && answer[0] == '0')
            Pin(i).SetLogic(false);
        else if (!answer.empty() && answer[0] == '1')
            Pin(i).SetLogic(true);
    }
}

// ---- device
// -------------------------------------------------------------------------------------------------

void TNetAVRTCP::Create()
{
    inherited::Create();
    Name = "AVR-NET-IO";
    HelpContext = 35500;
    Host = "192.168.0.90";
    TcpPort = kAvrNetIoPort;
    // Ports the base may have made must go first: the accessors cast Ports 0, 1 and 2 to fixed
    // types, so the three below need exactly these places.
    FreePorts();
    Ports.clear();
    AddPort<TNetAVRAINPort>();
    AddPort<TNetAVRDOUTPort>();
    AddPort<TNetAVRDINPort>();
    ReceiveMode = RawDelimiter;
    BuildFlatPinList();
    UpdatePorts();
}

void TNetAVRTCP::SimStart()
{
    ReceiveMode = RawDelimiter;
    VisitIndex = 0;
    // -1 matches no connection count, so the first connected step of a run forgets the sent
    // outputs and they go out again.
    m_seenConnections = -1;
    inherited::SimStart();
}

void TNetAVRTCP::MachEsJetzt()
{
    if (!Running)
        return;
    std::shared_ptr<TPureClient> client = m_client.lock();
    if (!client || !client->Connected()) {
        retryOnMark(kAvrRetryConnectTimeoutMs);
        return;
    }
    if (client->Connections() != m_seenConnections) {
        m_seenConnections = client->Connections();
        ForgetSentOutputs();
    }
    const std::uint32_t now = GetClock().TickCount();
    // The tick count starts again at 0 after about 49.7 days; without this the unsigned difference
    // below would be wrong.
    if (now < VisitStamp)
        VisitStamp = now;
    // The delay covers a round of three ports: 100 ms lets a visit start every 33 ms at the
    // earliest.
    if (std::int64_t(now - VisitStamp) < std::int64_t(std::max(RequestDelay, 0) / 3))
        return;
    VisitStamp = now;
    if (VisitIndex < 0 || VisitIndex > 2)
        VisitIndex = 0;
    auto& port = static_cast<TNetAVRPort&>(*Ports.at(std::size_t(VisitIndex)));
    port.Client = client;
    try {
        port.MachEsJetzt();
    } catch (const std::exception&) {
        // VisitIndex stays as it is, so after a reconnect the port that failed is visited first.
        port.Client.reset();
        client->Disconnect();
        return;
    }
    port.Client.reset();
    VisitIndex = (VisitIndex + 1) % 3;
}

void TNetAVRTCP::getKonfigData()
{
    beginDriverPage();
    if (!Dialog)
        return;
    Dialog->AddCaptionRow("TCP");
    Dialog->AddEditRow("Host [IP]", Host, 0, 120);
    Dialog->AddEditRow("Port [TCP]", EditPort, 6, 60);
    Dialog->AddCaptionRow(Translate("Optionen"));
    Dialog->AddSpinRow("Request Delay [ms]", RequestDelay, 0, 1000, 60);
    Dialog->AddSpinRow("Vref [mV]", AnalogPort().Vref, 0, 6000, 60);
}

void TNetAVRTCP::ApplyConfig()
{
    inherited::ApplyConfig();
    BuildFlatPinList();
}

void TNetAVRTCP::writeToStream(TWriter& w)
{
    inherited::writeToStream(w);
    w.WriteInteger(RequestDelay);
}

void TNetAVRTCP::readFromStream(TReader& r)
{
    inherited::readFromStream(r);
    // The port count is tested first, since the accessors would throw on a missing port.
    RequestDelay = r.ReadInteger();
    // The port steps index their pins at fixed places.
    if (Ports.size() != 3 || AnalogPort().Pins.size() != 4 || OutputPort().Pins.size() != 8 ||
        InputPort().Pins.size() != 4)
        throw EStreamError(EStreamError::InvalidValue, kInvalidPropertyValue);
}

} // namespace mx
