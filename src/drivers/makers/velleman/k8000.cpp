/*
 * Exchanges pin values with Velleman K8000 cards through the K8D library, at a limited rate.
 * TK8000Base creates four ports (digital out, digital in, analogue in, analogue out), opens the
 * library at the start of a run and closes it at the end, while each port turns its card number
 * into the library's chip or channel numbers. The two drivers differ in where they keep printer
 * port and card: TK8000 packs both into BaseAddress, TK8000N uses a real address and a slot in a
 * pin. UpdatePorts must run after either changes, because the ports work with their own copies.
 */
#include "drivers/makers/velleman/k8000.h"

#include <cstdlib>

#include "core/hex_text.h"
#include "core/property_page.h"
#include "core/translation.h"
#include "drivers/makers/velleman/k8d_binding.h"
#include "io/pin_edit.h"
#include "platform/clock.h"
#include "platform/ini_file.h"
#include "platform/text.h"

namespace mx {

MX_CLASS_IMPL(TK8000Port)
MX_CLASS_IMPL(TK8000_DOutPort)
MX_CLASS_IMPL(TK8000_DInPort)
MX_CLASS_IMPL(TK8000_AInPort)
MX_CLASS_IMPL(TK8000_AOutPort)
MX_CLASS_IMPL(TK8000N_DOutPort)
MX_CLASS_IMPL(TK8000N_DInPort)
MX_CLASS_IMPL(TK8000N_AInPort)
MX_CLASS_IMPL(TK8000N_AOutPort)
MX_CLASS_IMPL(TK8000Base)
MX_CLASS_IMPL(TK8000)
MX_CLASS_IMPL(TK8000N)

namespace {

void addRawPins(TIOPort& port, const AnsiString& prefix, const char* label, int count, Extended max,
                std::uint16_t rawMax, bool configurable)
{
    // Pin names count from 1, pin indexes from 0. Raw 0 to rawMax spans 0 to max, so a DAC pin
    // with 63 steps over 10.0 moves by about 0.159 per step.
    for (int n = 1; n <= count; ++n) {
        TPin& pin = port.AddPin(prefix + std::to_string(n), label + std::to_string(n), 0, max, configurable);
        pin.RawMin = 0;
        pin.RawMax = rawMax;
    }
}

// Indexed by the LPT index, in the same order as LptItems and kSelection.
constexpr std::uint16_t kLptBases[3] = {0x378, 0x278, 0x3BC};

} // namespace

// ---- ports

void TK8000_DOutPort::Create()
{
    inherited::Create();
    Name = LangText("Digitalausgänge", "Digital outputs", "Sorties digitales");
    SetIsInput(false);
    addRawPins(*this, LangText("Digitalausgang ", "Digital output ", "Sortie digitale "), "IO", 16, kHigh,
               255, false);
}

void TK8000_DOutPort::SimStart()
{
    inherited::SimStart();
    // Without this, a pattern equal to the last one of the previous run would not be sent,
    // although starting the run has set up the card again.
    for (auto& chip : Sent)
        chip.Forget();
}

void TK8000_DOutPort::MachEsJetzt()
{
    const K8DApi& api = K8D();
    if (!K8DLoaded() || !api.IOoutput)
        return;
    const std::uint16_t pattern = ReadWord16();
    // Each card has two chips of eight lines. Pattern 0x1234 sends 0x34 to the first and 0x12 to
    // the second; for card 2 these are chips 4 and 5.
    for (int chip = 0; chip < 2; ++chip)
        Sent[std::size_t(chip)].Update(std::uint8_t(pattern >> (8 * chip)), [&](std::uint8_t byte) {
            api.IOoutput(CardNumber * 2 + chip, byte);
            return true;
        });
}

void TK8000_DInPort::Create()
{
    inherited::Create();
    Name = LangText("Digitaleingänge", "Digital inputs", "Entrées digitales");
    SetIsInput(true);
    addRawPins(*this, LangText("Digitaleingang ", "Digital input ", "Entrée digitale "), "IO", 16, kHigh, 255,
               false);
}

void TK8000_DInPort::MachEsJetzt()
{
    const K8DApi& api = K8D();
    if (!K8DLoaded() || !api.ReadIOchip)
        return;
    // The first chip supplies IO1 to IO8 and the second IO9 to IO16: 0x0F and 0xA0 combine to
    // 0xA00F.
    const auto low = std::uint16_t(api.ReadIOchip(CardNumber * 2) & 0xFF);
    const auto high = std::uint16_t(api.ReadIOchip(CardNumber * 2 + 1) & 0xFF);
    WriteWord16(std::uint16_t(high << 8 | low));
}

void TK8000_AInPort::Create()
{
    inherited::Create();
    Name = LangText("Analogeingänge", "Analogue inputs", "Entrées analogiques");
    SetIsInput(true);
    addRawPins(*this, "AD ", "AD", 4, kHigh, 255, true);
}

void TK8000_AInPort::MachEsJetzt()
{
    const K8DApi& api = K8D();
    if (!K8DLoaded() || !api.ReadADchannel)
        return;
    // Channels count from 1 across all cards, so card 0 has 1 to 4 and card 3 has 13 to 16.
    for (int n = 1; n <= 4; ++n)
        Pin(n - 1).SetRawValue(std::uint16_t(api.ReadADchannel(CardNumber * 4 + n) & 0xFFFF));
}

void TK8000_AOutPort::Create()
{
    inherited::Create();
    Name = LangText("Analogausgänge", "Analogue outputs", "Sorties analogiques");
    SetIsInput(false);
    addRawPins(*this, "DAC ", "DAC", 8, 10.0L, 63, true);
    // The ninth pin is a separate converter with 255 steps over 2.55, or 0.01 per step.
    // MachEsJetzt recognises it by index 8, so it must be added last.
    TPin& da = AddPin("DA1", "DA1", 0, 2.55L, true);
    da.RawMin = 0;
    da.RawMax = 255;
}

void TK8000_AOutPort::MachEsJetzt()
{
    const K8DApi& api = K8D();
    if (!K8DLoaded())
        return;
    for (int i = 0; i < 9; ++i) {
        TPin& pin = Pin(i);
        const std::uint16_t raw = pin.GetRawValue();
        // Only changed values go to the card. If an entry point is missing, the loop skips
        // MarkSent, so the value still counts as unsent at the next exchange.
        if (!pin.NeedsSend(raw))
            continue;
        if (i == 8) {
            if (!api.OutputDAchannel)
                continue; // stays unwritten, as the card
            api.OutputDAchannel(CardNumber + 1, raw);
        } else {
            if (!api.OutputDACchannel)
                continue;
            // Card 1 uses DAC channels 9 to 16, while the DA channel above is simply the card
            // number plus 1.
            api.OutputDACchannel(CardNumber * 8 + i + 1, raw);
        }
        pin.MarkSent(raw);
    }
}

// ---- both drivers

template <class DOut, class DIn, class AIn, class AOut> void TK8000Base::createPorts()
{
    Name = "Velleman K8000";
    GeneralHelpTopic = true;
    FreePorts();
    // The order matters: TK8000N keeps its card number in a pin of Ports[1], the digital inputs.
    // UpdatePorts reads that pin, so it can run only after the ports have been added.
    AddPort<DOut>();
    AddPort<DIn>();
    AddPort<AIn>();
    AddPort<AOut>();
    BaseAddress = 0;
    UpdatePorts();
    BuildFlatPinList();
}

void TK8000Base::buildCardItems()
{
    if (!CardItems.empty())
        return;
    for (int n = 0; n < 4; ++n)
        CardItems.push_back(Translate("Karte") + " #" + std::to_string(n));
}

void TK8000Base::MachEsJetzt()
{
    const std::uint32_t now = GetClock().TickCount();
    // The first step of a run exchanges at once, so the card takes the circuit's outputs without delay.
    if (m_exchanged && std::abs(std::int32_t(LastExchange - now)) < kK8000ExchangeMs)
        return;
    m_exchanged = true;
    LastExchange = now;
    inherited::MachEsJetzt();
}

void TK8000Base::SimStart()
{
    m_bound = LoadK8DLibrary();
    UpdatePorts();
    if (m_bound) {
        const K8DApi& api = K8D();
        if (api.Start_K8000)
            api.Start_K8000();
        // The printer port is chosen before ConfigAllIOasOutput, so that this first access to the
        // card goes to the right port.
        selectPrinterPort();
        if (api.ConfigAllIOasOutput)
            api.ConfigAllIOasOutput();
    }
    LastExchange = GetClock().TickCount();
    // LastExchange was just set to the current time, so without this reset the first step would
    // have to wait out the interval.
    m_exchanged = false;
    inherited::SimStart();
}

void TK8000Base::SimStop()
{
    // The ports stop before the library is closed. Clearing m_bound afterwards keeps a second stop
    // from closing it again.
    inherited::SimStop();
    if (m_bound && K8D().Stop_K8000)
        K8D().Stop_K8000();
    m_bound = false;
}

// ---- TK8000: LPT index and card number packed into the base address

void TK8000::Create()
{
    inherited::Create();
    createPorts<TK8000_DOutPort, TK8000_DInPort, TK8000_AInPort, TK8000_AOutPort>();
}

void TK8000::UpdatePorts()
{
    for (auto& port : Ports) {
        port->BaseAddress = BaseAddress;
        // The cast relies on createPorts adding nothing but TK8000Port types.
        static_cast<TK8000Port&>(*port).CardNumber = Card();
    }
}

void TK8000::getKonfigData()
{
    inherited::getKonfigData();
    if (LptItems.empty())
        LptItems = {"LPT 1 ($378)", "LPT 2 ($278)", "LPT 3 ($3BC)"};
    buildCardItems();
    SetPortliste(PortList(*this));
    // For this driver BaseEdit holds the list index of the printer port, not an address.
    BaseEdit = LptIndex();
    DialogCard = Card();
    if (!Dialog)
        return;
    Dialog->AddComboRow("Port [LPT]", BaseEdit, LptItems, 140);
    Dialog->AddComboRow(Translate("Karte"), DialogCard, CardItems, 140);
}

void TK8000::ApplyConfig()
{
    inherited::ApplyConfig();
    // The card goes into the upper four bits and the LPT index into the lower four: card 2 on LPT
    // 2 (index 1) gives 2 * 16 + 1 = 33, or 0x21.
    BaseAddress = (DialogCard & 0x0F) * 16 + (BaseEdit & 0x0F);
    UpdatePorts();
}

std::pair<int, int> TK8000::PortRange() const
{
    const int lpt = LptIndex();
    if (lpt > 2)
        return {-1, -1}; // no printer port: refused
    return {kLptBases[lpt], kLptBases[lpt] + 3};
}

void TK8000::selectPrinterPort()
{
    // The library numbers the ports differently from the list: indexes 0, 1 and 2 become 1, 2 and
    // 0. An index above 2 selects nothing.
    static constexpr std::int32_t kSelection[3] = {1, 2, 0};
    const int lpt = LptIndex();
    if (lpt <= 2 && K8D().SelectI2CprinterPort)
        K8D().SelectI2CprinterPort(kSelection[lpt]);
}

void TK8000::SaveConnection(IniFile& file, const QString& section)
{
    file.WriteString(section, QStringLiteral("Name"), AnsiToQ(Name));
    // The packed value fits in two digits, so the leading two are cut off: 0x21 is stored as "21".
    file.WriteString(section, QStringLiteral("Device"),
                     AnsiToQ(WordToHex4(std::uint32_t(BaseAddress)).substr(2)));
}

void TK8000::LoadConnection(IniFile& file, const QString& section)
{
    BaseAddress =
        HexToWord(QToAnsi(file.ReadString(section, QStringLiteral("Device"), QStringLiteral("00"))));
    UpdatePorts();
}

// ---- TK8000N: the printer port's address, the card number in a pin

void TK8000N::Create()
{
    inherited::Create();
    createPorts<TK8000N_DOutPort, TK8000N_DInPort, TK8000N_AInPort, TK8000N_AOutPort>();
}

std::int32_t& TK8000N::CardSlot()
{
    // Returns a reference, so the same method serves for reading and for setting the card number.
    return Ports[1]->Pin(0).DriverData[kK8000CardSlot];
}

void TK8000N::UpdatePorts()
{
    const int card = CardSlot();
    for (auto& port : Ports) {
        port->BaseAddress = BaseAddress;
        static_cast<TK8000Port&>(*port).CardNumber = card;
    }
}

void TK8000N::getKonfigData()
{
    inherited::getKonfigData(); // the base address as 4 hexadecimal digits
    buildCardItems();
    SetPortliste(PortList(*this));
    if (!Dialog)
        return;
    Dialog->AddEditRow(Translate("Adresse") + " [hex]", BaseText, 4, 50);
    // The row reads and writes the pin slot directly, so ApplyConfig has no card number to copy;
    // its UpdatePorts call hands the slot's value to the ports.
    Dialog->AddComboRow(
        Translate("Karte"),
        VarRef<int>([this] { return int(CardSlot()); }, [this](const int& v) { CardSlot() = v; }), CardItems,
        140);
}

void TK8000N::ApplyConfig()
{
    inherited::ApplyConfig();
    BaseAddress = HexToWord(BaseText);
    UpdatePorts();
}

void TK8000N::selectPrinterPort()
{
    if (K8D().SetI2CprinterPortAddress)
        K8D().SetI2CprinterPortAddress(BaseAddress);
}

} // namespace mx
