/*
 * Runs a Dravo18 module as an I/O device of a circuit. Starting a run picks the transport and
 * reads the channel modes; after that a step either sends a request built from the write pins or
 * collects the reply onto the read pins, never both. The channel named in the request under way is
 * remembered until its reply arrives, so that a lost trigger can be repeated. The remaining
 * methods move the connection settings between the dialog, the stream and the fields the run uses.
 */
#include "net/corvel/dravo18_driver.h"

#include <exception>

#include <QString>

#include "core/property_page.h"
#include "core/stream.h"
#include "core/translation.h"
#include "io/io_services.h"
#include "io/pin_edit.h"
#include "io/serial/cate.h"
#include "net/corvel/corvel_link.h"
#include "net/corvel/dravo18_config.h"
#include "net/net_helpers.h"
#include "platform/message.h"
#include "platform/text.h"

namespace mx {

MX_CLASS_IMPL(TDravo18Port)
MX_CLASS_IMPL(TZetrix_Dravo18)

namespace {

constexpr int kLinesPerPort = 6;

// The first wire number of a port's group: B 1, C 7, D 13.
int firstWire(char group)
{
    return group == 'B' ? 1 : group == 'C' ? 7 : 13;
}

} // namespace

void TDravo18Port::Build(char letter)
{
    const bool read = letter >= 'E' && letter <= 'G';
    const char group = read ? char(letter - 'E' + 'B') : letter;
    const AnsiString x(1, group);
    FreePins();
    Name = (read ? "READ " : "WRITE ") + x;
    for (int k = 0; k < kLinesPerPort; ++k) {
        const AnsiString line = x + std::to_string(group == 'D' ? k + 2 : k);
        TPin& pin = AddPin(Name + line.substr(1), line, 0, kHigh, false);
        // The B and C lines are digital lines for the pins dialog; D's are not.
        pin.DriverFlags[2] = group == 'D' ? 0 : 1;
    }
    SetIsInput(read);
}

TZetrix_Dravo18::~TZetrix_Dravo18()
{
    // Table holds plain pointers to the port and the client, so both are detached before the
    // members are destroyed.
    closeComPort();
    Table.Client = nullptr;
}

void TZetrix_Dravo18::Create()
{
    inherited::Create();
    Client.ReceiveTimeout = kCorvelReceiveTimeoutMs;
    Name = "Dravo18";
    FreePorts();
    // This order yields the indexes in Dravo18Port, reads at 0 to 2 and writes at 3 to 5, by which
    // the exchange code finds its ports.
    for (char letter : {'E', 'F', 'G', 'B', 'C', 'D'})
        AddPort<TDravo18Port>()->Build(letter);
    OutputCount = 0;
    BuildFlatPinList();
    UpdatePorts();
}

bool TZetrix_Dravo18::ApplyConnection(const Dravo18Connection& connection)
{
    // Parsing comes before the first assignment, so a bad number cannot leave half of a new
    // connection behind.
    std::int32_t port = 0;
    if (!ParseIntText(connection.portText, port)) {
        ShowMessage(QStringLiteral("'%1' is not a valid integer value").arg(AnsiToQ(connection.portText)),
                    QString(), MB_OK | MB_ICONERROR);
        return false;
    }
    Host = connection.host;
    UdpPort = port;
    ComNumber = connection.com;
    UseUsb = connection.usb;
    return true;
}

void TZetrix_Dravo18::getKonfigData()
{
    inherited::getKonfigData();
    // A derived class gets the inherited part alone.
    if (ClassName() != "TZetrix_Dravo18")
        return;
    SetPortliste(CorvelPortList(*this));
    if (!Dialog)
        return;
    Dialog->AddDialogRow(Translate("Konfiguration"), ConfigResult, [this](const AnsiString&) {
        Dravo18Connection connection{Host, std::to_string(UdpPort), ComNumber, UseUsb};
        const int result = ShowDravo18ConfigForm(connection);
        // A refused port number turns the form's OK into a cancel.
        if (result == kPropOk && !ApplyConnection(connection))
            return kPropCancel;
        // The language is only noted here: ApplyConfig puts it into effect and RestoreConfig
        // discards it.
        if (result == kPropOk && connection.language >= 0)
            PageLanguage.chosen = connection.language;
        return result;
    });
    Dialog->AddCaptionRow(Translate("Optionen"));
    Dialog->AddSpinRow("Request Delay [ms] ", RequestDelay, 0, 5300, 120);
    Dialog->AddCheckRow(ProhibitWriteCaption(), ProhibitWrite);
}

void TZetrix_Dravo18::ApplyConfig()
{
    inherited::ApplyConfig();
    PageLanguage.Apply();
}

void TZetrix_Dravo18::RestoreConfig()
{
    PageLanguage = {};
    inherited::RestoreConfig();
}

void TZetrix_Dravo18::writeToStream(TWriter& w)
{
    inherited::writeToStream(w);
    // The values carry no tags, so readFromStream must take the same six in the same order.
    w.WriteString(Host);
    w.WriteInteger(std::int32_t(UdpPort));
    w.WriteInteger(std::int32_t(ComNumber));
    w.WriteBoolean(UseUsb);
    w.WriteInteger(std::int32_t(RequestDelay));
    w.WriteBoolean(ProhibitWrite);
}

void TZetrix_Dravo18::readFromStream(TReader& r)
{
    inherited::readFromStream(r);
    Host = r.ReadString();
    UdpPort = r.ReadInteger();
    ComNumber = r.ReadInteger();
    UseUsb = r.ReadBoolean();
    RequestDelay = r.ReadInteger();
    ProhibitWrite = r.ReadBoolean();
}

void TZetrix_Dravo18::closeComPort()
{
    // Cleared before the port is destroyed, and also when there is no port object.
    Table.ComPort = nullptr;
    if (!ComPort)
        return;
    ComPort->Close();
    ComPort.reset();
}

void TZetrix_Dravo18::SimStart()
{
    if (UseUsb) {
        if (!ComPort)
            ComPort = std::make_unique<TCate>();
        ConfigurePondraLine(*ComPort);
        try {
            ComPort->SetPort(ComNumber);
        } catch (const std::exception&) {
            // A port that refuses its settings fails every exchange, like one that does not open.
        }
        SleepMs(kDravo18OpenPauseMs);
    } else {
        closeComPort();
        Client.Host = Host;
        Client.Port = UdpPort;
    }
    // On the network ComPort is null here. Both pointers must be set before ReadModes, whose
    // result decides in BuildRequest which channels are timed.
    Table.ComPort = ComPort.get();
    Table.Client = &Client;
    Table.ReadModes();
    inherited::SimStart();
    Waiting = false;
    CorvelRestartPacing(LastRequest, BackOff);
    // What the module holds is unknown: every channel counts as changed, so each timed channel is named with
    // the circuit's value in the run's first requests, and a flag the last run left changes nothing.
    for (int g = 0; g < 3; ++g)
        for (const auto& pin : Ports.at(std::size_t(kDravo18WriteB + g))->Pins)
            pin->Changed = true;
    m_triggeredWire = 0;
}

void TZetrix_Dravo18::SimStop()
{
    inherited::SimStop();
    // Releases the COM port between runs, so another port object can open it.
    closeComPort();
}

Dravo18Frame TZetrix_Dravo18::BuildRequest()
{
    // Building a request also takes the changed flag of the channel it names. The result must be
    // sent or, failing that, followed by exchangeFailed, or that trigger is lost.
    Dravo18Frame request{};
    m_triggeredWire = 0;
    request[0] = std::uint8_t(ProhibitWrite ? 'T' : 'S');
    bool triggered = false;
    for (int g = 0; g < 3; ++g) {
        TIOPort& port = *Ports.at(std::size_t(kDravo18WriteB + g));
        const int first = firstWire(char('B' + g));
        for (int k = 0; k < kLinesPerPort; ++k) {
            const int wire = first + k;
            TPin* pin = PinAt(port, k);
            if (!pin)
                continue;
            // Wire 1 goes to byte 2 and wire 18 to byte 19. Only the low byte travels: 300 is sent
            // as 44.
            request[std::size_t(wire + 1)] = std::uint8_t(pin->GetRounded() & 0xFF);
            // TakeChanged has to stay last in the condition below, because it clears the flag and
            // may run only for the channel that will be named.
            const int mode = Table.Modes[std::size_t(wire - 1)];
            // Only the first changed blink, pulse or ramp channel is named; the later ones keep their flags.
            if (!triggered && mode >= 7 && mode <= kDravo18MaxMode && pin->TakeChanged()) {
                request[1] = std::uint8_t(wire);
                triggered = true;
                m_triggeredWire = wire;
            }
        }
    }
    return request;
}

void TZetrix_Dravo18::exchangeFailed()
{
    // The channel named in the lost request is named again.
    for (int g = 0; g < 3 && m_triggeredWire > 0; ++g) {
        // For wire 9 the offsets are 8, 2 and -4; only 2 lies inside a group, so pin C2 is marked.
        const int k = m_triggeredWire - firstWire(char('B' + g));
        if (k >= 0 && k < kLinesPerPort)
            if (TPin* pin = PinAt(*Ports.at(std::size_t(kDravo18WriteB + g)), k))
                pin->Changed = true;
    }
    m_triggeredWire = 0;
    BackOff = kCorvelBackOffMs;
}

void TZetrix_Dravo18::MachEsJetzt()
{
    if (!Running)
        return;
    if (Waiting) {
        Dravo18Frame reply{};
        if (Table.ReadReply(reply)) {
            // Bytes 2 to 19 follow the wire order, so READ C starts at byte 8 and READ D at byte
            // 14.
            for (int g = 0; g < 3; ++g) {
                TIOPort& port = *Ports.at(std::size_t(kDravo18ReadB + g));
                for (int k = 0; k < kLinesPerPort; ++k)
                    if (TPin* pin = PinAt(port, k))
                        pin->SetValue(Extended(reply[std::size_t(2 + 6 * g + k)]));
            }
            BackOff = 0;
            m_triggeredWire = 0;
        } else {
            exchangeFailed();
        }
        Waiting = false;
        return;
    }
    const std::uint32_t now = CorvelMsClock();
    if (!CorvelDue(now, LastRequest, RequestDelay, BackOff))
        return;
    // Stamped before the send, so after a failed one the delay and back-off also count from this
    // moment.
    LastRequest = now;
    if (Table.SendFrame(BuildRequest()))
        Waiting = true;
    else
        exchangeFailed();
}

} // namespace mx
