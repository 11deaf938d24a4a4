/*
 * Drives an 8255 I/O chip as four pin groups, A, B and the two halves of C, each switchable
 * between input and output. The device keeps the directions in ControlWord and sends it to the
 * chip when a run starts or the pins are cleared; after that each group moves its own data on a
 * step. UpdatePorts derives the groups' addresses from the base address and must follow each
 * change of it. The settings dialog switches the groups at once for display, while ControlWord is
 * rebuilt only in ApplyConfig.
 */
#include "drivers/cards/ports/chip8255.h"

#include "core/hex_text.h"
#include "core/property_page.h"
#include "core/stream.h"
#include "core/translation.h"
#include "io/pin_edit.h"

namespace mx {

MX_CLASS_IMPL(T8255Port)
MX_CLASS_IMPL(T8255PortA)
MX_CLASS_IMPL(T8255PortB)
MX_CLASS_IMPL(T8255PortCL)
MX_CLASS_IMPL(T8255PortCH)
MX_CLASS_IMPL(T8255Interface)

// ---- ports

void T8255Port::build(const char* prefix, const char* label, int first, int count)
{
    // Existing pins go first, so pin index 0 is always bit `first`: in the upper half of port C it
    // stands for C4.
    FreePins();
    SetIsInput(false);
    for (int n = first; n < first + count; ++n)
        AddPin(prefix + std::to_string(n), label + std::to_string(n), 0, kHigh, false);
}

void T8255Port::rename(const AnsiString& outputName, const AnsiString& inputName, bool input)
{
    Name = input ? inputName : outputName;
    // The qualified calls set the direction without virtual dispatch. Unqualified ones would land
    // in the group's own override, which calls rename again without end.
    if (input)
        T8255Port::SetInputMode();
    else
        T8255Port::SetOutputMode();
}

void T8255Port::MachEsJetzt()
{
    if (BaseAddress <= 254)
        return;
    if (IsInput)
        WriteWord16(InByte(BaseAddress) & 0xFF);
    else
        OutByte(BaseAddress, std::uint8_t(ReadWord16() & 0xFF));
}

// Generates the two mode overrides of a group, which change direction and caption together. The
// letter and suffix must be string literals, because they are joined to the neighbouring text by
// literal concatenation.
#define MX_8255_NAMES(cls, letter, suffix)                                                                     \
    void cls::SetInputMode()                                                                                   \
    {                                                                                                          \
        rename(LangText("8255 Port " letter " als Ausgang" suffix, "8255 Port " letter " as output" suffix,     \
                        "8255 Port " letter " comme sortie" suffix),                                           \
               LangText("8255 Port " letter " als Eingang" suffix, "8255 Port " letter " as input" suffix,      \
                        "8255 Port " letter " comme entrée" suffix),                                           \
               true);                                                                                          \
    }                                                                                                          \
    void cls::SetOutputMode()                                                                                  \
    {                                                                                                          \
        rename(LangText("8255 Port " letter " als Ausgang" suffix, "8255 Port " letter " as output" suffix,     \
                        "8255 Port " letter " comme sortie" suffix),                                           \
               LangText("8255 Port " letter " als Eingang" suffix, "8255 Port " letter " as input" suffix,      \
                        "8255 Port " letter " comme entrée" suffix),                                           \
               false);                                                                                         \
    }

MX_8255_NAMES(T8255PortA, "A", "")
MX_8255_NAMES(T8255PortB, "B", "")
MX_8255_NAMES(T8255PortCL, "C", " (Bit 0..3)")
MX_8255_NAMES(T8255PortCH, "C", " (Bit 4..7)")

void T8255PortA::Create()
{
    inherited::Create();
    build("Port A - Bit ", "A", 0, 8);
    SetOutputMode();
}

void T8255PortB::Create()
{
    inherited::Create();
    build("Port B - Bit ", "B", 0, 8);
    SetOutputMode();
}

void T8255PortCL::Create()
{
    inherited::Create();
    build("Port C - Bit ", "C", 0, 4);
    SetOutputMode();
}

void T8255PortCH::Create()
{
    // Bypasses the Create of the low half, which would build C0 to C3 only for them to be replaced
    // by C4 to C7.
    T8255Port::Create();
    build("Port C - Bit ", "C", 4, 4);
    SetOutputMode();
}

// BaseAddress is the chip's control register here, so port C's data is read one address below it.
// Outputs go out as single-bit commands, which leave the other half of port C alone even if its
// direction differs. Setting C6 high from the upper half uses n = 2: (2 + 4) * 2 + 1 = 13.
void T8255PortCL::stepHalf(int firstBit)
{
    if (BaseAddress <= 254)
        return;
    if (IsInput) {
        const std::uint8_t b = InByte(BaseAddress - 1);
        for (int n = 0; n < 4; ++n)
            Pin(n).SetLogic((b >> (n + firstBit) & 1u) != 0);
        return;
    }
    // One bit set/reset command per pin.
    for (int n = 0; n < 4; ++n)
        OutByte(BaseAddress, std::uint8_t((n + firstBit) * 2 + (Pin(n).IsHigh() ? 1 : 0)));
}

void T8255PortCL::MachEsJetzt()
{
    stepHalf(0);
}

void T8255PortCH::MachEsJetzt()
{
    stepHalf(4);
}

// ---- device

void T8255Interface::Create()
{
    inherited::Create();
    Name = "8255-Chip";
    GeneralHelpTopic = true;
    HelpContext = 18760;
    ControlWord = 0x8A;
    // The order A, B, CL, CH is the index order of the address offsets and the direction rows, so
    // it must not change.
    AddPort<T8255PortA>()->Owner = this;
    AddPort<T8255PortB>()->Owner = this;
    AddPort<T8255PortCL>()->Owner = this;
    AddPort<T8255PortCH>()->Owner = this;
    nameByDirection();
    BaseAddress = 0;
    UpdatePorts();
    BuildFlatPinList();
}

AnsiString T8255Interface::BiboName() const
{
    return LangText("8255-Port", "8255 port", "Port 8255");
}

void T8255Interface::nameByDirection()
{
    for (int i = 0; i < 4; ++i) {
        if (ControlWord & kInputBits[std::size_t(i)])
            group(i).SetInputMode();
        else
            group(i).SetOutputMode();
    }
}

void T8255Interface::UpdatePorts()
{
    // Both halves of port C get the control register, as stepHalf expects. A base of 0x300 gives
    // 0x300, 0x301, 0x303 and 0x303.
    const int offsets[4] = {0, 1, 3, 3};
    for (std::size_t i = 0; i < Ports.size() && i < 4; ++i)
        Ports[i]->BaseAddress = BaseAddress + offsets[i];
}

void T8255Interface::ClearPins()
{
    // The directions must be set before the inherited clearing writes to the groups. Base 0 means
    // no address is configured, and the chip is left alone.
    if (BaseAddress != 0)
        PortWriteByte(BaseAddress + 3, ControlWord);
    inherited::ClearPins();
}

void T8255Interface::SimStart()
{
    inherited::SimStart();
    ClearPins();
}

void T8255Interface::getKonfigData()
{
    inherited::getKonfigData();
    if (m_choices.empty())
        m_choices = {Translate("Eingang"), Translate("Ausgang")};
    SetPortliste(PortList(*this));
    // Row pointers from an earlier dialog are forgotten first. If the direction rows are not added
    // below, m_rowsShown stays false and ApplyConfig keeps the current control word.
    m_rows = {};
    m_rowsShown = false;
    if (!Dialog)
        return;
    Dialog->AddEditRow(Translate("Basisadresse") + " [hex]", BaseText, 4, 50);
    if (EditCompiled || EditRunning)
        return;
    Dialog->AddCaptionRow(Translate("Richtung"));
    static const char* const kCaptions[4] = {"Port A", "Port B", "Port CL", "Port CH"};
    for (std::size_t i = 0; i < 4; ++i) {
        // The combo index runs opposite to the control bit: 0 is input, where the bit is set, and
        // 1 is output.
        Directions[i] = (ControlWord & kInputBits[i]) ? 0 : 1;
        m_rows[i] = Dialog->AddComboRow(kCaptions[i], Directions[i], m_choices, 100);
        m_rows[i]->OnChange = [this](TProp&) { DirectionChanged(); };
    }
    m_rowsShown = true;
    DirectionChanged();
}

void T8255Interface::DirectionChanged()
{
    if (EditCompiled || EditRunning || !m_rowsShown)
        return;
    for (int i = 0; i < 4; ++i) {
        if (m_rows[std::size_t(i)]->ItemIndex != 0)
            group(i).SetOutputMode();
        else
            group(i).SetInputMode();
    }
    SetPortliste(PortList(*this));
}

void T8255Interface::ApplyConfig()
{
    inherited::ApplyConfig();
    BaseAddress = HexToWord(BaseText);
    // Without the direction rows (compiled program, running) the card keeps its directions.
    if (m_rowsShown) {
        // Bit 7 marks a mode word; without it the chip would take the byte as a single-bit command
        // for port C. With B and CH as inputs, the chip's layout gives 0x80 + 0x02 + 0x08 = 0x8A,
        // the value set in Create.
        ControlWord = 0x80;
        for (std::size_t i = 0; i < 4; ++i)
            if (Directions[i] == 0)
                ControlWord |= kInputBits[i];
    }
    nameByDirection();
    m_rows = {};
    m_rowsShown = false;
    UpdatePorts();
    BuildFlatPinList();
}

void T8255Interface::RestoreConfig()
{
    // Cleared before the inherited restore, so a change event during it finds no rows and
    // DirectionChanged returns.
    m_rows = {};
    m_rowsShown = false;
    inherited::RestoreConfig();
}

void T8255Interface::writeToStream(TWriter& writer)
{
    inherited::writeToStream(writer);
    // Follows the inherited data; readFromStream must read in the same order.
    writer.WriteInteger(ControlWord);
}

void T8255Interface::readFromStream(TReader& reader)
{
    inherited::readFromStream(reader);
    // The chip's control word, written to the card as it is.
    ControlWord = std::uint8_t(ReadChoice(reader, 0, 255, UnknownChoice::Refuse, Translate("Richtung")));
    // Directions come from the port blocks; the names follow them.
    for (int i = 0; i < 4; ++i) {
        // The direction stays as loaded; calling the setter again rebuilds the caption in the
        // current language.
        if (group(i).IsInput)
            group(i).SetInputMode();
        else
            group(i).SetOutputMode();
    }
    UpdatePorts();
    BuildFlatPinList();
}

} // namespace mx
