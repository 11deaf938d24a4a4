/*
 * Drives a twelve-channel module over a serial line or UDP: channel values go onto two input
 * ports, and two output ports supply the twelve line states of each request. Both devices run the
 * same two-phase cycle in MachEsJetzt: one step sends a status request and sets Waiting, a later
 * step reads the answer, parses it into Config and copies it to the pins. SimStart must run first,
 * because it resets that cycle and uploads the configuration when asked. Choices made in the
 * configuration form are held in PageChoice until the surrounding page is applied or restored.
 */
#include "net/corvel/kelvo12.h"

#include <exception>
#include <typeinfo>

#include "core/numtext.h"
#include "core/property_page.h"
#include "core/stream.h"
#include "core/translation.h"
#include "io/io_services.h"
#include "io/pin_edit.h"
#include "net/corvel/kelvo12_form.h"
#include "net/net_helpers.h"
#include "platform/atomic_file.h"
#include "platform/clock.h"

namespace mx {

MX_CLASS_IMPL(TZetrix_Kelvo12DigitalPort)
MX_CLASS_IMPL(TZetrix_Kelvo12NETDigitalPort)
MX_CLASS_IMPL(TZetrix_Kelvo12)
MX_CLASS_IMPL(TZetrix_Kelvo12NET)

namespace {

constexpr int kStepPauseMs = 20;
// Slept twice around a purge, so a USB start without upload pauses for 600 ms.
constexpr int kSettleMs = 300;
constexpr int kNetStartMs = 200;

template <class Port> void addKelvoPorts(TIOInterface& device)
{
    device.FreePorts();
    // The order fixes the port indices: D, E, B, C become 0, 1, 2, 3, which must match the
    // Kelvo12Port enumeration used for every later lookup.
    for (char letter : {'D', 'E', 'B', 'C'})
        BuildKelvo12Port(*device.AddPort<Port>(), letter);
    device.OutputCount = 0;
    device.BuildFlatPinList();
    device.UpdatePorts();
}

} // namespace

// Rebuilds the port from scratch: existing pins are freed first, so a second call does not double
// them.
void BuildKelvo12Port(TIOPort& port, char letter)
{
    const bool input = letter == 'D' || letter == 'E';
    // Input letters lie two above the line they read: 'D' gives B and 'E' gives C. Letter 'D' thus
    // yields "Read B0" to "Read B5" with the short text "B0", while 'B' yields "Digital Out B0"
    // with "DB0".
    const char line = input ? char(letter - 2) : letter;
    port.FreePins();
    port.Name = (input ? "Read " : "Digital Out ") + AnsiString(1, line);
    for (int i = 0; i < 6; ++i) {
        const AnsiString n = std::to_string(i);
        TPin& pin = port.AddPin(port.Name + n, (input ? "" : "D") + AnsiString(1, line) + n, 0, kHigh, false);
        pin.DriverFlags[2] = 1;
    }
    port.SetIsInput(input);
}

// Changes its argument: the channel keeps the replaced text, even when that text cannot be parsed
// and the result is 0.
Extended Kelvo12PinValue(TChannelData& channel)
{
    AnsiString text = channel.ValueText;
    ReplaceAllText(text, "AUS", "false");
    ReplaceAllText(text, "OFF", "false");
    ReplaceAllText(text, "EIN", "true");
    ReplaceAllText(text, "ON", "true");
    // One "ERR" anywhere discards the whole text, so the pin shows the conspicuous value 1E12 and
    // not a number left beside the error.
    if (text.find("ERR") != AnsiString::npos)
        text = "1E12";
    channel.ValueText = text;
    try {
        return ParseNumber(text);
    } catch (const std::exception&) {
        return 0;
    }
}

void ApplyKelvo12Values(TIOInterface& device, TKelvo12Config& config)
{
    // Pin n of the second port takes channel 6 + n, so its pin 2 shows channel 8. A pin that PinAt
    // does not find is skipped; a missing port throws.
    for (int n = 0; n < 6; ++n) {
        if (TPin* b = PinAt(*device.Ports.at(kKelvoReadB), n))
            b->SetValue(Kelvo12PinValue(config.Channels[std::size_t(n)]));
        if (TPin* c = PinAt(*device.Ports.at(kKelvoReadC), n))
            c->SetValue(Kelvo12PinValue(config.Channels[std::size_t(6 + n)]));
    }
}

Kelvo12Frame Kelvo12RequestFromPins(TIOInterface& device, bool leaveUnchanged)
{
    std::array<char, kKelvo12Physical> outputs{};
    for (int k = 0; k < kKelvo12Physical; ++k) {
        // Output k maps to port and pin by six: k = 4 is pin 4 of Out B, k = 7 is pin 1 of Out C.
        const TPin* pin = PinAt(*device.Ports.at(std::size_t(k < 6 ? kKelvoOutB : kKelvoOutC)), k % 6);
        // leaveUnchanged wins over the pin state. Otherwise a missing pin is sent as '0', the same
        // as a low one.
        outputs[std::size_t(k)] = leaveUnchanged ? 'x' : pin && pin->IsHigh() ? '1' : '0';
    }
    return TKelvo12Config::StatusRequest(outputs);
}

// Only stores the choice; nothing is written to disk until Apply. A second OK before that replaces
// the first.
void Kelvo12PageChoice::Take(TKelvo12Form& form)
{
    m_language.chosen = form.Sprache;
    m_recentPath = form.RecentPath();
    m_recent = form.FileBytes();
}

void Kelvo12PageChoice::Apply()
{
    m_language.Apply();
    if (!m_recentPath.isEmpty())
        WriteFileAtomically(m_recentPath, m_recent); // a convenience: an error loses nothing of the project
    // Emptying the path keeps a later Apply from writing the same file again.
    m_recentPath.clear();
    m_recent.clear();
}

// ---- USB ----------------------------------------------------------------------------------------------------

void TZetrix_Kelvo12::Create()
{
    inherited::Create();
    Name = "Pondra / Kelvo123";
    addKelvoPorts<TZetrix_Kelvo12DigitalPort>(*this);
}

void TZetrix_Kelvo12::ConfigurePort()
{
    ConfigurePondraLine(*SharedComPort());
}

void TZetrix_Kelvo12::getKonfigData()
{
    inherited::getKonfigData();
    // The exact type is compared, so a derived class gets only the inherited rows and adds its
    // own.
    if (!Dialog || typeid(*this) != typeid(TZetrix_Kelvo12))
        return;
    TComboProp* comRow = ComRow;
    Dialog->AddDialogRow(Translate("Konfiguration"), DialogResult, [this, comRow](const AnsiString&) {
        // The form shows the device's configuration each time: what a Cancel left in it is gone.
        TKelvo12Form& f = Kelvo12UsbForm();
        f.Config.CopyFrom(Config);
        // The COM choice exists both on the page and in the form: it is copied in before the form
        // runs and back only after OK. comRow may be null, and then the port is left alone.
        if (comRow)
            f.Com = comRow->ItemIndex;
        const int result = RunKelvo12Form(f);
        if (result == kPropOk) {
            Config.CopyFrom(f.Config);
            if (comRow)
                comRow->ItemIndex = f.Com;
            PageChoice.Take(f);
        }
        return result;
    });
    Dialog->AddCheckRow("Auto-Upload", AutoUpload);
    Dialog->AddCaptionRow(Translate("Optionen"));
    Dialog->AddSpinRow("Request Delay [ms] ", RequestDelay, 0, 5300, 120);
}

void TZetrix_Kelvo12::ApplyConfig()
{
    inherited::ApplyConfig();
    PageChoice.Apply();
}

void TZetrix_Kelvo12::RestoreConfig()
{
    // Drops what the form handed over, so a later Apply cannot bring a cancelled choice back.
    PageChoice = {};
    inherited::RestoreConfig();
}

void TZetrix_Kelvo12::writeToStream(TWriter& w)
{
    // Calls the TIOInterface version, not the direct base, and writes the COM number itself. The
    // order of fields is the stored format and must stay equal to that in readFromStream.
    TIOInterface::writeToStream(w);
    WriteComByte(w, ComNumber());
    w.WriteInteger(std::int32_t(RequestDelay));
    Config.SaveToStream(w);
    w.WriteBoolean(AutoUpload);
}

void TZetrix_Kelvo12::readFromStream(TReader& r)
{
    TIOInterface::readFromStream(r);
    const int com = ReadComByte(r);
    SelectComPort(com);
    RequestDelay = r.ReadInteger();
    Config.LoadFromStream(r);
    AutoUpload = r.ReadBoolean();
    UpdatePorts();
}

void TZetrix_Kelvo12::SimStart()
{
    inherited::SimStart();
    const auto port = SharedComPort();
    // Bytes left from before the start would otherwise be read as the answer to the first request.
    if (port->IsOpen()) {
        port->PurgeIn();
        port->PurgeOut();
    }
    Waiting = false;
    // Every request carries every output: the first step's request writes what the circuit computed in it.
    LastRequest = kCorvelDueNow;
    if (AutoUpload) {
        Config.UploadSerial(*port, false);
    } else {
        SleepMs(kSettleMs);
        if (port->IsOpen()) {
            port->PurgeIn();
            port->PurgeOut();
        }
        SleepMs(kSettleMs);
    }
}

void TZetrix_Kelvo12::MachEsJetzt()
{
    const auto port = SharedComPort();
    if (Busy || !Running || !port->IsOpen())
        return;
    try {
        if (Waiting) {
            const AnsiString reply = Config.ReadAckSerial(*port);
            // Cleared before the reply is checked, so an unusable reply ends only this exchange:
            // the pins keep their values and the next step may send again.
            Waiting = false;
            if (!IsKelvo12StatusReply(reply))
                return;
            Config.ParseValues(reply);
            ApplyKelvo12Values(*this, Config);
            WaitMs(kStepPauseMs);
            return;
        }
        const std::uint32_t now = GetClock().TickCount();
        if (!CorvelDue(now, LastRequest, RequestDelay, 0))
            return;
        // Set before sending, so a failed send is paced by RequestDelay just like a successful
        // one.
        LastRequest = now;
        // A refused send clears Aborted, which would otherwise block the following requests too.
        if (Config.SendFrameSerial(*port, Kelvo12RequestFromPins(*this, false)))
            Waiting = true;
        else
            Config.Aborted = false;
        WaitMs(kStepPauseMs);
    } catch (const std::exception&) {
        // No message during a run: the next request tries again.
    }
}

// ---- network ------------------------------------------------------------------------------------------------

TZetrix_Kelvo12NET::TZetrix_Kelvo12NET()
{
    Client.ReceiveTimeout = kCorvelReceiveTimeoutMs;
}

// Defined here because the header only forward-declares TKelvo12Form, and unique_ptr needs the
// complete type to delete it.
TZetrix_Kelvo12NET::~TZetrix_Kelvo12NET() = default;

void TZetrix_Kelvo12NET::Create()
{
    inherited::Create();
    Name = "Corvel / Kelvo12";
    addKelvoPorts<TZetrix_Kelvo12NETDigitalPort>(*this);
}

void TZetrix_Kelvo12NET::getKonfigData()
{
    inherited::getKonfigData();
    if (typeid(*this) != typeid(TZetrix_Kelvo12NET))
        return;
    // Comes before the Dialog check, so the port list is set even when there is no dialog to fill.
    SetPortliste(CorvelPortList(*this));
    if (!Dialog)
        return;
    Dialog->AddDialogRow(Translate("Konfiguration"), DialogResult, [this](const AnsiString&) {
        // Made when first shown: its folder and last configuration are read only when someone wants them.
        if (!Form)
            Form = std::make_unique<TKelvo12Form>(true);
        Form->Config.CopyFrom(Config);
        Form->SetHostText(Host);
        Form->PortText = std::to_string(UdpPort);
        const int result = RunKelvo12Form(*Form);
        if (result == kPropOk) {
            Config.CopyFrom(Form->Config);
            Host = Form->HostText;
            // A port text that is no whole number keeps the device's port and says so.
            std::uint16_t port = std::uint16_t(UdpPort);
            if (ApplyPortText(Form->PortText, port))
                UdpPort = port;
            PageChoice.Take(*Form);
        }
        return result;
    });
    Dialog->AddCheckRow("Auto-Upload", AutoUpload);
    Dialog->AddCaptionRow(Translate("Optionen"));
    Dialog->AddSpinRow("Request Delay [ms] ", RequestDelay, 0, 5300, 120);
    Dialog->AddCheckRow(ProhibitWriteCaption(), ProhibitWrite);
}

void TZetrix_Kelvo12NET::ApplyConfig()
{
    inherited::ApplyConfig();
    PageChoice.Apply();
}

void TZetrix_Kelvo12NET::RestoreConfig()
{
    PageChoice = {};
    inherited::RestoreConfig();
}

void TZetrix_Kelvo12NET::writeToStream(TWriter& w)
{
    // The field order must match readFromStream. Waiting, LastRequest and BackOff belong to a run
    // and are not stored.
    inherited::writeToStream(w);
    w.WriteString(Host);
    w.WriteInteger(UdpPort);
    w.WriteInteger(std::int32_t(RequestDelay));
    Config.SaveToStream(w);
    w.WriteBoolean(AutoUpload);
    w.WriteBoolean(ProhibitWrite);
}

void TZetrix_Kelvo12NET::readFromStream(TReader& r)
{
    inherited::readFromStream(r);
    Host = r.ReadString();
    UdpPort = r.ReadInteger();
    RequestDelay = r.ReadInteger();
    Config.LoadFromStream(r);
    AutoUpload = r.ReadBoolean();
    ProhibitWrite = r.ReadBoolean();
}

void TZetrix_Kelvo12NET::SimStart()
{
    // The client gets its address here, before the upload uses it; a host or port changed during a
    // run counts from the next start.
    Client.Host = Host;
    Client.Port = UdpPort;
    inherited::SimStart();
    Waiting = false;
    CorvelRestartPacing(LastRequest, BackOff);
    if (AutoUpload)
        Config.UploadUdp(Client, false);
    else
        SleepMs(kNetStartMs);
}

// With a silent module and a delay of 500 ms, the request at 0 gets no reply, the one due at 500
// ms is refused and sets BackOff, and the next try waits the delay plus 20 s.
void TZetrix_Kelvo12NET::MachEsJetzt()
{
    if (!Running)
        return;
    try {
        if (Waiting) {
            const AnsiString reply = Config.ReceiveReplyUdp(Client);
            Waiting = false;
            // Nothing came: the configuration is aborted, so the next send is refused and sets the back-off.
            if (!IsKelvo12StatusReply(reply))
                return;
            Config.ParseValues(reply);
            // Parsing can itself leave the configuration aborted; the pins then keep their last
            // values. Only a fully accepted reply sets BackOff to 0.
            if (Config.Aborted) {
                BackOff = kCorvelBackOffMs;
            } else {
                ApplyKelvo12Values(*this, Config);
                BackOff = 0;
            }
            return;
        }
        const std::uint32_t now = CorvelMsClock();
        if (!CorvelDue(now, LastRequest, RequestDelay, BackOff))
            return;
        LastRequest = now;
        // With ProhibitWrite the request still polls the values but carries 'x' for every output,
        // so the pins have no effect on the module.
        if (Config.SendFrameUdp(Client, Kelvo12RequestFromPins(*this, ProhibitWrite))) {
            Waiting = true;
        } else {
            BackOff = kCorvelBackOffMs;
            Config.Aborted = false;
        }
    } catch (const std::exception&) {
        // No message during a run: the next request tries again.
    }
}

} // namespace mx
