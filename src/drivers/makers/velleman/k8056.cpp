#include "drivers/makers/velleman/k8056.h"

#include <algorithm>

#include "core/property_page.h"
#include "core/stream.h"
#include "core/translation.h"
#include "io/serial/serial_box.h"

namespace mx {

MX_CLASS_IMPL(TK8056OutPort)
MX_CLASS_IMPL(TK8056)

namespace {
constexpr int kFramePauseMs = 400;
constexpr int kRelayHelp = 37000;
} // namespace

std::string K8056Frame(std::uint8_t address, std::uint8_t status)
{
    const auto sum = std::uint8_t(0x0D + address + 0x42 + status);
    const auto check = std::uint8_t(256 - sum);
    return std::string{char(0x0D), char(address), char(0x42), char(status), char(check)};
}

std::uint8_t K8056Status(std::uint16_t pattern)
{
    std::uint8_t status = 0;
    for (int i = 0; i < 8; ++i)
        if (pattern & (1u << i))
            status = std::uint8_t(status | (0x80u >> i));
    return status;
}

void TK8056OutPort::Create()
{
    inherited::Create();
    Name = LangText("Relais", "Relays", "Relais");
    FreePins();
    const AnsiString prefix = LangText("Relais ", "Relay ", "Relais ");
    for (int n = 1; n <= 8; ++n)
        AddPin(prefix + std::to_string(n), "R" + std::to_string(n), 0, kHigh, false);
    SetIsInput(false);
}

void TK8056OutPort::MachEsJetzt()
{
    // A line that did not open (its adapter is missing) gets nothing, and the step does not wait for it.
    if (!comm || comm->Port() == 0 || !comm->IsOpen())
        return;
    bool wentOut = false;
    Sent.Update(K8056Status(ReadWord16()), [this, &wentOut](std::uint8_t status) {
        try {
            comm->SetBaudRate(TBaudRate::br2400);
            wentOut = comm->Write(K8056Frame(CardAddress, status)) == 5;
        } catch (const ECommError&) {
            // A frame that did not leave is not the card's state: the next step sends it again.
        }
        return wentOut;
    });
    // The pause gives the card time to switch; a frame that did not leave needs none.
    if (wentOut)
        WaitMs(kFramePauseMs);
}

void TK8056OutPort::SimStart()
{
    inherited::SimStart();
    Sent.Forget(); // whatever the card holds, the first step of a run sends the status
}

void TK8056::Create()
{
    inherited::Create();
    Name = "Velleman K8056";
    FreePorts();
    AddPort<TK8056OutPort>();
    SetKartenAdresse(1);
    BuildFlatPinList();
    BaseAddress = 0;
    UpdatePorts();
    HelpContext = kRelayHelp;
}

AnsiString TK8056::BiboName() const
{
    return LangText("Velleman K8056\rRelaiskarte", "Velleman K8056\rRelay card",
                    "Carte relais\rVelleman K8056");
}

void TK8056::SetKartenAdresse(int address)
{
    m_address = std::clamp(address, 1, 255);
    if (!Ports.empty())
        static_cast<TK8056OutPort&>(*Ports[0]).CardAddress = std::uint8_t(m_address);
}

void TK8056::ConfigurePort()
{
    ConfigureFixedLine(*this, FixedLine{TBaudRate::br2400});
    SharedComPort()->SetDozavIZI(false);
}

void TK8056::getKonfigData()
{
    inherited::getKonfigData(); // snapshot, pins panel, "COM" row
    DialogAddress = m_address;
    if (Dialog)
        Dialog->AddSpinRow(Translate("Adresse") + " (" + Translate("Karte") + ")", DialogAddress, 1, 255, 90);
}

void TK8056::ApplyConfig()
{
    inherited::ApplyConfig();
    SetKartenAdresse(DialogAddress);
    UpdatePorts();
}

void TK8056::SimStart()
{
    SetKartenAdresse(m_address);
    inherited::SimStart();
}

void TK8056::writeToStream(TWriter& w)
{
    w.WriteInteger(std::int32_t(m_address));
    TIOInterface::writeToStream(w);
    w.WriteInteger(std::int32_t(ComNumber()));
}

void TK8056::readFromStream(TReader& r)
{
    // The card's address: another would switch another card's relays.
    SetKartenAdresse(
        ReadChoice(r, 1, 255, UnknownChoice::Refuse, Translate("Adresse") + " (" + Translate("Karte") + ")"));
    TIOInterface::readFromStream(r);
    SelectComPort(ReadComNumber(r));
    UpdatePorts();
}

} // namespace mx
