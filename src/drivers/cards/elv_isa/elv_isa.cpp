/*
 * Moves pin values to and from the registers of three plug-in cards, a little in each simulation
 * step. The digital ports transfer all 32 bits at once, while most converter ports keep a channel
 * number between steps and work through their eight channels in turn. SimStart puts those counters
 * and flags back, so a run begins at channel 0. The base address typed by the user goes from
 * BaseText to the card and through UpdatePorts to the ports, which do nothing while it is 0 or, on
 * the digital card, below 255. The two ADA8 ports also share one control register, whose last
 * value the card keeps.
 */
#include "drivers/cards/elv_isa/elv_isa.h"

#include "core/hex_text.h"
#include "core/property_page.h"
#include "core/registry.h"
#include "core/stream.h"
#include "core/translation.h"
#include "io/pin_edit.h"

namespace mx {

MX_CLASS_IMPL(TPIO32DOutPort)
MX_CLASS_IMPL(TPIO32DInPort)
MX_CLASS_IMPL(TPIO32)
MX_CLASS_IMPL(TADA8AOutPort)
MX_CLASS_IMPL(TADA8AInPort)
MX_CLASS_IMPL(TADA8)
MX_CLASS_IMPL(TADA162AOutPort)
MX_CLASS_IMPL(TADA162AInPort)
MX_CLASS_IMPL(TADA162)

const std::array<Ada16Resolution, 8> kAda16Resolutions = {{{"16 Bit", 65535},
                                                           {"15 Bit", 32767},
                                                           {"14 Bit", 16383},
                                                           {"13 Bit", 8191},
                                                           {"12 Bit", 4095},
                                                           {"11 Bit", 2047},
                                                           {"10 Bit", 1023},
                                                           {"  9 Bit", 511}}};

namespace {

// The digital card's registers lie above the machine's own chips only from this base on.
constexpr int kLowestDigitalBase = 255;

AnsiString channelName(int n)
{
    return LangText("Kanal ", "Channel ", "Canal ") + std::to_string(n);
}

// Eight converter pins "Kanal n" labelled <label>n.
void addChannels(TIOPort& port, const char* label, Extended min, Extended max, std::uint16_t rawMax,
                 bool configurable)
{
    // Labels count from 0, as the channel numbers in the registers do: "DA0" to "DA7". With 0 to
    // 2.55 V and a raw maximum of 255, one count is 10 mV.
    for (int n = 0; n < 8; ++n) {
        TPin& pin = port.AddPin(channelName(n), label + std::to_string(n), min, max, configurable);
        pin.RawMin = 0;
        pin.RawMax = rawMax;
    }
}

} // namespace

// ---- common

void ElvIsaCard::getKonfigData()
{
    TTVicInterface::getKonfigData();
    SetPortliste(PortList(*this));
    if (Dialog)
        Dialog->AddEditRow(Translate("Basisadresse") + " [hex]", BaseText, 4, 50);
}

void ElvIsaCard::ApplyConfig()
{
    // The text is hexadecimal, so "300" becomes 0x300. UpdatePorts has to follow, because the
    // ports address their registers with a BaseAddress of their own.
    BaseAddress = HexToWord(BaseText);
    UpdatePorts();
    TTVicInterface::ApplyConfig();
}

// ---- PIO32

void TPIO32DOutPort::Create()
{
    inherited::Create();
    FreePins();
    Name = LangText("Digitalausgänge", "Digital outputs", "Sorties digitales");
    // The order of adding fixes the pin indices: 0-15 are on Bu 1, 16-23 on Bu 2 and 24-31 on Bu
    // 3. Reordering the loops would move pins to other register bits.
    for (int n = 1; n <= 16; ++n)
        AddPin("Bu 1 - Pin " + std::to_string(n), "1A" + std::to_string(n), 0, kHigh, false);
    for (int bu = 2; bu <= 3; ++bu)
        for (int n = 2; n <= 9; ++n)
            AddPin("Bu " + std::to_string(bu) + " - Pin " + std::to_string(n),
                   std::to_string(bu) + "A" + std::to_string(n), 0, kHigh, false);
}

void TPIO32DOutPort::MachEsJetzt()
{
    if (BaseAddress < kLowestDigitalBase)
        return;
    const std::uint32_t bits = ReadWord32();
    // The lower 16 pins go to the base and the upper 16 to base + 2: bits 0x00010003 write 0x0003
    // and then 0x0001.
    OutWord(BaseAddress, std::uint16_t(bits & 0xFFFF));
    OutWord(BaseAddress + 2, std::uint16_t(bits >> 16));
}

void TPIO32DInPort::Create()
{
    inherited::Create();
    FreePins();
    Name = LangText("Digitaleingänge", "Digital inputs", "Entrées digitales");
    for (int n = 20; n <= 35; ++n)
        AddPin("Bu 1 - Pin " + std::to_string(n), "1E" + std::to_string(n), 0, kHigh, false);
    for (int bu = 2; bu <= 3; ++bu)
        for (int n = 15; n <= 22; ++n)
            AddPin("Bu " + std::to_string(bu) + " - Pin " + std::to_string(n),
                   std::to_string(bu) + "E" + std::to_string(n), 0, kHigh, false);
}

void TPIO32DInPort::MachEsJetzt()
{
    if (BaseAddress < kLowestDigitalBase)
        return;
    std::uint32_t bits = 0;
    // The byte at the base holds the lowest eight inputs. Bytes 01, 00, 80, 00 (hex) make
    // 0x00800001. Widening to 32 unsigned bits before the shift keeps the fourth byte out of a
    // sign bit.
    for (int i = 0; i < 4; ++i)
        bits |= std::uint32_t(InByte(BaseAddress + i)) << (8 * i);
    WriteWord32(bits);
}

void TPIO32::Create()
{
    inherited::Create();
    Name = LangText("ELV-PIO32-Karte", "ELV-PIO32 extension card", "Carte d\u00b4extension ELV-PIO32");
    GeneralHelpTopic = true;
    RangeLength = 4;
    AddPort<TPIO32DOutPort>()->Owner = this;
    AddPort<TPIO32DInPort>()->Owner = this;
    // With base 0 both ports skip their steps and the info lines show "keine" until the user
    // enters an address.
    BaseAddress = 0;
    UpdatePorts();
    BuildFlatPinList();
}

void TPIO32::BuildInfoLines()
{
    InfoLines.clear();
    // The same limit as in the ports' steps: 255 is the first base that is driven and listed.
    if (BaseAddress <= 254) {
        InfoLines.push_back(Name + ": keine");
        return;
    }
    for (int i = 0; i < 4; ++i)
        InfoLines.push_back(Name + ": $" + WordToHex4(std::uint32_t(BaseAddress + i)));
}

// ---- ADA8

void TADA8AOutPort::Create()
{
    inherited::Create();
    addChannels(*this, "DA", 0, 2.55L, 255, true);
}

void TADA8AOutPort::SimStart()
{
    // Loading must start false, or the first step would only clear the load bit instead of sending
    // channel 0.
    inherited::SimStart();
    Loading = false;
    Channel = 0;
}

void TADA8AOutPort::MachEsJetzt()
{
    if (BaseAddress == 0 || !Card)
        return;
    // The second half of a transfer: clearing bit 6 ends the load begun in the step before. Eight
    // channels at two steps each make 16 steps for a full round.
    if (Loading) {
        Card->WriteControl(Card->Control & 0xBF);
        Loading = false;
        return;
    }
    const std::uint16_t raw = Pin(Channel).GetRawValue();
    Card->WriteControl(Card->Control | 0x40);
    // The mask 0xF8 keeps the load bit and the input port's channel in bits 3-5. Control 0x58 with
    // output channel 5 gives 0x5D.
    Card->WriteControl(std::uint8_t((Card->Control & 0xF8) | Channel));
    OutByte(BaseAddress + 2, std::uint8_t(raw));
    Channel = (Channel + 1) % 8;
    Loading = true;
}

void TADA8AInPort::Create()
{
    inherited::Create();
    addChannels(*this, "AD", 0, 2.55L, 255, true);
}

void TADA8AInPort::SimStart()
{
    inherited::SimStart();
    Channel = 0;
}

void TADA8AInPort::MachEsJetzt()
{
    if (BaseAddress == 0 || !Card)
        return;
    for (int i = 0; i < 8; ++i) {
        // Select the channel, let the multiplexer settle, start the conversion and give it its time.
        Card->WriteControl(std::uint8_t((Card->Control & 0xC7) | (Channel * 8)));
        WaitMs(-0.1);
        OutByte(BaseAddress, 0);
        WaitMs(-0.3);
        Pin(Channel).SetRawValue(InByte(BaseAddress));
        // Eight turns bring Channel back to where it began, so every step covers all pins.
        Channel = (Channel + 1) % 8;
    }
}

void TADA8::Create()
{
    inherited::Create();
    Name = LangText("ELV ADA8 Wandlerkarte", "ELV ADA8 extension card", "Carte d\u00b4exetension ELV ADA8");
    GeneralHelpTopic = true;
    RangeLength = 6;
    auto* out = AddPort<TADA8AOutPort>();
    out->Owner = this;
    // Both ports get the card because they change different bits of the one control register;
    // without it their steps return at once.
    out->Card = this;
    auto* in = AddPort<TADA8AInPort>();
    in->Owner = this;
    in->Card = this;
    BaseAddress = 0x300;
    UpdatePorts();
    BuildFlatPinList();
}

void TADA8::SimStart()
{
    inherited::SimStart();
    UpdatePorts();
}

void TADA8::WriteControl(std::uint8_t value)
{
    // The copy is kept up to date with each write, since both ports build their next value from
    // it. Writing the register by another route would let one port undo the other's bits.
    Control = value;
    PortWriteByte(BaseAddress + 3, value);
}

// ---- ADA16-2

void TADA162AOutPort::Create()
{
    inherited::Create();
    // The 4 V span over 4095 counts gives just under 1 mV per count, with raw 0 standing for -2 V.
    addChannels(*this, "DA", -2.0L, 2.0L, 4095, false);
}

void TADA162AOutPort::SimStart()
{
    inherited::SimStart();
    Channel = 0;
}

void TADA162AOutPort::MachEsJetzt()
{
    if (BaseAddress == 0)
        return;
    const std::uint16_t raw = Pin(Channel).GetRawValue();
    // The channel goes into the upper nibble and bits 8-11 of the value into the lower one.
    // Channel 3 with raw 0xABC writes 0x3A here and 0xBC to base + 1.
    OutByte(BaseAddress + 2, std::uint8_t(Channel * 16 + ((raw / 256) & 0x0F)));
    OutByte(BaseAddress + 1, std::uint8_t(raw & 0xFF));
    Channel = (Channel + 1) % 8;
}

void TADA162AInPort::Create()
{
    inherited::Create();
    addChannels(*this, "AD", 0, 2.0L, kAda16Resolutions[0].rawMax, false);
    Resolution = 0;
}

void TADA162AInPort::SimStart()
{
    inherited::SimStart();
    Started = false;
    Channel = 0;
    Status = 0;
}

void TADA162AInPort::startConversion()
{
    // The resolution's table index fills the upper nibble and the channel the lower one: index 4
    // (12 Bit) on channel 3 writes 0x43.
    OutByte(BaseAddress, std::uint8_t(Resolution * 16 + Channel));
}

void TADA162AInPort::MachEsJetzt()
{
    if (BaseAddress == 0)
        return;
    // The first step only starts the conversion and waits; the result is collected in a later one.
    if (!Started) {
        startConversion();
        WaitMs(2);
        Started = true;
        return;
    }
    Status = InByte(BaseAddress + 2);
    // Not done yet: Started stays true, so the next step polls the same channel again without a
    // new start.
    if ((Status & 0x01) == 0)
        return;
    TPin& pin = Pin(Channel);
    // The full-scale value is the default and stands when the over-range bit is set; the result
    // registers are then not read.
    std::uint16_t raw = pin.RawMax;
    if ((Status & 0x02) == 0) {
        const int high = InByte(BaseAddress + 1);
        raw = std::uint16_t(high * 256 + InByte(BaseAddress));
        // All bits set is taken as zero, not as full scale.
        if (raw == 0xFFFF)
            raw = 0;
    }
    pin.SetRawValue(raw);
    // The raw value is a magnitude and the pin's range starts at 0, so the sign is applied to the
    // scaled value afterwards. Half of full scale with bit 2 clear becomes about -1 V.
    if ((Status & 0x04) == 0)
        pin.SetValue(-pin.Value);
    Channel = (Channel + 1) % 8;
    Started = false;
    startConversion();
    WaitMs(1);
}

void TADA162AInPort::writeToStream(TWriter& writer)
{
    inherited::writeToStream(writer);
    // The index follows the inherited data; readFromStream has to take both in this order.
    writer.WriteInteger(std::int32_t(Resolution));
}

void TADA162AInPort::readFromStream(TReader& reader)
{
    inherited::readFromStream(reader);
    // The index picks a table entry and goes into the start command's upper nibble.
    const std::int32_t index =
        ReadChoice(reader, int(kAda16Resolutions.size()), UnknownChoice::Refuse, TranslateU("Auflösung"));
    // Going through SetResolution also brings the pins' raw maximum into line with the stored
    // index.
    SetResolution(index);
}

void TADA162AInPort::SetResolution(int index)
{
    Resolution = index;
    for (auto& pin : Pins) {
        pin->RawMin = 0;
        // The raw maximum has to match the resolution sent to the card, or the scaling is wrong:
        // with 12 Bit, raw 4095 stands for the full 2 V.
        if (index >= 0 && index < int(kAda16Resolutions.size()))
            pin->RawMax = kAda16Resolutions[std::size_t(index)].rawMax;
    }
}

void TADA162::Create()
{
    inherited::Create();
    Name = LangText("ELV ADA16-2 Karte", "ELV ADA16-2 card", "Carte ELV ADA16-2");
    GeneralHelpTopic = true;
    RangeLength = 6;
    // Outputs first, inputs second: Inputs() casts Ports[1] to the input port, so the order must
    // stay.
    AddPort<TADA162AOutPort>()->Owner = this;
    AddPort<TADA162AInPort>()->Owner = this;
    BaseAddress = 0x300;
    UpdatePorts();
    BuildFlatPinList();
}

void TADA162::SimStart()
{
    inherited::SimStart();
    UpdatePorts();
}

void TADA162::getKonfigData()
{
    inherited::getKonfigData();
    // The dialog edits this copy; the port keeps its resolution until ApplyConfig.
    ResolutionEdit = Inputs().Resolution;
    if (!Dialog)
        return;
    std::vector<AnsiString> items;
    // The items keep the table's order, so the chosen row is the table index itself.
    for (const auto& r : kAda16Resolutions)
        items.emplace_back(r.text);
    Dialog->AddComboRow(TranslateU("Auflösung"), ResolutionEdit, std::move(items), 90);
}

void TADA162::ApplyConfig()
{
    Inputs().SetResolution(ResolutionEdit);
    BuildFlatPinList();
    inherited::ApplyConfig();
}

void RegisterElvIsaCards()
{
    RegisterClass<TPIO32>();
    RegisterClass<TADA8>();
    RegisterClass<TADA162>();
}

} // namespace mx
