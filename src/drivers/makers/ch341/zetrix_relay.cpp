#include "drivers/makers/ch341/zetrix_relay.h"

#include <exception>

#include "core/stream.h"
#include "core/translation.h"
#include "io/serial/serial_box.h"

namespace mx {

MX_CLASS_IMPL(TZetrixRelaisOutPort)
MX_CLASS_IMPL(TZetrixRelais)

namespace {

constexpr int kRelays = 8;
constexpr int kStepPauseMs = 10;
constexpr int kRelayHelp = 37000;

} // namespace

void TZetrixRelaisOutPort::Create()
{
    inherited::Create();
    Name = Translate("Relais");
    SetIsInput(false);
    const AnsiString pinName = LangText("Relais ", "Relay ", "Relais ");
    for (int n = 1; n <= kRelays; ++n)
        AddPin(pinName + std::to_string(n), "RL" + std::to_string(n), 0, kHigh, false);
}

void TZetrixRelaisOutPort::SimStart()
{
    inherited::SimStart();
    // The card keeps what the last run switched: every relay is sent in the first round of the run.
    NextRelay = 1;
}

void TZetrixRelaisOutPort::MachEsJetzt()
{
    // A closed port (no COM number, or it did not open) does nothing, not even the pause; nothing counts as
    // sent, so the first step with an open port sends the state.
    if (!comm || !comm->IsOpen())
        return;
    const int k = NextRelay == 0 ? 1 : NextRelay;
    TPin& pin = Pin(k - 1);
    const std::uint8_t state = pin.IsHigh() ? 1 : 0;
    if (pin.NeedsSendState(state) && SendByte(comm.get(), std::uint8_t(state ? k + 0x80 : k)))
        pin.MarkSentState(state);
    NextRelay = std::uint8_t(k % kRelays + 1);
    WaitMs(kStepPauseMs);
}

void TZetrixRelais::Create()
{
    inherited::Create();
    GeneralHelpTopic = true;
    Name = LangText("Zetrix USB-Relaiskarte", "Zetrix USB relay card", "Carte relais USB Zetrix");
    FreePorts();
    AddPort<TZetrixRelaisOutPort>();
    OutputCount = kRelays;
    BuildFlatPinList();
    BaseAddress = 0;
    UpdatePorts();
    HelpContext = kRelayHelp;
}

void TZetrixRelais::ConfigurePort()
{
    const auto port = SharedComPort();
    try {
        if (port->Port() != 0)
            port->SetPort(0);
        port->SetBaudRate(TBaudRate::br9600);
        port->SetDatabits(TDataBits::_8);
        port->SetParity(TParity::None);
        port->SetStopbits(TStopBits::_1);
        port->SetMultimeter(false);
        port->SetDozavIZI(false);
    } catch (const std::exception&) {
        // Left closed, as a port that does not open.
    }
}

void TZetrixRelais::writeToStream(TWriter& writer)
{
    TIOInterface::writeToStream(writer);
    writer.WriteInteger(std::int32_t(ComNumber()));
}

void TZetrixRelais::readFromStream(TReader& reader)
{
    TIOInterface::readFromStream(reader);
    SelectComPort(ReadComNumber(reader));
    UpdatePorts();
}

AnsiString TZetrixRelais::BiboName() const
{
    return LangText("Zetrix\rUSB-Relaiskarte", "Zetrix\rUSB relay card", "Zetrix\rCarte relais USB");
}

AnsiString TZetrixRelais::Beschriftung() const
{
    return LangText("USB-Relaiskarte", "USB relay card", "Carte relais USB");
}

} // namespace mx
