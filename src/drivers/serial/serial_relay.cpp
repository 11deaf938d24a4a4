#include "drivers/serial/serial_relay.h"

#include <algorithm>
#include <exception>

#include "core/property_page.h"
#include "core/stream.h"
#include "core/translation.h"
#include "io/io_services.h"
#include "io/pin_edit.h"
#include "io/pin_layout.h"

namespace mx {

MX_CLASS_IMPL(TSerRelaisOutPort)
MX_CLASS_IMPL(TSerRelais)

namespace {

constexpr std::uint8_t kInitialise = 1;
constexpr std::uint8_t kSetRelays = 3;
constexpr int kFrameGapMs = 10;
constexpr int kRelayHelp = 37000;

std::vector<TIOPort*> portList(TIOInterface& device)
{
    std::vector<TIOPort*> ports;
    for (auto& p : device.Ports)
        ports.push_back(p.get());
    return ports;
}

} // namespace

std::string RelayCardFrame(std::uint8_t command, std::uint8_t address, std::uint8_t data)
{
    std::string frame;
    frame += char(command);
    frame += char(address);
    frame += char(data);
    frame += char(command ^ address ^ data);
    return frame;
}

void TSerRelaisOutPort::Create()
{
    inherited::Create();
    SetAddress(1);
    SetIsInput(false);
}

void TSerRelaisOutPort::SetAddress(int address)
{
    Address = address;
    const std::string a = std::to_string(address);
    Name = LangText("Relaiskarte ", "Relay card ", "Carte relais ") + a;
    FreePins();
    const AnsiString pinName = LangText("Relais ", "Relay ", "Relais ");
    for (int k = 1; k <= 8; ++k)
        AddPin(pinName + std::to_string(k), a + "K" + std::to_string(k), 0, kHigh, false);
    SetIsInput(false);
}

void TSerRelaisOutPort::SimStart()
{
    inherited::SimStart();
    // The card holds whatever the last run (or a reset) left: the first step sends the state.
    Sent.Forget();
}

void TSerRelaisOutPort::MachEsJetzt()
{
    // Without an open port the byte stays unsent, so the first step with one sends the state; so does a
    // frame whose write timed out.
    if (!comm || comm->Port() == 0 || !comm->IsOpen())
        return;
    Sent.Update(std::uint8_t(ReadWord16() & 0xFF), [this](std::uint8_t data) {
        comm->SetBaudRate(TBaudRate::br19200);
        const std::string frame = RelayCardFrame(kSetRelays, std::uint8_t(Address), data);
        const bool took = comm->Write(frame) == int(frame.size());
        SleepMs(kFrameGapMs);
        return took;
    });
}

void TSerRelais::Create()
{
    inherited::Create();
    Name = LangText("serielle Relaiskarten", "Relay cards (COM)", "Carte relais (COM)");
    GeneralHelpTopic = true;
    HelpContext = kRelayHelp;
    SetCardCount(1);
}

void TSerRelais::SetCardCount(int n)
{
    n = std::clamp(n, 1, kMaxRelayCards);
    RebuildPorts(*this, [&] {
        FreePorts();
        for (int a = 1; a <= n; ++a)
            AddPort<TSerRelaisOutPort>()->SetAddress(a);
    }); // 8 outputs per card
    UpdatePorts();
}

void TSerRelais::ConfigurePort()
{
    const auto port = SharedComPort();
    try {
        if (port->Port() != 0)
            port->SetPort(0);
        port->SetBaudRate(TBaudRate::br19200);
        port->SetDatabits(TDataBits::_8);
        port->SetMultimeter(false);
        port->SetDozavIZI(false);
        port->SetParity(TParity::None);
        port->SetStopbits(TStopBits::_1);
    } catch (const std::exception&) {
        // Left closed, as a port that does not open.
    }
}

void TSerRelais::getKonfigData()
{
    inherited::getKonfigData(); // snapshot, pins panel, "COM" row
    if (!Dialog || EditCompiled || EditRunning)
        return;
    DialogCards = CardCount();
    TSpinProp* row = Dialog->AddSpinRow(Translate("Karten"), DialogCards, 1, kMaxRelayCards, 90);
    // The cards are rebuilt while the page is open, so the pins panel shows them at once.
    row->OnChange = [this](TProp& changed) {
        SetCardCount(static_cast<TSpinProp&>(changed).Value);
        SetPortliste(portList(*this));
    };
}

void TSerRelais::ApplyConfig()
{
    inherited::ApplyConfig();
    UpdatePorts();
}

void TSerRelais::SimStart()
{
    inherited::SimStart();
    SharedComPort()->Write(RelayCardFrame(kInitialise, 1, 0));
}

void TSerRelais::writeToStream(TWriter& w)
{
    w.WriteInteger(std::int32_t(CardCount()));
    TIOInterface::writeToStream(w);
    w.WriteInteger(std::int32_t(ComNumber()));
}

void TSerRelais::readFromStream(TReader& r)
{
    // The cards lay out the ports: a count beyond them would drop pins.
    SetCardCount(ReadChoice(r, 1, kMaxRelayCards, UnknownChoice::Refuse, Translate("Karten")));
    TIOInterface::readFromStream(r);
    SelectComPort(ReadComNumber(r));
    UpdatePorts();
}

AnsiString TSerRelais::BiboName() const
{
    return LangText("Relaiskarte\rseriell (CONRAD)", "Relay card\r(serial)", "Carte relais\r(série)");
}

AnsiString TSerRelais::Beschriftung() const
{
    return LangText("Relaiskarte an COM", "Relay card (COM)", "Carte relais (COM)");
}

} // namespace mx
