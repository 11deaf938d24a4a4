/*
 * Moves data between circuit pins and one I/O address at the pace of a clock input. SetPinValue
 * watches the clock and notes a falling edge in TransferPending; the device's next MachEsJetzt
 * lets its single data port do the transfer and clears the note. Width and direction are set by
 * build in each Create, and the pin checks, the clock's index and the address range follow from
 * them. OutputCount must include the clock although no port has a pin for it, so it is set again
 * after loading and after page changes.
 */
#include "drivers/cards/ports/raw_ports.h"

#include "core/hex_text.h"
#include "core/property_page.h"
#include "core/translation.h"
#include "io/pin_edit.h"

namespace mx {

MX_CLASS_IMPL(TRawDataPort)
MX_CLASS_IMPL(TwPortDOutPort)
MX_CLASS_IMPL(TrPortDInPort)
MX_CLASS_IMPL(TwPort16DOutPort)
MX_CLASS_IMPL(TrPort16DInPort)
MX_CLASS_IMPL(TRawPortDevice)
MX_CLASS_IMPL(TwPort)
MX_CLASS_IMPL(TrPort)
MX_CLASS_IMPL(TwPort16)
MX_CLASS_IMPL(TrPort16)

// ---- data ports

void TRawDataPort::build(int width, bool writer, const char* frenchPinName)
{
    Name = LangText("Daten", "Data", "Données");
    SetIsInput(!writer);
    const AnsiString pinName = LangText("Bit ", "Bit ", frenchPinName);
    // The number of pins made here later tells MachEsJetzt whether to use byte or word access.
    for (int n = 0; n < width; ++n)
        AddPin(pinName + std::to_string(n), "D" + std::to_string(n), 0, kHigh, false);
}

// Sixteen pins at base 0x300 are moved by one word access, which covers 0x300 and 0x301. A byte
// read leaves the upper half of the word 0. Bases up to 254 are not touched.
void TRawDataPort::MachEsJetzt()
{
    if (BaseAddress <= 254)
        return;
    const bool wide = Pins.size() > 8;
    if (IsInput)
        WriteWord16(wide ? InWord(BaseAddress) : InByte(BaseAddress));
    else if (wide)
        OutWord(BaseAddress, ReadWord16());
    else
        OutByte(BaseAddress, std::uint8_t(ReadWord16() & 0xFF));
}

void TwPortDOutPort::Create()
{
    inherited::Create();
    build(8, true);
}
void TrPortDInPort::Create()
{
    inherited::Create();
    build(8, false);
}
void TwPort16DOutPort::Create()
{
    inherited::Create();
    build(16, true);
}
void TrPort16DInPort::Create()
{
    inherited::Create();
    build(16, false, "Bits ");
}

// ---- device

void TRawPortDevice::SetPinValue(int index, Extended value)
{
    // The clock follows a writer's data inputs, at index 8 or 16; a reader has it at index 0. It
    // is handled here and not passed on, since no port could take it.
    if (index == ClockInputIndex()) {
        const bool level = value > kThreshold;
        // Only a change of level counts: low, high, high, low asks for one transfer, and repeated
        // lows ask for none.
        if (level != ClockHigh) {
            ClockHigh = level;
            if (!level)
                TransferPending = true;
        }
        return;
    }
    // A reader has no data inputs, so anything but its clock is ignored; the next two methods
    // apply the same check.
    if (m_writer && index >= 0 && index < m_width)
        inherited::SetPinValue(index, value);
}

void TRawPortDevice::SetPinString(int index, const AnsiString& text)
{
    if (m_writer && index >= 0 && index < m_width)
        inherited::SetPinString(index, text);
}

void TRawPortDevice::SetOutputPinUsed(int index, bool used)
{
    if (m_writer && index >= 0 && index < m_width)
        inherited::SetOutputPinUsed(index, used);
}

AnsiString TRawPortDevice::GetOutputPinLabel(int index) const
{
    if (index == ClockInputIndex())
        return "|CK";
    return m_writer ? inherited::GetOutputPinLabel(index) : AnsiString();
}

// Several falling edges before this step still make one transfer. The inherited step is not
// called, so the port stays still without an edge.
void TRawPortDevice::MachEsJetzt()
{
    if (!TransferPending)
        return;
    Ports.front()->MachEsJetzt();
    TransferPending = false;
}

// With the level starting low, a clock that is low at the start makes no edge, and an edge left
// from the last run is dropped.
void TRawPortDevice::SimStart()
{
    ClockHigh = false;
    TransferPending = false;
    inherited::SimStart();
}

// A byte device asks for its base alone and a word device for two addresses, such as 0x300 and
// 0x301, instead of the usual four.
std::pair<int, int> TRawPortDevice::PortRange() const
{
    return {BaseAddress, BaseAddress + (m_width > 8 ? 1 : 0)};
}

void TRawPortDevice::getKonfigData()
{
    inherited::getKonfigData();
    SetPortliste(PortList(*this));
    if (Dialog)
        Dialog->AddEditRow(Translate("Adresse") + " [hex]", BaseText, 4, 50);
}

void TRawPortDevice::ApplyConfig()
{
    BaseAddress = HexToWord(BaseText);
    UpdatePorts();
    inherited::ApplyConfig();
    // Set last, so that the count holds whatever the inherited call did: 9 or 17 for a writer, 1
    // for a reader.
    OutputCount = componentInputs();
}

void TRawPortDevice::RestoreConfig()
{
    inherited::RestoreConfig();
    OutputCount = componentInputs();
}

// The inherited write runs with the clock left out of the count, 8 for a byte writer and 0 for a
// reader; afterwards the count is put back.
void TRawPortDevice::writeToStream(TWriter& writer)
{
    --OutputCount;
    inherited::writeToStream(writer);
    ++OutputCount;
}

void TRawPortDevice::readFromStream(TReader& reader)
{
    // Reading rebuilds the flat list, which forgets the clock.
    inherited::readFromStream(reader);
    OutputCount = componentInputs();
}

// Gives -1 for a writer and for an index outside the flat list. The six input methods below rely
// on this before they use Pins[f], whose PinIndex is the position within the port.
int TRawPortDevice::flatInput(int input) const
{
    if (m_writer || input < 0 || input >= int(Pins.size()))
        return -1;
    return input;
}

Extended TRawPortDevice::GetInputValue(int input) const
{
    const int f = flatInput(input);
    return f < 0 ? 0 : portOf(f).GetInputValue(Pins[f]->PinIndex);
}

AnsiString TRawPortDevice::getStringInput(int input) const
{
    const int f = flatInput(input);
    return f < 0 ? AnsiString() : portOf(f).getStringInput(Pins[f]->PinIndex);
}

std::int64_t TRawPortDevice::GetPinTimeStamp(int input) const
{
    const int f = flatInput(input);
    return f < 0 ? 0 : portOf(f).GetPinTimeStamp(Pins[f]->PinIndex);
}

void TRawPortDevice::SetInputPinUsed(int input, bool used)
{
    const int f = flatInput(input);
    if (f >= 0)
        portOf(f).SetInputPinUsed(Pins[f]->PinIndex, used);
}

AnsiString TRawPortDevice::GetInputPinName(int input) const
{
    const int f = flatInput(input);
    return f < 0 ? AnsiString("Pin nicht vorhanden!") : Pins[f]->Name;
}

AnsiString TRawPortDevice::GetInputPinLabel(int input) const
{
    const int f = flatInput(input);
    return f < 0 ? AnsiString("!!!") : Pins[f]->Label;
}

// ---- members

void TwPort::Create()
{
    inherited::Create();
    Name = LangText("8-Bit-Register (write)", "Port write (8 bit)", "Ecriture port (8 bits)");
    // Width and direction must match those of the port class: the device counts its inputs by
    // them, while the port goes by its own pins and IsInput.
    build<TwPortDOutPort>(8, true);
}
AnsiString TwPort::BiboName() const
{
    return LangText("Port-WRITE", "Port-WRITE", "Port-Ecriture");
}

void TrPort::Create()
{
    inherited::Create();
    Name = LangText("8-Bit-Register (read)", "Port read (8 bit)", "Lecture port (8 bits)");
    build<TrPortDInPort>(8, false);
}
AnsiString TrPort::BiboName() const
{
    return LangText("Port-READ", "Port-READ", "Port-Lecture");
}

void TwPort16::Create()
{
    inherited::Create();
    Name = LangText("16-Bit-Register (write)", "Port write (16 bit)", "Ecriture port (16 bits)");
    build<TwPort16DOutPort>(16, true);
}
AnsiString TwPort16::BiboName() const
{
    return LangText("Port-WRITE\r(16)", "Port-WRITE\r(16)", "Port-Ecriture\r(16)");
}
AnsiString TwPort16::Beschriftung() const
{
    return LangText("Port-WRITE (16)", "Port-WRITE (16)", "Port-Ecriture (16)");
}

void TrPort16::Create()
{
    inherited::Create();
    Name = LangText("16-Bit-Register (read)", "Port read (16 bit)", "Lecture Port (16 bits)");
    // Sixteen pins are filled by the port here, and the clock is the one input of the component.
    build<TrPort16DInPort>(16, false);
}
AnsiString TrPort16::BiboName() const
{
    return LangText("Port-READ\r(16)", "Port-READ\r(16)", "Port-Lecture\r(16)");
}
AnsiString TrPort16::Beschriftung() const
{
    return LangText("Port-READ (16)", "Port-READ (16)", "Port-Lecture (16)");
}

} // namespace mx
