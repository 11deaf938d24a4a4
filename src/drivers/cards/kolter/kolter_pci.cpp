/*
 * Drives Kolter's PCI cards: analogue inputs and outputs, relay, opto and TTL lines, three
 * counters and a four-channel DAC. A card holds the settings and a list of ports; a port's
 * MachEsJetzt moves values between its pins and registers at fixed offsets from the base address.
 * The analogue and digital cards lay out their ports from a type number, so that number must be
 * known before a range is applied or the rest of the stream is read. The settings pages edit index
 * copies, some rows preview their change at once through a handler, and ApplyConfig turns the
 * indices into the card's final state.
 */
#include "drivers/cards/kolter/kolter_pci.h"

#include "core/property_page.h"
#include "core/stream.h"
#include "core/translation.h"
#include "io/pin_edit.h"
#include "io/pin_layout.h"

namespace mx {

MX_CLASS_IMPL(TADInPort)
MX_CLASS_IMPL(io_pci_a::TDAOutPort)
MX_CLASS_IMPL(io_pci_a::TDigitalOutPort)
MX_CLASS_IMPL(TDigitalInPort)
MX_CLASS_IMPL(TPCIAnalogkarte)
MX_CLASS_IMPL(TRel16Port)
MX_CLASS_IMPL(TRel8Port)
MX_CLASS_IMPL(TTTL16OutPort)
MX_CLASS_IMPL(TOpto16OutPort)
MX_CLASS_IMPL(TOpto16InPort)
MX_CLASS_IMPL(TTTL16InPort)
MX_CLASS_IMPL(TPCIDigitalkarte)
MX_CLASS_IMPL(TCounter1CounterPort)
MX_CLASS_IMPL(TCounter1DigitalPort)
MX_CLASS_IMPL(TCounter1)
MX_CLASS_IMPL(io_dac416::TDAOutPort)
MX_CLASS_IMPL(io_dac416::TDigitalOutPort)
MX_CLASS_IMPL(TDAC416)

namespace {

// A stored card type or variant the class does not know lays out no ports.
std::uint8_t ReadKind(TReader& r, int highest)
{
    // The highest value is inclusive: 3 admits the four analogue card types, 4 the five digital
    // variants. The ReadChoice calls further down pass a number of choices instead.
    return std::uint8_t(ReadChoice(r, 0, highest, UnknownChoice::Refuse, Translate("Typ")));
}

// Creates a port in the device's list and points it back at its card. The order of these calls
// fixes the port's index, on which casts of Ports[0] rely.
template <class P> P* AddCardPort(TTVicInterface& device)
{
    P* port = device.AddPort<P>();
    port->Owner = &device;
    return port;
}

} // namespace

// ---- analogue cards

void TADInPort::Create()
{
    inherited::Create();
    Name = LangText("Analogeingänge", "Analogue inputs", "Entrées analogiques");
    NumberedPins(*this, "Analog ", "Analogue ", "Analogique ", "A", 0, 15, -10, 10);
    // Code 0 is ±10 V, so a newly built port starts there whatever the card's RangeCode says; the
    // card has to apply its own code after each rebuild.
    SetRange(0);
}

// Only rescales the pins. The code itself is not kept here but in the card, which also stores it.
void TADInPort::SetRange(std::uint8_t code)
{
    SetJumperRange(*this, code);
}

// Does at most one step per call. For one channel, the first call selects it, the next starts the
// conversion, and a later one reads the result once the ready bit is set. A full round of 16
// channels therefore takes at least 48 calls.
void TADInPort::MachEsJetzt()
{
    if (!KolterBaseUsable(BaseAddress))
        return;
    // While a started conversion is not ready, none of the branches below applies and the call
    // ends without waiting.
    const bool ready = (InByte(BaseAddress + 1) & 0x01) != 0;
    if (ready && Selected && Started) {
        // Both flags are cleared so that the next call moves on to the next channel.
        Selected = false;
        Started = false;
        // The value written to the base register picks the byte read back from it: 1 gives the
        // high byte, 3 the low byte. The bytes 0x80 and 0x00 make 32768, the middle of the raw
        // range.
        OutByte(BaseAddress, 1);
        const int high = InByte(BaseAddress);
        OutByte(BaseAddress, 3);
        const int low = InByte(BaseAddress);
        Pin(Channel).SetRawValue(std::uint16_t(high * 256 + low));
    } else if (!Selected) {
        // Channel 15 is followed by 0. The channel stays unchanged until its result is read, so
        // the value lands on the pin it was measured for.
        Channel = std::uint8_t(Channel + 1 > 15 ? 0 : Channel + 1);
        OutByte(BaseAddress + 4, Channel);
        Selected = true;
        // Gives the input time to settle after the switch; the conversion starts no earlier than
        // the next call.
        WaitMs(SettlingMs);
    } else if (!Started) {
        Started = true;
        // The start is a pulse on the base register, 1 and then 0, so the order of the two writes
        // matters.
        OutByte(BaseAddress, 1);
        OutByte(BaseAddress, 0);
    }
}

void io_pci_a::TDAOutPort::Create()
{
    inherited::Create();
    Name = LangText("Analogausgänge", "Analogue outputs", "Sorties analogiques");
    FreePins();
    for (const char* letter : {"A", "B", "C", "D"}) {
        TPin& pin = AddPin(std::string("DAC ") + letter + " out", std::string("DA") + letter, -10, 10, false);
        // The converters take 12 bits, so a raw value never needs more than the low four bits of
        // its high byte.
        pin.RawMax = 4095;
    }
}

// Each output has its own pair of registers, 8 addresses apart, low byte first. DAC C (i = 2) at
// raw 4095 gets 0xFF at offset 0x30 and 0x0F at 0x34.
void io_pci_a::TDAOutPort::MachEsJetzt()
{
    if (!KolterBaseUsable(BaseAddress))
        return;
    for (int i = 0; i < 4; ++i) {
        const std::uint16_t v = Pin(i).GetRawValue();
        OutByte(BaseAddress + 0x20 + 8 * i, std::uint8_t(v & 0xFF));
        OutByte(BaseAddress + 0x24 + 8 * i, std::uint8_t(v >> 8));
    }
    // The byte read is dropped; only the access counts, and it has to come after all eight writes.
    InByte(BaseAddress + 0x1D);
}

void io_pci_a::TDigitalOutPort::Create()
{
    inherited::Create();
    Name = LangText("Digitalausgang", "Digital output", "Sortie digitale");
    FreePins();
    AddPin("Digital Out", "DO", 0, kHigh, false);
}

void io_pci_a::TDigitalOutPort::MachEsJetzt()
{
    if (KolterBaseUsable(BaseAddress))
        OutByte(BaseAddress + 0x10, Pin(0).IsHigh() ? 1 : 0);
}

void TDigitalInPort::Create()
{
    inherited::Create();
    Name = LangText("Digitaleingang", "Digital input", "Entrée digitale");
    FreePins();
    AddPin("Digital In", "DI", 0, kHigh, false);
}

void TDigitalInPort::MachEsJetzt()
{
    // The input is bit 1 of the register, hence the mask 0x02.
    if (KolterBaseUsable(BaseAddress))
        Pin(0).SetLogic((InByte(BaseAddress + 0x11) & 0x02) != 0);
}

void TPCIAnalogkarte::Create()
{
    inherited::Create();
    Name = LangText("Analoge Kolter PCI-Karte", "Analogue Kolter PCI card", "Carte analogique PCI Kolter");
    BaseAddress = 0;
    // Type 1 is the fullest layout: analogue inputs and outputs plus both digital ports.
    CardType = 1;
    RangeCode = 0;
    BuildPorts(CardType);
}

AnsiString TPCIAnalogkarte::BiboName() const
{
    return LangText("Kolter\rPCI-Analogkarte", "Kolter\rPCI-AD/DA card", "Carte PCI-AN/NA\rKolter");
}

AnsiString TPCIAnalogkarte::Beschriftung() const
{
    return LangText("Kolter PCI-Analog", "Kolter PCI-AD/DA", "Kolter PCI-AN/NA");
}

// Type 0 has analogue inputs, type 2 analogue outputs and type 1 both, each with the two digital
// ports; type 3 has analogue inputs alone. The input port comes first wherever it exists, because
// applyRange and the settling time reach it as Ports[0]. It is a new object each time, so the
// caller must apply the range again.
void TPCIAnalogkarte::BuildPorts(int type)
{
    RebuildPorts(*this, [&] {
        FreePorts();
        if (type == 0 || type == 1 || type == 3)
            AddCardPort<TADInPort>(*this);
        if (type == 1 || type == 2)
            AddCardPort<io_pci_a::TDAOutPort>(*this);
        if (type <= 2) {
            AddCardPort<io_pci_a::TDigitalOutPort>(*this);
            AddCardPort<TDigitalInPort>(*this);
        }
        // Set on every rebuild, since the new port knows nothing of the card type.
        if (type == 3)
            static_cast<TADInPort&>(*Ports[0]).SettlingMs = 0.3;
    });
    UpdatePorts();
}

void TPCIAnalogkarte::applyRange()
{
    // On type 2 the first port is the analogue output, so the cast would be wrong there.
    if (CardType != 2 && !Ports.empty())
        static_cast<TADInPort&>(*Ports[0]).SetRange(RangeCode);
}

void TPCIAnalogkarte::getKonfigData()
{
    inherited::getKonfigData();
    // The position in this list is the card type that is stored and passed to BuildPorts, so
    // entries must not be reordered.
    if (m_typeItems.empty())
        m_typeItems = {"PCI-AD", "PCI-AD/DA", "PCI-DA", "PCI-ADGVT"};
    SetPortliste(PortList(*this));
    m_typeRow = nullptr;
    m_rangeRow = nullptr;
    if (!Dialog)
        return;
    TypeIndex = CardType;
    // The type decides which ports exist, so it is offered only outside the compiled and running
    // states. Without the row, TypeChanged leaves the layout alone.
    if (!EditCompiled && !EditRunning) {
        m_typeRow = Dialog->AddComboRow(Translate("Typ"), TypeIndex, m_typeItems, 130);
        m_typeRow->OnChange = [this](TProp&) { TypeChanged(); };
    }
    addBaseRow();
    RangeIndex = RangeCode;
    m_rangeRow = Dialog->AddComboRow(Translate("Bereich") + " [Jumper]", RangeIndex, JumperRangeItems(), 130);
    m_rangeRow->OnChange = [this](TProp&) { RangeChanged(); };
    // Both handlers run once by hand to bring ports, range row and port list in line with the
    // values just shown.
    TypeChanged();
    RangeChanged();
}

// Rebuilds the ports as soon as another type is picked, then restores the range the rebuild has
// reset. RangeCode survives a detour over type 2, which has no inputs: the row is merely disabled
// and shows the old code again afterwards.
void TPCIAnalogkarte::TypeChanged()
{
    if (m_typeRow) {
        CardType = std::uint8_t(m_typeRow->ItemIndex);
        BuildPorts(CardType);
    }
    applyRange();
    if (m_rangeRow) {
        if (m_rangeRow->ItemIndex != RangeCode)
            m_rangeRow->ItemIndex = RangeCode;
        m_rangeRow->Enabled = CardType != 2;
    }
    SetPortliste(PortList(*this));
    if (Dialog)
        Dialog->FitToRows();
}

void TPCIAnalogkarte::RangeChanged()
{
    // Type 2 has no input range, so the remembered code is left as it was.
    if (CardType == 2 || !m_rangeRow)
        return;
    RangeCode = std::uint8_t(m_rangeRow->ItemIndex);
    applyRange();
    SetPortliste(PortList(*this));
}

// The type has to be settled before the range, because BuildPorts creates an input port at ±10 V.
// The flat pin list follows last, as it must hold the pins of the final ports.
void TPCIAnalogkarte::ApplyConfig()
{
    m_typeRow = nullptr;
    m_rangeRow = nullptr;
    applyBaseText();
    CardType = std::uint8_t(TypeIndex);
    BuildPorts(CardType);
    if (CardType != 2) {
        RangeCode = std::uint8_t(RangeIndex);
        applyRange();
    }
    BuildFlatPinList();
    UpdatePorts();
    inherited::ApplyConfig();
}

// Clearing the row pointers first keeps the change handlers from working through rows of a page
// that is being left.
void TPCIAnalogkarte::RestoreConfig()
{
    m_typeRow = nullptr;
    m_rangeRow = nullptr;
    inherited::RestoreConfig();
}

// Type and range go ahead of the inherited data, so that the reader can lay out the ports before
// it reads the rest.
void TPCIAnalogkarte::writeToStream(TWriter& w)
{
    w.WriteInteger(CardType);
    w.WriteInteger(RangeCode);
    inherited::writeToStream(w);
}

void TPCIAnalogkarte::readFromStream(TReader& r)
{
    // Type and range are both read before the card is changed; the ports are then built and scaled
    // before the inherited data is read.
    const std::uint8_t type = ReadKind(r, 3);
    // The jumpers' range scales every input: one the list lacks cannot be run.
    const std::uint8_t range = std::uint8_t(ReadChoice(
        r, int(JumperRangeItems().size()), UnknownChoice::Refuse, Translate("Bereich") + " [Jumper]"));
    CardType = type;
    BuildPorts(type);
    RangeCode = range;
    applyRange();
    inherited::readFromStream(r);
}

// ---- digital cards

void TRel16Port::Create()
{
    inherited::Create();
    Name = LangText("16 Relaisausgänge", "16 Relay outputs", "16 sorties relais");
    NumberedPins(*this, "Relais ", "Relay ", "Relais ", "R", 1, 16);
}

void TRel16Port::MachEsJetzt()
{
    if (KolterBaseUsable(BaseAddress))
        OutWord(BaseAddress, ReadWord16());
}

void TRel8Port::Create()
{
    inherited::Create();
    Name = LangText("8 Relaisausgänge", "8 Relay outputs", "8 sorties relais");
    NumberedPins(*this, "Relais ", "Relay ", "Relais ", "Re", 1, 8);
}

void TRel8Port::MachEsJetzt()
{
    // The card still gets a 16-bit write; the mask keeps its upper byte at zero.
    if (KolterBaseUsable(BaseAddress))
        OutWord(BaseAddress, std::uint16_t(ReadWord16() & 0xFF));
}

void TTTL16OutPort::Create()
{
    inherited::Create();
    Name = LangText("16 TTL-Ausgänge", "16 TTL outputs", "16 sorties TTL");
    FreePins();
    NumberedPins(*this, "DATA-OUT ", "DATA-OUT ", "DATA-OUT ", "DO", 0, 15);
}

void TOpto16OutPort::Create()
{
    inherited::Create();
    Name = LangText("16 Optoausgänge", "16 Digital outputs", "16 sorties digitales");
    NumberedPins(*this, "Optokanal ", "Output ", "Sortie ", "OA", 0, 15);
}

void TOpto16InPort::Create()
{
    inherited::Create();
    Name = LangText("16 Optoeingänge", "16 Digital inputs", "16 entrées digitales");
    NumberedPins(*this, "Optokanal ", "Input ", "Entrée ", "OI", 0, 15);
}

// Reads two bytes at offsets 4 and 5; bit k of byte i belongs to pin 8 * i + k, so bit 2 of the
// second byte is pin 10. With activeLow a cleared bit means high: 0xFE sets pin 0 high and pins 1
// to 7 low.
void TOpto16InPort::read(bool activeLow)
{
    if (!KolterBaseUsable(BaseAddress))
        return;
    for (int i = 0; i < 2; ++i) {
        const std::uint8_t b = InByte(BaseAddress + 4 + i);
        for (int k = 0; k < 8; ++k)
            Pin(8 * i + k).SetLogic((((b >> k) & 1) != 0) != activeLow);
    }
}

void TOpto16InPort::MachEsJetzt()
{
    // The opto inputs report an active channel as 0.
    read(true);
}

void TTTL16InPort::Create()
{
    inherited::Create();
    Name = LangText("16 TTL-Eingänge", "16 TTL inputs", "16 entrées TTL");
    FreePins();
    NumberedPins(*this, "DATA-IN ", "DATA-IN ", "DATA-IN ", "DI", 0, 15);
}

void TTTL16InPort::MachEsJetzt()
{
    // The TTL inputs use the same registers as the opto inputs, but without inversion.
    read(false);
}

void TPCIDigitalkarte::Create()
{
    inherited::Create();
    Name = LangText("Digitale Kolter PCI-Karte", "Digital Kolter PCI card", "Carte digitale PCI Kolter");
    BaseAddress = 0;
    Variant = 4;
    BuildPorts(Variant);
}

AnsiString TPCIDigitalkarte::BiboName() const
{
    return LangText("Kolter\rPCI-Digitalkarte", "Kolter\rPCI-digital card", "Carte digitale PCI\rKolter");
}

// The case numbers are the positions in the variant list of the settings page and the values in
// the stream, so the three must stay in step. A number outside 0 to 4 leaves the card without
// ports.
void TPCIDigitalkarte::BuildPorts(int variant)
{
    RebuildPorts(*this, [&] {
        FreePorts();
        switch (variant) {
        case 0:
            AddCardPort<TRel8Port>(*this);
            break;
        case 1:
            AddCardPort<TRel16Port>(*this);
            break;
        case 2:
            AddCardPort<TRel16Port>(*this);
            AddCardPort<TOpto16InPort>(*this);
            break;
        case 3:
            AddCardPort<TTTL16InPort>(*this);
            AddCardPort<TTTL16OutPort>(*this);
            break;
        case 4:
            AddCardPort<TOpto16InPort>(*this);
            AddCardPort<TOpto16OutPort>(*this);
            break;
        default:
            break;
        }
    });
    UpdatePorts();
}

void TPCIDigitalkarte::getKonfigData()
{
    inherited::getKonfigData();
    if (m_variantItems.empty())
        m_variantItems = {"8 REL", "16 REL", "16 REL / 16 OPTO-IN", "16 IN  / 16 OUT (TTL)", "16 IN  / 16 OUT (OPTO)"};
    SetPortliste(PortList(*this));
    m_variantRow = nullptr;
    // Set before the check for a dialog, so that ApplyConfig finds the current variant in
    // VariantIndex even when no page was shown.
    VariantIndex = Variant;
    if (!Dialog)
        return;
    if (!EditCompiled && !EditRunning) {
        m_variantRow = Dialog->AddComboRow(Translate("Typ"), VariantIndex, m_variantItems, 160);
        m_variantRow->OnChange = [this](TProp&) { TypeChanged(); };
    }
    addBaseRow();
}

void TPCIDigitalkarte::TypeChanged()
{
    if (!m_variantRow || EditCompiled || EditRunning)
        return;
    Variant = std::uint8_t(m_variantRow->ItemIndex);
    BuildPorts(Variant);
    SetPortliste(PortList(*this));
}

// Rebuilds the ports even if the variant is unchanged, so references to the old port objects must
// not be kept across this call.
void TPCIDigitalkarte::ApplyConfig()
{
    m_variantRow = nullptr;
    applyBaseText();
    Variant = std::uint8_t(VariantIndex);
    BuildPorts(Variant);
    BuildFlatPinList();
    UpdatePorts();
    inherited::ApplyConfig();
}

void TPCIDigitalkarte::RestoreConfig()
{
    m_variantRow = nullptr;
    inherited::RestoreConfig();
}

void TPCIDigitalkarte::writeToStream(TWriter& w)
{
    w.WriteInteger(Variant);
    inherited::writeToStream(w);
}

void TPCIDigitalkarte::readFromStream(TReader& r)
{
    Variant = ReadKind(r, 4);
    // The ports must exist before the inherited data is read.
    BuildPorts(Variant);
    inherited::readFromStream(r);
}

// ---- PCI-COUNTER

void TCounter1CounterPort::Create()
{
    inherited::Create();
    Name = LangText("Zählereingänge", "Counter inputs", "Entrées compteur");
    NumberedPins(*this, "Zähler ", "Counter ", "Compteur ", "Z", 1, 3);
}

// Each counter occupies a block of 32 addresses, with its 24-bit count in three bytes, lowest
// first. The bytes 0x10, 0x27 and 0x00 give 16 + 39 * 256 = 10000. The largest count, 16777215,
// fits easily into 32 bits.
void TCounter1CounterPort::MachEsJetzt()
{
    if (!KolterBaseUsable(BaseAddress))
        return;
    for (int c = 0; c < 3; ++c) {
        const int at = BaseAddress + 32 * c;
        // The value is dropped; this access has to precede the reads of the count.
        InByte(at);
        const std::int32_t v = InByte(at + 4) + 256 * InByte(at + 8) + 65536 * InByte(at + 12);
        Pin(c).SetValue(v);
        // The sign is kept apart from the count: a non-zero byte here turns the value just set
        // into its negative.
        if (InByte(at + 16) != 0)
            Pin(c).SetValue(-v);
    }
}

void TCounter1DigitalPort::Create()
{
    inherited::Create();
    Name = LangText("Digitalausgänge", "Digital outputs", "Sorties digitales");
    FreePins();
    NumberedPins(*this, "Out ", "Out ", "Out ", "DIO", 1, 3);
}

void TCounter1DigitalPort::MachEsJetzt()
{
    if (KolterBaseUsable(BaseAddress))
        OutByte(BaseAddress + 0xFC, std::uint8_t(ReadWord16() & 0xFF));
}

void TCounter1::Create()
{
    inherited::Create();
    Name = "Kolter PCI-COUNTER";
    Oscillator = 2;
    AddCardPort<TCounter1CounterPort>(*this);
    AddCardPort<TCounter1DigitalPort>(*this);
    // This default already passes KolterBaseUsable, unlike the 0 the other cards here start with.
    BaseAddress = 0xC000;
    UpdatePorts();
    BuildFlatPinList();
}

// Sets up the hardware before the pins are cleared: the oscillator is chosen first, then a zero
// goes to the base of each counter block. The register counts from 1, so the index 2 for 20 MHz is
// written as 3.
void TCounter1::ClearPins()
{
    if (KolterBaseUsable(BaseAddress)) {
        PortWriteByte(BaseAddress + 0xF8, std::uint8_t(Oscillator + 1));
        for (int c = 0; c < 3; ++c)
            PortWriteByte(BaseAddress + 32 * c, 0);
    }
    inherited::ClearPins();
}

void TCounter1::SimStart()
{
    inherited::SimStart();
    // A changed oscillator reaches the card through ClearPins, so it is called at each start.
    ClearPins();
}

void TCounter1::getKonfigData()
{
    inherited::getKonfigData();
    if (m_oscillatorItems.empty())
        m_oscillatorItems = {"Ext. via [21]", "4 MHz (Option)", "20MHz"};
    SetPortliste(PortList(*this));
    if (!Dialog)
        return;
    addBaseRow();
    OscillatorIndex = Oscillator;
    Dialog->AddComboRow(Translate("Oszillator"), OscillatorIndex, m_oscillatorItems, 100);
}

void TCounter1::ApplyConfig()
{
    applyBaseText();
    Oscillator = std::uint8_t(OscillatorIndex);
    UpdatePorts();
    inherited::ApplyConfig();
}

// The ports of this card are fixed, so its setting can follow the inherited data; the reader keeps
// the same order.
void TCounter1::writeToStream(TWriter& w)
{
    inherited::writeToStream(w);
    w.WriteInteger(Oscillator);
}

void TCounter1::readFromStream(TReader& r)
{
    inherited::readFromStream(r);
    // Three choices, so 0 to 2 are accepted.
    Oscillator = std::uint8_t(ReadChoice(r, 3, UnknownChoice::Refuse, Translate("Oszillator")));
}

// ---- PCI-DAC 416/412

void io_dac416::TDAOutPort::Create()
{
    inherited::Create();
    Name = LangText("Analogausgänge", "Analogue outputs", "Sorties analogiques");
    FreePins();
    for (int n = 1; n <= 4; ++n)
        AddPin("DAC " + std::to_string(n) + " out", "DA" + std::to_string(n), 0, kHigh, true);
    RangeCode = 0;
    Unipolar = false;
    SetRange(0);
}

// Code 0 gives 2.5 V, 1 gives 5 V and any other 10 V. The lower end depends on Unipolar, which
// must be set beforehand: code 1 spans 0..5 V when unipolar and -5..5 V when bipolar, in both
// cases over raw 0..65535.
void io_dac416::TDAOutPort::SetRange(std::uint8_t code)
{
    RangeCode = code;
    const Extended full = code == 0 ? 2.5L : code == 1 ? 5.0L : 10.0L;
    SetPinRanges(*this, Unipolar ? 0 : -full, full, 65535);
}

void io_dac416::TDAOutPort::MachEsJetzt()
{
    if (!KolterBaseUsable(BaseAddress))
        return;
    for (int i = 0; i < 4; ++i)
        OutWord(BaseAddress + 4 * i, Pin(i).GetRawValue());
    // Comes after the four output words, which lie 4 addresses apart; keep that order.
    OutByte(BaseAddress + 0x38, 0);
}

// Here the port itself keeps and stores range and mode, whereas the analogue input card holds the
// range for its port.
void io_dac416::TDAOutPort::writeToStream(TWriter& w)
{
    inherited::writeToStream(w);
    w.WriteInteger(RangeCode);
    w.WriteBoolean(Unipolar);
}

void io_dac416::TDAOutPort::readFromStream(TReader& r)
{
    inherited::readFromStream(r);
    RangeCode = std::uint8_t(ReadChoice(r, 3, UnknownChoice::Refuse, Translate("Bereich")));
    Unipolar = r.ReadBoolean();
}

void io_dac416::TDigitalOutPort::Create()
{
    inherited::Create();
    Name = LangText("Digitalausgänge", "Digital outputs", "Sorties digitales");
    FreePins();
    AddPin("Digital 0 out", "D0", 0, kHigh, false);
    AddPin("Digital 1 out", "D1", 0, kHigh, false);
}

void io_dac416::TDigitalOutPort::MachEsJetzt()
{
    // The two pins share one register: pin 0 counts 1 and pin 1 counts 2, so both high write 3.
    if (KolterBaseUsable(BaseAddress))
        OutByte(BaseAddress + 0x3C, std::uint8_t((Pin(0).IsHigh() ? 1 : 0) + (Pin(1).IsHigh() ? 2 : 0)));
}

void TDAC416::Create()
{
    inherited::Create();
    Name = "Kolter PCI-DAC 416/412";
    AddCardPort<io_dac416::TDAOutPort>(*this);
    AddCardPort<io_dac416::TDigitalOutPort>(*this);
    BaseAddress = 0;
    UpdatePorts();
    BuildFlatPinList();
}

void TDAC416::getKonfigData()
{
    inherited::getKonfigData();
    if (m_rangeItems.empty()) {
        m_rangeItems = {"2,5 Volt", "5 Volt", "10 Volt"};
        m_modeItems = {Translate("Unipolar"), Translate("Bipolar")};
    }
    SetPortliste(PortList(*this));
    m_rangeRow = nullptr;
    m_modeRow = nullptr;
    if (!Dialog)
        return;
    addBaseRow();
    RangeIndex = Analog().RangeCode;
    m_rangeRow = Dialog->AddComboRow(Translate("Bereich"), RangeIndex, m_rangeItems, 100);
    // The list starts with unipolar, so index 0 stands for a true flag.
    ModeIndex = Analog().Unipolar ? 0 : 1;
    m_modeRow = Dialog->AddComboRow(Translate("Modus"), ModeIndex, m_modeItems, 100);
    // The handlers are attached once both rows exist, because SettingsChanged reads the two
    // together.
    m_rangeRow->OnChange = [this](TProp&) { SettingsChanged(); };
    m_modeRow->OnChange = [this](TProp&) { SettingsChanged(); };
}

void TDAC416::SettingsChanged()
{
    if (!m_rangeRow || !m_modeRow)
        return;
    // The mode has to be set before SetRange, which derives the lower limit from it.
    Analog().Unipolar = m_modeRow->ItemIndex == 0;
    Analog().SetRange(std::uint8_t(m_rangeRow->ItemIndex));
    SetPortliste(PortList(*this));
}

void TDAC416::ApplyConfig()
{
    m_rangeRow = nullptr;
    m_modeRow = nullptr;
    applyBaseText();
    // Same order as in the preview: mode first, then the range that depends on it.
    Analog().Unipolar = ModeIndex == 0;
    Analog().SetRange(std::uint8_t(RangeIndex));
    BuildFlatPinList();
    UpdatePorts();
    inherited::ApplyConfig();
}

void TDAC416::RestoreConfig()
{
    m_rangeRow = nullptr;
    m_modeRow = nullptr;
    inherited::RestoreConfig();
}

} // namespace mx
