/*
 * Runs two serial instruments. The IBP port works by request and reply: AwaitingReply decides
 * whether a step sends the request or collects bytes, and a finished line is spread over the
 * channel pins. Its timer counts the seconds without a line and restarts the port when there are
 * too many. The BK 1856D is split into two ports: the control port sends settings that changed and
 * closes its step with D0, while the data port gathers characters up to a CR and splits them into
 * value, text and unit.
 */
#include "drivers/instruments/supplies/ibp_bk1856d.h"

#include <algorithm>
#include <cctype>
#include <exception>

#include <QTimer>

#include "core/numtext.h"
#include "core/property_page.h"
#include "core/stream.h"
#include "core/translation.h"
#include "drivers/instruments/supplies/lab_supplies.h"
#include "io/io_services.h"
#include "platform/rounding.h"

namespace mx {

MX_CLASS_IMPL(TIBPAInPort)
MX_CLASS_IMPL(TIBP)
MX_CLASS_IMPL(TControlPort)
MX_CLASS_IMPL(TDataPort)
MX_CLASS_IMPL(TBK1856D)

namespace {

constexpr int kReadBlock = 1000;
constexpr int kWatchdogMs = 1000;
constexpr int kRestartMisses = 5;
constexpr int kSettleMs = 500;

std::string trimmed(const std::string& s)
{
    std::size_t b = 0, e = s.size();
    // Everything up to the blank counts as white space, including CR and other control characters.
    // The unsigned cast keeps bytes from 0x80 up from looking negative and being stripped.
    while (b < e && std::uint8_t(s[b]) <= ' ')
        ++b;
    while (e > b && std::uint8_t(s[e - 1]) <= ' ')
        --e;
    return s.substr(b, e - b);
}

} // namespace

// ---- IBP --------------------------------------------------------------------------------------------------

TIBPAInPort::TIBPAInPort() = default;

TIBPAInPort::~TIBPAInPort()
{
    if (m_timer)
        m_timer->stop();
}

void TIBPAInPort::Create()
{
    inherited::Create();
    Name = Translate("Kanäle");
    SetIsInput(true);
    m_timer = std::make_unique<QTimer>();
    m_timer->setInterval(kWatchdogMs);
    // The lambda holds a plain pointer to the port, which owns the timer, so the connection does
    // not outlive the port.
    QObject::connect(m_timer.get(), &QTimer::timeout, [this] { WatchdogTick(); });
    SetChannelCount(2);
}

bool TIBPAInPort::WatchdogActive() const
{
    return m_timer && m_timer->isActive();
}

void TIBPAInPort::SetChannelCount(int n)
{
    // At least one channel remains. Pins are removed from the end, so the lower channels keep
    // theirs.
    n = std::clamp(n, 1, kIbpMaxChannels);
    while (int(Pins.size()) > n)
        Pins.pop_back();
    const AnsiString channel = Translate("Kanal");
    while (int(Pins.size()) < n) {
        // Numbers continue from the present count: with two pins the next one is CH3.
        const std::string k = std::to_string(Pins.size() + 1);
        AddPin(channel + " " + k, "CH" + k, 0, kHigh, false);
    }
    SetIsInput(true);
}

void TIBPAInPort::SimStart()
{
    // Started before anything that can throw, so the watchdog also runs after a failed start and
    // tries again.
    if (m_timer)
        m_timer->start();
    Misses = 0;
    Received.clear();
    try {
        inherited::SimStart();
        SleepMs(kSettleMs);
        if (SupplyPortOpen(*this)) {
            comm->PurgeIn();
            comm->Write(std::string("HDMCMO\r"));
        }
    } catch (const std::exception&) {
        ClearPins();
    }
    // Makes the first step send a request instead of waiting for a reply nobody asked for.
    AwaitingReply = false;
}

void TIBPAInPort::SimStop()
{
    // Stopped first, so that no tick can restart a port that is being shut down.
    if (m_timer)
        m_timer->stop();
    if (SupplyPortOpen(*this)) {
        // A failed write is swallowed so that the inherited stop still runs.
        try {
            comm->Write(std::string("HDMCMF\r"));
            DrainOutput(*comm);
        } catch (const std::exception&) {
        }
    }
    inherited::SimStop();
}

void TIBPAInPort::MachEsJetzt()
{
    if (!SupplyPortOpen(*this))
        return;
    try {
        if (AwaitingReply)
            ReceiveLine();
        else
            SendRequest();
    } catch (const std::exception&) {
        // After a serial failure the next step sends a new request rather than waiting for a reply
        // that may not come.
        AwaitingReply = false;
    }
}

void TIBPAInPort::SendRequest()
{
    // Removes what is left of an earlier reply, so that the bytes read next belong to this
    // request.
    comm->PurgeIn();
    comm->Write(std::string("hdm\r"));
    AwaitingReply = true;
}

void TIBPAInPort::ReceiveLine()
{
    char buf[kReadBlock];
    // Takes only what is waiting. A line without its line feed stays in Received and grows in
    // later steps.
    while (comm->InQueCount() > 0) {
        const int n = comm->Read(buf, kReadBlock);
        if (n <= 0)
            break;
        for (int i = 0; i < n; ++i) {
            if (buf[i] != '\n') {
                Received += buf[i];
                continue;
            }
            // Only a whole line clears the count, so an instrument that sends bytes without a line
            // feed is restarted as well.
            Misses = 0;
            ParseLine(Received);
            Received.clear();
            // Bytes after the line feed belong to no request: the next request purges them.
            WaitMs(kSettleMs);
            AwaitingReply = false;
            return;
        }
    }
}

void TIBPAInPort::ParseLine(const std::string& text)
{
    std::vector<std::string> fields;
    std::size_t start = 0;
    for (;;) {
        const std::size_t slash = text.find('/', start);
        // The piece after the last slash is a field too, and trimming takes off a CR before the
        // line feed.
        fields.push_back(trimmed(text.substr(start, slash == std::string::npos ? std::string::npos : slash - start)));
        if (slash == std::string::npos)
            break;
        start = slash + 1;
    }
    // With three pins, "1.20/3.45" gives 1.2, 3.45 and 0; fields beyond the last pin are ignored.
    for (int i = 0; i < int(Pins.size()); ++i)
        Pin(i).SetValue(i < int(fields.size()) ? ParseNumber(fields[std::size_t(i)]) : 0);
}

void TIBPAInPort::WatchdogTick()
{
    // One tick comes per second, so the fifth without a line in between, after about five seconds,
    // triggers the restart.
    if (++Misses < kRestartMisses)
        return;
    // A full stop and start: SimStop ends the timer, and SimStart starts it again with the count
    // at 0, so an instrument that stays silent is retried again and again.
    SimStop();
    SleepMs(kSettleMs);
    SimStart();
}

void TIBP::Create()
{
    inherited::Create();
    Name = "IBP";
    GeneralHelpTopic = true;
    FreePorts();
    AddPort<TIBPAInPort>();
    OutputCount = 0;
    BuildFlatPinList();
    UpdatePorts();
}

void TIBP::ConfigurePort()
{
    SetSupplyLine(*this, TBaudRate::br9600, false, false);
}

void TIBP::writeToStream(TWriter& w)
{
    WriteDeviceWithComByte(*this, w);
}

void TIBP::readFromStream(TReader& r)
{
    ReadDeviceWithComByte(*this, r);
    BuildFlatPinList();
}

void TIBP::getKonfigData()
{
    inherited::getKonfigData();
    // Taken from the pins even when no row is shown, so ApplyConfig then leaves the channel count
    // unchanged.
    DialogChannels = int(ChannelPort().Pins.size());
    if (Dialog && !LayoutFixed())
        Dialog->AddSpinRow(Translate("Kanäle"), DialogChannels, 1, kIbpMaxChannels, 90);
}

void TIBP::ApplyConfig()
{
    ChannelPort().SetChannelCount(DialogChannels);
    inherited::ApplyConfig();
}

// ---- BK 1856D ---------------------------------------------------------------------------------------------

Extended Bk1856dValue(const AnsiString& data, const AnsiString& unit)
{
    Extended v = StrToValue(data);
    // Only kilo is searched in the upper-case copy, so k and K both count. The other prefixes use
    // the original text, because M means mega and m means milli: 12.5 with "kHz" gives 12500, 12.5
    // with "ms" gives 0.0125.
    std::string upper = unit;
    for (char& c : upper)
        c = char(std::toupper(std::uint8_t(c)));
    if (upper.find('K') != std::string::npos)
        v *= 1000;
    if (unit.find('M') != std::string::npos)
        v *= 1e6L;
    if (unit.find('G') != std::string::npos)
        v *= 1e9L;
    if (unit.find('m') != std::string::npos)
        v *= 1e-3L;
    if (unit.find('u') != std::string::npos)
        v *= 1e-6L;
    if (unit.find('n') != std::string::npos)
        v *= 1e-9L;
    if (unit.find('p') != std::string::npos)
        v *= 1e-12L;
    return v;
}

void TControlPort::Create()
{
    inherited::Create();
    Name = "CONTROL";
    FreePins();
    AddPin("GATE", "GT", 0, 3, false);
    AddPin("MODE", "MOD", 0, 2, false);
    AddPin("/HOLD", "/HLD", 0, kHigh, false);
    AddPin("REMOTE", "RM", 0, kHigh, false);
    SetIsInput(false);
}

bool TControlPort::send(const std::string& text)
{
    const std::string line = text + "\r";
    // A partly written line counts as failed, so the caller leaves its pin unmarked and the
    // command is repeated.
    if (comm->Write(line) != int(line.size()))
        return false;
    // Holds the step after each command; remote, mode, gate, hold and D0 together take about half
    // a second.
    WaitMs(100);
    return true;
}

void TControlPort::MachEsJetzt()
{
    if (!comm || comm->Port() == 0 || !comm->IsOpen())
        return;
    try {
        TPin& gate = Pin(0);
        TPin& mode = Pin(1);
        TPin& hold = Pin(2);
        TPin& remote = Pin(3);
        // What the counter got is recorded only once a command reached the port; a command that did not ends
        // the step and goes out again at the next one.
        const std::uint8_t remoteState = remote.IsHigh() ? 1 : 0;
        if (remote.NeedsSendState(remoteState)) {
            if (!send(remoteState ? "R1" : "R0"))
                return;
            remote.MarkSentState(remoteState);
            // Switching remote on makes the counter take function and gate time again.
            mode.ForgetSent();
            gate.ForgetSent();
        }
        // With remote low, changes of mode, gate and hold are not sent; they wait until remote is
        // high.
        if (remote.IsHigh()) {
            if (mode.NeedsSend(mode.GetValue())) {
                // Rounded half to even and limited to the table: 2.5 becomes 2 and sends F3, 7
                // becomes 4 and sends F5.
                const auto m = int(std::clamp<std::int64_t>(RoundEven(mode.GetValue()), 0, 4));
                // Written back so that the pin shows the value that was sent.
                mode.SetValue(m);
                static const char* const kCodes[] = {"F0", "F2", "F3", "F4", "F5"};
                if (!send(kCodes[m]))
                    return;
                mode.MarkSent(m);
            }
            if (gate.NeedsSend(gate.GetValue())) {
                const auto g = int(std::clamp<std::int64_t>(RoundEven(gate.GetValue()), 0, 3));
                gate.SetValue(g);
                if (!send("G" + std::to_string(g)))
                    return;
                gate.MarkSent(g);
            }
            // The pin is active low: a high level sends H0, a low level H1.
            const std::uint8_t holdState = hold.IsHigh() ? 1 : 0;
            if (hold.NeedsSendState(holdState)) {
                if (!send(holdState ? "H0" : "H1"))
                    return;
                hold.MarkSentState(holdState);
            }
        }
        // Goes out in each step that gets this far, even with remote low. The result is not
        // needed, because the next step sends it again.
        send("D0");
    } catch (const std::exception&) {
        // A serial failure ends the step quietly; nothing of it counts as sent.
    }
}

void TDataPort::Create()
{
    inherited::Create();
    Name = "DATA";
    FreePins();
    AddPin("VALUE", "V", 0, kHigh, false);
    AddPin("$DATA", "$D", 0, kHigh, false);
    AddPin("$UNIT", "$U", 0, kHigh, false);
    SetIsInput(true);
}

void TDataPort::MachEsJetzt()
{
    if (!comm || comm->Port() == 0)
        return;
    try {
        char c;
        // Reads until the queue is empty, so one step may finish several lines, and the pins then
        // show the last.
        while (comm->InQueCount() > 0 && comm->Read(&c, 1) == 1) {
            if (c != '\r') {
                Received += c;
                DropOverlong(Received, kBk1856dLineBound); // a noisy line without CR
                continue;
            }
            // Fixed columns: ten characters of number, then up to four of unit. A shorter line has
            // an empty unit and its value is not scaled. The text pins keep the raw parts; only
            // VALUE is scaled.
            const std::string data = Received.substr(0, 10);
            const std::string unit = Received.size() > 10 ? Received.substr(10, 4) : std::string();
            Pin(1).Text = data;
            Pin(2).Text = unit;
            Pin(0).SetValue(Bk1856dValue(data, unit));
            Received.clear();
        }
    } catch (const std::exception&) {
    }
}

void TBK1856D::Create()
{
    inherited::Create();
    Name = "BK 1856D";
    GeneralHelpTopic = true;
    FreePorts();
    AddPort<TControlPort>();
    AddPort<TDataPort>();
    BuildFlatPinList();
    UpdatePorts();
}

void TBK1856D::ConfigurePort()
{
    const auto port = SharedComPort();
    // A failure while the port is set to 0 is ignored, so the line settings below are still
    // applied.
    try {
        port->SetPort(0);
    } catch (const std::exception&) {
    }
    SetSupplyLine(*this, TBaudRate::br9600, true, false);
}

void TBK1856D::writeToStream(TWriter& w)
{
    TIOInterface::writeToStream(w);
    // The COM number follows the inherited data, and readFromStream relies on that order.
    w.WriteInteger(std::int32_t(ComNumber()));
}

void TBK1856D::readFromStream(TReader& r)
{
    TIOInterface::readFromStream(r);
    SelectComPort(ReadComNumber(r));
    UpdatePorts();
}

} // namespace mx
