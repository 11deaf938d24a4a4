/*
 * Drives four interface cards through their I/O registers and supplies helpers for numbering and
 * scaling pins. The two analogue input ports spread each conversion over several steps, with
 * Selected and Started marking how far the current channel has come; the digital and analogue
 * output ports finish their work within one step. A port's step does nothing unless
 * KolterBaseUsable accepts its base address. Settings travel from the card's fields into the
 * dialog in getKonfigData and back in ApplyConfig, after which the ports need the new base through
 * UpdatePorts and the card a fresh flat pin list when its pins changed.
 */
#include "drivers/cards/kolter/kolter_isa.h"

#include "core/hex_text.h"
#include "core/property_page.h"
#include "core/stream.h"
#include "core/translation.h"
#include "io/manufacturer_links.h"
#include "io/pin_edit.h"
#include "platform/hw_backends.h"
#include "platform/ini_file.h"
#include "platform/message.h"

namespace mx {

MX_CLASS_IMPL(TKolterPortInterface)
MX_CLASS_IMPL(TAD12AInPort)
MX_CLASS_IMPL(TAD12DigitalPort)
MX_CLASS_IMPL(TAD12LC)
MX_CLASS_IMPL(TOpto3DOutPort)
MX_CLASS_IMPL(TOpto3DInPort)
MX_CLASS_IMPL(TOpto3)
MX_CLASS_IMPL(TADGVTAInPort)
MX_CLASS_IMPL(TADGVT)
MX_CLASS_IMPL(TDAC4AOutPort)
MX_CLASS_IMPL(TDAC4)

// ---- shared

AnsiString LangNumbered(const char* de, const char* en, const char* fr, int n)
{
    return LangText(de, en, fr) + std::to_string(n);
}

void NumberedPins(TIOPort& port, const char* de, const char* en, const char* fr, const char* label, int first,
                  int last, Extended min, Extended max)
{
    // Existing pins go first, so a repeated call replaces them instead of adding more. Both ends
    // count: first 0 and last 15 make 16 pins.
    port.FreePins();
    for (int n = first; n <= last; ++n)
        port.AddPin(LangNumbered(de, en, fr, n), label + std::to_string(n), min, max, false);
}

void SetPinRanges(TIOPort& port, Extended min, Extended max, std::uint16_t rawMax)
{
    // Raw 0 stands for min and rawMax for max. From -10 to 10 with 4095, one count is about 4.9
    // mV.
    for (auto& pin : port.Pins) {
        pin->Min = min;
        pin->Max = max;
        pin->RawMin = 0;
        pin->RawMax = rawMax;
    }
}

void SetJumperRange(TIOPort& port, int code)
{
    // The codes are the row numbers of JumperRangeItems, so both lists must change together. Code
    // 0, like any unknown code, falls to the default of -10 to 10.
    switch (code) {
    case 1:
        SetPinRanges(port, 0, 10, 65535);
        break;
    case 2:
        SetPinRanges(port, -5, 5, 65535);
        break;
    case 3:
        SetPinRanges(port, 0, 5, 65535);
        break;
    case 4:
        SetPinRanges(port, 0, 2.5L, 65535);
        break;
    case 5:
        // This range is a current: the pins then count in mA, not volts.
        SetPinRanges(port, 0, 25, 65535);
        break;
    default:
        SetPinRanges(port, -10, 10, 65535);
        break;
    }
}

const std::vector<AnsiString>& JumperRangeItems()
{
    // Built on the first call and kept for the program's life, so callers may hold the reference.
    static const std::vector<AnsiString> items = {"+/- 10,0 V", "0...10,0 V", "+/-  5,0 V",
                                                  "0 .. 5,0 V", "0 .. 2,5 V", "0 .. 25 mA (Shunt)"};
    return items;
}

void TKolterPortInterface::SimStart()
{
    // Must be read before the inherited start, which may report a failure itself. Comparing both
    // states opens the page only for a failure that first appeared during this start.
    const bool shownBefore = PortFailureShown();
    inherited::SimStart();
    if (shownBefore || !PortFailureShown())
        return;
    // Opened only when the user has set the page; never a built-in address.
    if (IniFile* links = HardwareLinksFile()) {
        const QString page = links->ReadString(QStringLiteral("TKolterPortInterface"), QStringLiteral("Link1"));
        if (!page.isEmpty())
            OpenWebLink(page);
    }
}

void TKolterPortInterface::addBaseRow()
{
    if (Dialog)
        Dialog->AddEditRow(Translate("Basisadresse") + " [hex]", BaseText, 4, 50);
}

void TKolterPortInterface::applyBaseText()
{
    // Changes only the card's own address; each ApplyConfig that calls this also calls UpdatePorts
    // to pass it on.
    BaseAddress = HexToWord(BaseText);
}

// ---- AD12LC

void TAD12AInPort::Create()
{
    inherited::Create();
    Name = LangText("Analogeingänge", "Analogue inputs", "Entrées analogiques");
    NumberedPins(*this, "Analog ", "Analogue ", "Analogique ", "A", 0, 15);
    // Sets only the flag; the matching pin ranges come from SetUnipolar, which the card calls at
    // each start.
    Unipolar = true;
}

void TAD12AInPort::SetUnipolar(bool unipolar)
{
    Unipolar = unipolar;
    // Both settings use the 12-bit maximum but shift the zero point: raw 2048 is about 2.5 V when
    // unipolar and about 0 V when bipolar.
    if (unipolar)
        SetPinRanges(*this, 0, 5.0L, 4095);
    else
        SetPinRanges(*this, -2.5L, 2.5L, 4095);
}

void TAD12AInPort::MachEsJetzt()
{
    if (!KolterBaseUsable(BaseAddress))
        return;
    const bool ready = (InByte(BaseAddress + 2) & 0x80) == 0;
    // Each step does at most one of three things: collect a result, select the next channel or
    // start the conversion. A channel thus takes at least three steps, and while a started
    // conversion is not ready no branch runs, so the step just polls.
    if (ready && Selected && Started) {
        Selected = false;
        Started = false;
        // The high byte holds the upper eight bits and the upper nibble of the next register the
        // lower four: 0xAB and 0xC0 give 0xABC, that is 2748.
        const int raw = InByte(BaseAddress + 6) * 16 + (InByte(BaseAddress + 7) >> 4);
        Pin(Channel).SetRawValue(std::uint16_t(raw));
    } else if (!Selected) {
        // Channel is advanced before it is used and wraps from 15 to 0, so with Channel at 0 the
        // first one measured is 1.
        Channel = std::uint8_t(Channel + 1 > 15 ? 0 : Channel + 1);
        OutByte(BaseAddress + 1, Channel);
        Selected = true;
    } else if (!Started) {
        Started = true;
        // The read itself starts the conversion; its value is not used.
        InByte(BaseAddress + 4);
    }
}

void TAD12AInPort::writeToStream(TWriter& w)
{
    inherited::writeToStream(w);
    w.WriteBoolean(Unipolar);
}

void TAD12AInPort::readFromStream(TReader& r)
{
    inherited::readFromStream(r);
    Unipolar = r.ReadBoolean();
}

void TAD12DigitalPort::Create()
{
    inherited::Create();
    SetInputMode();
}

void TAD12DigitalPort::relabel()
{
    Name = "IO-Port";
    // Run after each change of direction, so the labels stay "P1" onwards whatever the 8255 base
    // class sets.
    for (std::size_t i = 0; i < Pins.size(); ++i)
        Pins[i]->Label = "P" + std::to_string(i + 1);
}

void TAD12DigitalPort::SetInputMode()
{
    T8255PortA::SetInputMode();
    relabel();
}

void TAD12DigitalPort::SetOutputMode()
{
    T8255PortA::SetOutputMode();
    relabel();
}

void TAD12LC::Create()
{
    inherited::Create();
    Name = "Kolter AD12LC";
    // In an 8255 control word bit 7 marks a mode setting and bit 4 makes port A an input; this
    // agrees with the input mode that the digital port starts in.
    ControlWord = 0x98;
    AddPort<TAD12AInPort>()->Owner = this;
    AddPort<TAD12DigitalPort>()->Owner = this;
    BaseAddress = 0;
    UpdatePorts();
    BuildFlatPinList();
}

void TAD12LC::ClearPins()
{
    // Nothing is sent to the card outside a run or with an unusable base.
    if (!Running || !KolterBaseUsable(BaseAddress))
        return;
    Analog().Selected = false;
    Analog().Started = false;
    // The directions are set before the inherited clearing, because writing an 8255's mode also
    // resets its output latches.
    PortWriteByte(BaseAddress + 3, ControlWord);
    inherited::ClearPins();
}

void TAD12LC::SimStart()
{
    // A card never configured still has the 8-bit raw range of a new pin, which would scale the 12-bit
    // results far beyond the input range; the pins are not configurable, so nothing set by the user is lost.
    Analog().SetUnipolar(Analog().Unipolar);
    inherited::SimStart();
    // Has to follow the inherited start, as ClearPins does nothing unless Running is set.
    ClearPins();
}

void TAD12LC::getKonfigData()
{
    inherited::getKonfigData();
    // Translated once per card and then reused for later dialogs.
    if (m_analogItems.empty()) {
        m_analogItems = {Translate("Unipolar"), Translate("Bipolar")};
        m_digitalItems = {Translate("Eingang"), Translate("Ausgang")};
    }
    SetPortliste(PortList(*this));
    if (!Dialog)
        return;
    addBaseRow();
    AnalogIndex = Analog().Unipolar ? 0 : 1;
    Dialog->AddComboRow(Translate("Analog"), AnalogIndex, m_analogItems, 100);
    // Set even when the row below is left out: ApplyConfig then finds the present direction in
    // DigitalIndex and keeps it.
    DigitalIndex = (ControlWord & 0x10) ? 0 : 1;
    // The digital port's direction moves its pins between the component's sides: not during a run.
    if (!LayoutFixed())
        Dialog->AddComboRow(Translate("Digital"), DigitalIndex, m_digitalItems, 100);
}

void TAD12LC::ApplyConfig()
{
    // Starts from the output setting; the input choice below replaces it with 0x98, which differs
    // only in bit 4.
    ControlWord = 0x88;
    applyBaseText();
    Analog().SetUnipolar(AnalogIndex == 0);
    if (DigitalIndex == 0) {
        ControlWord = 0x98;
        Digital().SetInputMode();
    } else {
        Digital().SetOutputMode();
    }
    BuildFlatPinList();
    UpdatePorts();
    inherited::ApplyConfig();
    // During a run this sends the new control word to the card and drops a conversion begun under
    // the old settings.
    ClearPins();
}

void TAD12LC::writeToStream(TWriter& w)
{
    inherited::writeToStream(w);
    // Stored after the inherited data, where readFromStream expects it.
    w.WriteInteger(ControlWord);
}

void TAD12LC::readFromStream(TReader& r)
{
    inherited::readFromStream(r);
    // The 8255's control word, written to the card as it is.
    ControlWord = std::uint8_t(ReadChoice(r, 0, 255, UnknownChoice::Refuse, Translate("Digital")));
}

// ---- Opto-3

namespace {
// The position in the table is the bit number, not the connector's order: OA0 is on "Pin 11", OA1
// on "Pin 30".
const char* const kOpto3Outputs[16] = {"Pin 11", "Pin 30", "Pin 12", "Pin 31", "Pin 13", "Pin 32",
                                       "Pin 14", "Pin 33", "Pin 34", "Pin 16", "Pin 35", "Pin 17",
                                       "Pin 36", "Pin 18", "Pin 37", "Pin 19"};
const char* const kOpto3Inputs[16] = {"Pin 2",  "Pin 21", "Pin 3", "Pin 22", "Pin 4",  "Pin 23",
                                      "Pin 5",  "Pin 24", "Pin 25", "Pin 7", "Pin 26", "Pin 8",
                                      "Pin 27", "Pin 9",  "Pin 28", "Pin 10"};
} // namespace

void TOpto3DOutPort::Create()
{
    inherited::Create();
    FreePins();
    for (int n = 0; n < 16; ++n)
        AddPin(kOpto3Outputs[n], "OA" + std::to_string(n), 0, kHigh, false);
}

void TOpto3DOutPort::MachEsJetzt()
{
    if (!KolterBaseUsable(BaseAddress))
        return;
    OutByte(BaseAddress + 4, 0);
    // All 16 outputs leave as one word, after the 0 for base + 4 that the input port's step writes
    // as well.
    OutWord(BaseAddress + 2, ReadWord16());
}

void TOpto3DInPort::Create()
{
    inherited::Create();
    FreePins();
    for (int n = 0; n < 16; ++n)
        AddPin(kOpto3Inputs[n], "OI" + std::to_string(n), 0, kHigh, false);
}

void TOpto3DInPort::MachEsJetzt()
{
    if (!KolterBaseUsable(BaseAddress))
        return;
    OutByte(BaseAddress + 4, 0);
    for (int i = 0; i < 2; ++i) {
        const std::uint8_t b = InByte(BaseAddress + i);
        // The byte at the base feeds pins 0-7, the next one pins 8-15. A 0xFE read from base + 1
        // therefore sets pin 8 high and pins 9-15 low.
        for (int k = 0; k < 8; ++k)
            Pin(8 * i + k).SetLogic(((b >> k) & 1) == 0); // active low
    }
}

void TOpto3::Create()
{
    inherited::Create();
    Name = LangText("Kolter Opto-3 Karte", "Kolter Opto-3 card", "Carte Kolter Opto-3");
    AddPort<TOpto3DOutPort>()->Owner = this;
    AddPort<TOpto3DInPort>()->Owner = this;
    BaseAddress = 0;
    UpdatePorts();
    BuildFlatPinList();
}

void TOpto3::getKonfigData()
{
    inherited::getKonfigData();
    SetPortliste(PortList(*this));
    addBaseRow();
}

void TOpto3::ApplyConfig()
{
    // The typed address must be taken over before UpdatePorts, or the ports would keep the old
    // one.
    applyBaseText();
    UpdatePorts();
    inherited::ApplyConfig();
}

// ---- ADGVT

void TADGVTAInPort::Create()
{
    inherited::Create();
    Name = LangText("ADGVT Analogeingänge", "ADGVT analogue inputs", "Entrées analogiques ADGVT");
    NumberedPins(*this, "Kanal ", "Channel ", "Canal ", "K", 1, 16, -10, 10);
    // Needed after NumberedPins, which sets no raw range: this makes it 16 bits wide and matches
    // RangeCode to the -10 to 10 V already given.
    SetRange(2);
}

void TADGVTAInPort::SetRange(std::uint8_t code)
{
    RangeCode = code;
    // Code 0 is a third of 10 V, about 3.33 V, which the dialog shows as 3.3; any code other than
    // 0 and 1 means 10 V.
    const Extended r = code == 0 ? Extended(10.0 / 3.0) : code == 1 ? 5.0L : 10.0L;
    SetPinRanges(*this, -r, r, 65535);
}

void TADGVTAInPort::out6(int port, std::uint8_t value) const
{
    // The same value is written six times in a row, which holds the level for six bus cycles.
    for (int i = 0; i < 6; ++i)
        OutByte(port, value);
}

void TADGVTAInPort::MachEsJetzt()
{
    if (!KolterBaseUsable(BaseAddress))
        return;
    const bool ready = (InByte(BaseAddress) & 0x01) == 0;
    // The same three stages as in TAD12AInPort: collect, select, start, at most one per step. Here
    // the result arrives bit by bit over a single register.
    if (ready && Selected && Started) {
        Selected = false;
        Started = false;
        // One pulse on bit 1 precedes the sixteen that clock out the data, with bit 0 held at 1
        // throughout.
        out6(BaseAddress + 1, 1);
        out6(BaseAddress + 1, 3);
        out6(BaseAddress + 1, 1);
        std::uint16_t value = 0;
        for (int bit = 0; bit < 16; ++bit) {
            out6(BaseAddress + 1, 3);
            // A bit counts as 1 only when the whole byte reads 0xFF.
            value = std::uint16_t(value | (InByte(BaseAddress) == 0xFF ? 1 : 0));
            // The highest bit comes first, and no shift follows the last one. A first bit of 1 and
            // fifteen zeros end as 0x8000, about 0 V in a symmetric range.
            if (bit < 15)
                value = std::uint16_t(value << 1);
            out6(BaseAddress + 1, 1);
        }
        Pin(Channel).SetRawValue(value);
    } else if (!Selected) {
        Channel = std::uint8_t(Channel + 1 > 15 ? 0 : Channel + 1);
        out6(BaseAddress, Channel);
        Selected = true;
    } else if (!Started) {
        Started = true;
        // The start pulse is also on bit 1, but with bit 0 at 0, unlike the pulses that read the
        // data.
        out6(BaseAddress + 1, 0);
        out6(BaseAddress + 1, 2);
        out6(BaseAddress + 1, 0);
    }
}

void TADGVTAInPort::writeToStream(TWriter& w)
{
    inherited::writeToStream(w);
    w.WriteInteger(RangeCode);
}

void TADGVTAInPort::readFromStream(TReader& r)
{
    inherited::readFromStream(r);
    RangeCode = std::uint8_t(ReadChoice(r, 3, UnknownChoice::Refuse, Translate("Bereich")));
}

void TADGVT::Create()
{
    inherited::Create();
    Name = "Kolter ADGVT";
    AddPort<TADGVTAInPort>()->Owner = this;
    BaseAddress = 0x300;
    UpdatePorts();
    BuildFlatPinList();
}

void TADGVT::UpdatePorts()
{
    // The check allows a call before Create has added the port.
    if (!Ports.empty())
        Ports[0]->BaseAddress = BaseAddress;
}

int TADGVT::RequestPortAccess()
{
    // Refuses before the inherited request, so no access is asked for with an unusable base.
    if (!KolterBaseUsable(BaseAddress))
        return kPortIoRefused;
    return inherited::RequestPortAccess();
}

void TADGVT::ClearPins()
{
    // An unfinished conversion is dropped, and the next step begins by selecting a channel.
    Analog().Selected = false;
    Analog().Started = false;
    inherited::ClearPins();
}

void TADGVT::SimStart()
{
    inherited::SimStart();
    if (BaseAddress > 254)
        ClearPins();
}

void TADGVT::getKonfigData()
{
    inherited::getKonfigData();
    // The row order is the range code used by SetRange, so RangeIndex and RangeCode convert
    // without a table.
    if (m_rangeItems.empty())
        m_rangeItems = {"+/- 3.3 Volt", "+/- 5 Volt", "+/- 10 Volt"};
    SetPortliste(PortList(*this));
    if (!Dialog)
        return;
    addBaseRow();
    RangeIndex = Analog().RangeCode;
    Dialog->AddComboRow(Translate("Bereich"), RangeIndex, m_rangeItems, 160);
}

void TADGVT::ApplyConfig()
{
    applyBaseText();
    Analog().SetRange(std::uint8_t(RangeIndex));
    inherited::ApplyConfig();
    // Comes after the inherited call here, but still after applyBaseText, so the port receives the
    // new address.
    UpdatePorts();
    BuildFlatPinList();
}

// ---- DAC-4

void TDAC4AOutPort::Create()
{
    inherited::Create();
    Name = LangText("DAC4 Analogausgänge", "DAC4 Analogue outputs", "Sorties analogiques DAC4");
    NumberedPins(*this, "Kanal ", "Channel ", "Canal ", "K", 1, 4, -10, 10);
    // NumberedPins leaves the raw range alone; the converter's 12 bits need 4095 for +10 V.
    SetPinRanges(*this, -10, 10, 4095);
}

void TDAC4AOutPort::MachEsJetzt()
{
    if (!KolterBaseUsable(BaseAddress))
        return;
    // The four channels lie two bytes apart, at base + 0, 2, 4 and 6, and all are written in each
    // step.
    for (int i = 0; i < 4; ++i)
        OutWord(BaseAddress + 2 * i, Pin(i).GetRawValue());
    // The value read is dropped; the access itself is what counts, and it comes after all four
    // words.
    InByte(BaseAddress);
}

void TDAC4::Create()
{
    inherited::Create();
    Name = "Kolter DAC4";
    AddPort<TDAC4AOutPort>()->Owner = this;
    BaseAddress = 0x300;
    UpdatePorts();
    BuildFlatPinList();
}

int TDAC4::ShowConfigDialog()
{
    // The card has nothing to set, so a message with its fixed data takes the place of the
    // property page. Languages other than English and French get the German text.
    const char* text = nullptr;
    switch (LanguageIndex()) {
    case kEnglish:
        text = "4 Anlogue outputs\nOutput range: -10V..+10V\nResolution: 12 Bit\nPort address:   $300 (fixed)";
        break;
    case kFrench:
        text = "4 sorties analogiques\nPlage sortie: -10V..+10V\nRésolution: 12 Bits\nAdresse port:   $300 (fixed)";
        break;
    default:
        text = "4 Analogausgänge\nAusgangsspannung: -10V..+10V\nAuflösung: 12 Bit\nBasisadresse:   $300 (fest)";
        break;
    }
    ShowMessage(QString::fromUtf8(text), QStringLiteral("Kolter DAC-4"), MB_OK);
    return kPropOk;
}

void TDAC4::ApplyConfig()
{
    UpdatePorts();
    inherited::ApplyConfig();
}

void TDAC4::SimStart()
{
    inherited::SimStart();
    // The qualified name calls TIOInterface's own version directly, past any override in the
    // classes between.
    TIOInterface::ClearPins();
}

} // namespace mx
